// The MP2K sound-driver side: detection in a ROM image, the live JSON dump,
// the shadow mixer and its verifier, and the sound unit using the shadow.
// All driver bytes here are synthetic: patterns built from the documented
// signature and structure layouts, nothing taken from a real game.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/bus.h"
#include "gba/audio.h"
#include "gba/mp2k_detect.h"
#include "gba/mp2k_shadow.h"
#include "gba/mp2k_verifier.h"

namespace {

// Stores the word low byte first, as the guest reads it. There is no bounds check: the caller must
// leave four bytes from `off`.
void put32(std::vector<uint8_t>& mem, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) mem[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes the five neighbouring words, 20 bytes, that the detector searches for. Four are fixed;
// the third, `ram`, is the value it reports as sound_main_ram.
void put_pool(std::vector<uint8_t>& rom, size_t off, uint32_t ram) {
    put32(rom, off, 0x03007FF0);
    put32(rom, off + 4, 0x68736D53);
    put32(rom, off + 8, ram);
    put32(rom, off + 12, 0x04000006);
    put32(rom, off + 16, 0x350);
}

// ---- Detection ----

TEST(Mp2kDetect, LiteralPoolMatches) {
    std::vector<uint8_t> rom(0x1000, 0);
    put_pool(rom, 0x100, 0x03001001);
    put_pool(rom, 0x200, 0x03001001);  // same RAM address: listed once
    put_pool(rom, 0x300, 0x02000100);
    put_pool(rom, 0x400, 0x03000F02);  // neither odd nor word aligned
    put_pool(rom, 0x502, 0x03000F00);  // not at a multiple of 4
    // Of the five pools two remain, in the order of their offsets: 0x200 repeats a known address,
    // 0x400 holds an unusable one and 0x502 lies off the word grid.
    auto sigs = gba::mp2k_detect(rom.data(), rom.size());
    ASSERT_EQ(sigs.size(), 2u);
    EXPECT_EQ(sigs[0].sound_main_off, 0x100u);
    EXPECT_EQ(sigs[0].sound_main_ram, 0x03001001u);
    EXPECT_EQ(sigs[1].sound_main_off, 0x300u);
    EXPECT_EQ(sigs[1].sound_main_ram, 0x02000100u);

    std::vector<uint8_t> five(0x1000, 0);
    // Five different addresses, of which the detector keeps the first four; the fourth is
    // 0x03000100 + 4 * 3 = 0x0300010C.
    for (uint32_t i = 0; i < 5; ++i) put_pool(five, 0x40 * i, 0x03000100 + 4 * i);
    sigs = gba::mp2k_detect(five.data(), five.size());
    ASSERT_EQ(sigs.size(), 4u);
    EXPECT_EQ(sigs[3].sound_main_ram, 0x0300010Cu);

    // 20 bytes hold exactly one pool, so the smallest possible image still matches, and at 19 the
    // last word is cut off.
    std::vector<uint8_t> tiny(20, 0);
    put_pool(tiny, 0, 0x03000001);
    EXPECT_EQ(gba::mp2k_detect(tiny.data(), 20).size(), 1u);
    EXPECT_TRUE(gba::mp2k_detect(tiny.data(), 19).empty());
    EXPECT_TRUE(gba::mp2k_detect(nullptr, 100).empty());
}

// Four bytes appended to `prefix` that bring the CRC register (reflected
// 0xEDB88320, started at all ones, no final inversion) to `target`.
std::array<uint8_t, 4> force_crc(const std::vector<uint8_t>& prefix, uint32_t target) {
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    uint32_t reg = 0xFFFFFFFFu;
    for (uint8_t b : prefix) reg = table[(reg ^ b) & 0xFF] ^ (reg >> 8);
    // Run four zero bytes backwards from the target: each table entry's top
    // byte is unique, which identifies the index used at every step.
    uint32_t x = target;
    for (int step = 0; step < 4; ++step) {
        // A forward step is table[idx] ^ (old >> 8), so the new top byte comes from the table
        // alone and gives idx away.
        uint32_t idx = 0;
        while ((table[idx] >> 24) != (x >> 24)) ++idx;
        // Removing the table entry and shifting left restores the old register's upper 24 bits;
        // with a zero input byte its low byte was idx itself.
        x = ((x ^ table[idx]) << 8) | idx;
    }
    // Feeding four bytes d into `reg` has the same result as feeding four zero bytes into reg ^ d,
    // so the XOR of both registers, low byte first, is the wanted tail.
    const uint32_t d = x ^ reg;
    return {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16),
            static_cast<uint8_t>(d >> 24)};
}

TEST(Mp2kDetect, RoutineChecksumFallback) {
    std::vector<uint8_t> block(44);
    // Any bytes do here, because the forced tail makes the 48-byte window reach the checksum
    // whatever comes before it.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
    const auto tail = force_crc(block, 0xD8158030);
    block.insert(block.end(), tail.begin(), tail.end());

    struct Case {
        uint32_t ram_word;
        size_t rom_size;
        bool found;
    };
    // The word at offset 116 must point to RAM, so 0x08001234 is refused. The last size ends two
    // bytes into that word, and a match whose address cannot be read counts for nothing.
    for (const Case& c : {Case{0x03001235, 0x400, true}, Case{0x08001234, 0x400, false},
                          Case{0x03001235, 0x102 + 118, false}}) {
        std::vector<uint8_t> rom(0x400, 0xEE);
        std::memcpy(&rom[0x102], block.data(), block.size());
        put32(rom, 0x102 + 116, c.ram_word);
        rom.resize(c.rom_size);
        const auto sigs = gba::mp2k_detect(rom.data(), rom.size());
        ASSERT_EQ(sigs.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(sigs[0].sound_main_off, 0x102u);
            EXPECT_EQ(sigs[0].sound_main_ram, c.ram_word);
        }
    }
}

// The fallback scan as the driver's checksum defines it, one window at a
// time, for comparison with the detector's own search.
std::vector<gba::Mp2kSig> reference_fallback(const std::vector<uint8_t>& rom) {
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    std::vector<gba::Mp2kSig> found;
    // Windows start at even offsets and need 52 bytes, though the checksum covers only 48. In an
    // image of 52 bytes that leaves offset 0 alone.
    for (size_t o = 0; rom.size() >= 52 && o + 52 <= rom.size(); o += 2) {
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 0; i < 48; ++i) crc = table[(crc ^ rom[o + i]) & 0xFF] ^ (crc >> 8);
        if (crc != 0xD8158030u) continue;
        if (o + 120 <= rom.size()) {
            const uint32_t ram = uint32_t{rom[o + 116]} | uint32_t{rom[o + 117]} << 8 |
                                 uint32_t{rom[o + 118]} << 16 | uint32_t{rom[o + 119]} << 24;
            if ((ram >> 24) == 2 || (ram >> 24) == 3) found.push_back({o, ram});
        }
        // The first window with the right checksum ends the search, even if its RAM word was
        // missing or unusable; a later copy is not tried.
        break;
    }
    return found;
}

