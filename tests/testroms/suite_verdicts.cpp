// Runs public test ROMs headless and prints one verdict line per ROM, for
// comparing runs before and after a change (not a test; the suites' own
// tests live in public_suites_test.cpp).
//   suite_verdicts <hle|lle>[-forced] <frames> <out-dir> <rom>...
// Each ROM starts as the program starts it in that BIOS mode, with the save
// chip the program derives from the ROM; "-forced" runs every instruction as
// forced interpretation does.
// Each line: the ROM, "pass"/"fail"/"stuck", the jsmolka verdict registers,
// the console text when the ROM prints through a tile console, and a hash
// of the final frame. The frame is also written as <out-dir>/<name>.ppm.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "headless_machine.h"
#include "png_reader.h"
#include "runtime/runtime.h"

namespace {

uint64_t fnv(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <hle|lle> <frames> <out-dir> <rom>...\n", argv[0]);
        return 2;
    }
    const bool hle = std::strncmp(argv[1], "hle", 3) == 0;
    const bool forced = std::strstr(argv[1], "-forced") != nullptr;
    const uint32_t frames = static_cast<uint32_t>(std::atoi(argv[2]));
    const std::string out_dir = argv[3];
    const std::string shared = QM_SHARED_DIR;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> pass;
    qmtest::read_png_rgb24(shared + "/testroms/jsmolka-gba-tests/peer_mgba-0.10.1/all_tests_passed.png", &w, &h,
                           &pass);
    for (int i = 4; i < argc; ++i) {
        const std::string rom = argv[i];
        qmtest::HeadlessMachine m;
        std::string error;
        if (!m.load_rom_file(rom, &error)) {
            std::printf("%s\terror\t%s\n", rom.c_str(), error.c_str());
            continue;
        }
        m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error);
        m.boot_as_program(hle);
        m.set_forced_steps(forced);
        const bool ran = m.run_frames(frames);
        const uint8_t* f = m.frame();
        const size_t n = 240 * 160 * 3;
        const size_t bad = qmtest::frame_mismatches(f, pass.data(), std::min(pass.size(), n) / 3);
        std::string name = rom.substr(rom.find("testroms/") == std::string::npos ? 0 : rom.find("testroms/") + 9);
        std::string file = name;
        for (char& c : file) {
            if (c == '/') c = '_';
        }
        std::FILE* ppm = std::fopen((out_dir + "/" + file + ".ppm").c_str(), "wb");
        if (ppm != nullptr) {
            std::fprintf(ppm, "P6\n240 160\n255\n");
            std::fwrite(f, 1, n, ppm);
            std::fclose(ppm);
        }
        std::printf("%s\t%s\tr7=%u r12=%u\tframe=%016llx\t%s\n", name.c_str(),
                    !ran ? "stuck" : (bad == 0 && !pass.empty()) ? "pass" : "screen",
                    g_cpu.R[7], g_cpu.R[12], static_cast<unsigned long long>(fnv(f, n)), m.console_text().c_str());
        std::fflush(stdout);
    }
    return 0;
}
