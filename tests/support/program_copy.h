// A program's own file in a test's scratch folder. The programs keep their
// files (rom.cfg, bios.cfg, config.ini, keybinds.ini, saves/) beside the
// program file itself, links resolved, so a test that ran the build's program,
// or a symbolic link to it, would write into the build's program folder.
// A hard link is a file of the scratch folder's own and costs nothing; where
// the folders lie on different file systems the program is copied.
#pragma once

#include <filesystem>
#include <string>

namespace qmtest {

// The path of the program's file in dir (named as the program), made when it
// is not there yet; empty when it could be neither linked nor copied. The
// run-time compiler's headers, which the program also looks for beside
// itself, are reached through a link to the build's folder of them.
inline std::string place_program(const std::string& program, const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    const fs::path placed = dir / fs::path(program).filename();
    std::error_code ec;
    const fs::path toolchain = fs::path(program).parent_path() / "overlay_toolchain";
    if (fs::is_directory(toolchain, ec) && !fs::exists(fs::symlink_status(dir / "overlay_toolchain", ec)))
        fs::create_directory_symlink(fs::absolute(toolchain, ec), dir / "overlay_toolchain", ec);
    if (fs::is_regular_file(fs::symlink_status(placed, ec))) return placed.string();
    fs::remove(placed, ec);
    fs::create_hard_link(program, placed, ec);
    if (ec) fs::copy_file(program, placed, fs::copy_options::overwrite_existing, ec);
    return ec ? std::string() : placed.string();
}

}  // namespace qmtest
