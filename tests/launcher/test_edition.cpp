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

void fill_gba_host(GbaHost* h, const std::string& base_dir, const tarnwick::RunOptions* given,
                   const std::string& cache_dir) {
    static const char* const kAssistBindings[] = {"Rewind", "Fast-forward"};
    static const int32_t kAssistDefaultKeys[8] = {30, 31, 0, 0, 0, 0, 0, 0};
    static const int32_t kAssistDefaultPads[8] = {109, 111, 0, 0, 0, 0, 0, 0};
    static const tarnwick::RunOptions kOwn = tarnwick::game_run_options(nullptr);
    const tarnwick::RunOptions& o = given ? *given : kOwn;
    RecompLauncherCHostConfig& host = h->host;
    std::memset(&host, 0, sizeof host);
    launcher_profile_apply(&host);
    host.title = o.game_title ? o.game_title : "GBA cartridge";
    host.subtitle = o.region;
    const char* accepted = o.alt_rom_sha1 ? o.alt_rom_sha1 : o.expected_rom_sha1;
    if (accepted && *accepted) {
        h->sha1_entries[0] = accepted;
        host.sha1_list = h->sha1_entries;
        host.sha1_count = 1;
    }
    host.offer_widescreen = o.wide_view_offered && o.wide_view_width > 240;
    h->save_path = o.battery_save_path && *o.battery_save_path ? o.battery_save_path : base_dir + "/game.sav";
    h->config_path = base_dir + "/config.ini";
    h->keybinds_path = base_dir + "/keybinds.ini";
    host.battery_save_path = h->save_path.c_str();
    host.config_path = h->config_path.c_str();
    host.keybinds_path = h->keybinds_path.c_str();
    if (o.wide_view_offered && o.aspect_count > 0 && o.aspect_labels) {
        host.aspect_names = o.aspect_labels;
        host.aspect_count = o.aspect_count;
        host.aspect_experimental = 1;
        host.offer_widescreen = 0;
    }
    host.offer_solar = o.solar_sensor;
    host.offer_adaptive_view = o.adaptive_view_offered && o.resize_view_capable && o.resize_max_width > 240;
    host.verify_bios = verify_bios_adapter;
    host.offer_gyro = o.gyro_offered;
    host.offer_sharp_fractional = o.sharp_filter_offered;
    host.offer_affine_filter = o.affine_filter_offered;
    host.offer_assist = o.assist_tools_offered;
    host.assist_notice =
        "Rewind returns to a recent point kept in memory. Fast-forward runs without the normal frame "
        "limiter. "
        "Keyboard and controller controls can be changed below.";
    host.assist_names = kAssistBindings;
    host.assist_count = o.assist_tools_offered ? 2 : 0;
    host.assist_default_keys = kAssistDefaultKeys;
    host.assist_default_pads = kAssistDefaultPads;
    host.ff_speed_min = 2;
    host.ff_speed_max = 10;
    h->cache_dir = cache_dir;
    host.offer_rom_patch = o.rom_patch_offered && !h->cache_dir.empty();
    host.patch_cache_dir = h->cache_dir.c_str();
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
