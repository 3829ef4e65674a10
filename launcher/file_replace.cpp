#include "launcher/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace launcher {

bool replace_file_contents(const std::string& link_or_path, const std::string& bytes) {
    if (link_or_path.empty()) return false;
    // A file kept elsewhere behind a link (dotfiles) is replaced where it
    // lives; renaming over the link itself would cut it loose.
    std::string path = link_or_path;
    struct stat link_stat {};
    if (lstat(path.c_str(), &link_stat) == 0 && S_ISLNK(link_stat.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            path = real;
            free(real);
        }
    }
    // The temporary name carries the process id so two launchers editing the
    // same folder never write into each other's temporary file.
    const std::string temp = path + ".tmp." + std::to_string(static_cast<long>(getpid()));
    mode_t mode = 0644;
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) unlink(temp.c_str());
    return ok;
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
