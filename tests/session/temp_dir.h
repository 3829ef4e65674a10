// A scratch folder removed when the test ends, with a helper to write files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qmtest {

class TempDir {
public:
    // mkdtemp fills in the six X characters in the buffer it is given, so the template has to be a
    // writable string. It returns a pointer into tmpl, which path_ copies before tmpl goes away.
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qm_session_XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        // With an error_code a failed removal is ignored; an exception leaving a destructor would
        // end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string str(const std::string& name = "") const {
        return name.empty() ? path_.string() : (path_ / name).string();
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::filesystem::path p = path_ / name;
        // A name may contain folders: "a/b.txt" needs "a" made first.
        std::filesystem::create_directories(p.parent_path());
        // The unnamed stream closes at the semicolon, so the text is written out before the path
        // is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::filesystem::path p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p.string();
    }
    // A file that cannot be opened reads as an empty string.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path path_;
};

}  // namespace qmtest
