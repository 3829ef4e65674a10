// Process entry of the game: environment defaults, the run options, the
// interactive/scripted decision, the default battery-save file, the launcher
// pre-boot and the input validation, then the session.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "session/preboot.h"
#include "session/program_path.h"
#include "session/run_options.h"
#include "session/session.h"
#ifdef QM_WITH_LAUNCHER
#include "session/launcher_entry.h"
#endif

namespace fs = std::filesystem;

namespace {

// The null device the report variables point at unless the user sets them.
constexpr const char* kNullDevice = "/dev/null";

bool exists_known(const fs::path& p) {
    std::error_code ec;
    fs::file_status st = fs::status(p, ec);
    return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none &&
           st.type() != fs::file_type::unknown;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file size limit (ulimit -f) would end the program
    // with SIGXFSZ, before the battery save is written and with a partial
    // temporary left behind. Ignored, the write fails with EFBIG and each
    // writer reports it like a full disk and keeps the old file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Present but empty counts as set: only absent variables get a default.
    setenv("TARNWICK_SELFHEAL_RECOMPILE", "0", 0);
    setenv("TARNWICK_MISS_FRAG", kNullDevice, 0);
    setenv("TARNWICK_COVERAGE_JSON", kNullDevice, 0);
    setenv("TARNWICK_SESSION_DIAGNOSTICS", "0", 0);

    std::vector<std::string> args(argv, argv + argc);
    const bool interactive = argc == 1 || (argc == 2 && args[1] == "--launcher");

    // Argument 0 becomes the program file itself: the pre-boot, the input
    // validation and the session find the files beside the program from it,
    // and a relative path typed by the user would name another folder once
    // an interactive start has moved into the program's own.
    std::error_code ec;
    fs::path exe_dir;
    if (argc > 0) args[0] = tarnwick::running_program_path(args[0]);
    fs::path abs = argc > 0 ? fs::absolute(args[0], ec) : fs::path();
    const bool abs_ok = argc > 0 && !ec;
    exe_dir = abs_ok ? abs.parent_path() : fs::current_path(ec);
    if (interactive && abs_ok) fs::current_path(exe_dir, ec);

    std::string save_path;
    bool save_explicit = false, saves_folder = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--save" || args[i] == "--save-path") {
            if (i + 1 < args.size()) {
                save_path = args[i + 1];
                save_explicit = true;
            }
            break;
        }
    }
    if (!save_explicit) {
        if (exists_known(exe_dir / "qm1.sav")) {
            save_path = (exe_dir / "qm1.sav").string();
        } else if (exists_known("qm1.sav")) {
            save_path = "qm1.sav";
        } else {
            saves_folder = true;
            save_path = (exe_dir / "saves" / "qm1.sav").string();
        }
    }
    const tarnwick::RunOptions options = tarnwick::game_run_options(save_path.c_str());
    // Every option is checked before the launcher may open: a bad one ends
    // the start at once with its one line, as it ends a direct run, rather
    // than after PLAY.
    const std::string refused = tarnwick_seam::command_line_problem(args, options);
    if (!refused.empty()) {
        std::fprintf(stderr, "[tarnwick:runtime] %s\n", refused.c_str());
        return 1;
    }
    // Made once the command line is accepted, so a refused start leaves
    // nothing behind; the launcher's Import writes into it.
    if (saves_folder) fs::create_directories(exe_dir / "saves", ec);

#ifdef QM_WITH_LAUNCHER
    tarnwick_seam::g_launcher_session = tarnwick_seam::launcher_session;
#endif
    const int preboot = game_launcher_preboot(args, options);
    if (preboot == tarnwick_seam::kLauncherUnavailable) return 2;
    if (preboot != 0) return 0;
    if (game_validate_inputs(args, options) != 0) return 1;
    if (interactive) {
        // The game window is this start's own choice, not an option anyone
        // typed: without a screen for it, say so and how to run without one.
        if (tarnwick::session_has_window_backend() && !tarnwick::session_has_display()) {
            std::fprintf(stderr,
                         "[tarnwick:runtime] no display to open the game window on (neither DISPLAY nor "
                         "WAYLAND_DISPLAY is set); to run headless, start with --no-window --frames N\n");
            return 1;
        }
        if (!save_explicit) {
            args.push_back("--save");
            args.push_back(save_path);
        }
        args.push_back("--window");
    }
    g_runtime_force_interp_hook = qm1_force_interp_hook;

    std::vector<const char*> ptrs;
    for (const std::string& a : args) ptrs.push_back(a.c_str());
    ptrs.push_back(nullptr);
    return tarnwick::run_game(static_cast<int>(args.size()), ptrs.data(), options);
}
