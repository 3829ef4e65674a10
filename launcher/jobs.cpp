/*
 * Runs one host callback at a time on a second thread and turns its outcome into changes of the
 * launcher model. The start functions check the model and hand over to start_job, which fills the
 * global record and launches prep_thread_main. Progress and the done flag cross between the
 * threads under g_prep_lock. The window has to keep calling launcher_model_poll_prepare_disc,
 * which copies progress out, joins the finished thread and applies the result. A prepared disc may
 * lead straight into a rebuild, and a failed prepare or build puts the previously saved BIOS path
 * back.
 */
#include "launcher/jobs.h"

#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "launcher/bios_gates.h"
#include "launcher/launcher_model.h"
#include "launcher/sidecars.h"

namespace {

// The thread's switch has no case for kEnsureToolchain: it runs in the default branch, so a new
// kind without its own case would end up there too.
enum JobKind { kPrepareDisc = 0, kRebuild = 1, kEnsureToolchain = 2, kOptimizeFmv = 3, kFmvTiming = 4 };

// start_job fills the record before the thread exists. While the job runs, the host callback
// writes out_path and message without the lock, so the poll reads those two after it has seen
// done.
struct PrepJob {
    // Tells whose job this is: the poll compares it with its own model and sets it to null once
    // the result is taken.
    LauncherModel* model;
    char in_path[512];
    char out_path[512];
    char message[256];
    char progress_text[256];
    char zip_path[512];
    // Stays at -1 until the first report; the poll ignores negative values.
    float progress;
    int32_t kind;
    // Used by the toolchain job: 1 installs, 2 updates. The other jobs pass 0.
    int32_t mode;
    int32_t result;
    int32_t done;
    // Set by each progress report and cleared by the poll, so unchanged text is not copied again
    // every frame.
    int32_t updated;
    // Host callbacks as the model held them when the job started: the thread
    // never reads the model.
    RecompLauncherCPrepareFn prepare_disc;
    RecompLauncherCJobFn prepare_disc_progress;
    RecompLauncherCJobFn rebuild;
    RecompLauncherCJobFn optimize_fmv;
    RecompLauncherCJobFn fmv_timing;
    RecompLauncherCEnsureToolchainFn ensure_toolchain;
};

PrepJob g_prep_job;
std::mutex g_prep_lock;

// The one job thread. Joined before the record is reused, and at exit, so a
// running host callback never writes into a record that was zeroed for the
// next job or into freed memory.
struct JobThread {
    std::thread thread;
    // Destroying a std::thread that is still joinable ends the process, hence the join.
    ~JobThread() {
        if (thread.joinable()) thread.join();
    }
};
// Declared after the record and the lock: objects of one file are destroyed in reverse order, so
// the final join happens while both still exist.
JobThread g_job_thread;

bool nonempty(const char* s) {
    return s && *s;
}

// Handed to the host callbacks with the record as ctx. A null or empty text keeps the last text on
// show while the number moves on.
void prep_progress_cb(void* ctx, float progress, const char* text) {
    PrepJob* job = static_cast<PrepJob*>(ctx);
    std::lock_guard<std::mutex> lock(g_prep_lock);
    job->progress = progress;
    if (nonempty(text)) lm_copy_text(job->progress_text, text);
    job->updated = 1;
}

// Body of the job thread. A callback reports success with a nonzero return; a callback the host
// did not supply leaves result at 0 and puts the reason in message.
void prep_thread_main(PrepJob* job) {
    job->out_path[0] = '\0';
    job->message[0] = '\0';
    int result = 0;
    auto missing = [&](const char* text) { lm_copy_text(job->message, text); };
    switch (job->kind) {
        case kPrepareDisc:
            // The variant with progress is preferred. With the plain one no report arrives, and
            // the model's progress stays at -1.
            if (job->prepare_disc_progress) {
                result = job->prepare_disc_progress(job->in_path, job->out_path, 512, job->message, 256,
                                                    prep_progress_cb, job);
            } else if (job->prepare_disc) {
                result = job->prepare_disc(job->in_path, job->out_path, 512, job->message, 256);
            } else {
                missing("No prepare callback.");
            }
            break;
        case kRebuild:
            if (job->rebuild) {
                result =
                    job->rebuild(job->in_path, job->out_path, 512, job->message, 256, prep_progress_cb, job);
            } else {
                missing("No rebuild callback.");
            }
            break;
        case kOptimizeFmv:
            if (job->optimize_fmv) {
                result = job->optimize_fmv(job->in_path, job->out_path, 512, job->message, 256,
                                           prep_progress_cb, job);
            } else {
                missing("No PGO optimize callback.");
            }
            break;
        case kFmvTiming:
            if (job->fmv_timing) {
                result = job->fmv_timing(job->in_path, job->out_path, 512, job->message, 256,
                                         prep_progress_cb, job);
            } else {
                missing("No FMV timing optimize callback.");
            }
            break;
        default:
            if (job->ensure_toolchain) {
                // An empty zip path goes to the host as null; that is the automatic download case.
                result = job->ensure_toolchain(job->mode, job->zip_path[0] ? job->zip_path : nullptr,
                                               job->message, 256, prep_progress_cb, job);
                // This callback has no output path to fill. The poll judges a toolchain job by
                // result alone, so the word is just a filler.
                if (result) lm_copy_text(job->out_path, "ok");
            } else {
                missing("No toolchain ensure callback.");
            }
            break;
    }
    // The host wrote these buffers, so they are terminated here, before done allows the poll to
    // copy them as strings.
    job->out_path[511] = '\0';
    job->message[255] = '\0';
    // done is set last and under the lock: a poll that sees it also sees the finished out_path and
    // message.
    std::lock_guard<std::mutex> lock(g_prep_lock);
    job->result = result != 0;
    job->done = 1;
}

// A thread that finished is joined here; one still running keeps the record.
bool job_thread_free() {
    if (!g_job_thread.thread.joinable()) return true;
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        if (!g_prep_job.done) return false;
    }
    // With done set the thread has nothing left but to return, so this join does not hold up the
    // window for long.
    g_job_thread.thread.join();
    return true;
}

