// The Mods view's installed-packages page, drawn from the host's mod table.
#pragma once

#include "launcher/launcher_records.h"
#include "launcher/mod_records.h"
#include "launcher/periphery/periphery_theme.h"

bool mod_text_matches(const char* search, const RecompLauncherCModPackage& package);
void draw_mod_packages(LauncherModel* model, const PeripheryTheme& theme);
