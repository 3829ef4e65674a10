/*
 * Decides whether the chosen BIOS can be used and, from that, whether play, setup or a rebuild may
 * go ahead. launcher_model_refresh_bios_status turns settings.bios_path into the usable, warning
 * and rebuild flags, and the gates further down only read them, so a change of the path has to be
 * followed by a refresh. A BIOS that needs a rebuild waits in bios_pending_path or is swapped in
 * provisionally, with the old path kept in bios_prev_path for a rollback. An empty path stands for
 * OpenBIOS throughout.
 */
#include "launcher/bios_gates.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/host_files.h"
#include "launcher/jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/sidecars.h"
#include "runtime/regular_file.h"

namespace {

const char* const kVerifyFailed = "BIOS verification failed.";
const char* const kOpenBios = "Using OpenBIOS.";
const char* const kNotCompiledIn =
    "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use "
    "OpenBIOS).";

// A loaded game whose size label is exactly "--" counts as unreadable, so this gate depends on
// that placeholder text staying the same.
bool game_readable(const LauncherModel* m) {
    return m->rom_loaded && std::strcmp(m->size_label, "--") != 0;
}

bool disc_media(const LauncherModel* m) {
    return m->profile && m->profile->media_kind == 1;
}

// Verdicts 0 and 3 are turned down and others pass. Netplay is stricter and wants verdict 1, so a
// disc with verdict 2 can be launched but not used for netplay.
bool disc_accepted(const LauncherModel* m) {
    return m->disc_identity.verdict != 0 && m->disc_identity.verdict != 3;
}

bool has_prepare(const LauncherModel* m) {
    return m->prepare_disc || m->prepare_disc_progress;
}

// The host's verifier, for a path with a regular file or nothing at it: a
// pipe or a device in the BIOS's place is said as what it is and never handed
// on, as the verifier's read would wait on a pipe forever.
int verify(const LauncherModel* m, const char* path, RecompLauncherCBiosVerify* v) {
    // An empty path skips the file check and goes straight to the verifier, which judges OpenBIOS
    // for it.
    const std::string kind = path && *path ? tarnwick::file_kind_text(path) : std::string();
    if (kind.empty()) return m->verify_bios(path, v);
    std::memset(v, 0, sizeof *v);
    std::snprintf(v->message, sizeof v->message, "%s is not a regular file (%s).", lm_base_name(path),
                  kind.c_str());
    // Nonzero means that there is a verdict, not that the BIOS is good: the zeroed record says
    // unusable and needing no rebuild, so callers show this message instead of the general failure
    // text.
    return 1;
}

// Empty stays empty, because it selects OpenBIOS. A path that cannot be made absolute is kept as
// it was given.
std::string absolute_or_unchanged(const char* path) {
    if (!path || !*path) return "";
    const std::string full = lm_full_path(path);
    return full.empty() ? std::string(path) : full;
}

void restore_previous_bios(LauncherModel* m) {
    // Does nothing unless a path was saved, and the flag is cleared below, so a second call cannot
    // roll back twice.
    if (!m->bios_prev_saved) return;
    lm_copy_text(m->settings.bios_path, m->bios_prev_path);
    m->bios_pending_path[0] = '\0';
    m->bios_prev_saved = false;
    launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

// Ends in one of three ways: without a toolchain it returns to setup step 0 or rolls back; with a
// loaded game and a prepare callback it starts the job and keeps the new path; otherwise it rolls
// back and opens setup step 1.
void lm_bios_kick_generate(LauncherModel* m) {
    m->setup_open = false;
    m->bios_confirm = false;
    m->bios_play_prompt = false;
    if (m->offer_toolchain) {
        // The probe can only raise the flag; a toolchain already marked ready stays so even if the
        // probe now finds none.
        if (m->toolchain_present && m->toolchain_present()) m->toolchain_ready = true;
        if (!m->toolchain_ready) {
            // Someone who came from setup goes back there with the new path still chosen; in the
            // other case the old BIOS is restored.
            if (m->bios_regen_from_setup || m->setup_needs_conversion) {
                m->setup_open = true;
                m->setup_step = 0;
                m->bios_regen_from_setup = false;
            } else {
                restore_previous_bios(m);
            }
            return;
        }
    }
    if (m->rom_loaded && m->rom_path[0] && has_prepare(m)) {
        lm_persist_setup_sidecars(m);
        char path[512];
        // A local copy, so the callee is not handed a pointer into the very model it may change.
        lm_copy_text(path, m->rom_path);
        launcher_model_start_prepare_disc(m, path);
        return;
    }
    restore_previous_bios(m);
    m->setup_open = true;
    m->setup_step = 1;
    m->bios_regen_from_setup = false;
}

}  // namespace

void launcher_model_refresh_bios_status(LauncherModel* model) {
    if (!model) return;
    // Everything is cleared first, so an early return below leaves the BIOS unusable unless that
    // branch has said otherwise. bios_refused goes too, which is why callers set it after a
    // refresh and not before.
    model->bios_usable = model->bios_warning = model->bios_needs_rebuild = false;
    model->bios_refused = false;
    model->bios_status[0] = '\0';
    if (!model->uses_bios) {
        model->bios_usable = true;
        return;
    }
    const char* path = model->settings.bios_path;
    if (!path[0]) {
        if (!model->verify_bios) {
            model->bios_usable = true;
            lm_copy_text(model->bios_status, kOpenBios);
            return;
        }
        RecompLauncherCBiosVerify v{};
        if (!model->verify_bios("", &v)) {
            lm_copy_text(model->bios_status, kVerifyFailed);
            return;
        }
        // The host fills this buffer, so the end is forced before the text is read; at most 159
        // characters remain.
        v.message[159] = '\0';
        // The rebuild flag of the verdict is not taken over here: with an empty path
        // bios_needs_rebuild stays false.
        model->bios_usable = v.usable != 0;
        model->bios_warning = v.warning != 0;
        if (v.message[0]) {
            lm_copy_text(model->bios_status, v.message);
        } else if (model->bios_usable) {
            lm_copy_text(model->bios_status, kOpenBios);
        }
        return;
    }
    // Without a verifier, being readable is enough, and the status line stays empty on success.
    if (!model->verify_bios) {
        if (lm_file_readable(path)) {
            model->bios_usable = true;
        } else {
            lm_copy_text(model->bios_status, "BIOS file not found.");
        }
        return;
    }
    RecompLauncherCBiosVerify v{};
    if (!verify(model, path, &v)) {
        lm_copy_text(model->bios_status, kVerifyFailed);
        return;
    }
    v.message[159] = '\0';
    model->bios_usable = v.usable != 0;
    model->bios_warning = v.warning != 0;
    model->bios_needs_rebuild = v.needs_rebuild != 0;
    lm_copy_text(model->bios_status, v.message);
}

// Takes the path without asking for a rebuild. Dropping the pending and saved paths makes the
// choice final: a later rollback finds nothing to restore.
void launcher_model_set_bios_path(LauncherModel* model, const char* path) {
    if (!model) return;
    lm_copy_text(model->settings.bios_path, absolute_or_unchanged(path).c_str());
    model->bios_pending_path[0] = '\0';
    model->bios_prev_saved = false;
    launcher_model_refresh_bios_status(model);
    lm_persist_setup_sidecars(model);
}

// Verifies first and changes the path in use only if the verdict allows it. A usable BIOS is taken
// at once, a refused one leaves the old path in place, and one that needs a rebuild waits for
// confirmation or, during setup, is swapped in provisionally.
void launcher_model_request_bios_path(LauncherModel* model, const char* path) {
    if (!model) return;
    char fresh[512];
    lm_copy_text(fresh, absolute_or_unchanged(path).c_str());
    if (lps_streq_ci(fresh, model->settings.bios_path)) return;
    if (!model->verify_bios) {
        lm_copy_text(model->settings.bios_path, fresh);
        model->bios_pending_path[0] = '\0';
        model->bios_prev_saved = false;
        launcher_model_refresh_bios_status(model);
        lm_persist_setup_sidecars(model);
        return;
    }
    RecompLauncherCBiosVerify v{};
    if (!verify(model, fresh, &v)) {
        std::memset(&v, 0, sizeof v);
        lm_copy_text(v.message, kVerifyFailed);
        // A file the verifier failed on is treated as needing a rebuild, so it reaches the
        // confirmation below. For an empty path this stays 0, and the request ends as a refusal
        // with the failure text.
        v.needs_rebuild = fresh[0] ? 1 : 0;
    }
    v.message[159] = '\0';
    if (!fresh[0]) {
        if (v.usable) {
            model->settings.bios_path[0] = '\0';
            model->bios_pending_path[0] = '\0';
            model->bios_prev_saved = false;
            launcher_model_refresh_bios_status(model);
            lm_persist_setup_sidecars(model);
        } else if (v.message[0]) {
            lm_copy_text(model->bios_status, v.message);
            model->bios_refused = true;
        }
        return;
    }
    if (!v.needs_rebuild) {
        if (v.usable) {
            launcher_model_set_bios_path(model, fresh);
        } else if (v.message[0]) {
            // The BIOS in use stays; the line says why the new one was not
            // taken and is drawn as a failure, not as the old verdict.
            lm_copy_text(model->bios_status, v.message);
            model->bios_refused = true;
        }
        return;
    }
    // Outside setup only this pending path and the status text change; settings.bios_path keeps
    // the old BIOS until the question is accepted.
    lm_copy_text(model->bios_pending_path, fresh);
    const char* message = v.message[0] ? v.message : kNotCompiledIn;
    lm_copy_text(model->bios_status, message);
    if (!model->setup_open) {
        model->bios_confirm = true;
        return;
    }
    // Only the first swap saves the old path. Going from A to B and then to C during setup still
    // rolls back to A, not to the unconfirmed B.
    if (!model->bios_prev_saved) {
        lm_copy_text(model->bios_prev_path, model->settings.bios_path);
        model->bios_prev_saved = true;
    }
    lm_copy_text(model->settings.bios_path, fresh);
    launcher_model_refresh_bios_status(model);
    // The refresh has overwritten the status, so the reason is put back if the new verdict came
    // without a text.
    if (!model->bios_status[0]) lm_copy_text(model->bios_status, message);
}

void launcher_model_bios_confirm_accept(LauncherModel* model) {
    if (!model || model->job_running) return;
    model->bios_confirm = false;
    // Must come before the overwrite two lines down. With A in use and B pending, this leaves B in
    // settings and A as the path to roll back to.
    lm_copy_text(model->bios_prev_path, model->settings.bios_path);
    model->bios_prev_saved = true;
    lm_copy_text(model->settings.bios_path, model->bios_pending_path);
    launcher_model_refresh_bios_status(model);
    // The new path is kept for generating only while setup is required; otherwise the swap is
    // undone at once.
    if (model->setup_required) {
        lm_bios_kick_generate(model);
    } else {
        restore_previous_bios(model);
    }
    // Cleared only after lm_bios_kick_generate, which reads it to choose between returning to
    // setup and rolling back.
    model->bios_regen_from_setup = false;
}

void launcher_model_bios_confirm_cancel(LauncherModel* model) {
    if (!model) return;
    model->bios_confirm = false;
    model->bios_pending_path[0] = '\0';
    if (model->bios_regen_from_setup) {
        model->bios_regen_from_setup = false;
        model->setup_open = true;
    }
    // Judges the path in settings again, which replaces the pending BIOS's message on the status
    // line.
    launcher_model_refresh_bios_status(model);
}

// True only when the game itself is in order and a chosen BIOS file stands in the way, so the BIOS
// prompt does not appear for a bad disc. An empty path never counts here; an unusable OpenBIOS is
// stopped by launcher_model_can_launch.
bool launcher_model_bios_blocks_play(const LauncherModel* model) {
    if (!model || !model->uses_bios || model->job_running || !game_readable(model)) return false;
    if (disc_media(model) && !disc_accepted(model)) return false;
    if (!model->settings.bios_path[0]) return false;
    // Stricter than launcher_model_can_launch, which looks at bios_usable alone: a usable BIOS
    // that needs a rebuild is reported here but passes there.
    return model->bios_needs_rebuild || !model->bios_usable;
}

void launcher_model_bios_play_prompt(LauncherModel* model) {
    if (model) model->bios_play_prompt = true;
}

void launcher_model_bios_play_use_openbios(LauncherModel* model) {
    if (!model) return;
    model->bios_play_prompt = false;
    // Goes through the request, so OpenBIOS is verified too and the old path stays if it is
    // refused.
    launcher_model_request_bios_path(model, "");
}

void launcher_model_bios_play_cancel(LauncherModel* model) {
    if (model) model->bios_play_prompt = false;
}

void launcher_model_bios_play_generate(LauncherModel* model) {
    if (!model || model->job_running) return;
    if (model->setup_required) {
        lm_bios_kick_generate(model);
    } else {
        restore_previous_bios(model);
    }
    model->bios_regen_from_setup = false;
}

bool launcher_model_can_launch(const LauncherModel* model) {
    if (!model || !game_readable(model)) return false;
    if (model->offer_rom_patch && model->settings.patch_enabled && !model->settings.patch_path[0])
        return false;
    // Discs are judged by their identity verdict. Other games must pass each checksum that is
    // configured, and one with none configured passes.
    if (disc_media(model)) {
        if (!disc_accepted(model)) return false;
    } else {
        if (model->check_crc32 && !model->crc32_ok) return false;
        if (model->sha256_count > 0 && !model->sha256_ok) return false;
        if (model->sha1_count > 0 && !model->sha1_ok) return false;
    }
    if (model->uses_bios && !model->bios_usable) return false;
    return !model->job_running;
}

bool launcher_model_setup_media_confirm_only(const LauncherModel* model) {
    return model && model->setup_required && !model->setup_needs_conversion && has_prepare(model);
}

bool launcher_model_setup_needs_bios_regen(const LauncherModel* model) {
    return model && model->setup_required && model->uses_bios && model->settings.bios_path[0] &&
           model->bios_needs_rebuild;
}

// Null has two meanings, nothing to regenerate or nothing in the way, so
// launcher_model_can_start_bios_regen asks for the need separately. The order of the tests decides
// which reason is shown when several apply.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* model) {
    if (!launcher_model_setup_needs_bios_regen(model)) return nullptr;
    if (model->job_running) return "Wait for the current job to finish";
    if (!has_prepare(model)) return "Generate is unavailable (project/SDK not found)";
    if (!model->rom_loaded || !model->rom_path[0] || !lm_file_readable(model->rom_path)) {
        return "Select a disc image first";
    }
    // Applies to sets of two discs or more: with two of three located, generating stays blocked.
    if (model->disc_count >= 2 && launcher_model_discs_ready_count(model) < model->disc_count) {
        return "Locate every disc of the set first";
    }
    if (disc_media(model) && !disc_accepted(model)) return "Disc image not accepted";
    return nullptr;
}

