// Pads a cartridge image to a game's size for the start-up benchmark. The
// padding is pseudo-random rather than blank, as a real game's code and data
// are, so no search over the image meets an easy run of equal bytes.
//
//   startup_bench_rom <in> <out> <size>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: startup_bench_rom <in> <out> <size>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "startup_bench_rom: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t size = std::strtoull(argv[3], nullptr, 0);
    if (size < image.size()) {
        std::fprintf(stderr, "startup_bench_rom: %s has %zu bytes, more than %zu\n", argv[1], image.size(),
                     size);
        return 1;
    }
    uint64_t x = 0x9E3779B97F4A7C15ull;
    while (image.size() < size) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        image.push_back(static_cast<char>(x >> 24));
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out.write(image.data(), static_cast<std::streamsize>(image.size()))) {
        std::fprintf(stderr, "startup_bench_rom: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
