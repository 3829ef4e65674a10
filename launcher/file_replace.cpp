#include "launcher/file_replace.h"

#include <cerrno>
#include <cstdio>

#include "runtime/durable_file.h"

namespace launcher {

bool replace_file_contents(const std::string& link_or_path, const std::string& bytes) {
    if (link_or_path.empty()) return false;
    tarnwick::DurableWriteOptions options;
    // A file kept elsewhere behind a link (dotfiles) is replaced where it
    // lives; renaming over the link itself would cut it loose.
    options.through_symlink = true;
    // The temporary name carries the process id so two launchers editing the
    // same folder never write into each other's temporary file.
    options.temp_with_pid = true;
    options.keep_mode = true;
    return tarnwick::write_file_durably(link_or_path, bytes, options).ok();
}

bool read_file_contents(const std::string& path, std::string* bytes, bool* missing) {
    if (missing) *missing = false;
    bytes->clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (missing) *missing = (errno == ENOENT);
        return false;
    }
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) bytes->clear();
    return ok;
}

}  // namespace launcher
