// Start-up timing marks (one line on stderr per stage when
// PSX_LAUNCHER_BOOT_TIMING or ZUD_BOOT_TIMING asks for them) and the text
// lookup through which the front end passes its visible texts.
#pragma once

void launcher_boot_timing_mark(const char* label);
const char* launcher_i18n_text(const char* text);
const char* launcher_i18n_language();

// Forgets the on/off decision so that tests can decide again.
void launcher_boot_timing_reset_for_testing();