// The routine planted at every offset of images of many sizes (so the scan's
// own division of the image falls everywhere), once or twice, over random
// bytes: the detector names the same window as the one-by-one scan.
TEST(Mp2kDetect, RoutineChecksumFallbackFindsTheFirstWindowWhereverItLies) {
    std::vector<uint8_t> block(44);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 91 + 5);
    const auto tail = force_crc(block, 0xD8158030);
    block.insert(block.end(), tail.begin(), tail.end());

    uint32_t seed = 12345;
    auto random_image = [&](size_t size) {
        std::vector<uint8_t> rom(size);
        for (uint8_t& b : rom) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
        return rom;
    };
    auto plant = [&](std::vector<uint8_t>& rom, size_t at) {
        std::memcpy(&rom[at], block.data(), block.size());
        // The address contains the offset, so comparing sound_main_ram also tells which of the two
        // copies was found. Near the end of the image there is no room for the word and it is left
        // out.
        if (at + 120 <= rom.size()) put32(rom, at + 116, 0x03000101u + static_cast<uint32_t>(at));
    };
    size_t found = 0;
    for (size_t size : {52u, 53u, 54u, 55u, 58u, 59u, 60u, 61u, 62u, 117u, 120u, 170u, 171u, 1000u, 1003u,
                        4099u}) {
        const size_t step = size > 1100 ? 7 : 1;
        for (size_t at = 0; at + 48 <= size; at += step) {
            std::vector<uint8_t> rom = random_image(size);
            plant(rom, at);
            // The second copy covers bytes 60 to 107 counted from the first, which leaves the
            // first copy's word at 116 to 119 intact.
            if (at + 48 + 60 + 48 <= size) plant(rom, at + 60);  // a second, later match
            const auto want = reference_fallback(rom);
            const auto got = gba::mp2k_detect(rom.data(), rom.size());
            ASSERT_EQ(got.size(), want.size()) << "size " << size << " routine at " << at;
            if (!want.empty()) {
                EXPECT_EQ(got[0].sound_main_off, want[0].sound_main_off) << "size " << size << " at " << at;
                EXPECT_EQ(got[0].sound_main_ram, want[0].sound_main_ram) << "size " << size << " at " << at;
                ++found;
            }
        }
    }
    EXPECT_GT(found, 1000u);  // the planted windows were reachable, not all skipped
}

// ---- Synthetic guest memory shared by the dump and the shadow tests ----

constexpr uint32_t kSoundInfo = 0x03001000;
// Offset 0x400 in the ROM, clear of the literal pool that the sound unit tests put at 0x100.
constexpr uint32_t kWaveRom = 0x08000400;

