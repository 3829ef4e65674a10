// Runs a piece of work with the process's file size limit lowered, so that a
// write past the limit fails part way as it would on a full disk (EFBIG, no
// SIGXFSZ), without needing a full device that a test cannot make.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <functional>

namespace qmtest {

// False when the limit could not be set (the work did not run).
inline bool with_file_size_limit(rlim_t bytes, const std::function<void()>& work) {
    struct rlimit old_limit {};
    if (::getrlimit(RLIMIT_FSIZE, &old_limit) != 0) return false;
    struct rlimit small = old_limit;
    small.rlim_cur = bytes;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::signal(SIGXFSZ, old_handler);
        return false;
    }
    work();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    return true;
}

}  // namespace qmtest
