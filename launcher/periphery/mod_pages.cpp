/*
 * Draws the two mod pages with ImGui straight from the host's callback table, rereading packages
 * or features on each frame instead of caching them. Each page lists its entries, settles the
 * selected host index, then fetches that entry again for the detail pane, so a click in the list
 * shows in the same frame. Edits go back through the host's setters, and the widgets pick up the
 * accepted value on the next read. Search text and status line live in the model and are shared by
 * both pages. File picks run through a front-end hook that reports back by callback, possibly
 * after the drawing call has returned.
 */
#include "launcher/periphery/mod_pages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "launcher/boot_timing.h"
#include "launcher/launcher_model.h"
#include "launcher/periphery/mod_widgets.h"

namespace {

// Folds A to Z only, without consulting the locale, so the bytes of UTF-8 text pass through
// unchanged: "HD É" becomes "hd É".
std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// True only when the host supplies all five calls the features page uses without further null
// checks. The packages page also asks this, and then leaves enabling and options to the features
// page.
bool feature_mode(const RecompLauncherCModCallbacks* mods) {
    return mods->feature_count && mods->get_feature && mods->get_feature_option &&
           mods->set_feature_enabled && mods->set_feature_option;
}

// Reads one package by host index. False for a negative index, a host refusal or a package that is
// not to be listed; out may already be filled in that last case, so callers must go by the result.
bool fetch(const RecompLauncherCModCallbacks* mods, int index, RecompLauncherCModPackage* out) {
    *out = RecompLauncherCModPackage{};
    // Only the lower bound is tested here; an index past the end is left to get_package to refuse.
    if (index < 0 || !mods->get_package(mods->user, index, out)) return false;
    // The terminators go in before the id is used as a C string in the listing check just below.
    out->id[95] = out->name[127] = out->version[31] = out->error[255] = '\0';
    return launcher_mod_package_listed(mods, out->id) != 0;
}

}  // namespace

void draw_mod_install_button(LauncherModel* model, const RecompLauncherCModCallbacks* mods, bool translated) {
    const char* extension = launcher_mod_package_extension(mods);
    char install[96];
    std::snprintf(install, sizeof install, "Install %s", extension);
    // The button is drawn before the picker is tested, so it stays visible without a picker and a
    // click then does nothing.
    if (!ImGui::Button(install) || !g_mod_file_picker) return;
    ModFilePick pick{};
    pick.folder = false;
    pick.title = "Install Mod Package";
    pick.patterns = {std::string("*") + extension};
    pick.description = launcher_mod_package_description(mods);
    // Captures by value because the picker may call back after this function has returned. The
    // model is held as a pointer and must still exist at that time.
    g_mod_file_picker(model, pick, [model, translated](const char* path) {
        launcher_mod_install(model, path);
        // The features page passes its success text through the text lookup.
        constexpr const char* kInstalled = "Package installed. Changes apply when you press PLAY.";
        // Compares the status with the exact English success text, so a failure message left by
        // the install is not overwritten. If that wording changes where it is produced, this
        // constant must change with it or the translation stops happening.
        if (translated && path && !std::strcmp(model->mod_status, kInstalled))
            lm_copy_text(model->mod_status, launcher_i18n_text(kInstalled));
    });
}

// A null or empty search matches everything. The fields are joined with single spaces into one
// string, so a search can span two of them: name "HD Pack" with id "hdp" is found by "pack hdp".
bool mod_text_matches(const char* search, const RecompLauncherCModPackage& p) {
    if (!search || !*search) return true;
    const std::string hay =
        lower_ascii(std::string(p.name) + " " + p.id + " " + p.author + " " + p.description);
    return hay.find(lower_ascii(search)) != std::string::npos;
}

