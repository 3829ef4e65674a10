// Background jobs: one host task at a time (disc preparation, rebuild,
// toolchain install, the FMV optimisations) on one extra thread, its progress
// shown by the window thread's per-frame poll, which also applies the result.
#pragma once

#include "launcher/launcher_records.h"

void launcher_model_start_prepare_disc(LauncherModel* model, const char* path);
void launcher_model_start_rebuild(LauncherModel* model);
void launcher_model_request_pgo_optimize(LauncherModel* model);
void launcher_model_pgo_confirm_accept(LauncherModel* model);
void launcher_model_pgo_confirm_cancel(LauncherModel* model);
void launcher_model_request_fmv_timing_optimize(LauncherModel* model);
void launcher_model_fmv_timing_confirm_accept(LauncherModel* model);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel* model);
void launcher_model_start_ensure_toolchain(LauncherModel* model);
void launcher_model_skip_toolchain_update(LauncherModel* model);
bool launcher_model_can_advance_toolchain(const LauncherModel* model);

// Called once per frame by the front end.
void launcher_model_poll_prepare_disc(LauncherModel* model);

// Waits for a job thread that is still running (a window closing over a
// running job calls this before its model goes away). The process's exit
// waits the same way.
void launcher_jobs_wait();
