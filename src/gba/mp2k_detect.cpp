#include "gba/mp2k_detect.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "armv4t/bus.h"
#include "gba/rom_header.h"

namespace gba {

namespace {

uint32_t load_le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool is_work_ram(uint32_t address) {
    const uint32_t region = address >> 24;
    return region == 2 || region == 3;
}

// The driver's main routine, recognised by a CRC-32 register value over its
// first 48 bytes (no final inversion) when no literal pool was found.
constexpr uint32_t kSoundMainCrcRegister = 0xD8158030;
constexpr size_t kSoundMainCrcBytes = 48;
constexpr size_t kSoundMainRamWordOffset = 116;

uint32_t crc_step(const std::array<uint32_t, 256>& table, uint32_t reg, uint8_t byte) {
    return table[(reg ^ byte) & 0xFF] ^ (reg >> 8);
}

// The register over a window, and what moving the window on by two bytes
// takes from it. A CRC register is linear over GF(2) in the start value and
// the bytes together, so the register of the window two bytes further on is
// two ordinary steps with the bytes that come in, XOR a term for each byte
// that leaves: its contribution after the window's length, with the start
// value's drift folded in. Only the two incoming steps chain from one
// window to the next, and those are taken together (two tables, one
// look-up each).
struct WindowCrc {
    std::array<uint32_t, 256> step{};       // one step: the byte's term
    std::array<uint32_t, 256> step_then{};  // the same term one step later
    std::array<uint32_t, 256> leave_first{};
    std::array<uint32_t, 256> leave_second{};
};

// One step with no byte: the register's own drift.
uint32_t shift_step(const std::array<uint32_t, 256>& table, uint32_t reg) {
    return crc_step(table, reg, 0);
}

const WindowCrc& window_crc() {
    static const WindowCrc w = [] {
        WindowCrc t;
        t.step = crc32_byte_table();
        uint32_t start_48 = 0xFFFFFFFFu;
        for (size_t k = 0; k < kSoundMainCrcBytes; ++k) start_48 = shift_step(t.step, start_48);
        const uint32_t drift = start_48 ^ shift_step(t.step, start_48);
        for (uint32_t b = 0; b < 256; ++b) {
            t.step_then[b] = shift_step(t.step, t.step[b]);
            uint32_t c = t.step[b];
            for (size_t k = 0; k < kSoundMainCrcBytes; ++k) c = shift_step(t.step, c);
            t.leave_second[b] = c ^ drift;
            t.leave_first[b] = shift_step(t.step, t.leave_second[b]);
        }
        return t;
    }();
    return w;
}

uint32_t window_register(const WindowCrc& w, const uint8_t* p) {
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < kSoundMainCrcBytes; ++i) reg = crc_step(w.step, reg, p[i]);
    return reg;
}

// The window register moved on by two bytes: p is the window's first byte.
inline uint32_t roll(const WindowCrc& w, uint32_t reg, const uint8_t* p) {
    const uint32_t in = reg ^ (uint32_t{p[kSoundMainCrcBytes]} | uint32_t{p[kSoundMainCrcBytes + 1]} << 8);
    return w.step_then[in & 0xFF] ^ w.step[(in >> 8) & 0xFF] ^ (reg >> 16) ^ w.leave_first[p[0]] ^
           w.leave_second[p[1]];
}

// The lowest even offset below `count` * 2 whose window has the routine's
// register, or `count` * 2 when none has. The offsets are cut into four runs
// rolled side by side, so the four chains of look-ups overlap; the last run
// also takes the offsets the division leaves over.
size_t find_sound_main_window(const uint8_t* rom, size_t count) {
    const WindowCrc& w = window_crc();
    const size_t none = count * 2;
    const size_t per_run = count / 4;
    const size_t stride = 2 * per_run;
    size_t first[4] = {none, none, none, none};
    uint32_t r0 = window_register(w, rom), r1 = window_register(w, rom + stride);
    uint32_t r2 = window_register(w, rom + 2 * stride), r3 = window_register(w, rom + 3 * stride);
    for (size_t i = 0; i < per_run; ++i) {
        const uint8_t* p = rom + 2 * i;
        if ((r0 == kSoundMainCrcRegister) | (r1 == kSoundMainCrcRegister) | (r2 == kSoundMainCrcRegister) |
            (r3 == kSoundMainCrcRegister)) [[unlikely]] {
            const uint32_t regs[4] = {r0, r1, r2, r3};
            for (size_t r = 0; r < 4; ++r) {
                if (regs[r] == kSoundMainCrcRegister && first[r] == none) first[r] = 2 * i + r * stride;
            }
        }
        r0 = roll(w, r0, p);
        r1 = roll(w, r1, p + stride);
        r2 = roll(w, r2, p + 2 * stride);
        r3 = roll(w, r3, p + 3 * stride);
    }
    // Rolling on from the last offset reads up to its byte 49, which the
    // scan's bound (o + 52 <= size) keeps inside the image.
    for (size_t o = 3 * stride + 2 * per_run; o < none; o += 2) {
        if (r3 == kSoundMainCrcRegister && first[3] == none) first[3] = o;
        r3 = roll(w, r3, rom + o);
    }
    for (size_t f : first) {
        if (f != none) return f;
    }
    return none;
}

}  // namespace

