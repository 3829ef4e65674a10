// qm_recompiler: checks the user's BIOS or ROM against the manifest and
// writes the C sources of the compiled-in fragments.
//
//   qm_recompiler --manifest DIR --rom FILE --out DIR [--stamp FILE] [--all-rows]
//   qm_recompiler --manifest DIR --bios FILE --out DIR [--stamp FILE] [--bios-identity sha1:<hex>:crc32:<hex>]
//   qm_recompiler --manifest DIR (--rom FILE | --bios FILE) --check [--bios-identity ...]
// --check runs the checks alone and writes nothing. --bios-identity accepts
// a stand-in BIOS in place of the retail one (the tests' game editions).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "generator.h"
#include "inputs.h"
#include "manifest.h"

namespace {

using namespace tarnwick::recomp;

// Turns one command line into one checked image and, unless only the checks are asked for, its
// generated C sources. Control runs straight down main: options, manifest, image, checks,
// generation, output files, stamp. Each stage uses the results of those before it and returns at
// once when it fails, so nothing is written until the image has passed. Status 0 means success, 1
// a manifest, image, generator or write failure, and 2 a malformed command line. Failures go to
// stderr, progress and results to stdout.
constexpr const char* kTag = "[recompiler]";

constexpr const char* kUsageLine =
    "usage: qm_recompiler --manifest DIR (--rom FILE | --bios FILE) (--out DIR | --check) [options]\n";

constexpr const char* kOptions =
    "Checks a BIOS or ROM dump against the fragment manifest and writes the C\n"
    "sources of its native fragments.\n"
    "  --manifest DIR          the fragment manifest (manifest/ in the repository)\n"
    "  --rom FILE              the 8 MiB game ROM dump to check and translate\n"
    "  --bios FILE             the 16 KiB GBA BIOS dump to check and translate\n"
    "  --out DIR               write the sources into DIR (a file that would not\n"
    "                          change is left as it is)\n"
    "  --check                 run the checks alone and write nothing\n"
    "  --stamp FILE            with --out, write the identity the checks accepted\n"
    "                          to FILE (sha1:<hex>:crc32:<hex>:size:<bytes>)\n"
    "  --all-rows              translate every manifest row, not only the ready\n"
    "                          ranges and the thunk tables (for timing)\n"
    "  --bios-identity sha1:<hex>:crc32:<hex>\n"
    "                          accept the BIOS of this identity in place of the\n"
    "                          retail one (the tests' stand-in BIOS)\n"
    "  --help, -h              this text\n";

// A usage error: what was wrong, then the usage line; status 2.
int usage(const std::string& problem) {
    std::fprintf(stderr, "%s %s\n%s(qm_recompiler --help lists the options)\n", kTag, problem.c_str(),
                 kUsageLine);
    // Returned rather than passed to exit, so that main can report and leave in one statement.
    return 2;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string manifest_dir, rom_path, bios_path, out_dir, stamp, bios_identity;
    bool check_only = false;
    GenOptions opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves the loop's own i forward, so the value is not read again as an option. Whatever
        // comes next is taken, even if it looks like an option: "--rom --check" sets the path to
        // "--check". An option given twice keeps its last value.
        auto value = [&](std::string* dst) {
            if (i + 1 >= argc) return false;
            *dst = argv[++i];
            return true;
        };
        bool taken = true;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsageLine, stdout);
            std::fputs(kOptions, stdout);
            return 0;
        } else if (a == "--manifest") {
            taken = value(&manifest_dir);
        } else if (a == "--rom") {
            taken = value(&rom_path);
        } else if (a == "--bios") {
            taken = value(&bios_path);
        } else if (a == "--out") {
            taken = value(&out_dir);
        } else if (a == "--stamp") {
            taken = value(&stamp);
        } else if (a == "--bios-identity") {
            taken = value(&bios_identity);
        } else if (a == "--check") {
            check_only = true;
        } else if (a == "--all-rows") {
            opt.all_rows = true;
        } else {
            return usage("unknown argument \"" + a + "\"");
        }
        if (!taken) return usage(a + " needs a value");
    }
    if (manifest_dir.empty()) return usage("--manifest DIR is required");
    // The two are equal when both paths are missing and when both are given, so one test refuses
    // both cases. An empty value counts as missing.
    if (rom_path.empty() == bios_path.empty()) return usage("give one of --rom FILE and --bios FILE");
    // Refuses neither (true == true) and both (false == false); exactly one of the two modes gets
    // past.
    if (out_dir.empty() == !check_only) return usage("give one of --out DIR and --check");
    // Starts as the retail identity and is replaced only if --bios-identity parses. With --rom the
    // option is still parsed, but the result is not used.
    ImageIdentity expected_bios{kRetailBiosSha1, kRetailBiosCrc32};
    if (!bios_identity.empty() && !parse_bios_identity(bios_identity, &expected_bios)) {
        std::fprintf(stderr, "%s --bios-identity: expected sha1:<40 hex digits>:crc32:<hex>, found \"%s\"\n", kTag,
                     bios_identity.c_str());
        return 2;
    }
    const bool game = !rom_path.empty();
    const std::string& input = game ? rom_path : bios_path;
    // The time reported at the end covers manifest loading, the checks, generation and writing.
    const auto t0 = std::chrono::steady_clock::now();

    Manifest m;
    std::string error;
    if (!load_manifest(manifest_dir, &m, &error)) {
        std::fprintf(stderr, "%s manifest: %s\n", kTag, error.c_str());
        return 1;
    }
    std::printf("%s manifest: %zu BIOS rows, %zu game rows in %zu modules, %zu thunk tables\n", kTag,
                m.bios.size(), m.game.size(), m.modules.size(), m.thunk_tables.size());

    std::vector<uint8_t> bytes;
    if (!read_file(input, &bytes, &error)) {
        std::fprintf(stderr, "%s %s\n", kTag, error.c_str());
        return 1;
    }
    std::vector<std::string> faults;
    // The && keeps a BIOS of the wrong identity from being decoded row by row, so the report shows
    // the one fault that matters instead of a list that follows from it.
    const bool ok = game ? check_rom(m, bytes, &faults)
                         : check_bios(bytes, &faults, expected_bios) && check_bios_code(m, bytes, &faults);
    if (!ok) {
        std::fprintf(stderr, "%s %s does not fit:\n", kTag, input.c_str());
        for (const auto& f : faults) std::fprintf(stderr, "%s   %s\n", kTag, f.c_str());
        return 1;
    }
    // No digest is demanded of a ROM: the one computed here is what the generator receives and
    // what the closing lines and the stamp record.
    const ImageIdentity id = identify(bytes);
    std::printf("%s %s: %s, SHA-1 %s, CRC-32 %08X: checks passed\n", kTag, game ? "ROM" : "BIOS",
                input.c_str(), id.sha1.c_str(), id.crc32);
    // Flushed before the long generation step, so the result shows at once even when stdout is a
    // pipe and buffered in blocks.
    std::fflush(stdout);
    if (check_only) return 0;

    opt.progress = [](size_t done, size_t total, const std::string& module, size_t fragments) {
        std::printf("%s [%zu/%zu] %s: %zu fragments\n", kTag, done, total, module.c_str(), fragments);
        std::fflush(stdout);
    };
    const GenResult res = game ? generate_game(m, bytes, id, opt) : generate_bios(m, bytes, opt);
    // Tested before any write, so a generator error leaves the output directory as the last run
    // left it.
    if (!res.errors.empty()) {
        for (const auto& e : res.errors) std::fprintf(stderr, "%s %s\n", kTag, e.c_str());
        return 1;
    }
    size_t written = 0, units_written = 0;
    if (!write_files(out_dir, res.files, &written, &error) ||
        !write_files(out_dir, res.units, &units_written, &error)) {
        std::fprintf(stderr, "%s %s\n", kTag, error.c_str());
        return 1;
    }
    std::printf(
        "%s %zu fragments, %zu symbols, %zu entries left to the interpreter; %zu of %zu files changed in %s "
        "(%.2f s)\n",
        kTag, res.fragments, res.symbols, res.left_to_bridge, written, res.files.size(), out_dir.c_str(),
        seconds_since(t0));
    if (game)
        std::printf("%s expected ROM identity: SHA-1 %s, CRC-32 %08X\n", kTag, id.sha1.c_str(), id.crc32);
    // Comes last, so that a new stamp appears only after the sources were written; a run that
    // fails earlier leaves an old stamp untouched. With --check control never gets here.
    if (!stamp.empty()) {
        // The CRC is written without leading zeros, so 0x00012345 becomes "crc32:12345". The
        // switch back to decimal matters for the size, which would otherwise read 800000 for
        // 8388608 bytes.
        std::ofstream s(stamp, std::ios::trunc);
        // The identity the checks accepted, as the game edition's build takes it.
        s << "sha1:" << id.sha1 << ":crc32:" << std::hex << id.crc32 << std::dec << ":size:" << bytes.size() << "\n";
        if (!s) {
            std::fprintf(stderr, "%s %s: cannot write the stamp file\n", kTag, stamp.c_str());
            return 1;
        }
    }
    return 0;
}
