// What the battery save's periodic flush costs the game's thread in a frame:
// the session's own writer (BatteryWriter, as every kind of session runs it
// from the VBlank) on a frame where a flush is due, which copies the chip's
// image and hands it to the writer's thread, and on the frames between;
// beside it, a whole flush made on the game's thread (temporary, fsync,
// rename, folder fsync), which is what a frame would wait for otherwise.
// For SRAM (32 KiB) and Flash (128 KiB), in a folder of the system's
// temporary directory, or the folder given as the first argument (a slow
// disk, say). Figures in microseconds: median, 99th percentile and largest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gba/save.h"
#include "session/battery_save.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const double median = v[v.size() / 2];
    const double p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    std::printf("  %-44s median %9.2f us   p99 %9.2f us   max %9.2f us   (%zu)\n", what, median, p99,
                v.back(), v.size());
}

void bench(const char* chip, uint64_t size, const std::filesystem::path& folder, int rounds) {
    gba::GbaSave save;
    if (size == gba::kSramSize)
        save.configure_sram(size);
    else
        save.configure_flash(size);
    std::string path = (folder / (std::string("bench_") + chip + ".sav")).string();
    tarnwick::BatterySave battery{&save, &path, true};
    // A write the game makes: a byte that differs from the one before.
    uint32_t writes = 0;
    auto change = [&](int) {
        ++writes;
        const uint32_t at = writes % 1024;
        const uint8_t value =
            static_cast<uint8_t>(writes / 1024 + 1 + (save.sram_enabled ? save.sram[at] : 0));
        if (save.sram_enabled) {
            save.sram_write(at, value);
        } else {
            save.flash[at] = value;
            save.dirty = true;
        }
    };
    std::printf("%s, %llu bytes, in %s\n", chip, static_cast<unsigned long long>(size), folder.c_str());

    std::vector<double> due, between, on_thread;
    {
        tarnwick::BatteryWriter writer(battery, 0);
        uint64_t frame = 0;
        for (int i = 0; i < rounds; ++i) {
            change(i);
            frame += tarnwick::kBatteryFlushFrames;
            auto t0 = Clock::now();
            writer.at_frame(frame);
            due.push_back(micros(Clock::now() - t0));
            // The frames until the next cadence: the chip changes, the
            // write goes on beside them.
            for (uint64_t f = 1; f < 8; ++f) {
                change(i);
                t0 = Clock::now();
                writer.at_frame(frame + f);
                between.push_back(micros(Clock::now() - t0));
            }
            writer.wait();
        }
        writer.finish();
    }
    for (int i = 0; i < rounds; ++i) {
        change(i);
        const auto t0 = Clock::now();
        if (!tarnwick::flush_battery_save(battery)) {
            std::printf("  the flush failed\n");
            return;
        }
        on_thread.push_back(micros(Clock::now() - t0));
    }
    report("frame with a flush due (copy and hand-over)", due);
    report("frame between flushes", between);
    report("whole flush on the game's thread", on_thread);
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        folder = std::filesystem::temp_directory_path() / "qm_battery_flush_bench";
        std::filesystem::create_directories(folder);
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    std::printf("one frame lasts 16,743 us\n");
    bench("SRAM", gba::kSramSize, folder, rounds);
    bench("Flash", gba::kFlash128Size, folder, rounds);
    if (argc <= 1) std::filesystem::remove_all(folder);
    return 0;
}