// Guest memory with just the three regions the tests need. They write driver structures through
// guest addresses and hand the same bytes to the code under test, by MemView or through MemoryBus.
struct GuestMemory {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x2000, 0);
    std::vector<uint8_t> ewram = std::vector<uint8_t>(0x40000, 0);
    std::vector<uint8_t> iwram = std::vector<uint8_t>(0x8000, 0);

    // Maps a guest address to a vector and an offset. RAM addresses wrap at the region size, so
    // 0x03007FF0 becomes 0x7FF0. ROM past its 0x2000 bytes and other regions give null, on which
    // writes are dropped and reads return 0.
    std::vector<uint8_t>* region(uint32_t addr, uint32_t& off) {
        switch (addr >> 24) {
            case 2:
                off = addr & 0x3FFFF;
                return &ewram;
            case 3:
                off = addr & 0x7FFF;
                return &iwram;
            case 8:
                off = addr & 0x1FFFFFF;
                return off < rom.size() ? &rom : nullptr;
            default:
                return nullptr;
        }
    }
    void w8(uint32_t addr, uint8_t v) {
        uint32_t off = 0;
        if (auto* m = region(addr, off)) (*m)[off] = v;
    }
    void w16(uint32_t addr, uint16_t v) {
        w8(addr, static_cast<uint8_t>(v));
        w8(addr + 1, static_cast<uint8_t>(v >> 8));
    }
    void w32(uint32_t addr, uint32_t v) {
        for (int i = 0; i < 4; ++i) w8(addr + i, static_cast<uint8_t>(v >> (8 * i)));
    }
    uint8_t r8(uint32_t addr) {
        uint32_t off = 0;
        auto* m = region(addr, off);
        return m ? (*m)[off] : 0;
    }
    gba::MemView view() const {
        return {rom.data(), rom.size(), ewram.data(), ewram.size(), iwram.data(), iwram.size()};
    }

    // SoundInfo with a live ident, the given channel count and master volume.
    void sound_info(uint32_t ident, uint8_t max_chans, uint8_t master_vol, uint32_t rate = 13379) {
        // The structure is found through this pointer, so it has to be set as well. The offsets
        // written below match fields of the live dump: 5 reverb, 6 max_chans, 7 master_vol, 16
        // spv, 20 pcm_freq.
        w32(0x03007FF0, kSoundInfo);
        w32(kSoundInfo, ident);
        w8(kSoundInfo + 5, 0);
        w8(kSoundInfo + 6, max_chans);
        w8(kSoundInfo + 7, master_vol);
        w8(kSoundInfo + 11, 7);
        w32(kSoundInfo + 16, 224);
        w32(kSoundInfo + 20, rate);
    }
    static uint32_t channel(int i) { return kSoundInfo + 80 + 64 * i; }
    // A wave is a 16-byte header followed by signed 8-bit samples, here all equal to `fill`. Flag
    // 0x4000 marks a loop.
    void wave(uint32_t addr, uint16_t flags, uint32_t loop_start, uint32_t length, uint8_t fill) {
        w16(addr + 2, flags);
        w32(addr + 8, loop_start);
        w32(addr + 12, length);
        for (uint32_t i = 0; i < length; ++i) w8(addr + 16 + i, fill);
    }
};

// Lets the dump read the guest memory through the bus interface. Wider reads are put together from
// bytes, low byte first, and writes are dropped, so a dump cannot change what it reports.
class MemoryBus : public armv4t::Bus {
public:
    explicit MemoryBus(GuestMemory& m) : mem(m) {}
    uint8_t read8(uint32_t a) override { return mem.r8(a); }
    uint16_t read16(uint32_t a) override { return static_cast<uint16_t>(mem.r8(a) | (mem.r8(a + 1) << 8)); }
    uint32_t read32(uint32_t a) override { return read16(a) | (uint32_t{read16(a + 2)} << 16); }
    void write8(uint32_t, uint8_t) override {}
    void write16(uint32_t, uint16_t) override {}
    void write32(uint32_t, uint32_t) override {}
    GuestMemory& mem;
};

// ---- Live dump ----

TEST(Mp2kDumpLive, SoundInfoOutsideRam) {
    auto mem = std::make_unique<GuestMemory>();
    // A ROM address, readable but not a place where the driver's state can live; the dump answers
    // with a reason and still says ok.
    mem->w32(0x03007FF0, 0x08000000);
    MemoryBus bus(*mem);
    std::string out;
    gba::mp2k_dump_live(bus, out);
    EXPECT_EQ(out,
              "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x08000000 out of RAM\","
              "\"sound_info\":134217728}");
}

