// The battery-save row (import a save, clear it, the game's password), the
// "save" card and the transfer-pak card.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/media_extras.h"
#include "launcher/ui/panel_util.h"
#include "launcher/ui/panels.h"
#include "launcher/ui/pick.h"
#include "launcher/ui/views.h"

using namespace lui;

namespace {

bool s_pw_editing = false;
char s_pw_buf[128];
bool s_confirm_clear = false;

const char* base_name(const char* path) {
    if (!path) return "";
    const char* b = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') b = p + 1;
    return b;
}

// Clear asks first; the cleared save is kept as the latest backup.
void draw_clear_confirmation(LauncherModel* m, const LauncherTheme& t) {
    if (!s_confirm_clear) return;
    ImGui::OpenPopup("Clear battery save?");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(480, 0));
    if (!ImGui::BeginPopupModal("Clear battery save?", nullptr, ImGuiWindowFlags_NoResize)) return;
    char text[256];
    std::snprintf(text, sizeof text,
                  "The game's progress in %s will be removed. It is kept as %s.bak (the last %d replaced saves "
                  "are kept).",
                  base_name(m->battery_save_path), base_name(m->battery_save_path), kSaveBackupsKept);
    ImGui::TextWrapped("%s", tr(text));
    ImGui::Dummy(ImVec2(0, t.gap_small));
    if (ImGui::Button(tr("Clear Save"), ImVec2(120, 32))) {
        launcher_model_clear_sram(m);
        s_confirm_clear = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine(0, t.gap_small);
    if (ImGui::Button(tr("Cancel"), ImVec2(120, 32)) || ImGui::IsKeyPressed(ImGuiKey_Escape)) {
        s_confirm_clear = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

int avail_save(const LauncherModel* m) {
    if (!m->profile) return 0;
    return m->profile->save_kind == 2 || (m->profile->save_kind == 1 && m->battery_save_path) ? 1 : 0;
}

int avail_tpak(const LauncherModel* m) {
    for (int p = 0; p < launcher_model_pak_ports(m); ++p)
        if (launcher_model_tpak_enabled(m, p)) return 1;
    return 0;
}

long battery_save_size(const char* path) {
    if (!path || !*path) return -1;
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    return size;
}

void fit_name_right(const char* name, float max_width, char* out, int out_size) {
    if (!out || out_size <= 0) return;
    std::snprintf(out, static_cast<size_t>(out_size), "%s", name ? name : "");
    if (max_width <= 0.0f || ImGui::CalcTextSize(out).x <= max_width) return;
    const int len = static_cast<int>(std::strlen(name));
    for (int n = len; n >= 1; --n) {
        std::snprintf(out, static_cast<size_t>(out_size), "%.*s\xE2\x80\xA6", n, name);
        if (ImGui::CalcTextSize(out).x <= max_width) return;
    }
    std::snprintf(out, static_cast<size_t>(out_size), "\xE2\x80\xA6");
}

void draw_save_row(LauncherModel* m, const LauncherTheme& t) {
    ImGui::PushID("save_row");
    if (m->password_text_path || m->password_save_path) {
        const char* label = m->password_save_label && *m->password_save_label ? m->password_save_label
                            : m->password_text_label && *m->password_text_label ? m->password_text_label
                                                                                : "Password";
        row_label(t, label);
        ImGui::SameLine(0, t.pad);
        if (s_pw_editing) {
            ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 168.0f - 2 * t.gap_small));
            ImGui::InputText("##pwedit", s_pw_buf, sizeof s_pw_buf);
            ImGui::SameLine(0, t.gap_small);
            if (ImGui::Button(tr("Save"), ImVec2(84, 30))) {
                launcher_model_password_commit(m, s_pw_buf);
                s_pw_editing = false;
            }
            ImGui::SameLine(0, t.gap_small);
            if (ImGui::Button(tr("Cancel"), ImVec2(84, 30))) s_pw_editing = false;
        } else {
            if (m->password_text[0])
                ImGui::TextUnformatted(m->password_text);
            else
                ImGui::TextColored(v4(t.text_dim), "%s", "(Not set)");
            ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 84.0f);
            if (ImGui::Button(tr("Edit"), ImVec2(84, 30))) {
                std::snprintf(s_pw_buf, sizeof s_pw_buf, "%.127s", m->password_text);
                s_pw_editing = true;
            }
        }
        if (m->battery_save_path) ImGui::Dummy(ImVec2(0, 4));
    }
    if (m->battery_save_path) {
        const long size = battery_save_size(m->battery_save_path);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(v4(t.text_dim), "%s", tr("Save"));
        ImGui::SameLine(76.0f);
        if (size < 0) {
            ImGui::TextColored(v4(t.text_dim), "%s", "no save yet");
        } else {
            char shown[256];
            fit_name_right(base_name(m->battery_save_path),
                           ImGui::GetContentRegionAvail().x - (168.0f + t.gap_small) - t.gap, shown,
                           sizeof shown);
            ImGui::TextUnformatted(shown);
        }
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 168.0f - t.gap_small);
        if (ImGui::Button("Import", ImVec2(84, 30))) {
            ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)",
                         [m](const char* path) {
                             if (path) launcher_model_import_sram(m, path);
                         });
        }
        ImGui::SameLine(0, t.gap_small);
        ImGui::BeginDisabled(size < 0);
        if (ImGui::Button(tr("Clear"), ImVec2(84, 30))) s_confirm_clear = true;
        ImGui::EndDisabled();
        draw_clear_confirmation(m, t);
    }
    ImGui::PopID();
}

void panel_save_draw(LauncherModel* m, const LauncherTheme* t) {
    // Memory-card slots belong to the disc family, which this build does not
    // serve: every profile here shows the battery-save row.
    begin_fit_child("save", 0, true);
    eyebrow_tracked(tr("SAVES"));
    draw_save_row(m, *t);
    end_fit_child();
    g_save_fill_h = false;
}

void panel_tpak_draw(LauncherModel*, const LauncherTheme*) {
    // No profile of this build has controller-pak ports; avail_tpak keeps
    // this card off every page.
}
