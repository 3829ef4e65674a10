// The Mods view's installed-packages page, drawn from the host's mod table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_records.h"
#include "launcher/mod_records.h"
#include "launcher/periphery/periphery_theme.h"

bool mod_text_matches(const char* search, const RecompLauncherCModPackage& package);
void draw_mod_packages(LauncherModel* model, const PeripheryTheme& theme);

// The features page (when the host describes features inside packages).
struct ModFeatureListItem {
    int index;
    RecompLauncherCModFeature feature;
};
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b);
bool mod_feature_text_matches(const char* search, const RecompLauncherCModFeature& feature);
// Switches every listed feature on or off; a refusal rolls the changed ones
// back and reports the host's message in mod_status.
void set_all_mod_features(LauncherModel* model, bool enable);
void draw_mod_features(LauncherModel* model, const PeripheryTheme& theme);

// The front end's file and folder picks for a feature's file slots (null:
// the Select buttons do nothing). done is called with the picked path, or
// not at all when the pick is cancelled.
struct ModFilePick {
    bool folder;
    const char* title;
    std::vector<std::string> patterns;
    const char* description;  // null for none
};
extern void (*g_mod_file_picker)(LauncherModel* model, const ModFilePick& pick,
                                 std::function<void(const char* path)> done);
// The install button of both pages ("Install" and the package extension):
// a file pick titled "Install Mod Package" for "*<extension>"; a picked path
// goes to the host's install_package (the features page passes the success
// text through the text lookup).
void draw_mod_install_button(LauncherModel* model, const RecompLauncherCModCallbacks* mods, bool translated);
// Stores a picked (or, with an empty path, cleared) file slot through the host.
void mod_file_slot_set(LauncherModel* model, const RecompLauncherCModFeature& feature,
                       const RecompLauncherCModFile& slot, const char* path);
// The slot's pick: "folder"/"directory" (exact) pick a folder, anything else a
// file with the patterns split at commas (empty pieces dropped).
ModFilePick mod_file_slot_pick(const RecompLauncherCModFile& slot);
