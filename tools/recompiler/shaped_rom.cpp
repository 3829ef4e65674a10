// qm_shaped_rom: writes an 8 MiB image in the shape the manifest expects of
// the game's ROM, and optionally a stand-in BIOS made from a given image, for
// the tests that build and run the game edition without the player's files.
//
//   qm_shaped_rom --manifest DIR --out FILE [--bios IMAGE --bios-out FILE]
#include <cstdio>
#include <string>
#include <vector>

#include "inputs.h"
#include "manifest.h"
#include "shaped_image.h"

using namespace tarnwick::recomp;

int main(int argc, char** argv) {
    std::string manifest_dir, out, bios_in, bios_out;
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        std::string* dst = a == "--manifest" ? &manifest_dir
                           : a == "--out"    ? &out
                           : a == "--bios"   ? &bios_in
                           : a == "--bios-out" ? &bios_out
                                               : nullptr;
        if (dst == nullptr || i + 1 >= argc) {
            manifest_dir.clear();
            break;
        }
        *dst = argv[i + 1];
    }
    if (manifest_dir.empty() || out.empty() || bios_in.empty() != bios_out.empty()) {
        std::fprintf(stderr, "usage: qm_shaped_rom --manifest DIR --out FILE [--bios IMAGE --bios-out FILE]\n");
        return 2;
    }
    Manifest m;
    std::string error;
    if (!load_manifest(manifest_dir, &m, &error)) {
        std::fprintf(stderr, "qm_shaped_rom: manifest: %s\n", error.c_str());
        return 1;
    }
    if (const size_t tables = rom_word_tables(m); tables > (kShapedCaseTables - kShapedRomWordTables) / 0x1000u) {
        std::fprintf(stderr, "qm_shaped_rom: the manifest gives %zu jump tables as ROM words, room for %u\n", tables,
                     (kShapedCaseTables - kShapedRomWordTables) / 0x1000u);
        return 1;
    }
    place_copy_sources(&m, kShapedCopySource);
    const std::vector<uint8_t> rom = manifest_shaped_image(m);
    std::vector<std::string> faults;
    if (!check_rom(m, rom, &faults)) {
        for (const auto& f : faults) std::fprintf(stderr, "qm_shaped_rom: %s\n", f.c_str());
        return 1;
    }
    if (!write_image(out, rom, &error)) {
        std::fprintf(stderr, "qm_shaped_rom: %s\n", error.c_str());
        return 1;
    }
    const ImageIdentity id = identify(rom);
    std::printf("qm_shaped_rom: %s: %zu rows, SHA-1 %s, CRC-32 %08X\n", out.c_str(), m.game.size(), id.sha1.c_str(),
                id.crc32);
    if (bios_in.empty()) return 0;

    std::vector<uint8_t> bios;
    if (!read_file(bios_in, &bios, &error)) {
        std::fprintf(stderr, "qm_shaped_rom: %s\n", error.c_str());
        return 1;
    }
    const size_t filled = fill_bios_fact_sites(m, bios);
    faults.clear();
    if (!check_bios_code(m, bios, &faults)) {
        for (const auto& f : faults) std::fprintf(stderr, "qm_shaped_rom: %s\n", f.c_str());
        return 1;
    }
    if (!write_image(bios_out, bios, &error)) {
        std::fprintf(stderr, "qm_shaped_rom: %s\n", error.c_str());
        return 1;
    }
    const ImageIdentity bid = identify(bios);
    // The identity line is the one the build's stand-in option takes.
    std::printf("qm_shaped_rom: %s: %zu idle loops filled, identity sha1:%s:crc32:%08X\n", bios_out.c_str(), filled,
                bid.sha1.c_str(), bid.crc32);
    return 0;
}
