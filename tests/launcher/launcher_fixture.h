// A scratch folder that is also the working folder and the program's folder
// (as the launcher sees them) for the length of one test, so sidecar writes
// stay inside it; plus the test images and the GBA host record.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/host_files.h"
#include "launcher/launcher_records.h"
#include "session/launcher_host.h"
#include "session/run_options.h"

namespace lmtest {

namespace fs = std::filesystem;

// The 16 KiB BIOS image and the 8 MiB ROM image the test edition accepts.
std::vector<uint8_t> bios_image();
std::vector<uint8_t> rom_image();
const char* rom_sha1();

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "qm_launcher_XXXXXX").string();
        root_ = mkdtemp(tmpl.data());
        fs::create_directories(root_ / "exe");
        old_cwd_ = fs::current_path();
        fs::current_path(root_);
        lm_set_module_dir_for_testing((root_ / "exe").c_str());
    }
    void TearDown() override {
        lm_set_module_dir_for_testing(nullptr);
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string path(const std::string& name) const { return (root_ / name).string(); }
    std::string exe(const std::string& name) const { return (root_ / "exe" / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        fs::path p = root_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
        fs::path p = root_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p.string();
    }
    bool exists(const std::string& p) const { return fs::exists(p); }

    fs::path root_;
    fs::path old_cwd_;
};

// The host record as the GBA pre-boot fills it (the session's own builder)
// from the game's run options, with config.ini and keybinds.ini in base_dir
// and rom_path as the ROM the launcher starts with. Without options, this
// edition's own.
using GbaHost = tarnwick_seam::LauncherHost;
void fill_gba_host(GbaHost* h, const std::string& base_dir, const tarnwick::RunOptions* options = nullptr,
                   const std::string& rom_path = "", const std::string& cache_dir = "");

}  // namespace lmtest
