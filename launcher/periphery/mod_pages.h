// The Mods view's installed-packages page, drawn from the host's mod table.
#pragma once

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
