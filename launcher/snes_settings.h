// The Super Nintendo host's own settings file ([Graphics], [Sound], [General],
// [Rewind], [Controller], [GamepadMap]): read into the settings block before
// the model is built, and only the changed keys written back afterwards.
#pragma once

#include "launcher/launcher_records.h"

bool launcher_settings_supported(const RecompLauncherCHostConfig* host);
void launcher_settings_load(RecompLauncherCSettings* settings, const RecompLauncherCHostConfig* host);
void launcher_settings_save(const RecompLauncherCSettings* current, const RecompLauncherCSettings* snapshot,
                            const RecompLauncherCHostConfig* host);
