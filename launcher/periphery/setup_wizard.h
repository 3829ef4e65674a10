// The "First-run setup" modal a host can put in front of the launcher (build
// tools, BIOS, game media, disc conversion) and the "Setup progress" modal
// that replaces it while a background job runs. Pure presentation over the
// launcher model; file picks go through the front end's pick requests.
#pragma once

#include "launcher/launcher_records.h"
#include "launcher/periphery/periphery_theme.h"

// The front end's pick requests (set by the front end; a null entry leaves
// the button without effect).
struct WizardPickers {
    void (*bios)(LauncherModel* model, const char* title, bool in_wizard);
    void (*rom)(LauncherModel* model, const char* title, const char* const* patterns, int count,
                const char* description, bool in_wizard);
    void (*toolchain_zip)(LauncherModel* model);
    void (*disc)(LauncherModel* model, const char* title, const char* const* patterns, int count,
                 const char* description);
    // A slot of a multi-disc set: the pick's result goes to launcher_model_set_disc_path.
    void (*disc_slot)(LauncherModel* model, int disc);
};
extern WizardPickers g_wizard_pickers;
// Settings shown by the wizard.
extern const char* g_wizard_bios_sha1_prefix;
extern const char* g_wizard_toolchain_repo;

enum class WizardSystemKind { PlayStation, GameBoyAdvance, SuperNintendo, Generic };
WizardSystemKind wizard_system_kind(const char* system_name);

void draw_setup_wizard_modal(LauncherModel* model, const PeripheryTheme& theme);
void draw_setup_progress_modal(LauncherModel* model, const PeripheryTheme& theme);
// The progress modal's status text cut to fit two wrapped lines of the given
// width ("…" appended, never inside a UTF-8 sequence).
void wizard_fit_status(const char* text, float wrap_width, char* out, size_t size);
