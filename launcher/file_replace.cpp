#include "launcher/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/durable_file.h"
#include "runtime/regular_file.h"

namespace launcher {

namespace {

// Where a link that leads to nothing (yet) would have its file: the link
// followed hop by hop, each relative target taken from the folder of the link
// it came from. The path itself when it is no such link.
std::string dangling_link_target(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char target[4096];
        const ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
        if (n <= 0) return at;
        target[n] = '\0';
        const size_t slash = at.rfind('/');
        at = target[0] == '/' || slash == std::string::npos ? std::string(target)
                                                            : at.substr(0, slash + 1) + target;
    }
    return at;
}

}  // namespace

bool replace_file_contents(const std::string& link_or_path, const std::string& bytes, std::string* why) {
    if (link_or_path.empty()) return false;
    // A pipe, a device, a socket or a folder (behind a link or not) is never
    // replaced by a regular file: renamed over through a link, a device node
    // or another program's pipe would be gone.
    const std::string kind = tarnwick::file_kind_text(link_or_path);
    if (!kind.empty()) {
        if (why) *why = link_or_path + ": not a regular file (" + kind + ")";
        return false;
    }
    tarnwick::DurableWriteOptions options;
    // A file kept elsewhere behind a link (dotfiles) is replaced where it
    // lives; renaming over the link itself would cut it loose. A link to a
    // file not made yet gets it where it points.
    options.through_symlink = true;
    struct stat behind {};
    const std::string target =
        ::stat(link_or_path.c_str(), &behind) == 0 ? link_or_path : dangling_link_target(link_or_path);
    // The temporary is this writer's own, as for the battery save: another
    // launcher or start writing the same file at once never touches it, and
    // one that a killed launcher left behind is swept by the next write.
    options.keep_mode = true;
    const tarnwick::DurableWriteResult written = tarnwick::write_file_durably(target, bytes, options);
    if (!written.ok() && why) {
        // Something in the way of the temporary names itself; any other
        // reason goes with the file the user knows.
        const bool in_way = written.stage == tarnwick::DurableWriteStage::open && written.error == EEXIST;
        *why = in_way ? written.reason() : written.target + ": " + written.reason();
    }
    return written.ok();
}

bool read_file_contents(const std::string& path, std::string* bytes, bool* missing, std::string* why) {
    const tarnwick::FileReadResult read = tarnwick::read_regular_file(path, kMaxSettingsFileBytes, bytes);
    if (missing) *missing = read.status == tarnwick::FileReadStatus::missing;
    if (!read.ok() && why) *why = read.reason_found();
    return read.ok();
}

bool read_settings_file(const std::string& path, std::string* bytes, const char* tag, const char* instead,
                        bool* missing, std::string* why) {
    const tarnwick::FileReadResult read = tarnwick::read_regular_file(path, kMaxSettingsFileBytes, bytes);
    if (missing) *missing = read.status == tarnwick::FileReadStatus::missing;
    if (!read.ok() && why) *why = read.reason_found();
    tarnwick::note_passed_over(tag, path, read, instead);
    return read.ok();
}

Rewrite rewrite_settings_file(const std::string& path,
                              const std::function<std::string(const std::string& old)>& make,
                              std::string* why) {
    std::string old, reason;
    bool missing = false;
    if (!read_file_contents(path, &old, &missing, &reason) && !missing) {
        if (why) *why = path + " is not a readable settings file: " + reason;
        return Rewrite::unreadable;
    }
    return replace_file_contents(path, make(old), why) ? Rewrite::written : Rewrite::failed;
}

bool SettingsFile::load(const std::string& path, std::string* bytes, const char* tag, const char* instead) {
    path_ = path;
    unread_.clear();
    const bool read = read_settings_file(path, bytes, tag, instead, &missing_, &unread_);
    if (read || missing_) unread_.clear();
    return read;
}

Rewrite SettingsFile::rewrite(const std::string& path,
                              const std::function<std::string(const std::string& old)>& make,
                              std::string* why) const {
    if (!unread_.empty() && path == path_) {
        // Readable now or not, what it held when loaded was never taken in.
        std::string now, reason;
        bool gone = false;
        if (read_file_contents(path, &now, &gone, &reason) || gone) reason = unread_;
        if (why) *why = path + " is not a readable settings file: " + reason;
        return Rewrite::unreadable;
    }
    return rewrite_settings_file(path, make, why);
}

void SettingsFile::forget() {
    path_.clear();
    unread_.clear();
    missing_ = false;
}

std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        std::string line = bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return out;
}

}  // namespace launcher
