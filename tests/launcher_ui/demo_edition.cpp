// The edition identity the in-process launcher tests link with: the demo's
// own ROM and BIOS, whose digests are taken from the built images, so the
// session's real BIOS verifier and the launcher's ROM check accept them.
#include <fstream>
#include <iterator>
#include <string>

#include "gba/sha1.h"
#include "session/run_options.h"

namespace tarnwick {

namespace {

std::string file_sha1(const char* name) {
    std::ifstream in(std::string(QM_GUEST_DIR) + "/" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return gba::sha1(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).hex();
}

uint64_t file_size(const char* name) {
    std::ifstream in(std::string(QM_GUEST_DIR) + "/" + name, std::ios::binary | std::ios::ate);
    return in ? static_cast<uint64_t>(in.tellg()) : 0;
}

}  // namespace

const EditionIdentity& edition_identity() {
    static const std::string bios = file_sha1("bios.bin"), rom = file_sha1("demo.gba");
    static const EditionIdentity kEdition = {
        "demo", "Quillmoor demo",      bios.c_str(),          0, "Project BIOS", rom.c_str(),
        0,      file_size("demo.gba"), "demo ROM (demo.gba)",
    };
    return kEdition;
}

}  // namespace tarnwick