TEST(Mp2kDumpLive, ChannelsAndCorruptionFlags) {
    auto mem = std::make_unique<GuestMemory>();
    // The count of 200 is reported as 12 and the volume 0x1F as 15, its low four bits.
    mem->sound_info(0x68736D54, 200, 0x1F);
    // Bit 7 is not part of the reverb level: 0x85 is reported as 5.
    mem->w8(kSoundInfo + 5, 0x85);
    mem->wave(kWaveRom, 0x4000, 8, 64, 0x20);
    // Channel 0: a healthy PCM voice.
    const uint32_t c0 = GuestMemory::channel(0);
    mem->w8(c0, 0x83);
    mem->w8(c0 + 2, 100);
    mem->w8(c0 + 3, 90);
    mem->w8(c0 + 9, 77);
    mem->w32(c0 + 24, 12);
    mem->w32(c0 + 32, 0x2000);
    mem->w32(c0 + 36, kWaveRom);
    // Channel 1: active PCM voice pointing at palette memory.
    const uint32_t c1 = GuestMemory::channel(1);
    mem->w8(c1, 0x01);
    mem->w32(c1 + 36, 0x05000000);
    // Channel 2: status 0 with the same bad pointer is never corrupt.
    mem->w32(GuestMemory::channel(2) + 36, 0x05000000);

    MemoryBus bus(*mem);
    std::string out;
    gba::mp2k_dump_live(bus, out);
    EXPECT_EQ(
        out.rfind("{\"ok\":true,\"sound_info\":50335744,\"ident\":1752395092,\"live\":true,\"master_vol\":15,"
                  "\"reverb\":5,\"max_chans\":12,\"pcm_freq\":13379,\"spv\":224,\"channels\":[",
                  0),
        0u)
        << out;
    EXPECT_NE(
        out.find("{\"ch\":0,\"active\":true,\"status\":131,\"type\":0,\"vol_r\":100,\"vol_l\":90,\"env\":77,"
                 "\"count\":12,\"freq\":8192,\"wav\":134218752,\"wav_region_ok\":true,\"wav_hdr_ok\":true,"
                 "\"wav_size\":64,\"wav_loop\":8,\"loop\":true,\"corrupt\":false}"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("{\"ch\":1,\"active\":true,\"status\":1,\"type\":0,\"vol_r\":0,\"vol_l\":0,\"env\":0,"
                       "\"count\":0,\"freq\":0,\"wav\":83886080,\"wav_region_ok\":false,\"wav_hdr_ok\":false,"
                       "\"wav_size\":0,\"wav_loop\":0,\"loop\":false,\"corrupt\":true}"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("{\"ch\":2,\"active\":false,\"status\":0"), std::string::npos);
    EXPECT_NE(out.find("\"ch\":11"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 21), "],\"any_corrupt\":true}");

    mem->w8(kSoundInfo + 6, 0);
    out.clear();
    gba::mp2k_dump_live(bus, out);
    EXPECT_NE(out.find("\"max_chans\":1,"), std::string::npos);
}

// ---- Shadow mixer ----

gba::Mp2kSig test_signature() {
    return {0x100, 0x03001001};
}

// The driver's volume product in whole numbers, cut after each step: m is the master volume plus
// one, e the envelope, v the channel volume. For 16, 255 and 255 it is 255, then 65025 >> 8 = 254,
// over 256.
float gain(uint32_t m, uint32_t e, uint32_t v) {
    return static_cast<float>((((m * e) >> 4) * v) >> 8) / 256.0f;
}

TEST(Mp2kShadow, FrameHookNeedsSignaturesAndALiveSoundInfo) {
    auto mem = std::make_unique<GuestMemory>();
    auto shadow = std::make_unique<gba::Mp2kShadow>();
    mem->sound_info(0x68736D54, 4, 15);
    shadow->frame_hook(mem->view(), 1000, 0);
    EXPECT_EQ(shadow->frame_hooks, 0u);

    shadow->init({test_signature()});
    shadow->enabled = false;
    shadow->frame_hook(mem->view(), 1000, 0);
    EXPECT_EQ(shadow->frame_hooks, 0u);

    shadow->enabled = true;
    mem->w32(kSoundInfo, 0x68736D53);  // ident of a driver that is not running
    shadow->frame_hook(mem->view(), 1000, 0);
    // The hook counts as run and as missed: the pointer is fine, but the ident is one short of the
    // live value.
    EXPECT_EQ(shadow->frame_hooks, 1u);
    EXPECT_EQ(shadow->frame_misses, 1u);
    EXPECT_FALSE(shadow->live);

    mem->w32(kSoundInfo, 0x68736D54);
    shadow->frame_hook(mem->view(), 2000, 0);
    EXPECT_EQ(shadow->frame_misses, 1u);
    EXPECT_TRUE(shadow->live);
    EXPECT_DOUBLE_EQ(shadow->hold_ratio, 65536.0 / 13379.0);
    EXPECT_EQ(shadow->ramp_len, 1000u);
}

TEST(Mp2kShadow, ChannelCountBoundsTheVoicesUpdated) {
    auto mem = std::make_unique<GuestMemory>();
    mem->wave(kWaveRom, 0, 0, 32, 0x10);
    for (int i = 0; i < 12; ++i) {
        const uint32_t c = GuestMemory::channel(i);
        mem->w8(c, 0x01);  // sustain phase
        mem->w8(c + 2, 128);
        mem->w8(c + 9, 200);
        mem->w32(c + 36, kWaveRom);
    }
    struct Case {
        uint8_t max_chans;
        int active;
    };
    for (const Case& c : {Case{0, 1}, Case{5, 5}, Case{20, 12}}) {
        auto shadow = std::make_unique<gba::Mp2kShadow>();
        shadow->init({test_signature()});
        // Set beforehand so that the hook must actively switch off the voices past the channel
        // count.
        for (auto& v : shadow->voices) v.active = true;
        mem->sound_info(0x68736D54, c.max_chans, 15);
        shadow->frame_hook(mem->view(), 100, 0);
        int active = 0;
        for (const auto& v : shadow->voices) active += v.active;
        EXPECT_EQ(active, c.active) << int(c.max_chans);
    }
}

TEST(Mp2kShadow, EnvelopeStepsGiveTheDriverGains) {
    struct Case {
        const char* name;
        uint8_t status, attack, decay, sustain, release, envelope, echo_volume;
        bool active;
        // Envelope expected for this frame and for the one after it, which gives the `_next`
        // gains.
        uint32_t cur, next;
    };
    // Attack 60 on envelope 200 makes 260, held at 255, and the next frame already decays: 255 *
    // 200 >> 8 = 199. Decay 10 takes 200 to 7, below sustain 30, so it stays at 30. Release 128
    // halves 64 to 32, but an echo volume of 40 is the floor.
    const Case cases[] = {
        {"start, attack 255", 0x80, 255, 128, 100, 0, 0, 0, true, 255, 127},
        {"start, attack 40", 0x80, 40, 0, 0, 0, 0, 0, true, 40, 80},
        {"start, attack 200 saturates", 0x80, 200, 0, 0, 0, 0, 0, true, 200, 255},
        {"start with stop", 0xC0, 255, 0, 0, 0, 0, 0, false, 0, 0},
        {"attack phase overflowing", 0x03, 60, 200, 90, 0, 200, 0, true, 255, 199},
        {"attack phase", 0x03, 10, 0, 0, 0, 100, 0, true, 110, 120},
        {"attack phase saturating next", 0x03, 150, 0, 0, 0, 100, 0, true, 250, 255},
        {"decay phase", 0x02, 0, 128, 10, 0, 200, 0, true, 100, 50},
        {"decay reached sustain", 0x02, 0, 10, 30, 0, 200, 0, true, 30, 30},
        {"decay to silence", 0x02, 0, 0, 0, 0, 200, 0, false, 0, 0},
        {"release with stop bit", 0x41, 0, 0, 0, 128, 64, 0, true, 32, 16},
        {"release reached echo", 0x41, 0, 0, 0, 128, 64, 40, true, 40, 40},
        {"sustain", 0x01, 0, 0, 0, 0, 180, 0, true, 180, 180},
    };
    auto mem = std::make_unique<GuestMemory>();
    mem->sound_info(0x68736D54, 1, 15);
    mem->wave(kWaveRom, 0, 0, 32, 0x10);
    const uint32_t c = GuestMemory::channel(0);
    mem->w8(c + 2, 255);
    mem->w8(c + 3, 128);
    mem->w32(c + 36, kWaveRom);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The same memory serves all the cases, so each one rewrites the fields that differ; a new
        // shadow each time keeps voice state from carrying over.
        mem->w8(c, k.status);
        mem->w8(c + 4, k.attack);
        mem->w8(c + 5, k.decay);
        mem->w8(c + 6, k.sustain);
        mem->w8(c + 7, k.release);
        mem->w8(c + 9, k.envelope);
        mem->w8(c + 12, k.echo_volume);
        auto shadow = std::make_unique<gba::Mp2kShadow>();
        shadow->init({test_signature()});
        shadow->frame_hook(mem->view(), 100, 0);
        const auto& v = shadow->voices[0];
        ASSERT_EQ(v.active, k.active);
        if (!k.active) continue;
        EXPECT_FLOAT_EQ(v.gain_right, gain(16, k.cur, 255));
        EXPECT_FLOAT_EQ(v.gain_left, gain(16, k.cur, 128));
        EXPECT_FLOAT_EQ(v.gain_right_next, gain(16, k.next, 255));
        EXPECT_FLOAT_EQ(v.gain_left_next, gain(16, k.next, 128));
    }
    EXPECT_FLOAT_EQ(gain(16, 255, 255), 254.0f / 256.0f);
}

TEST(Mp2kShadow, RefusedVoicesAreCounted) {
    auto mem = std::make_unique<GuestMemory>();
    mem->sound_info(0x68736D54, 3, 15);
    mem->wave(kWaveRom, 0, 40, 32, 0x10);  // loop start past the end
    const uint32_t c0 = GuestMemory::channel(0), c1 = GuestMemory::channel(1), c2 = GuestMemory::channel(2);
    mem->w8(c0, 0x80);
    mem->w32(c0 + 36, kWaveRom);
    mem->w8(c1, 0x01);
    mem->w8(c1 + 1, 0x10);  // reversed playback is not modelled
    mem->w8(c2, 0x80);
    mem->w32(c2 + 36, 0x05000000);
    auto shadow = std::make_unique<gba::Mp2kShadow>();
    shadow->init({test_signature()});
    shadow->frame_hook(mem->view(), 100, 0);
    // One each: a loop start of 40 in a 32-sample wave, refused even without the loop flag, an
    // unmodelled mode, and a wave pointer outside the mapped memory.
    EXPECT_EQ(shadow->unsupported, 3u);
    for (const auto& v : shadow->voices) EXPECT_FALSE(v.active);
}

TEST(Mp2kShadow, CompressedBlocksAndVoiceEnds) {
    auto mem = std::make_unique<GuestMemory>();
    auto shadow = std::make_unique<gba::Mp2kShadow>();
    mem->w32(kWaveRom + 12, 64);
    mem->w8(kWaveRom + 16, 0x10);
    for (int i = 1; i < 33; ++i) mem->w8(kWaveRom + 16 + i, 0x12);
    gba::Mp2kShadow::Voice v;
    ASSERT_TRUE(shadow->note_on(v, mem->view(), 0x20, 0, kWaveRom));
    // The block's first byte, 0x10, is the starting level 16. After that each nibble selects a
    // step, beginning with a low one: 2 adds 4 and 1 adds 1, which gives 20, 21, 25, 26.
    const float expected[] = {16, 20, 21, 25, 26};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(shadow->fetch(v, mem->view(), i), expected[i]) << i;

    mem->wave(kWaveRom + 0x100, 0, 0, 4, 0x40);
    ASSERT_TRUE(shadow->note_on(v, mem->view(), 0, 0, kWaveRom + 0x100));
    // Past the end of an unlooped wave the voice gives silence and its position stands still.
    v.pos = 5.0;
    EXPECT_EQ(shadow->sample_voice(v, mem->view()), 0.0f);
    EXPECT_EQ(v.pos, 5.0);

    mem->wave(kWaveRom + 0x200, 0x4000, 2, 10, 0x40);
    ASSERT_TRUE(shadow->note_on(v, mem->view(), 0, 0, kWaveRom + 0x200));
    // Wrapping keeps the overshoot: 35.5 is 25.5 past the end, 25.5 modulo the loop length of 8 is
    // 1.5, and the loop start 2 makes 3.5.
    v.pos = 10.0 + 8.0 * 3 + 1.5;  // one and a half past the end, plus whole loops
    v.step = 0.0;
    EXPECT_FLOAT_EQ(shadow->sample_voice(v, mem->view()), 0.5f);
    EXPECT_DOUBLE_EQ(v.pos, 3.5);
}

TEST(Mp2kShadow, EstimatesAreClampedBeforeTheyAreStored) {
    auto mem = std::make_unique<GuestMemory>();
    mem->sound_info(0x68736D54, 12, 15);
    mem->wave(kWaveRom, 0x4000, 0, 64, 0x7F);
    for (int i = 0; i < 12; ++i) {
        const uint32_t c = GuestMemory::channel(i);
        mem->w8(c, 0x80);
        mem->w8(c + 2, 255);
        mem->w8(c + 3, 255);
        mem->w8(c + 4, 255);
        mem->w32(c + 32, 0x10000);
        mem->w32(c + 36, kWaveRom);
    }
    auto shadow = std::make_unique<gba::Mp2kShadow>();
    shadow->init({test_signature()});
    shadow->frame_hook(mem->view(), 100, 0);
    float l = 0, r = 0;
    std::string msg;
    // Twelve voices at almost full level add up to about 11.8, which is still about 2.95 after the
    // output factor of 0.25.
    for (int i = 0; i < 50; ++i) shadow->render(mem->view(), 0, 0, l, r, msg);
    EXPECT_GT(l, 1.0f);  // the direct path is not clamped
    // The history stores left and right in turn. Its limit is 127/128, the largest value of a
    // signed 8-bit sample.
    EXPECT_FLOAT_EQ(shadow->history[2 * 40], 0.9921875f);
    EXPECT_FLOAT_EQ(shadow->history[2 * 40 + 1], 0.9921875f);
}

TEST(Mp2kShadow, ReverbReadsTheHistoryFramesBack) {
    auto mem = std::make_unique<GuestMemory>();
    auto shadow = std::make_unique<gba::Mp2kShadow>();
    // No voice is active in this test, so output and history hold the reverb alone.
    shadow->reverb = 64;
    shadow->reverb_frames = 1;
    shadow->history_pos = 1097 + 5;  // one frame back is slot 5
    shadow->history[2 * 5] = 0.1f;
    shadow->history[2 * 5 + 1] = 0.2f;
    shadow->history[2 * 6] = 0.3f;
    shadow->history[2 * 6 + 1] = 0.4f;
    float l = 0, r = 0;
    std::string msg;
    shadow->render(mem->view(), 0, 0, l, r, msg);
    // The two slots at the read position, both sides, add up to 1.0; times 64 / 512 that is 0.125,
    // the same for left and right. The output then takes a quarter, 0.03125.
    const float rv = (0.1f + 0.2f + 0.3f + 0.4f) * 64 / 512;
    EXPECT_FLOAT_EQ(l, rv * 0.25f);
    EXPECT_FLOAT_EQ(r, rv * 0.25f);
    EXPECT_FLOAT_EQ(shadow->history[2 * 1102], rv);  // the estimate carries the reverb too
    EXPECT_EQ(shadow->history_pos, 1103u);
}

// An estimate at the right level whose shape does not follow the FIFOs gives
// weak verdicts; the second in a row flips where voices start.
TEST(Mp2kShadow, TwoWeakVerdictsFlipTheVoiceStartMode) {
    auto mem = std::make_unique<GuestMemory>();
    mem->sound_info(0x68736D54, 1, 15);
    mem->wave(kWaveRom, 0x4000, 0, 256, 0x40);
    const uint32_t c = GuestMemory::channel(0);
    mem->w8(c, 0x80);
    for (uint32_t off = 2; off <= 6; ++off) mem->w8(c + off, 255);
    mem->w32(c + 32, 0x10000);
    mem->w32(c + 36, kWaveRom);
    auto shadow = std::make_unique<gba::Mp2kShadow>();
    shadow->init({test_signature()});
    shadow->frame_hook(mem->view(), 100, 0);
    ASSERT_TRUE(shadow->voices[0].active);
    // Start the level followers where the signals sit so the estimate is flat.
    const float est = 0.5f * 254.0f / 256.0f;
    shadow->verifier.envelope[0] = shadow->verifier.envelope[1] = 0.5f;
    shadow->verifier.envelope[2] = shadow->verifier.envelope[3] = est;

    float l = 0, r = 0;
    std::string msg;
    for (int block = 0; block < 2; ++block) {
        for (int i = 0; i < 65536; ++i) {
            // The FIFO level swings between 24 and 104 around 64, two full periods per block, so
            // its mean fits the constant 0x40 wave while its shape does not.
            const auto fifo = static_cast<int8_t>(std::lround(64 + 40 * std::sin(6.2831853 * i / 32768.0)));
            shadow->render(mem->view(), fifo, fifo, l, r, msg);
        }
        EXPECT_TRUE(shadow->verifier.weak) << block;
        EXPECT_NEAR(shadow->verifier.last_level_ratio, 1.0f, 0.05f) << block;
        // The first weak block only raises the streak; the second flips the mode and sets the
        // streak back to 0.
        EXPECT_EQ(shadow->start_at_count, block == 1) << block;
        EXPECT_EQ(shadow->weak_streak, block == 0 ? 1u : 0u) << block;
    }
}

// ---- Verifier ----

constexpr int kBlock = 65536;

// A loudness that moves slowly enough for the envelope follower to track it.
float slow_wave(int i) {
    // Ranges from 0.05 to 0.45 around 0.25 with two whole periods per block, so it does not fall
    // silent and each block has the same mean.
    return 0.25f + 0.2f * std::sin(6.2831853f * static_cast<float>(i) / 32768.0f);
}

// Feeds one block of the canonical signal `slow_wave` on both FIFOs and an
// estimate `gain` times it, or its mirror image when `opposite`.
int feed_block(gba::ShadowVerifier& v, float gain, bool opposite = false) {
    int last = 0;
    for (int i = 0; i < kBlock; ++i) {
        const float c = slow_wave(i);
        // Mirroring about 0.25 keeps the mean level and turns the correlation negative.
        const float e = (opposite ? 0.5f - c : c) * gain;
        const int verdict = v.judge(c, c, e, e);
        if (i < kBlock - 1) {
            EXPECT_EQ(verdict, 0);
        }
        last = verdict;
    }
    return last;
}

TEST(Mp2kVerifier, IdenticalSignalsLockOnTheFirstBlock) {
    gba::ShadowVerifier v;
    EXPECT_EQ(feed_block(v, 1.0f), gba::kVerdictPass);
    EXPECT_TRUE(v.locked);
    EXPECT_NEAR(v.last_correlation, 1.0f, 1e-5);
    EXPECT_NEAR(v.last_level_ratio, 1.0f, 1e-5);

    // Silence gives no verdict, so the lock survives quiet passages.
    for (int i = 0; i < kBlock; ++i) EXPECT_EQ(v.judge(0.0f, 0.0f, 0.3f, 0.3f), 0);
    EXPECT_TRUE(v.locked);
}

TEST(Mp2kVerifier, DivergenceCountingUnlocksOnTheThirdNetFailure) {
    gba::ShadowVerifier v;
    feed_block(v, 1.0f);
    ASSERT_TRUE(v.locked);
    // A gain of 10 fails on level alone, as the correlation stays 1.00. A failing block adds one
    // divergence, a passing one takes one away, and the third outstanding one unlocks.
    const float gains[] = {10.0f, 1.0f, 10.0f, 10.0f};
    const uint32_t divergences[] = {1, 0, 1, 2};
    for (int i = 0; i < 4; ++i) {
        feed_block(v, gains[i]);
        EXPECT_EQ(v.divergences, divergences[i]);
        EXPECT_TRUE(v.locked);
    }
    EXPECT_EQ(feed_block(v, 10.0f), gba::kVerdictFail);
    EXPECT_FALSE(v.locked);
    EXPECT_EQ(v.passes_needed, 2u);
    EXPECT_EQ(v.degrades, 1u);
    EXPECT_EQ(v.message,
              "shadow/canon correlation 1.00, level ratio 10.00 (driver variant or unsupported feature)");

    // Two passes are now needed to lock again; unlocks double it up to 16.
    feed_block(v, 1.0f);
    EXPECT_FALSE(v.locked);
    feed_block(v, 1.0f);
    EXPECT_TRUE(v.locked);
    // A pause doubles the needed passes even while unlocked: 2 becomes 4, 8, 16 and then stays
    // there.
    for (int i = 0; i < 5; ++i) v.pause("paused");
    EXPECT_EQ(v.passes_needed, 16u);
    EXPECT_EQ(v.message, "paused");
}

TEST(Mp2kVerifier, ConstantLevelOffsetIsCalibratedOnce) {
    gba::ShadowVerifier v;
    // The shape fits perfectly and only the level is off, so the blocks neither pass nor fail;
    // after three of them the gain is set to 1 / 2.0 = 0.5.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(feed_block(v, 2.0f), gba::kVerdictNone);
    EXPECT_TRUE(v.calibrated);
    EXPECT_NEAR(v.level_gain, 0.5f, 1e-4);
    EXPECT_FALSE(v.locked);
    // Once calibrated, 1.7 is outside the accepted band whatever the correlation.
    EXPECT_EQ(feed_block(v, 1.7f), gba::kVerdictFail);
    EXPECT_GT(v.last_correlation, 0.9f);
}

TEST(Mp2kVerifier, MatchingLevelButOppositeShapeIsWeak) {
    gba::ShadowVerifier v;
    // The right level with the wrong shape is what weak means; the block at 20 times the level
    // fails too, but clears the flag.
    EXPECT_EQ(feed_block(v, 1.0f, true), gba::kVerdictFail);
    EXPECT_LT(v.last_correlation, 0.5f);
    EXPECT_NEAR(v.last_level_ratio, 1.0f, 0.1);
    EXPECT_TRUE(v.weak);
    EXPECT_EQ(feed_block(v, 20.0f), gba::kVerdictFail);
    EXPECT_FALSE(v.weak);
}

// ---- The sound unit with the shadow armed ----

// A ROM holding the driver's literal pool and one looping wave of constant
// level 0x40, and RAM with a live SoundInfo playing it on channel 0.
struct ShadowRig {
    GuestMemory mem;
    // Declared after `mem` so that it is destroyed first: the shadow is given pointers into the
    // guest memory.
    std::unique_ptr<gba::GbaAudio> audio = std::make_unique<gba::GbaAudio>();

    ShadowRig() {
        put_pool(mem.rom, 0x100, 0x03001001);
        mem.sound_info(0x68736D54, 1, 15);
        mem.wave(kWaveRom, 0x4000, 0, 256, 0x40);
        const uint32_t c = GuestMemory::channel(0);
        // The start bit is not cleared here, as no real driver runs; since the wave is constant, a
        // restart cannot be heard.
        mem.w8(c, 0x80);
        mem.w8(c + 2, 255);
        mem.w8(c + 3, 255);
        // Attack reaches 255 at once; sustain 255 then keeps decay from lowering it, which holds
        // the gain at 254/256 from frame to frame.
        mem.w8(c + 4, 255);
        mem.w8(c + 5, 255);
        mem.w8(c + 6, 255);
        mem.w32(c + 32, 0x10000);
        mem.w32(c + 36, kWaveRom);
    }

    void arm() {
        const auto sigs = gba::mp2k_detect(mem.rom.data(), mem.rom.size());
        audio->configure_shadow(sigs, mem.rom.data(), mem.rom.size(), mem.ewram.data(), mem.ewram.size(),
                                mem.iwram.data(), mem.iwram.size(), true);
    }

    // Runs `events` sample events with both FIFOs fed a constant byte on
    // timer 0 at the sample rate; returns the last output sample.
    int16_t run(int events, uint8_t level) {
        const uint32_t word = level * 0x01010101u;
        int16_t last = 0;
        int16_t buf[64];
        for (int e = 0; e < events; ++e) {
            // Each event is two timer overflows 512 cycles apart. The FIFOs are filled before an
            // overflow so that it has a byte to take.
            for (int half = 0; half < 2; ++half) {
                while (audio->fifo_needs_dma(0)) audio->write_io32(0xA0, word);
                while (audio->fifo_needs_dma(1)) audio->write_io32(0xA4, word);
                audio->timer_overflow(0);
                audio->tick(512);
            }
            for (size_t n; (n = audio->drain_samples(buf, 64)) > 0;) last = buf[n - 1];
        }
        return last;
    }
};

TEST(Mp2kShadowAudio, LocksOnAMatchingDriverAndFallsBackOnDivergence) {
    // The variable overrides the default passed by arm(), so a value from the surrounding shell
    // could change the result.
    unsetenv("TARNWICK_AUDIO_SHADOW");
    auto rig = std::make_unique<ShadowRig>();
    gba::GbaAudio& a = *rig->audio;
    testing::internal::CaptureStderr();
    rig->arm();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        err,
        "[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to hardware mix on divergence)\n");
    ASSERT_TRUE(a.shadow_armed);
    EXPECT_EQ(a.shadow_samples_per_frame, 546u);

    a.write_io8(0x84, 0x80);
    a.write_io8(0x82, 0x00);  // both FIFOs at half volume
    a.write_io8(0x83, 0x12);  // A left, B right, both on timer 0
    // A byte of 0x40 counts as 128 at half volume: 24 * 256 = 6144. The shadow's 2976 is far
    // enough away to tell which of the two is heard.
    constexpr int16_t kHardware = 24 * (128 + 128);
    // Shadow: gain 254/256 x sample 0.5 on both sides, x 0.25, mono, x 24,000.
    const int16_t shadow_mix =
        static_cast<int16_t>(std::trunc((254.0f / 256.0f) * 0.5f * 0.25f * 2 * 0.5 * 24000));

    EXPECT_EQ(rig->run(300, 0x40), kHardware);
    EXPECT_TRUE(a.shadow.live);
    EXPECT_GT(a.shadow.frame_hooks, 0u);
    // At two overflows per event this is 131072 of them, twice the block length, so that a
    // complete block gets judged.
    rig->run(2 * kBlock / 2, 0x40);
    ASSERT_TRUE(a.shadow.verifier.locked);
    EXPECT_EQ(rig->run(10, 0x40), shadow_mix);

    // The game's real output drops far below the shadow's: it degrades.
    testing::internal::CaptureStderr();
    int16_t last = 0;
    // 0x04 is a sixteenth of the level the shadow still plays, so blocks fail on level until the
    // third failure unlocks; the loop leaves room for a block that straddles the change.
    for (int block = 0; block < 5 && a.shadow.verifier.locked; ++block) last = rig->run(kBlock / 2, 0x04);
    err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(a.shadow.verifier.locked);
    EXPECT_EQ(err.rfind("[audio] MP2K shadow DEGRADED: shadow/canon correlation ", 0), 0u) << err;
    EXPECT_NE(err.find("(driver variant or unsupported feature)\n"), std::string::npos) << err;
    // The hardware mix is back: 0x04 counts as 8 on each side, and 24 * 16 = 384.
    EXPECT_EQ(last, 24 * (8 + 8));
}

