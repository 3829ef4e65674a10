// The desktop's own open, save and folder dialogs, shown through zenity or
// kdialog (whichever is on PATH) and started with an argument vector, never
// through a shell. The try_ functions answer 1 chosen, 0 cancelled or
// refused, -1 when no dialog can run (unusable buffer, or no dialog program),
// which sends the caller to the built-in browser.
#pragma once

#include <string>

extern "C" {

bool launcher_native_file_picker_available(void);
int launcher_try_pick_file(const char* title, const char* const* patterns, int pattern_count,
                           const char* description, char* out, int out_size);
bool launcher_pick_file(const char* title, const char* const* patterns, int pattern_count,
                        const char* description, char* out, int out_size);
int launcher_try_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                                const char* description, char* out, int out_size);
bool launcher_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                             const char* description, char* out, int out_size);
int launcher_try_pick_folder(const char* title, char* out, int out_size);
bool launcher_pick_folder(const char* title, char* out, int out_size);
bool launcher_pick_rom(char* out, int out_size);
// Runs the start-up self-test when VEL_UI_PICKER_SELFTEST is set (not "", "0"
// or "false"): 1 when it ran, else 0.
int launcher_file_picker_selftest(void);

}  // extern "C"

// The absolute path of a program in one of PATH's absolute folders, "" when
// it is in none: an empty or relative entry, which would mean the working
// folder, is passed over.
std::string launcher_program_on_path(const char* program);

// Whether a chosen file's extension matches one of the patterns ("*", "*.*"
// or "*.ext", compared without ASCII case); other patterns are ignored.
bool launcher_picker_extension_allowed(const char* path, const char* const* patterns, int pattern_count);
