// Mixed samples per second of the sound unit under a busy mix: all four
// tone channels sounding, both DirectSound FIFOs fed on every timer
// overflow at the 65,536 Hz rate, then the same with the MP2K shadow mixer
// armed over twelve looping voices.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "gba/audio.h"
#include "gba/mp2k_detect.h"

namespace {

void put32(std::vector<uint8_t>& m, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) m[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

void busy_registers(gba::GbaAudio& a) {
    a.write_io8(0x84, 0x80);
    a.write_io8(0x80, 0x77);
    a.write_io8(0x81, 0xFF);
    a.write_io8(0x82, 0x0E);
    a.write_io8(0x83, 0x33 | 0x40);  // A on timer 0, B on timer 1, both sides
    a.write_io8(0x89, 0x40);         // 65,536 Hz
    a.write_io8(0x60, 0x27);
    a.write_io8(0x62, 0x80);
    a.write_io8(0x63, 0xF3);
    a.write_io8(0x65, 0x85);
    a.write_io8(0x68, 0x40);
    a.write_io8(0x69, 0xA1);
    a.write_io8(0x6D, 0x86);
    a.write_io8(0x70, 0x80);
    for (uint32_t i = 0; i < 16; ++i) a.write_io8(0x90 + i, static_cast<uint8_t>(i * 17));
    a.write_io8(0x73, 0x20);
    a.write_io8(0x75, 0x87);
    a.write_io8(0x79, 0xF2);
    a.write_io8(0x7C, 0x31);
    a.write_io8(0x7D, 0x80);
}

// Runs `seconds` of guest time; returns host samples per second.
double run(gba::GbaAudio& a, int seconds) {
    constexpr uint32_t kStep = 256;  // one timer overflow per sample slot
    const uint64_t steps = uint64_t{gba::kGuestClockHz} / kStep * seconds;
    std::vector<int16_t> out(2048);
    uint64_t produced = 0;
    uint32_t word = 0x01234567;
    const auto t0 = std::chrono::steady_clock::now();
    for (uint64_t s = 0; s < steps; ++s) {
        if (a.fifo_needs_dma(0)) {
            for (int i = 0; i < 4; ++i) a.write_io32(0xA0, word += 0x9E3779B9u);
        }
        if (a.fifo_needs_dma(1)) {
            for (int i = 0; i < 4; ++i) a.write_io32(0xA4, word += 0x7F4A7C15u);
        }
        a.timer_overflow(0);
        a.timer_overflow(1);
        a.tick(kStep);
        if ((s & 1023) == 0) produced += a.drain_samples(out.data(), out.size());
    }
    produced += a.drain_samples(out.data(), out.size());
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return static_cast<double>(produced) / secs;
}

}  // namespace

int main() {
    constexpr int kSeconds = 60;

    auto plain = std::make_unique<gba::GbaAudio>();
    busy_registers(*plain);
    const double plain_rate = run(*plain, kSeconds);
    std::printf("audio_bench: hardware mix: %.0f samples/s (%.1fx real time at 65,536 Hz)\n", plain_rate,
                plain_rate / 65536.0);

    // A synthetic driver image: literal pool in ROM, a live SoundInfo in IWRAM
    // and twelve looping voices on one 4 KiB wave.
    std::vector<uint8_t> rom(0x4000, 0), ewram(0x40000, 0), iwram(0x8000, 0);
    put32(rom, 0x100, 0x03007FF0);
    put32(rom, 0x104, 0x68736D53);
    put32(rom, 0x108, 0x03001001);
    put32(rom, 0x10C, 0x04000006);
    put32(rom, 0x110, 0x350);
    put32(rom, 0x1000 + 2, 0x4000);
    put32(rom, 0x1000 + 12, 4096);
    for (uint32_t i = 0; i < 4096; ++i) rom[0x1010 + i] = static_cast<uint8_t>((i * 7) ^ (i >> 3));
    put32(iwram, 0x7FF0, 0x03001000);
    put32(iwram, 0x1000, 0x68736D54);
    iwram[0x1000 + 6] = 12;
    iwram[0x1000 + 7] = 15;
    put32(iwram, 0x1000 + 16, 224);
    put32(iwram, 0x1000 + 20, 13379);
    for (uint32_t v = 0; v < 12; ++v) {
        const uint32_t c = 0x1000 + 80 + 64 * v;
        iwram[c] = 0x80;
        iwram[c + 2] = iwram[c + 3] = iwram[c + 4] = 200;
        put32(iwram, c + 32, 0x8000 + 0x800 * v);
        put32(iwram, c + 36, 0x08001000);
    }
    auto shadowed = std::make_unique<gba::GbaAudio>();
    busy_registers(*shadowed);
    shadowed->configure_shadow(gba::mp2k_detect(rom.data(), rom.size()), rom.data(), rom.size(), ewram.data(),
                               ewram.size(), iwram.data(), iwram.size(), true);
    const double shadow_rate = run(*shadowed, kSeconds);
    std::printf("audio_bench: shadow mixer, 12 voices: %.0f samples/s (%.1fx real time at 65,536 Hz)\n",
                shadow_rate, shadow_rate / 65536.0);
    return 0;
}