// Common start of every job. Returns false with the reason in status_text, either because an
// earlier thread still owns the record or because no thread could be created.
bool start_job(LauncherModel* m, int kind, int mode, const char* in_path, const char* title,
               const char* host_text, const char* default_text, const char* zip_path) {
    if (!job_thread_free()) {
        lm_copy_text(m->status_text, "A background job of an earlier launcher window is still running.");
        return false;
    }
    // No lock is needed here: job_thread_free has made sure that no thread is using the record.
    std::memset(&g_prep_job, 0, sizeof g_prep_job);
    PrepJob& job = g_prep_job;
    job.model = m;
    job.progress = -1.0f;
    job.kind = kind;
    job.mode = mode;
    lm_copy_text(job.in_path, in_path);
    lm_copy_text(job.zip_path, zip_path);
    job.prepare_disc = m->prepare_disc;
    job.prepare_disc_progress = m->prepare_disc_progress;
    job.rebuild = m->rebuild;
    job.optimize_fmv = m->optimize_fmv;
    job.fmv_timing = m->fmv_timing;
    job.ensure_toolchain = m->ensure_toolchain;

    m->job_running = true;
    m->job_spinner = 0.0f;
    m->job_progress = -1.0f;
    lm_copy_text(m->job_title, title);
    lm_copy_text(m->job_text, nonempty(host_text) ? host_text : default_text);
    m->status_text[0] = '\0';
    try {
        // The constructor throws when the system cannot create a thread. job_running has to be
        // taken back then, because the start functions refuse to work while it is set.
        g_job_thread.thread = std::thread(prep_thread_main, &g_prep_job);
    } catch (const std::system_error&) {
        m->job_running = false;
        lm_copy_text(m->status_text, "Failed to start prepare thread.");
        m->job_text[0] = '\0';
        return false;
    }
    return true;
}

const char* text_or(const char* host_text, const char* fallback) {
    return nonempty(host_text) ? host_text : fallback;
}

bool update_pending(const LauncherModel* m) {
    return m->toolchain_update_available && !m->toolchain_update_skipped;
}

// Called when a build or disc preparation has succeeded: the new BIOS choice stands, so the saved
// one is forgotten. Does nothing when none was saved.
void drop_previous_bios(LauncherModel* m) {
    if (m->bios_prev_saved) {
        m->bios_prev_saved = false;
        m->bios_pending_path[0] = '\0';
        lm_persist_setup_sidecars(m);
    }
}

// Undoes a BIOS choice after a failed job. The path goes back first, since the status refresh and
// the sidecars are both to reflect the restored setting.
void restore_previous_bios(LauncherModel* m) {
    if (!m->bios_prev_saved) return;
    lm_copy_text(m->settings.bios_path, m->bios_prev_path);
    m->bios_prev_saved = false;
    m->bios_pending_path[0] = '\0';
    launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

}  // namespace

// Blocks until the host callback returns. The record is left alone, so a result not yet polled
// stays there until the next start_job clears it.
void launcher_jobs_wait() {
    if (g_job_thread.thread.joinable()) g_job_thread.thread.join();
}