TEST(Mp2kShadowAudio, ArmingFollowsTheEnvironmentSwitch) {
    struct Case {
        const char* value;  // null: unset
        bool default_on;
        bool detected;
        bool armed;
    };
    // Unset follows the default. "0" turns the shadow off, while "00" turns it on against the
    // default, and without a detected driver not even "1" arms it.
    const Case cases[] = {
        {nullptr, true, true, true}, {nullptr, false, true, false}, {"0", true, true, false},
        {"00", false, true, true},   {"1", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) {
            setenv("TARNWICK_AUDIO_SHADOW", c.value, 1);
        } else {
            unsetenv("TARNWICK_AUDIO_SHADOW");
        }
        auto rig = std::make_unique<ShadowRig>();
        if (!c.detected) put32(rig->mem.rom, 0x100, 0);
        const auto sigs = gba::mp2k_detect(rig->mem.rom.data(), rig->mem.rom.size());
        testing::internal::CaptureStderr();
        rig->audio->configure_shadow(sigs, rig->mem.rom.data(), rig->mem.rom.size(), rig->mem.ewram.data(),
                                     rig->mem.ewram.size(), rig->mem.iwram.data(), rig->mem.iwram.size(),
                                     c.default_on);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(rig->audio->shadow_armed, c.armed);
    }
    // The environment belongs to the process, so the last case must not reach later tests.
    unsetenv("TARNWICK_AUDIO_SHADOW");
}

}  // namespace
