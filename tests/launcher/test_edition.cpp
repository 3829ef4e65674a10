// The edition the launcher tests link with: its BIOS and ROM digests are those
// of two made-up images the tests write, so the session's real BIOS verifier
// accepts exactly the test BIOS.
#include <cstring>
#include <string>

#include "gba/sha1.h"
#include "launcher/hashes.h"
#include "launcher_fixture.h"
#include "session/preboot.h"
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

int verify_bios_adapter(const char* path, RecompLauncherCBiosVerify* out) {
    if (!out) return 0;
    tarnwick_seam::RecompLauncherCBiosVerify v{};
    const int r = tarnwick_seam::verify_retail_gba_bios(path, &v);
    out->usable = v.usable;
    out->warning = v.warning;
    std::memcpy(out->message, v.message, sizeof out->message);
    out->needs_rebuild = v.needs_rebuild;
    return r;
}

}  // namespace

const char* rom_sha1() {
    static const std::string kSha1 = digest_of(rom_image());
    return kSha1.c_str();
}

void fill_gba_host(GbaHost* h, const std::string& base_dir) {
    std::memset(&h->host, 0, sizeof h->host);
    launcher_profile_apply(&h->host);
    const tarnwick::RunOptions options = tarnwick::game_run_options(nullptr);
    h->host.title = options.game_title ? options.game_title : "GBA cartridge";
    h->host.subtitle = options.region;
    const char* accepted = options.alt_rom_sha1 ? options.alt_rom_sha1 : options.expected_rom_sha1;
    if (accepted && *accepted) {
        h->sha1_entries[0] = accepted;
        h->host.sha1_list = h->sha1_entries;
        h->host.sha1_count = 1;
    }
    h->save_path = base_dir + "/game.sav";
    h->config_path = base_dir + "/config.ini";
    h->keybinds_path = base_dir + "/keybinds.ini";
    h->host.battery_save_path = h->save_path.c_str();
    h->host.config_path = h->config_path.c_str();
    h->host.keybinds_path = h->keybinds_path.c_str();
    h->host.verify_bios = verify_bios_adapter;
    h->host.assist_count = 0;
    h->host.ff_speed_min = 2;
    h->host.ff_speed_max = 10;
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
