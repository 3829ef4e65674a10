// The "First-run setup" modal a host can put in front of the launcher (build
// tools, BIOS, game media, disc conversion) and the "Setup progress" modal
// that replaces it while a background job runs. Pure presentation over the
// launcher model; file picks go through the front end's pick requests.
#pragma once

#include "launcher/launcher_records.h"
#include "launcher/periphery/periphery_theme.h"

// The front end's pieces that the wizard uses: its pick requests, the game
// card's disc verdict block, the built-in file browser, path elision and the
// opener of web pages (set by the front end; a null entry leaves the button
// without effect and the piece out).
struct WizardPickers {
    void (*bios)(LauncherModel* model, const char* title, bool in_wizard);
    void (*rom)(LauncherModel* model, const char* title, const char* const* patterns, int count,
                const char* description, bool in_wizard);
    // The offline toolchain archive: the pick's result goes to the model's zip path.
    void (*toolchain_zip)(LauncherModel* model);
    // A raw dump to convert: the pick's result goes to launcher_model_start_prepare_disc.
    void (*disc)(LauncherModel* model, const char* title, const char* const* patterns, int count,
                 const char* description);
    // A slot of a multi-disc set: the pick's result goes to launcher_model_set_disc_path.
    void (*disc_slot)(LauncherModel* model, int disc, const char* title, const char* const* patterns,
                      int count, const char* description);
    void (*verdict_block)(LauncherModel* model, float width);
    // The built-in browser when a pick of the wizard fell back to it.
    bool (*browser_open)();
    void (*browser_contents)(LauncherModel* model);
    void (*elide)(const char* text, float width, char* out, int out_size);
    void (*open_link)(const char* url);
};
extern WizardPickers g_wizard_pickers;
// Settings shown by the wizard.
extern const char* g_wizard_bios_sha1_prefix;
extern const char* g_wizard_toolchain_repo;
extern const char* g_wizard_toolchain_page;
extern const char* g_wizard_toolchain_releases;
extern const char* g_wizard_redumper_page;

enum class WizardSystemKind { PlayStation, GameBoyAdvance, SuperNintendo, Generic };
WizardSystemKind wizard_system_kind(const char* system_name);

void draw_setup_wizard_modal(LauncherModel* model, const PeripheryTheme& theme);
void draw_setup_progress_modal(LauncherModel* model, const PeripheryTheme& theme);
// The progress modal's status text cut to fit two wrapped lines of the given
// width ("…" appended, never inside a UTF-8 sequence).
void wizard_fit_status(const char* text, float wrap_width, char* out, size_t size);
