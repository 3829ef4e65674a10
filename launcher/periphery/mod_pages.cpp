#include "launcher/periphery/mod_pages.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool feature_mode(const RecompLauncherCModCallbacks* mods) {
    return mods->feature_count && mods->get_feature && mods->get_feature_option &&
           mods->set_feature_enabled && mods->set_feature_option;
}

bool fetch(const RecompLauncherCModCallbacks* mods, int index, RecompLauncherCModPackage* out) {
    *out = RecompLauncherCModPackage{};
    if (index < 0 || !mods->get_package(mods->user, index, out)) return false;
    out->id[95] = out->name[127] = out->version[31] = out->error[255] = '\0';
    return launcher_mod_package_listed(mods, out->id) != 0;
}

}  // namespace

bool mod_text_matches(const char* search, const RecompLauncherCModPackage& p) {
    if (!search || !*search) return true;
    const std::string hay =
        lower_ascii(std::string(p.name) + " " + p.id + " " + p.author + " " + p.description);
    return hay.find(lower_ascii(search)) != std::string::npos;
}

void draw_mod_packages(LauncherModel* model, const PeripheryTheme& theme) {
    const RecompLauncherCModCallbacks* mods = model ? model->mod_interface : nullptr;
    if (!mods || !mods->package_count || !mods->get_package) return;
    const bool features = feature_mode(mods);

    char install[96];
    std::snprintf(install, sizeof install, "Install %s", launcher_mod_package_extension(mods));
    ImGui::Button(install);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300);
    ImGui::InputTextWithHint("##mod_search", "Search mods and options...", model->mod_search, 96);
    if (model->mod_status[0]) {
        ImGui::SameLine();
        ImGui::TextColored(theme.warn, "%s", model->mod_status);
    }
    ImGui::Spacing();

    ImGui::BeginChild("##mod_list", ImVec2(300, 0), true);
    const int count = mods->package_count(mods->user);
    int first_listed = -1;
    bool selection_listed = false;
    int drawn = 0;
    for (int i = 0; i < count; ++i) {
        RecompLauncherCModPackage p;
        if (!fetch(mods, i, &p)) continue;
        if (first_listed < 0) first_listed = i;
        if (i == model->mod_selected_package) selection_listed = true;
        if (!mod_text_matches(model->mod_search, p)) continue;
        ++drawn;
        ImGui::PushID(i);
        char label[320];
        if (features)
            std::snprintf(label, sizeof label, "%s\n%s", p.name, p.version);
        else
            std::snprintf(label, sizeof label, "%s\n%s  %s", p.name, p.version,
                          p.enabled ? "[enabled]" : "[disabled]");
        if (ImGui::Selectable(label, i == model->mod_selected_package, 0, ImVec2(0, 52)))
            model->mod_selected_package = i;
        if (p.has_error) ImGui::TextColored(theme.warn, "%s", p.error);
        ImGui::PopID();
    }
    if (first_listed >= 0 && !selection_listed) model->mod_selected_package = first_listed;
    if (drawn == 0) ImGui::TextColored(theme.text_dim, "No matching packages.");
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##mod_detail", ImVec2(0, 0), true);
    RecompLauncherCModPackage p;
    if (!fetch(mods, model->mod_selected_package, &p)) {
        ImGui::TextColored(theme.text_dim, "Install or select a package to configure it.");
        ImGui::EndChild();
        return;
    }
    p.author[95] = p.description[511] = p.license[63] = p.source_url[255] = p.source_label[127] = '\0';
    ImGui::TextColored(theme.highlight, "%s", p.name);
    ImGui::SameLine();
    ImGui::TextColored(theme.text_dim, "%s", p.version);
    if (p.author[0]) ImGui::TextUnformatted(p.author);
    if (p.description[0]) ImGui::TextWrapped("%s", p.description);
    if (p.source_url[0]) {
        ImGui::TextColored(theme.text_dim, "Source: ");
        ImGui::SameLine(0, 0);
        ImGui::TextColored(theme.accent, "%s", p.source_label[0] ? p.source_label : "Project page");
    }
    if (p.license[0]) ImGui::TextColored(theme.text_dim, "License: %s", p.license);
    ImGui::Spacing();
    if (!features) {
        bool enabled = p.enabled != 0;
        if (ImGui::Checkbox("Enabled", &enabled)) {
            if (!mods->set_package_enabled || !mods->set_package_enabled(mods->user, &p, enabled ? 1 : 0))
                launcher_mod_report_failure(model);
        }
    }
    if (mods->version_count && mods->get_version && mods->select_version &&
        mods->version_count(mods->user, &p) > 1) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(170);
        if (ImGui::BeginCombo("##mod_version", p.version)) {
            const int versions = mods->version_count(mods->user, &p);
            for (int v = 0; v < versions; ++v) {
                RecompLauncherCModVersion version{};
                if (!mods->get_version(mods->user, &p, v, &version)) continue;
                version.version[31] = '\0';
                if (ImGui::Selectable(version.version, version.current != 0) &&
                    !mods->select_version(mods->user, &p, &version))
                    launcher_mod_report_failure(model);
                if (version.current) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Select an installed version (rollback)");
    }
    if (p.removable) {
        ImGui::SameLine();
        if (ImGui::Button("Remove")) ImGui::OpenPopup("Remove mod package?");
        if (ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::TextWrapped("Remove %s %s from this installation?", p.name, p.version);
            if (ImGui::Button("Cancel", ImVec2(110, 0))) ImGui::CloseCurrentPopup();
            ImGui::SameLine();
            if (ImGui::Button("Remove", ImVec2(110, 0))) {
                if (mods->remove_package && mods->remove_package(mods->user, &p, p.version)) {
                    if (model->mod_selected_package > 0) --model->mod_selected_package;
                } else {
                    launcher_mod_report_failure(model);
                }
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
    }
    ImGui::Separator();
    ImGui::EndChild();
}
