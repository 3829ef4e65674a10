/*
 * Finds the program's own file, first through the Linux link /proc/self/exe, then from argv0,
 * which search_path looks up on PATH when it holds no slash. Failures are not reported: the caller
 * gets argv0 back.
 */
#include "session/program_path.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// The file a bare program name was found as on PATH, or empty.
std::string search_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    size_t start = 0;
    // The <= lets a trailing empty entry count: for "/bin:" start reaches 5, the size, and "." is
    // tried.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry is the working folder, as for the shell.
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

}  // namespace

std::string running_program_path(const std::string& argv0) {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    if (argv0.empty()) return argv0;
    std::string named = argv0;
    if (argv0.find('/') == std::string::npos) {
        named = search_path(argv0);
        if (named.empty()) return argv0;
    }
    std::error_code ec;
    const fs::path real = fs::canonical(named, ec);
    if (!ec) return real.string();
    // Unlike canonical, absolute does not need the file to exist.
    const fs::path absolute = fs::absolute(named, ec);
    return ec ? argv0 : absolute.lexically_normal().string();
}

}  // namespace tarnwick
