// The fsync probe (fsync_probe.c) preloaded into a program under test: it
// notes renames and folder flushes, holds chosen calls, and can play a save
// file that is a mount point of its own.
#pragma once

#include <link.h>

#include <string>

namespace qmtest {

// The environment entry that preloads the fsync probe. A program linked with
// AddressSanitizer's shared runtime refuses to start unless that runtime is
// the first library loaded, so in such a build the runtime goes before the
// probe in the list: the one loaded into this test, which is built with the
// same flags as the programs it starts.
inline std::string probe_preload() {
    std::string runtime;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            if (path.substr(path.rfind('/') + 1).rfind("libasan.so", 0) != 0) return 0;
            *static_cast<std::string*>(found) = path;
            return 1;
        },
        &runtime);
    return "LD_PRELOAD=" + (runtime.empty() ? std::string() : runtime + ":") + QM_FSYNC_PROBE;
}

}  // namespace qmtest