std::vector<Mp2kSig> mp2k_detect(const uint8_t* rom, size_t size) {
    std::vector<Mp2kSig> found;
    if (!rom || size < 20) return found;

    // The driver keeps a literal pool naming the SoundInfo pointer, its ident,
    // the RAM copy of its mixer, the DMA register it reprograms and a constant.
    for (size_t o = 0; o + 20 <= size; o += 4) {
        if (load_le32(rom + o) != kMp2kSoundInfoPtrAddr) continue;
        if (load_le32(rom + o + 4) != kMp2kIdentSmsh) continue;
        const uint32_t w2 = load_le32(rom + o + 8);
        if (!is_work_ram(w2) || !((w2 & 1) || (w2 & 3) == 0)) continue;
        if (load_le32(rom + o + 12) != 0x04000006 || load_le32(rom + o + 16) != 0x350) continue;
        const bool seen =
            std::any_of(found.begin(), found.end(), [&](const Mp2kSig& s) { return s.sound_main_ram == w2; });
        if (seen || found.size() >= kMp2kMaxSignatures) continue;
        found.push_back({o, w2});
    }
    if (!found.empty() || size < 52) return found;

    // Every even offset o with o + 52 <= size, the first match ending the scan.
    const size_t count = (size - 52) / 2 + 1;
    const size_t o = find_sound_main_window(rom, count);
    if (o != count * 2 && o + kSoundMainRamWordOffset + 4 <= size) {
        const uint32_t ram = load_le32(rom + o + kSoundMainRamWordOffset);
        if (is_work_ram(ram)) found.push_back({o, ram});
    }
    return found;
}

namespace {

// Regions a wave header or its sample data may legitimately live in.
bool wave_region_ok(uint32_t address) {
    const uint32_t region = address >> 24;
    return region == 2 || region == 3 || (region >= 8 && region <= 13);
}

const char* json_bool(bool v) {
    return v ? "true" : "false";
}

}  // namespace

void mp2k_dump_live(armv4t::Bus& bus, std::string& out) {
    char buf[256];
    const uint32_t p = bus.read32(kMp2kSoundInfoPtrAddr);
    if (!is_work_ram(p)) {
        std::snprintf(
            buf, sizeof buf,
            "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x%08x out of RAM\",\"sound_info\":%u}",
            p, p);
        out += buf;
        return;
    }

    const uint32_t ident = bus.read32(p);
    uint32_t max_chans = bus.read8(p + 6);
    max_chans = std::clamp<uint32_t>(max_chans, 1, 12);
    std::snprintf(buf, sizeof buf,
                  "{\"ok\":true,\"sound_info\":%u,\"ident\":%u,\"live\":%s,\"master_vol\":%u,\"reverb\":%u,"
                  "\"max_chans\":%u,\"pcm_freq\":%u,\"spv\":%u,\"channels\":[",
                  p, ident, json_bool(ident == kMp2kIdentLive), bus.read8(p + 7) & 15u,
                  bus.read8(p + 5) & 127u, max_chans, bus.read32(p + 20), bus.read32(p + 16));
    out += buf;

    bool any_corrupt = false;
    for (int i = 0; i < 12; ++i) {
        const uint32_t c = p + 80 + 64 * static_cast<uint32_t>(i);
        const uint32_t status = bus.read8(c);
        const uint32_t type = bus.read8(c + 1);
        const uint32_t count = bus.read32(c + 24);
        const uint32_t wav = bus.read32(c + 36);
        const bool active = (status & 0xC7) != 0;
        const bool region_ok = wave_region_ok(wav);
        uint32_t flags = 0, wav_loop = 0, wav_size = 0;
        if (region_ok) {
            flags = bus.read16(wav + 2);
            wav_loop = bus.read32(wav + 8);
            wav_size = bus.read32(wav + 12);
        }
        const bool hdr_ok = region_ok && wav_size >= 1 && wav_size <= 0x1000000 && wav_loop <= wav_size;
        const bool loop = region_ok && flags >= 0x4000;
        const bool corrupt =
            active && (type & 7) == 0 && !(region_ok && hdr_ok && wave_region_ok(wav + count));
        any_corrupt = any_corrupt || corrupt;
        std::snprintf(
            buf, sizeof buf,
            "%s{\"ch\":%d,\"active\":%s,\"status\":%u,\"type\":%u,\"vol_r\":%u,\"vol_l\":%u,\"env\":%u,"
            "\"count\":%u,\"freq\":%u,\"wav\":%u,\"wav_region_ok\":%s,\"wav_hdr_ok\":%s,\"wav_size\":%u,"
            "\"wav_loop\":%u,\"loop\":%s,\"corrupt\":%s}",
            i == 0 ? "" : ",", i, json_bool(active), status, type, bus.read8(c + 2), bus.read8(c + 3),
            bus.read8(c + 9), count, bus.read32(c + 32), wav, json_bool(region_ok), json_bool(hdr_ok),
            wav_size, wav_loop, json_bool(loop), json_bool(corrupt));
        out += buf;
    }
    std::snprintf(buf, sizeof buf, "],\"any_corrupt\":%s}", json_bool(any_corrupt));
    out += buf;
}

}  // namespace gba