void launcher_model_start_prepare_disc(LauncherModel* model, const char* path) {
    if (!model || model->job_running) return;
    if (!(model->prepare_disc || model->prepare_disc_progress) || !nonempty(path)) return;
    char in[512];
    // The argument may point into the model, which launcher_model_set_rom rewrites, so a copy is
    // used.
    lm_copy_text(in, path);
    if (std::strcmp(in, model->rom_path) != 0) launcher_model_set_rom(model, in);
    lm_persist_setup_sidecars(model);
    // Passes rom_path instead of the argument: for an .sbi file launcher_model_set_rom keeps the
    // current disc or loads the image the host returned.
    start_job(model, kPrepareDisc, 0, model->rom_path, "", model->prepare_progress_text,
              "Preparing disc image…", nullptr);
}

void launcher_model_start_rebuild(LauncherModel* model) {
    if (!model || model->job_running || !model->rebuild) return;
    if (!model->rom_loaded) {
        lm_copy_text(model->status_text, "Select a ROM before rebuilding.");
        return;
    }
    start_job(model, kRebuild, 0, model->rom_path, "", model->rebuild_progress_text, "Building game…",
              nullptr);
}

// Opens the confirmation; the job itself starts in launcher_model_pgo_confirm_accept.
void launcher_model_request_pgo_optimize(LauncherModel* model) {
    if (model && !model->job_running && model->optimize_fmv) model->pgo_confirm = true;
}

void launcher_model_pgo_confirm_cancel(LauncherModel* model) {
    if (model) model->pgo_confirm = false;
}

// Repeats the checks of the request, as the state may have changed while the question was open.
// The question closes even when the missing disc then stops the start.
void launcher_model_pgo_confirm_accept(LauncherModel* model) {
    if (!model || model->job_running || !model->optimize_fmv) return;
    model->pgo_confirm = false;
    if (!model->rom_loaded) {
        lm_copy_text(model->status_text, "Select a disc image before optimizing FMV.");
        return;
    }
    start_job(model, kOptimizeFmv, 0, model->rom_path, "Optimize FMV Playback", model->optimize_progress_text,
              "Optimizing FMV (instrument → train → rebuild)…", nullptr);
}

void launcher_model_request_fmv_timing_optimize(LauncherModel* model) {
    if (model && !model->job_running && model->fmv_timing) model->fmv_timing_confirm = true;
}

void launcher_model_fmv_timing_confirm_cancel(LauncherModel* model) {
    if (model) model->fmv_timing_confirm = false;
}

// Works like the PGO accept: the question is closed before the disc check, so its message is not
// hidden behind an open question.
void launcher_model_fmv_timing_confirm_accept(LauncherModel* model) {
    if (!model || model->job_running || !model->fmv_timing) return;
    model->fmv_timing_confirm = false;
    if (!model->rom_loaded) {
        lm_copy_text(model->status_text, "Select a disc image before applying FMV timing.");
        return;
    }
    start_job(model, kFmvTiming, 0, model->rom_path, "Apply FMV Timing Opt", model->fmv_timing_progress_text,
              "Regenerating sources and rebuilding…", nullptr);
}

