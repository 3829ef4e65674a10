// Window tests of the front end: a virtual display, a scratch folder that is
// the working folder and the launcher's program folder, a run of the frame
// loop on a real launcher window driven by a script, and the demo program for
// the tests that start it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/host_files.h"
#include "launcher/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/ui/backend.h"
#include "support/display_fixture.h"
#include "session/launcher_host.h"
#include "session/program_runner.h"

namespace uitest {

namespace fs = std::filesystem;

inline std::string guest(const char* name) {
    return std::string(QM_GUEST_DIR) + "/" + name;
}

#ifdef QM_HAVE_DEMO_PROGRAM
constexpr bool kHaveDemo = true;
#else
constexpr bool kHaveDemo = false;
#endif

inline std::string demo() {
    return qmtest::session_program("quillmoor-demo");
}

// The program keeps its files beside the program file itself (links
// resolved), so each test runs its own file of the program.
inline void place_demo(const qmtest::TempDir& dir) {
    qmtest::place_program(demo(), dir.path());
}

class ScratchFolder {
public:
    ScratchFolder() {
        char templ[] = "/tmp/qm_launcher_ui_XXXXXX";
        root_ = mkdtemp(templ);
        old_ = fs::current_path();
        fs::current_path(root_);
        lm_set_module_dir_for_testing(root_.c_str());
    }
    ~ScratchFolder() {
        lm_set_module_dir_for_testing(nullptr);
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& path() const { return root_; }
    std::string str(const std::string& rel = "") const {
        return rel.empty() ? root_.string() : (root_ / rel).string();
    }
    std::string write(const std::string& rel, const std::string& text) const {
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel, std::ios::binary) << text;
        return str(rel);
    }

private:
    fs::path root_, old_;
};

struct LoopResult {
    int action = -1;
    uint32_t view = 0;
    std::string rom_path;
    bool rom_loaded = false;
    std::string bios_path;
    bool bios_play_prompt = false;
    std::string bios_status;
    int skip_launcher = 0;
};

// The session's BIOS verifier in the launcher's record.
inline constexpr RecompLauncherCVerifyBiosFn verify_bios = tarnwick_seam::verify_bios_for_launcher;

// Opens the launcher window (hidden unless asked otherwise), builds the model
// of this game's host with the given ROM and runs the frame loop.
inline LoopResult run_loop(const char* script, bool hidden = true, const char* rom = nullptr,
                           const char* bios = nullptr) {
    LoopResult r;
    setenv("ZUD_SCRIPT", script, 1);
    if (hidden)
        setenv("ZUD_TEST_HIDDEN", "1", 1);
    else
        unsetenv("ZUD_TEST_HIDDEN");
    LauncherPlatform p{};
    if (!launcher_platform_open(&p, "Launcher test", 1100, 880)) return r;
    RecompLauncherCHostConfig host{};
    launcher_profile_apply(&host);
    host.title = "Quillmoor demo";
    host.subtitle = "USA/Europe";
    host.verify_bios = verify_bios;
    RecompLauncherCSettings settings{};
    if (bios) std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", bios);
    LauncherModel* m = new LauncherModel{};
    launcher_model_init(m, &settings, &host, rom);
    const LauncherTheme theme = launcher_theme_for_system("gba");
    r.action = launcher_backend_run(&p, m, &theme);
    launcher_platform_close(&p);
    r.view = m->view;
    r.rom_path = m->rom_path;
    r.rom_loaded = m->rom_loaded;
    r.bios_path = m->settings.bios_path;
    r.bios_play_prompt = m->bios_play_prompt;
    r.bios_status = m->bios_status;
    r.skip_launcher = m->settings.skip_launcher;
    delete m;
    unsetenv("ZUD_SCRIPT");
    unsetenv("ZUD_TEST_HIDDEN");
    return r;
}

}  // namespace uitest
