// Recompiles the synthetic BIOS image for the translation tests with the
// committed manifest: the rows and facts of the stretches where the image
// holds this project's own assembly are translated; the rest of the manifest
// is left out. The identity check of the retail BIOS is not made here (the
// image is not the retail BIOS); the player's build runs qm_recompiler,
// which makes it.
//
//   bios_xlate_gen MANIFEST_DIR IMAGE OUT_DIR STAMP
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "generator.h"
#include "inputs.h"
#include "manifest.h"

namespace {

using namespace tarnwick::recomp;

// First and last byte of each stretch the synthetic image holds.
const ReadyRange kStretches[] = {
    {"bios", 0x0000, 0x01B7},  // vectors, resets, IRQ entry and return, SWI dispatcher and return,
                               // display-control block, halt, stop, custom halt
    {"bios", 0x0300, 0x0327},  // boot interrupt handler
    {"bios", 0x0328, 0x0377},  // interrupt waits and the flag check
    {"bios", 0x039C, 0x046F},  // absolute value, division veneer, division, square root
    {"bios", 0x0470, 0x0473},  // Thumb stub into the arctangent (both readings)
    {"bios", 0x06E8, 0x0725},  // cartridge header check
    {"bios", 0x0B9C, 0x0BC3},  // length guard and the fast copy/fill veneer
    {"bios", 0x1DB4, 0x1DC3},  // multiply-high veneer
    {"bios", 0x2102, 0x2103},  // hook stub
    {"bios", 0x2AE4, 0x2B1D},  // multiboot logo colour phase
    {"bios", 0x3710, 0x3737},  // interworking stubs
    {"bios", 0x3F26, 0x3FFF},  // tail row
};

bool in_stretch(uint32_t pc) {
    for (const ReadyRange& r : kStretches) {
        if (pc >= r.first && pc <= r.last) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bios_xlate_gen MANIFEST_DIR IMAGE OUT_DIR STAMP\n");
        return 2;
    }
    Manifest m;
    std::string error;
    if (!load_manifest(argv[1], &m, &error)) {
        std::fprintf(stderr, "bios_xlate_gen: manifest: %s\n", error.c_str());
        return 1;
    }
    m.ready.assign(std::begin(kStretches), std::end(kStretches));
    std::vector<SiteFact> kept;
    for (const SiteFact& f : m.facts["bios"]) {
        if (in_stretch(f.pc)) kept.push_back(f);
    }
    m.facts["bios"] = kept;

    std::vector<uint8_t> image;
    if (!read_file(argv[2], &image, &error)) {
        std::fprintf(stderr, "bios_xlate_gen: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> faults;
    if (!check_bios_code(m, image, &faults)) {
        for (const auto& f : faults) std::fprintf(stderr, "bios_xlate_gen: %s\n", f.c_str());
        return 1;
    }
    const GenResult res = generate_bios(m, image, GenOptions{});
    if (!res.errors.empty()) {
        for (const auto& e : res.errors) std::fprintf(stderr, "bios_xlate_gen: %s\n", e.c_str());
        return 1;
    }
    size_t written = 0;
    if (!write_files(argv[3], res.files, &written, &error)) {
        std::fprintf(stderr, "bios_xlate_gen: %s\n", error.c_str());
        return 1;
    }
    std::printf("bios_xlate_gen: %zu fragments, %zu facts applied, %zu of %zu files changed\n", res.fragments,
                kept.size(), written, res.files.size());
    std::ofstream stamp(argv[4], std::ios::trunc);
    stamp << res.fragments << "\n";
    return stamp ? 0 : 1;
}
