// The edition the launcher tests link with: its BIOS and ROM digests are those
// of two made-up images the tests write, so the session's real BIOS verifier
// accepts exactly the test BIOS.
#include <string>

#include "gba/sha1.h"
#include "launcher/hashes.h"
#include "launcher_fixture.h"
#include "session/run_options.h"

namespace lmtest {

std::vector<uint8_t> bios_image() {
    std::vector<uint8_t> b(16384);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13 + 7);
    return b;
}

std::vector<uint8_t> rom_image() {
    std::vector<uint8_t> r(8u << 20);
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>((i >> 8) ^ (i * 5));
    return r;
}

namespace {

std::string digest_of(const std::vector<uint8_t>& data) {
    return gba::sha1(data.data(), data.size()).hex();
}

}  // namespace

const char* rom_sha1() {
    static const std::string kSha1 = digest_of(rom_image());
    return kSha1.c_str();
}

void fill_gba_host(GbaHost* h, const std::string& base_dir, const tarnwick::RunOptions* given,
                   const std::string& rom_path, const std::string& cache_dir) {
    static const tarnwick::RunOptions kOwn = tarnwick::game_run_options(nullptr);
    tarnwick_seam::fill_launcher_host(h, given ? *given : kOwn, rom_path, base_dir + "/config.ini",
                                      base_dir + "/keybinds.ini", cache_dir);
}

}  // namespace lmtest

namespace tarnwick {

const EditionIdentity& edition_identity() {
    static const std::string kBios = lmtest::digest_of(lmtest::bios_image());
    static const EditionIdentity kEdition = {
        "launcher-test", "Launcher Test Game", kBios.c_str(), 0, "Test BIOS", lmtest::rom_sha1(), 0,
        8u << 20,        "8 MiB test ROM",
    };
    return kEdition;
}

}  // namespace tarnwick