// Draws the toolbar, the list and the detail pane in that order. The list pass must come before
// the detail pane, since it may change mod_selected_package.
void draw_mod_packages(LauncherModel* model, const PeripheryTheme& theme) {
    const RecompLauncherCModCallbacks* mods = model ? model->mod_interface : nullptr;
    if (!mods || !mods->package_count || !mods->get_package) return;
    const bool features = feature_mode(mods);

    draw_mod_install_button(model, mods, false);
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
    // Host index, not row number: unlisted packages are skipped, so the two can differ. If index 0
    // is unlisted and index 1 is listed, this becomes 1.
    int first_listed = -1;
    bool selection_listed = false;
    int drawn = 0;
    for (int i = 0; i < count; ++i) {
        RecompLauncherCModPackage p;
        if (!fetch(mods, i, &p)) continue;
        // Both selection checks run before the search filter, so typing a search that hides the
        // selected package does not move the selection.
        if (first_listed < 0) first_listed = i;
        if (i == model->mod_selected_package) selection_listed = true;
        if (!mod_text_matches(model->mod_search, p)) continue;
        ++drawn;
        // The index keeps the widget ids apart when two packages have the same name and version.
        ImGui::PushID(i);
        // Large enough for the longest label: 127 bytes of name, a newline, 31 of version, two
        // spaces and "[disabled]" come to 171.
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
    // Repairs a selection that is out of range or points at an unlisted package. With nothing
    // listed it is left alone, and the fetch for the detail pane decides what is shown.
    if (first_listed >= 0 && !selection_listed) model->mod_selected_package = first_listed;
    if (drawn == 0) ImGui::TextColored(theme.text_dim, "No matching packages.");
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##mod_detail", ImVec2(0, 0), true);
    RecompLauncherCModPackage p;
    // Fetches afresh because the loop's record is gone and the selection may have just changed.
    // The early exit still has to end the child window, as ImGui requires for each BeginChild.
    if (!fetch(mods, model->mod_selected_package, &p)) {
        ImGui::TextColored(theme.text_dim, "Install or select a package to configure it.");
        ImGui::EndChild();
        return;
    }
    // Ends the fields that fetch did not terminate, before the pane prints them.
    p.author[95] = p.description[511] = p.license[63] = p.source_url[255] = p.source_label[127] = '\0';
    ImGui::TextColored(theme.highlight, "%s", p.name);
    ImGui::SameLine();
    ImGui::TextColored(theme.text_dim, "%s", p.version);
    // At most eight links are passed on, even if the host reports a larger count.
    draw_linkified_mod_author(p.author, p.links, std::min(p.link_count, 8), theme, model);
    if (p.description[0]) ImGui::TextWrapped("%s", p.description);
    if (p.source_url[0]) {
        ImGui::TextColored(theme.text_dim, "Source: ");
        ImGui::SameLine(0, 0);
        ImGui::PushID("source");
        draw_mod_link(p.source_label[0] ? p.source_label : "Project page", p.source_url, theme, model);
        ImGui::PopID();
    }
    if (p.license[0]) ImGui::TextColored(theme.text_dim, "License: %s", p.license);
    ImGui::Spacing();
    if (!features) {
        // The checkbox edits a copy. When the host refuses, the next frame reads the unchanged
        // state and the tick goes back by itself.
        bool enabled = p.enabled != 0;
        if (ImGui::Checkbox("Enabled", &enabled)) {
            if (!mods->set_package_enabled || !mods->set_package_enabled(mods->user, &p, enabled ? 1 : 0))
                launcher_mod_report_failure(model);
        }
    }
    // The version box appears only when there is a choice to make; with a single installed version
    // the plain text above is enough.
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
                // Gives the current version the initial focus when the box opens, so a long list
                // starts at that entry.
                if (version.current) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Select an installed version (rollback)");
    }
    if (p.removable) {
        ImGui::SameLine();
        // OpenPopup and BeginPopupModal must use the same title at the same id level, because
        // ImGui derives the popup's identity from both.
        if (ImGui::Button("Remove")) ImGui::OpenPopup("Remove mod package?");
        if (ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::TextWrapped("Remove %s %s from this installation?", p.name, p.version);
            if (ImGui::Button("Cancel", ImVec2(110, 0))) ImGui::CloseCurrentPopup();
            ImGui::SameLine();
            if (ImGui::Button("Remove", ImVec2(110, 0))) {
                if (mods->remove_package && mods->remove_package(mods->user, &p, p.version)) {
                    // Moves to the preceding entry: after removing index 3 the selection is 2,
                    // while index 0 stays 0. The list pass of the next frame corrects it if that
                    // index is not listed.
                    if (model->mod_selected_package > 0) --model->mod_selected_package;
                } else {
                    launcher_mod_report_failure(model);
                }
                // The dialog closes whether the removal succeeded or failed.
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
    }
    ImGui::Separator();
    // Package options are offered here only when the features page is not in use.
    if (!features && mods->get_package_option) {
        char previous[96] = "";
        for (int i = 0; i < p.option_count; ++i) {
            RecompLauncherCModOption option{};
            if (!mods->get_package_option(mods->user, &p, i, &option)) continue;
            option.id[95] = option.label[127] = option.description[511] = option.group[95] =
                option.value[255] = '\0';
            // Reuses the package matcher by putting the option's label, description and group into
            // a copy of the package. The copy keeps the package's id and author, so a search that
            // matches either of those leaves all options visible.
            if (model->mod_search[0]) {
                RecompLauncherCModPackage probe = p;
                lm_copy_text(probe.name, option.label);
                lm_copy_text(probe.description,
                             (std::string(option.description) + " " + option.group).c_str());
                if (!mod_text_matches(model->mod_search, probe)) continue;
            }
            // Receives the group of the option drawn before it, so previous may be updated only
            // after this call. Options dropped by the search never get here, and a group without
            // matches therefore gets no heading.
            draw_mod_group_heading(previous, option.group, "General", theme);
            lm_copy_text(previous, option.group);
            char value[128];
            // A missing choice callback reads as "no such choice". The captures are references to
            // this iteration's locals, so the row may use the function only during its own call.
            const auto choice = [&](int c, RecompLauncherCModChoice* out) {
                return mods->get_package_option_choice &&
                       mods->get_package_option_choice(mods->user, &p, &option, c, out) != 0;
            };
            // The setter is reached only when the row reports a change, and value is read only
            // then. A host without a setter is treated like one that refused.
            if (draw_mod_option_row(option, false, choice, value) &&
                (!mods->set_package_option || !mods->set_package_option(mods->user, &p, &option, value)))
                launcher_mod_report_failure(model);
        }
    }
    ImGui::EndChild();
}

// ---- Features page -------------------------------------------------------------

namespace {

// Puts a terminator in the last byte of each text field, so the string calls on this page stay
// inside the arrays whatever the host wrote.
void terminate(RecompLauncherCModFeature& f) {
    f.id[95] = f.package_id[95] = f.package_version[31] = f.package_name[127] = f.name[127] = '\0';
    f.author[95] = f.description[511] = f.source_label[127] = f.source_url[255] = f.group[95] = '\0';
    f.attention[255] = '\0';
}

// Unlike fetch, this tests neither the index nor whether the feature is listed; callers keep the
// index within feature_count and do their own listing check.
bool feature_at(const RecompLauncherCModCallbacks* mods, int index, RecompLauncherCModFeature* out) {
    *out = RecompLauncherCModFeature{};
    if (!mods->get_feature(mods->user, index, out)) return false;
    terminate(*out);
    return true;
}

constexpr const char* kExperimental =
    "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks "
    "wrong.";
constexpr const char* kDeveloper =
    "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you "
    "are "
    "seeing it because this is a local build.";

}  // namespace

void (*g_mod_file_picker)(LauncherModel* model, const ModFilePick& pick,
                          std::function<void(const char* path)> done) = nullptr;

// The title and description point into slot, so the result must not be used after slot is gone;
// the patterns are copies. For example "*.bin,,*.cue" gives "*.bin" and "*.cue".
ModFilePick mod_file_slot_pick(const RecompLauncherCModFile& slot) {
    ModFilePick pick{};
    pick.folder = !std::strcmp(slot.kind, "folder") || !std::strcmp(slot.kind, "directory");
    pick.title = slot.label;
    pick.description = slot.filter_description[0] ? slot.filter_description : nullptr;
    if (!pick.folder) {
        const std::string patterns = slot.patterns;
        size_t at = 0;
        // The position may equal the length, after a trailing comma or for an empty list. That
        // last pass yields an empty piece, which is dropped, and the loop ends because no further
        // comma is found.
        while (at <= patterns.size()) {
            const size_t comma = patterns.find(',', at);
            const std::string piece =
                patterns.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            if (!piece.empty()) pick.patterns.push_back(piece);
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    }
    return pick;
}

// An empty path clears the slot, while a null path is ignored.
void mod_file_slot_set(LauncherModel* model, const RecompLauncherCModFeature& feature,
                       const RecompLauncherCModFile& slot, const char* path) {
    const RecompLauncherCModCallbacks* mods = model ? model->mod_interface : nullptr;
    if (!mods || !path) return;
    if (mods->set_file && mods->set_file(mods->user, feature.package_id, feature.id, slot.id, path)) {
        char text[256];
        // Both formats take the label as their one argument, so only the wording depends on
        // whether the path is empty.
        std::snprintf(
            text, sizeof text,
            path[0] ? "%s verified. Changes apply on PLAY." : "%s selection cleared. Changes apply on PLAY.",
            slot.label);
        lm_copy_text(model->mod_status, text);
        return;
    }
    launcher_mod_report_failure(model);
}

// Orders by group, name, package id and feature id. Group has to be the first key because the list
// starts a new header whenever the group changes from one row to the next; an empty group sorts
// first. The comparison is by byte, so "Zoom" comes before "audio".
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b) {
    const RecompLauncherCModFeature &x = a.feature, &y = b.feature;
    for (const auto& [l, r] : {std::pair<const char*, const char*>{x.group, y.group},
                               {x.name, y.name},
                               {x.package_id, y.package_id},
                               {x.id, y.id}}) {
        const int c = std::strcmp(l, r);
        if (c != 0) return c < 0;
    }
    return false;
}

// Searches more fields than the package matcher, including the attention text and the package's
// name and id.
bool mod_feature_text_matches(const char* search, const RecompLauncherCModFeature& f) {
    if (!search || !*search) return true;
    std::string hay = std::string(f.name) + " " + f.id + " " + f.group + " " + f.author + " " +
                      f.description + " " + f.package_name + " " + f.package_id + " " + f.attention;
    // Adds the stability word so that typing "experimental" finds these features. Its capitals do
    // no harm, since the whole text is lowered before the search.
    if (f.stability == 1) hay += " EXPERIMENTAL";
    if (f.stability == 2) hay += " DEVELOPER";
    return lower_ascii(hay).find(lower_ascii(search)) != std::string::npos;
}

// Works as all or nothing: read everything, switch one by one, and on the first refusal switch the
// changed ones back.
void set_all_mod_features(LauncherModel* model, bool enable) {
    const RecompLauncherCModCallbacks* mods = model ? model->mod_interface : nullptr;
    if (!mods || !mods->feature_count || !mods->get_feature || !mods->set_feature_enabled) return;
    const char* done = enable ? "All mod features enabled. Changes apply on PLAY."
                              : "All mod features disabled. Changes apply on PLAY.";
    const int n = mods->feature_count(mods->user);
    // With no features there is nothing to refuse, so this counts as success.
    if (n < 1) {
        lm_copy_text(model->mod_status, done);
        return;
    }
    // All features are read before any is switched, so a failed read leaves the host untouched.
    // The vector is never resized afterwards, which keeps the pointers stored in changed valid.
    std::vector<RecompLauncherCModFeature> all(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (!feature_at(mods, i, &all[static_cast<size_t>(i)])) {
            launcher_mod_report_failure(model);
            return;
        }
    std::vector<const RecompLauncherCModFeature*> changed;
    for (const RecompLauncherCModFeature& f : all) {
        // Features already in the wanted state are left out of changed. With A on and B off,
        // enabling all records only B, so a rollback leaves A on.
        if (launcher_mod_feature_concealed(mods, &f) || (f.enabled != 0) == enable) continue;
        if (mods->set_feature_enabled(mods->user, f.package_id, f.id, enable ? 1 : 0)) {
            changed.push_back(&f);
            continue;
        }
        // The message is copied before the rollback, because the setter calls below could replace
        // the host's last error or the text behind the pointer.
        const char* error = mods->last_error ? mods->last_error(mods->user) : nullptr;
        char kept[256];
        lm_copy_text(kept, error ? error : "");
        // Undoes the changes newest first. The results are not checked, and the status line
        // reports the refusal that started the rollback.
        for (auto it = changed.rbegin(); it != changed.rend(); ++it)
            mods->set_feature_enabled(mods->user, (*it)->package_id, (*it)->id, enable ? 0 : 1);
        if (kept[0])
            lm_copy_text(model->mod_status, kept);
        else
            launcher_mod_report_failure(model);
        return;
    }
    lm_copy_text(model->mod_status, done);
}

// Same order as the packages page: buttons, list, detail pane. The two bulk buttons act before the
// features are read, so their effect shows in the same frame.
void draw_mod_features(LauncherModel* model, const PeripheryTheme& theme) {
    const RecompLauncherCModCallbacks* mods = model ? model->mod_interface : nullptr;
    if (!mods || !feature_mode(mods)) return;

    draw_mod_install_button(model, mods, true);
    ImGui::SameLine();
    if (ImGui::Button("Enable all")) set_all_mod_features(model, true);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Enable every installed mod feature");
    ImGui::SameLine();
    if (ImGui::Button("Disable all")) set_all_mod_features(model, false);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Disable every installed mod feature");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300);
    ImGui::InputTextWithHint("##mod_search", "Search features, groups, packages...", model->mod_search, 96);
    if (model->mod_status[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme.warn);
        ImGui::TextWrapped("%s", model->mod_status);
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();

    const int n = mods->feature_count(mods->user);
    std::vector<ModFeatureListItem> items;
    int listed = 0, first_listed = -1;
    bool selection_listed = false;
    // Keeps the selection from pointing past the end after features have gone: with four left, a
    // selection of 6 becomes 3.
    if (n < 1)
        model->mod_selected_feature = 0;
    else
        model->mod_selected_feature = std::min(model->mod_selected_feature, n - 1);
    for (int i = 0; i < n; ++i) {
        // Stores the host index with the record, because sorting changes the position and the
        // selection is kept as a host index.
        ModFeatureListItem item{i, {}};
        if (!feature_at(mods, i, &item.feature) || !launcher_mod_feature_listed(mods, &item.feature))
            continue;
        // Counts before the search filter, so an empty list can tell "No matching features." from
        // "No mod features installed."
        ++listed;
        if (first_listed < 0) first_listed = i;
        if (i == model->mod_selected_feature) selection_listed = true;
        if (mod_feature_text_matches(model->mod_search, item.feature)) items.push_back(item);
    }
    std::stable_sort(items.begin(), items.end(), mod_feature_less);
    // Prefers the first row as sorted and filtered, falling back to the first listed feature when
    // the search hides them all. A selection that is merely hidden by the search is kept.
    if (listed > 0 && !selection_listed)
        model->mod_selected_feature = items.empty() ? first_listed : items[0].index;

    ImGui::BeginChild("##mod_feature_list", ImVec2(330, 0), true);
    // Carries a header's open state to the rows that follow it, until the next group sets it anew.
    bool open = true;
    for (size_t k = 0; k < items.size(); ++k) {
        const RecompLauncherCModFeature& f = items[k].feature;
        if (k == 0 || std::strcmp(items[k - 1].feature.group, f.group) != 0) {
            ImGui::PushID(f.group[0] ? f.group : "##general");
            // A search forces the groups open on each frame so that matches cannot hide in a
            // collapsed one. Without a search the condition applies once, and the user can then
            // collapse groups.
            ImGui::SetNextItemOpen(true, model->mod_search[0] ? ImGuiCond_Always : ImGuiCond_Once);
            open = ImGui::CollapsingHeader(f.group[0] ? f.group : "General", ImGuiTreeNodeFlags_DefaultOpen);
            ImGui::PopID();
        }
        if (!open) continue;
        // Package id and feature id together form the widget id, so equal feature ids in two
        // packages do not collide.
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        bool enabled = f.enabled != 0;
        // The box edits a copy, so f.enabled and the tooltip below still describe the state before
        // the click during this frame.
        if (ImGui::Checkbox("##enabled", &enabled) &&
            !mods->set_feature_enabled(mods->user, f.package_id, f.id, enabled ? 1 : 0))
            launcher_mod_report_failure(model);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s %s", f.enabled ? "Disable" : "Enable", f.name);
        if (f.needs_attention) {
            ImGui::SameLine();
            ImGui::TextColored(theme.warn, "!");
            if (f.attention[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.attention);
        }
        if (f.stability == 1 || f.stability == 2) {
            ImGui::SameLine();
            ImGui::TextColored(f.stability == 1 ? theme.warn : theme.highlight, "%s",
                               f.stability == 1 ? "EXP" : "DEV");
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s\n%s", f.stability == 1 ? "EXPERIMENTAL" : "DEVELOPER",
                                  f.stability == 1 ? kExperimental : kDeveloper);
        }
        ImGui::SameLine();
        // Fits the longest label: 127 bytes of name, a newline, 127 of package name, two spaces
        // and 31 of version make 288.
        char label[320];
        std::snprintf(label, sizeof label, "%s\n%s%s%s", f.name,
                      f.package_name[0] ? f.package_name : f.package_id, f.package_version[0] ? "  " : "",
                      f.package_version);
        if (ImGui::Selectable(label, items[k].index == model->mod_selected_feature, 0, ImVec2(0, 44)))
            model->mod_selected_feature = items[k].index;
        ImGui::PopID();
        ImGui::PopID();
    }
    if (items.empty())
        ImGui::TextColored(theme.text_dim, "%s",
                           listed > 0 ? "No matching features." : "No mod features installed.");
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0, 0), true);
    RecompLauncherCModFeature f{};
    // Read again after the list, so the pane reflects a row or checkbox clicked in this frame. The
    // count is tested first to avoid asking the host for an index when nothing is listed.
    if (listed == 0 || !feature_at(mods, model->mod_selected_feature, &f) ||
        !launcher_mod_feature_listed(mods, &f)) {
        ImGui::TextColored(theme.text_dim, "Install or select a feature to configure it.");
        ImGui::EndChild();
        return;
    }
    ImGui::TextColored(theme.highlight, "%s", f.name);
    if (f.stability == 1 || f.stability == 2) {
        ImGui::SameLine();
        ImGui::TextColored(f.stability == 1 ? theme.warn : theme.highlight, "%s",
                           f.stability == 1 ? "EXPERIMENTAL" : "DEVELOPER");
    }
    if (f.group[0]) {
        ImGui::SameLine();
        ImGui::TextColored(theme.text_dim, "%s", f.group);
    }
    ImGui::TextColored(theme.text_dim, "%s %s%s%s", "From", f.package_name[0] ? f.package_name : f.package_id,
                       f.package_version[0] ? " " : "", f.package_version);
    draw_linkified_mod_author(f.author, f.links, std::min(f.link_count, 8), theme, model);
    if (f.source_url[0]) {
        ImGui::TextColored(theme.text_dim, "Source: ");
        ImGui::SameLine(0, 0);
        ImGui::PushID("source");
        draw_mod_link(f.source_label[0] ? f.source_label : "Project page", f.source_url, theme, model);
        ImGui::PopID();
    }
    if (f.stability == 1 || f.stability == 2) {
        ImGui::PushStyleColor(ImGuiCol_Text, f.stability == 1 ? theme.warn : theme.highlight);
        ImGui::TextWrapped("%s", f.stability == 1 ? kExperimental : kDeveloper);
        ImGui::PopStyleColor();
        ImGui::Spacing();
    }
    if (f.description[0]) ImGui::TextWrapped("%s", f.description);
    ImGui::Spacing();
    if (f.camera_controls) {
        ImGui::Separator();
        ImGui::Spacing();
        ImGui::TextColored(theme.accent, "3D camera controls");
        ImGui::TextWrapped("%s", f.enabled
                                     ? "This mod adds live camera input. Review the current right-stick and "
                                       "keyboard bindings before playing."
                                     : "Enable this feature to expose its camera bindings on the Controller "
                                       "page.");
        if (f.enabled && ImGui::Button("Review Camera Bindings")) launcher_model_open_config(model, 0);
        ImGui::Spacing();
    }
    // All three file calls are needed; if one is absent the section is left out.
    const int files = (mods->file_count && mods->get_file && mods->set_file)
                          ? mods->file_count(mods->user, f.package_id, &f)
                          : 0;
    if (files > 0) {
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        ImGui::TextColored(theme.accent, "Files");
        for (int i = 0; i < files; ++i) {
            RecompLauncherCModFile slot{};
            if (!mods->get_file(mods->user, f.package_id, &f, i, &slot)) continue;
            slot.id[95] = slot.label[127] = slot.description[511] = slot.path[1023] = slot.status[255] = '\0';
            slot.patterns[127] = slot.filter_description[127] = slot.kind[63] = '\0';
            ImGui::PushID(slot.id);
            if (slot.required)
                ImGui::TextUnformatted(slot.label);
            else
                ImGui::Text("%s %s", slot.label, "(optional)");
            if (slot.description[0]) ImGui::TextWrapped("%s", slot.description);
            // A verified slot is highlighted. An unverified one warns if it is required or already
            // has a path, and an optional slot with no path stays dim.
            ImGui::TextColored(slot.verified                     ? theme.highlight
                               : (slot.required || slot.path[0]) ? theme.warn
                                                                 : theme.text_dim,
                               "%s", slot.status[0] ? slot.status : "Not selected");
            if (slot.path[0]) {
                // Takes whichever separator comes last, so paths that mix both kinds work:
                // "C:\roms/disc.bin" shows "disc.bin". Without a separator the whole path is
                // shown; the tooltip has it in full.
                const char* base = std::max(std::strrchr(slot.path, '/'), std::strrchr(slot.path, '\\'));
                ImGui::TextColored(theme.text_dim, "%s", base ? base + 1 : slot.path);
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", slot.path);
            }
            const ModFilePick pick = mod_file_slot_pick(slot);
            const char* button = pick.folder ? (slot.path[0] ? "Change folder" : "Select folder")
                                             : (slot.path[0] ? "Change file" : "Select file");
            if (ImGui::Button(button) && g_mod_file_picker) {
                // The picker may answer after this frame, when f and slot no longer exist, so the
                // callback holds its own copies of both.
                const RecompLauncherCModFeature feature = f;
                g_mod_file_picker(model, pick, [model, feature, slot](const char* path) {
                    mod_file_slot_set(model, feature, slot, path);
                });
            }
            // Only an optional slot can be cleared; a required one can only be changed. Clearing
            // uses the same route as a pick, with an empty path.
            if (!slot.required && slot.path[0]) {
                ImGui::SameLine();
                if (ImGui::Button("Clear selection")) mod_file_slot_set(model, f, slot, "");
            }
            ImGui::Spacing();
            ImGui::PopID();
        }
    }
    // The text is shown even when needs_attention is off, then dimmed as plain information.
    if (f.attention[0]) {
        ImGui::Spacing();
        ImGui::TextColored(f.needs_attention ? theme.warn : theme.text_dim, "%s", f.attention);
    }
    const int issues =
        (mods->issue_count && mods->get_issue) ? mods->issue_count(mods->user, f.package_id, &f) : 0;
    if (issues > 0) {
        ImGui::Spacing();
        ImGui::TextColored(theme.accent, "Validation");
        ImGui::Separator();
        for (int i = 0; i < issues; ++i) {
            RecompLauncherCModIssue issue{};
            if (!mods->get_issue(mods->user, f.package_id, &f, i, &issue)) continue;
            issue.message[511] = issue.resource[191] = issue.involved_a[95] = issue.involved_b[95] = '\0';
            ImGui::PushID(i);
            ImGui::TextColored(issue.severity == 2 ? theme.warn : theme.text_dim, "%s", issue.message);
            if (issue.resource[0]) ImGui::TextColored(theme.text_dim, "Resource: %s", issue.resource);
            // The second name decides whether this line appears. With "a" and "b" it reads "a /
            // b"; with only the second it reads "b", and with only the first nothing is drawn.
            if (issue.involved_b[0])
                ImGui::TextColored(theme.text_dim, "Also involved: %s%s%s", issue.involved_a,
                                   issue.involved_a[0] ? " / " : "", issue.involved_b);
            ImGui::PopID();
        }
    }
    if (f.option_count > 0) {
        ImGui::Spacing();
        ImGui::Separator();
        char previous[96] = "";
        for (int i = 0; i < f.option_count; ++i) {
            RecompLauncherCModOption option{};
            if (!mods->get_feature_option(mods->user, f.package_id, &f, i, &option)) continue;
            option.id[95] = option.label[127] = option.description[511] = option.group[95] =
                option.value[255] = '\0';
            // Same heading scheme as the package options, with "Configuration" standing in for an
            // empty group. The search does not filter options on this page.
            draw_mod_group_heading(previous, option.group, "Configuration", theme);
            lm_copy_text(previous, option.group);
            char value[128];
            const auto choice = [&](int c, RecompLauncherCModChoice* out) {
                return mods->get_feature_option_choice &&
                       mods->get_feature_option_choice(mods->user, f.package_id, &f, &option, c, out) != 0;
            };
            // The setter needs no null check here because feature_mode already required it at the
            // top of the function.
            if (draw_mod_option_row(option, option.read_only != 0, choice, value) &&
                !mods->set_feature_option(mods->user, f.package_id, &f, &option, value))
                launcher_mod_report_failure(model);
        }
    }
    ImGui::EndChild();
}
