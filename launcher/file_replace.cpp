#include "launcher/file_replace.h"

#include <cerrno>

#include "runtime/durable_file.h"
#include "runtime/regular_file.h"

namespace launcher {

bool replace_file_contents(const std::string& link_or_path, const std::string& bytes, std::string* why) {
    if (link_or_path.empty()) return false;
    tarnwick::DurableWriteOptions options;
    // A file kept elsewhere behind a link (dotfiles) is replaced where it
    // lives; renaming over the link itself would cut it loose.
    options.through_symlink = true;
    // The temporary is the writer's fixed "<name>.tmp", as for the battery
    // save: one that a killed launcher left behind is removed by the next
    // write, where a name per process would pile up, one for every kill.
    options.keep_mode = true;
    const tarnwick::DurableWriteResult written = tarnwick::write_file_durably(link_or_path, bytes, options);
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
    if (!read.ok() && why) *why = read.reason();
    return read.ok();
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