bool launcher_model_can_start_bios_regen(const LauncherModel* model) {
    return launcher_model_setup_needs_bios_regen(model) && !launcher_model_setup_bios_regen_blocker(model);
}

void launcher_model_setup_start_bios_regen(LauncherModel* model) {
    if (!launcher_model_can_start_bios_regen(model)) return;
    // Has to be noted before the call below, which closes setup as its first step.
    if (model->setup_open) model->bios_regen_from_setup = true;
    lm_bios_kick_generate(model);
}

// Does not look at the cartridge checksums, so setup can be finished with a game that
// launcher_model_can_launch then holds back.
bool launcher_model_can_finish_setup(const LauncherModel* model) {
    if (!model || model->job_running) return false;
    if (!model->rom_loaded || !model->rom_path[0]) return false;
    if (model->uses_bios && !model->bios_usable) return false;
    if (model->disc_count >= 2 && launcher_model_discs_ready_count(model) < model->disc_count) return false;
    if (model->setup_needs_conversion && !model->converted) return false;
    if (disc_media(model)) {
        if (!disc_accepted(model)) return false;
        // A disc without track data is enough for local play but not when netplay is enabled.
        if (model->netplay_enabled && model->disc_identity.track_count == 0) return false;
    }
    return true;
}

void launcher_model_finish_setup(LauncherModel* model) {
    if (!launcher_model_can_finish_setup(model)) return;
    // Written while setup is still open; the messages left over from jobs are cleared afterwards.
    lm_persist_setup_sidecars(model);
    model->setup_open = false;
    model->job_text[0] = '\0';
    model->status_text[0] = '\0';
}

bool launcher_model_netplay_disc_ok(const LauncherModel* model) {
    if (!model || !model->netplay_enabled) return false;
    // Games that are not on disc pass without further tests, even with nothing loaded.
    if (!disc_media(model)) return true;
    const LauncherDiscIdentity& d = model->disc_identity;
    return model->rom_loaded && d.verdict == 1 && d.track_count != 0 && d.netplay_key[0];
}