// Goes straight to setup step 1 when no toolchain is offered, or when one is there and no update
// is pending. Otherwise it starts a download or a zip install; with a pending update and a chosen
// zip that is mode 2 with the zip path.
void launcher_model_start_ensure_toolchain(LauncherModel* model) {
    if (!model || model->job_running) return;
    if (!model->offer_toolchain) {
        model->toolchain_ready = true;
        model->setup_step = 1;
        return;
    }
    const bool pending = update_pending(model);
    if (!pending && (model->toolchain_ready || (model->toolchain_present && model->toolchain_present()))) {
        model->toolchain_ready = true;
        lm_copy_text(model->job_text, "Using existing portable toolchain.");
        model->setup_step = 1;
        model->status_text[0] = '\0';
        return;
    }
    if (!model->ensure_toolchain) {
        lm_copy_text(model->status_text, "Toolchain install is not available in this build.");
        return;
    }
    const char* title = pending ? "Updating build tools…" : "Installing build tools…";
    // Automatic download wins over a zip path that was also chosen.
    if (model->toolchain_auto_download) {
        start_job(model, kEnsureToolchain, pending ? 2 : 1, "", title, nullptr,
                  pending ? "Downloading toolchain update…" : "Downloading portable cmake/clang…", nullptr);
    } else if (model->toolchain_zip_path[0]) {
        start_job(model, kEnsureToolchain, pending ? 2 : 1, "", title, nullptr,
                  "Installing toolchain from zip…", model->toolchain_zip_path);
    } else {
        lm_copy_text(model->status_text,
                     "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    }
}

void launcher_model_skip_toolchain_update(LauncherModel* model) {
    if (!model || !model->offer_toolchain || !model->toolchain_ready || !model->toolchain_update_available)
        return;
    model->toolchain_update_skipped = true;
    lm_copy_text(model->job_text, "Keeping current toolchain — continue with BIOS and disc.");
    model->setup_step = 1;
    model->status_text[0] = '\0';
}

// True also when nothing is installed yet but an install could start, that is with automatic
// download on or a zip chosen. A running job blocks it, unless no toolchain is offered at all.
bool launcher_model_can_advance_toolchain(const LauncherModel* model) {
    if (!model) return false;
    if (!model->offer_toolchain) return true;
    if (model->job_running) return false;
    if (model->toolchain_ready && !update_pending(model)) return true;
    return model->toolchain_auto_download || model->toolchain_zip_path[0];
}

void launcher_model_poll_prepare_disc(LauncherModel* model) {
    if (!model || !model->job_running) return;
    // Wraps after about fifty calls, so its speed follows the frame rate.
    model->job_spinner += 0.02f;
    if (model->job_spinner > 1.0f) model->job_spinner = 0.0f;

    int kind = 0, result = 0;
    char out_path[512], message[256];
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        PrepJob& job = g_prep_job;
        // A record that belongs to another model is not touched.
        if (job.model != model) return;
        if (job.updated) {
            // A report of -1 with a text changes the text and leaves the bar where it was.
            if (job.progress >= 0.0f) model->job_progress = job.progress;
            if (job.progress_text[0]) lm_copy_text(model->job_text, job.progress_text);
            job.updated = 0;
        }
        if (!job.done) return;
        kind = job.kind;
        result = job.result;
        // Copied out so that the file work and host calls below run without the lock.
        lm_copy_text(out_path, job.out_path);
        lm_copy_text(message, job.message);
        // The result is handed out once.
        job.model = nullptr;
    }
    // The thread has set done and returns at once; joining it here keeps the
    // next start from ever meeting a thread that still owns the record.
    if (g_job_thread.thread.joinable()) g_job_thread.thread.join();
    // Cleared before the outcome is applied; a chained rebuild sets it again in start_job.
    model->job_running = false;
    model->job_progress = -1.0f;

    if (kind == kEnsureToolchain) {
        model->job_title[0] = '\0';
        if (result) {
            model->toolchain_update_skipped = false;
            lm_copy_text(model->job_text, "Build tools ready — continue with BIOS and disc.");
            model->toolchain_ready = true;
            model->toolchain_update_available = false;
            model->setup_step = 1;
            model->status_text[0] = '\0';
        } else {
            lm_copy_text(model->status_text, message[0] ? message : "Toolchain install failed.");
        }
        return;
    }
    // A nonzero result with an empty out_path counts as a failure, since there would be nothing to
    // load or relaunch.
    const bool success = result && out_path[0];
    if (success && kind != kPrepareDisc) {
        lm_copy_text(model->relaunch_path, out_path);
        drop_previous_bios(model);
        model->bios_regen_from_setup = false;
        lm_persist_setup_sidecars(model);
        model->converted = true;
        const char* done = kind == kRebuild ? text_or(model->rebuild_done_text, "Build complete.")
                           : kind == kOptimizeFmv
                               ? text_or(model->optimize_done_text, "FMV optimize complete.")
                               : text_or(model->fmv_timing_done_text, "FMV timing applied.");
        lm_copy_text(model->job_text, done);
        model->status_text[0] = '\0';
        if (model->restart_after_build) {
            lm_copy_text(model->job_text, kind == kRebuild       ? "Build complete — restarting…"
                                          : kind == kOptimizeFmv ? "FMV optimize complete — restarting…"
                                                                 : "FMV timing applied — restarting…");
            model->result_action = 3;
        }
        return;
    }
    if (success) {
        launcher_model_set_rom(model, out_path);
        model->status_text[0] = '\0';
        // The saved BIOS is not dropped on this path: the rebuild may still fail, and
        // restore_previous_bios needs it then.
        if (model->convert_is_rebuild && model->rebuild) {
            lm_copy_text(model->job_text,
                         text_or(model->prepare_done_text, "Sources ready — starting build…"));
            start_job(model, kRebuild, 0, model->rom_path, "", model->rebuild_progress_text, "Building game…",
                      nullptr);
        } else {
            drop_previous_bios(model);
            model->bios_regen_from_setup = false;
            model->converted = true;
            lm_copy_text(model->job_text, text_or(model->prepare_done_text, "Disc ready."));
        }
        return;
    }
    restore_previous_bios(model);
    model->job_text[0] = '\0';
    const char* fallback = kind == kPrepareDisc   ? "Disc prepare failed."
                           : kind == kRebuild     ? "Rebuild failed."
                           : kind == kOptimizeFmv ? "FMV optimize failed."
                                                  : "FMV timing apply failed.";
    lm_copy_text(model->status_text, message[0] ? message : fallback);
    // Brings the user back to the BIOS and disc step to try again. The regeneration flag is tested
    // here, so it is cleared afterwards.
    if (model->bios_regen_from_setup || model->setup_needs_conversion) {
        model->setup_open = true;
        model->setup_step = 1;
    }
    model->bios_regen_from_setup = false;
}
