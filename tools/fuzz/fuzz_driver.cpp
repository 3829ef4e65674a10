// A stand-in for libFuzzer's main, for builds without clang: it feeds the
// target every file named on the command line (a folder stands for the files
// in it), then -runs=N inputs made by mutating those files with a seeded
// generator, so a run is the same every time. It finds only what the seeds
// lead to; the point is that the targets keep building and that a crash in
// a parser shows up in the tests. Arguments follow libFuzzer's spelling:
//   json_reader_fuzz [-runs=N] [-seed=S] [-max_len=L] FILE_OR_FOLDER...
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

using Input = std::vector<uint8_t>;

bool read_input(const fs::path& path, Input* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void run_one(const Input& input) {
    // A copy of exactly the input's size, so a read past its end is a read
    // past the allocation (which a sanitizer build reports).
    std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size() + 1]);
    if (!input.empty()) std::memcpy(copy.get(), input.data(), input.size());
    LLVMFuzzerTestOneInput(copy.get(), input.size());
}

// A few edits of the kinds that find parser faults: bytes changed, removed
// or inserted (often structural ones), a cut, a piece of another seed.
Input mutate(const std::vector<Input>& seeds, std::mt19937_64& rng, size_t max_len) {
    static constexpr char kInteresting[] = "{}[]\",:\\-+.0123456789eEtrufalsn \n\r\t\x00\xff";
    Input out = seeds.empty() ? Input{} : seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
        switch (rng() % 6) {
            case 0:
                if (at < out.size()) out[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            case 1:
                if (at < out.size()) out.erase(out.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 2:
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(at),
                           static_cast<uint8_t>(kInteresting[rng() % (sizeof kInteresting - 1)]));
                break;
            case 3:
                if (at < out.size()) out[at] = static_cast<uint8_t>(rng());
                break;
            case 4:
                out.resize(at);
                break;
            default:
                if (!seeds.empty()) {
                    const Input& other = seeds[rng() % seeds.size()];
                    if (!other.empty()) {
                        const size_t from = rng() % other.size();
                        const size_t len = 1 + rng() % (other.size() - from);
                        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at),
                                   other.begin() + static_cast<std::ptrdiff_t>(from),
                                   other.begin() + static_cast<std::ptrdiff_t>(from + len));
                    }
                }
                break;
        }
    }
    if (out.size() > max_len) out.resize(max_len);
    return out;
}

bool number_flag(const char* arg, const char* name, unsigned long long* out) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return false;
    char* end = nullptr;
    *out = std::strtoull(arg + n, &end, 10);
    if (end == arg + n || *end != '\0') {
        std::fprintf(stderr, "fuzz_driver: %s wants a number, got \"%s\"\n", name, arg + n);
        std::exit(2);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long runs = 0, seed = 1, max_len = 4096;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (number_flag(a, "-runs=", &runs) || number_flag(a, "-seed=", &seed) ||
            number_flag(a, "-max_len=", &max_len))
            continue;
        if (a[0] == '-') {
            std::fprintf(stderr, "fuzz_driver: unknown option %s (this build has no libFuzzer; -runs=, -seed= and "
                                 "-max_len= are understood)\n", a);
            return 2;
        }
        std::error_code ec;
        if (fs::is_directory(a, ec)) {
            // In name order: the mutations depend on the order of the seeds.
            std::vector<fs::path> in_folder;
            for (const auto& entry : fs::directory_iterator(a, ec))
                if (entry.is_regular_file(ec)) in_folder.push_back(entry.path());
            std::sort(in_folder.begin(), in_folder.end());
            files.insert(files.end(), in_folder.begin(), in_folder.end());
        } else {
            files.emplace_back(a);
        }
    }
    std::vector<Input> seeds;
    for (const fs::path& f : files) {
        Input input;
        if (!read_input(f, &input)) {
            std::fprintf(stderr, "fuzz_driver: cannot read %s\n", f.c_str());
            return 2;
        }
        run_one(input);
        seeds.push_back(std::move(input));
    }
    std::mt19937_64 rng(seed);
    for (unsigned long long r = 0; r < runs; ++r) run_one(mutate(seeds, rng, max_len));
    std::printf("fuzz_driver: %zu file(s) and %llu mutated input(s) ran without a fault (seed %llu)\n", seeds.size(),
                runs, seed);
    return 0;
}
