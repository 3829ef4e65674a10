/*
 * Saves machine states to memory and to files, loads them back intact, reordered or damaged, and
 * checks the error text as well as the machine afterwards. A Machine owns its bus and PPU but
 * shares the process-wide g_cpu and call-return stack, so making or filling one changes the
 * processor state of any other. Most tests fill a machine by seed, save it, edit the image bytes,
 * load it and compare fingerprints from before and after. DrivenMachine also registers itself with
 * the runtime, which adds the RUN0 section holding the lag between CPU and devices. The last tests
 * go through real files in a scratch folder.
 */
#include "debug/save_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debug/snapshot.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "gba/save.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"
#include "support/state_image.h"

using qmtest::find_section;
using qmtest::rd32;
using qmtest::wr32;
using tarnwick::debug::load_state;
using tarnwick::debug::load_state_bytes;
using tarnwick::debug::save_state;
using tarnwick::debug::save_state_bytes;
using tarnwick::debug::SnapshotContext;

namespace {

// Written into the image header from byte 8 on, and compared on load. A context made with null
// carries no identity.
const char kSha1[] = "0123456789abcdef0123456789abcdef01234567";

struct Machine {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    // Three different start values, so that a state which mixes the counters up can be noticed.
    uint64_t steps = 11, cycles = 22, frame = 33;

    // Every test machine starts from the processor's reset state.
    Machine() {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        // Supervisor mode with both interrupt kinds masked. Zeroed status bits would name no valid
        // mode, and a state saved like that would be refused on load.
        g_cpu.cpsr = 0xD3;
    }

    // The context only points into this machine: a load writes straight into its bus, PPU and
    // counters, so it must not outlive the machine.
    SnapshotContext ctx(const char* sha1 = kSha1) {
        SnapshotContext c;
        c.bus = bus.get();
        c.ppu = ppu.get();
        c.rom_sha1 = sha1;
        c.steps = &steps;
        c.cycles = &cycles;
        c.frame = &frame;
        return c;
    }

    // A recognisable machine: CPU registers, a short call-return stack and
    // patterns in every RAM block.
    void fill(uint8_t seed) {
        // Each seed gives its own register values: seed 5 puts 0x5000 into r0 and 0x5001 into r1.
        for (int i = 0; i < 15; ++i) g_cpu.R[i] = 0x1000u * seed + i;
        // A multiple of 0x100 is aligned for ARM code, and the mode set next leaves the Thumb bit
        // clear. Both are needed because loading refuses a pc that does not suit its instruction
        // set.
        g_cpu.R[15] = 0x08000000u + 0x100u * seed;
        g_cpu.cpsr = ARM_MODE_SYS;
        // Only the first entry depends on the seed, and it does so in its low byte, which is the
        // part the fingerprint keeps.
        const uint32_t stack[3] = {0x08000100u + seed, 0x08000200u, 0x08000300u};
        runtime_call_stack_restore(stack, 3);
        // Two different seeds differ in every byte of the block, so a load that restores only part
        // of it is noticed.
        for (uint32_t i = 0; i < gba::kEwramSize; ++i) bus->ewram[i] = static_cast<uint8_t>(i * 7 + seed);
        for (uint32_t i = 0; i < gba::kIwramSize; ++i) bus->iwram[i] = static_cast<uint8_t>(i * 3 + seed);
        for (uint32_t i = 0; i < gba::kVramSize; ++i) bus->vram[i] = static_cast<uint8_t>(i + seed);
        bus->io.regs[0] = seed;
        // Seed 5 gives 105 steps. The cycle and frame counters are left alone.
        steps = 100u + seed;
    }
};

// The machine state a load may change, as one byte string.
std::vector<uint8_t> fingerprint(Machine& m) {
    // The processor record is taken byte for byte, RAM blocks are copied and devices are written
    // by their own serialize code. Of the counters only steps goes in, so tests that care about
    // cycles check it on their own.
    std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(&g_cpu),
                             reinterpret_cast<const uint8_t*>(&g_cpu) + sizeof g_cpu);
    const uint32_t depth = runtime_call_stack_depth();
    const uint32_t* stack = runtime_call_stack_data();
    // The low byte of each entry is enough to tell the stacks made by fill apart, and the depth
    // follows so that a lost entry shows too.
    for (uint32_t i = 0; i < depth; ++i) out.push_back(static_cast<uint8_t>(stack[i]));
    out.push_back(static_cast<uint8_t>(depth));
    out.insert(out.end(), m.bus->ewram, m.bus->ewram + gba::kEwramSize);
    out.insert(out.end(), m.bus->iwram, m.bus->iwram + gba::kIwramSize);
    out.insert(out.end(), m.bus->vram, m.bus->vram + gba::kVramSize);
    tarnwick::debug::SnapshotWriter w;
    m.bus->io.serialize(w);
    m.bus->audio.serialize(w);
    m.bus->save.serialize(w);
    m.ppu->serialize(w);
    w.u64(m.steps);
    out.insert(out.end(), w.data().begin(), w.data().end());
    return out;
}

// Cuts n bytes off the end of one section's payload, keeping the container
// consistent, so only the device's reading code can notice.
std::vector<uint8_t> shorten_section(std::vector<uint8_t> img, const char* tag, uint32_t n) {
    // A section is a four-byte tag, a four-byte length and the payload, and find_section gives the
    // offset of the tag. Cutting 1 byte from a 17-byte RUN0 erases the byte at offset 24 from the
    // tag and writes the length 16. The section must exist and hold at least n bytes.
    const size_t at = find_section(img, tag);
    const uint32_t len = rd32(img, at + 4);
    img.erase(img.begin() + at + 8 + len - n, img.begin() + at + 8 + len);
    wr32(img, at + 4, len - n);
    return img;
}

}  // namespace

// The header takes 52 bytes: the magic at 0, the version at 4, the ROM identity at 8 and the
// section count at 48. The sections follow from byte 52, and the edits in the tests below rely on
// these offsets.
TEST(SaveState, RoundTripRestoresCpuStackMemoryDevicesAndCounters) {
    Machine m;
    m.fill(5);
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(save_state_bytes(&image, m.ctx(), &error)) << error;
    EXPECT_EQ(std::memcmp(image.data(), "GBAS", 4), 0);
    EXPECT_EQ(rd32(image, 4), 2u);
    // The seven are META, CPU0, BUS0, IO_0, AUD0, SAV0 and PPU0. RUN0 is missing because the
    // runtime does not drive this machine.
    EXPECT_EQ(rd32(image, 48), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[8]), 40), kSha1);
    const auto saved = fingerprint(m);

    // Overwrites everything the fingerprint covers. The check after it makes sure that the
    // fingerprint sees the change, as otherwise the comparison after the load would prove nothing.
    m.fill(9);
    ASSERT_NE(fingerprint(m), saved);
    ASSERT_TRUE(load_state_bytes(image.data(), image.size(), m.ctx(), &error)) << error;
    EXPECT_EQ(fingerprint(m), saved);
    // The 105 comes from fill(5), so the 109 set by the second fill has been replaced.
    EXPECT_EQ(m.steps, 105u);
    EXPECT_EQ(m.cycles, 22u);
    EXPECT_EQ(runtime_call_stack_depth(), 3u);
}

TEST(SaveState, SectionsAreFoundByTagInAnyOrder) {
    Machine m;
    m.fill(1);
    std::vector<uint8_t> image;
    ASSERT_TRUE(save_state_bytes(&image, m.ctx(), nullptr));
    const auto saved = fingerprint(m);
    // Move PPU0 to the front.
    const size_t at = find_section(image, "PPU0");
    // The eight bytes of tag and length move together with the payload.
    const size_t len = 8 + rd32(image, at + 4);
    std::vector<uint8_t> ppu(image.begin() + at, image.begin() + at + len);
    image.erase(image.begin() + at, image.begin() + at + len);
    // Byte 52 is the first one after the header. The number of sections stays the same, so the
    // header needs no edit.
    image.insert(image.begin() + 52, ppu.begin(), ppu.end());
    m.fill(2);
    std::string error;
    ASSERT_TRUE(load_state_bytes(image.data(), image.size(), m.ctx(), &error)) << error;
    EXPECT_EQ(fingerprint(m), saved);
}

// Every refused image leaves the machine exactly as it was.
TEST(SaveState, DamagedImagesAreRefusedBeforeAnythingChanges) {
    Machine m;
    m.fill(3);
    std::vector<uint8_t> good;
    ASSERT_TRUE(save_state_bytes(&good, m.ctx(), nullptr));

    struct Case {
        const char* name;
        // Takes the image by value, so each case damages a copy of its own and the good image
        // stays whole for the next one.
        std::function<std::vector<uint8_t>(std::vector<uint8_t>)> damage;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"bad magic",
         [](auto v) {
             v[0] = 'X';
             return v;
         },
         "snapshot: bad magic (not a GBAS file)"},
        {"version 3",
         [](auto v) {
             wr32(v, 4, 3);
             return v;
         },
         "snapshot: version mismatch (file v3, runtime v2)"},
        {"other rom",
         [](auto v) {
             // The identity starts with '0', so this single character makes it another ROM's.
             v[8] = 'f';
             return v;
         },
         "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)"},
        {"impossible count",
         [](auto v) {
             wr32(v, 48, 1000000);
             return v;
         },
         "snapshot: impossible section count"},
        {"overrun",
         [](auto v) {
             // Byte 56 is the length of the first section, four bytes after its tag at 52.
             wr32(v, 56, 0x7FFFFFFF);
             return v;
         },
         "snapshot: section overruns file"},
        {"trailing",
         [](auto v) {
             v.push_back(0);
             return v;
         },
         "snapshot: trailing container data"},
        {"duplicate",
         [](auto v) {
             // META is optional, so renaming it leaves no required section missing and the second
             // CPU0 is the only fault.
             const size_t at = find_section(v, "META");
             std::memcpy(&v[at], "CPU0", 4);
             return v;
         },
         "snapshot: duplicate section"},
        {"missing",
         [](auto v) {
             // A section with an unknown tag is accepted, so what remains to complain about is the
             // missing SAV0.
             const size_t at = find_section(v, "SAV0");
             std::memcpy(&v[at], "XXXX", 4);
             return v;
         },
         "snapshot: missing required section"},
        {"short section header",
         [](auto v) {
             // The count promises one more section, but with three bytes cut off only five of the
             // eight bytes of its header are there.
             wr32(v, 48, rd32(v, 48) + 1);
             v.insert(v.end(), {'M', 'E', 'T', 'B', 0, 0, 0, 0});
             v.resize(v.size() - 3);
             return v;
         },
         "snapshot: truncated section header"},
        {"BUS0 cut short", [](auto v) { return shorten_section(v, "BUS0", 1000); },
         "snapshot: damaged BUS0 section"},
        {"BUS0 RAM cut", [](auto v) { return shorten_section(v, "BUS0", 300000); },
         "snapshot: damaged BUS0 section"},
        {"IO_0 cut short", [](auto v) { return shorten_section(v, "IO_0", 2); },
         "snapshot: damaged IO_0 section"},
        {"AUD0 cut short", [](auto v) { return shorten_section(v, "AUD0", 4); },
         "snapshot: damaged AUD0 section"},
        {"SAV0 cut short", [](auto v) { return shorten_section(v, "SAV0", 1); },
         "snapshot: damaged SAV0 section"},
        {"PPU0 cut short", [](auto v) { return shorten_section(v, "PPU0", 1); },
         "snapshot: damaged PPU0 section"},
        {"CPU0 record cut", [](auto v) { return shorten_section(v, "CPU0", 180); },
         "snapshot: damaged CPU0 section"},
        {"CPU0 stack cut", [](auto v) { return shorten_section(v, "CPU0", 4); },
         "snapshot: damaged CPU0 section"},
        {"CPU0 huge depth",
         [](auto v) {
             // The depth of the call-return stack lies 180 bytes into the payload, behind the
             // processor record. It has to be checked against the limit before it is used as a
             // size, as this many entries would reach far beyond the payload.
             wr32(v, find_section(v, "CPU0") + 8 + 180, 0xFFFFFFFF);
             return v;
         },
         "snapshot: damaged CPU0 section (call-return depth above 1024)"},
        {"AUD0 impossible value",
         [](auto v) {
             // Make the whole AUD0 payload 0xFF: the unit refuses its ranges.
             const size_t at = find_section(v, "AUD0");
             std::memset(&v[at + 8], 0xFF, rd32(v, at + 4));
             return v;
         },
         "snapshot: damaged AUD0 section"},
        // Device fields out of their range would stop the beam or the
        // processor for good: each is refused as a damaged section.
        {"PPU0 line 228",
         [](auto v) {
             // The current line is the first word of the payload. Lines count from 0 to 227, so
             // 228 is the first value outside the frame.
             wr32(v, find_section(v, "PPU0") + 8, 228);
             return v;
         },
         "snapshot: damaged PPU0 section (line outside the frame)"},
        {"PPU0 dot 308",
         [](auto v) {
             // The dot is the second word, 12 bytes after the tag. A line has dots 0 to 307.
             wr32(v, find_section(v, "PPU0") + 12, 308);
             return v;
         },
         "snapshot: damaged PPU0 section (dot outside the line)"},
        {"PPU0 VCOUNT 0xFFFF",
         [](auto v) {
             const size_t at = find_section(v, "PPU0") + 8 + 12;
             v[at] = v[at + 1] = 0xFF;
             return v;
         },
         "snapshot: damaged PPU0 section (VCOUNT outside the frame)"},
        {"CPU0 mode 0",
         [](auto v) {
             // The status word follows the sixteen registers of four bytes each, which puts it at
             // 64 in the payload. The pc, being r15, lies at 60.
             wr32(v, find_section(v, "CPU0") + 8 + 64, 0x00000000);
             return v;
         },
         "snapshot: damaged CPU0 section (no valid processor mode: cpsr 0x00000000 has mode bits 0x00; the "
         "processor's modes are 0x10-0x13, 0x17, 0x1B and 0x1F)"},
        {"CPU0 SPSR_irq mode 5",
         [](auto v) {
             // The saved status registers start at 116, and the third one is SPSR_irq. The value
             // has ordinary condition flags in its top bits, so only the mode bits make it
             // invalid.
             wr32(v, find_section(v, "CPU0") + 8 + 116 + 2 * 4, 0x60000005);
             return v;
         },
         "snapshot: damaged CPU0 section (saved status register with no valid processor mode: SPSR_irq "
         "0x60000005 has mode bits 0x05; the processor's modes are 0x10-0x13, 0x17, 0x1B and 0x1F)"},
        {"CPU0 ARM pc at a halfword",
         [](auto v) {
             // 0x08000102 is a multiple of two but not of four. It would do for Thumb code, but
             // the processor is in ARM state here.
             wr32(v, find_section(v, "CPU0") + 8 + 60, 0x08000102);
             return v;
         },
         "snapshot: damaged CPU0 section (pc not aligned for its instruction set)"},
        {"CPU0 Thumb pc odd",
         [](auto v) {
             const size_t at = find_section(v, "CPU0") + 8;
             // Setting the Thumb bit within the existing word keeps the mode valid, so the odd pc
             // is the only thing left to refuse.
             wr32(v, at + 64, rd32(v, at + 64) | 0x20);
             wr32(v, at + 60, 0x08000101);
             return v;
         },
         "snapshot: damaged CPU0 section (pc not aligned for its instruction set)"},
        {"cut to a few bytes",
         [](auto v) {
             v.resize(10);
             return v;
         },
         "snapshot: truncated file (10 bytes; the header alone is 52)"},
        {"MODS with providers",
         [](auto v) {
             // The eight payload bytes are two words: a 1 that the accepted empty catalog further
             // down has as well, and a provider count of 1 where that catalog has 0.
             wr32(v, 48, rd32(v, 48) + 1);
             const uint8_t mods[] = {'M', 'O', 'D', 'S', 8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
             v.insert(v.end(), std::begin(mods), std::end(mods));
             return v;
         },
         "mod state: catalog format or provider count mismatch"},
    };
    // One machine serves all cases. As none of them may change it, the same fingerprint holds from
    // the first to the last.
    const auto before = fingerprint(m);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bad = c.damage(good);
        std::string error;
        EXPECT_FALSE(load_state_bytes(bad.data(), bad.size(), m.ctx(), &error));
        // Searching backwards from position 0 matches only at the start, so some messages in the
        // table can leave out the detail that follows.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_EQ(fingerprint(m), before);
    }
}

TEST(SaveState, HeaderEdgeCases) {
    Machine m;
    std::string error;
    EXPECT_FALSE(load_state_bytes(nullptr, 0, m.ctx(), &error));
    EXPECT_EQ(error, "snapshot: empty/unreadable memory state");
    // 30 bytes: "GBAS", version 2, a cut-off SHA-1.
    std::vector<uint8_t> short_img = {'G', 'B', 'A', 'S', 2, 0, 0, 0};
    // Eight bytes of magic and version are followed by 22 of the 40 identity characters.
    short_img.resize(30, 'a');
    // A cut file is reported as cut, whatever its partial header says.
    EXPECT_FALSE(load_state_bytes(short_img.data(), short_img.size(), m.ctx(), &error));
    EXPECT_EQ(error, "snapshot: truncated file (30 bytes; the header alone is 52)");
    // The answer is the same without an identity to compare, so the length is checked before the
    // ROM.
    EXPECT_FALSE(load_state_bytes(short_img.data(), short_img.size(), m.ctx(nullptr), &error));
    EXPECT_EQ(error, "snapshot: truncated file (30 bytes; the header alone is 52)");
    // 52 bytes, no sections.
    std::vector<uint8_t> empty = {'G', 'B', 'A', 'S', 2, 0, 0, 0};
    // The header is now complete and its section count is 0, so the load gets as far as looking
    // for the required sections.
    empty.resize(52, 0);
    EXPECT_FALSE(load_state_bytes(empty.data(), empty.size(), m.ctx(nullptr), &error));
    EXPECT_EQ(error, "snapshot: missing required section");
    // A state saved without an identity is refused by a context that has one.
    std::vector<uint8_t> anon;
    ASSERT_TRUE(save_state_bytes(&anon, m.ctx(nullptr), nullptr));
    EXPECT_FALSE(load_state_bytes(anon.data(), anon.size(), m.ctx(), &error));
    EXPECT_EQ(error, "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)");
    // The image itself is good: a context that has no identity either takes it.
    EXPECT_TRUE(load_state_bytes(anon.data(), anon.size(), m.ctx(nullptr), &error)) << error;
    SnapshotContext unwired;
    EXPECT_FALSE(save_state_bytes(&anon, unwired, &error));
    EXPECT_EQ(error, "snapshot: bus/ppu not wired");
}

// A state of another save chip is refused before anything changes: taken
// over, its image would be flushed over the user's battery save.
TEST(SaveState, SaveChipMustMatchTheSession) {
    struct ChipCase {
        const char* name;
        // Sets up the chip of the machine that writes the state, and session_chip does so for the
        // one that loads it. An empty function leaves that machine without a chip.
        void (*state_chip)(gba::GbaSave&);
        void (*session_chip)(gba::GbaSave&);
        const char* message;
    };
    const ChipCase cases[] = {
        {"Flash 1M into SRAM", [](gba::GbaSave& s) { s.configure_flash(gba::kFlash128Size); },
         [](gba::GbaSave& s) { s.configure_sram(gba::kSramSize); },
         "snapshot: save chip mismatch (the state holds Flash of 131072 bytes, this session has SRAM of "
         "32768 "
         "bytes)"},
        {"Flash 64K into Flash 1M", [](gba::GbaSave& s) { s.configure_flash(gba::kFlash64Size); },
         [](gba::GbaSave& s) { s.configure_flash(gba::kFlash128Size); },
         "snapshot: save chip mismatch (the state holds Flash of 65536 bytes, this session has Flash of "
         "131072 "
         "bytes)"},
        {"SRAM into no chip", [](gba::GbaSave& s) { s.configure_sram(gba::kSramSize); }, [](gba::GbaSave&) {},
         "snapshot: save chip mismatch (the state holds SRAM of 32768 bytes, this session has no save chip)"},
        {"EEPROM into SRAM", [](gba::GbaSave& s) { s.configure_eeprom(gba::kEepromMaxSize); },
         [](gba::GbaSave& s) { s.configure_sram(gba::kSramSize); },
         "snapshot: save chip mismatch (the state holds EEPROM of 8192 bytes, this session has SRAM of 32768 "
         "bytes)"},
        // Taken over, a 512-byte image would be flushed over an 8 KiB save
        // (7,680 bytes gone), and the reverse written too large to load.
        {"EEPROM 512 into EEPROM 8K", [](gba::GbaSave& s) { s.configure_eeprom(gba::kEepromSmallSize); },
         [](gba::GbaSave& s) { s.configure_eeprom(gba::kEepromMaxSize); },
         "snapshot: save chip mismatch (the state holds EEPROM of 512 bytes, this session has EEPROM of 8192 "
         "bytes)"},
        {"EEPROM 8K into EEPROM 512", [](gba::GbaSave& s) { s.configure_eeprom(gba::kEepromMaxSize); },
         [](gba::GbaSave& s) { s.configure_eeprom(gba::kEepromSmallSize); },
         "snapshot: save chip mismatch (the state holds EEPROM of 8192 bytes, this session has EEPROM of 512 "
         "bytes)"},
    };
    for (const ChipCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine from;
        c.state_chip(from.bus->save);
        std::vector<uint8_t> image;
        ASSERT_TRUE(save_state_bytes(&image, from.ctx(), nullptr));
        // The image is already taken, so resetting the shared g_cpu here does not touch it. The
        // fill below then makes this machine differ from the state, and a load that slipped
        // through would show.
        Machine to;
        c.session_chip(to.bus->save);
        to.fill(6);
        const auto before = fingerprint(to);
        std::string error;
        EXPECT_FALSE(load_state_bytes(image.data(), image.size(), to.ctx(), &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(fingerprint(to), before);
    }
    // The same chip loads.
    Machine a;
    // A matching kind and size is enough. This machine was never filled, so its state carries the
    // reset mode set by the constructor, which is a valid one.
    a.bus->save.configure_sram(gba::kSramSize);
    std::vector<uint8_t> image;
    ASSERT_TRUE(save_state_bytes(&image, a.ctx(), nullptr));
    Machine b;
    b.bus->save.configure_sram(gba::kSramSize);
    std::string error;
    EXPECT_TRUE(load_state_bytes(image.data(), image.size(), b.ctx(), &error)) << error;
}

TEST(SaveState, UnknownSectionsAndEmptyModsCatalogAreAcceptedAndMetaIsOptional) {
    Machine m;
    m.fill(4);
    std::vector<uint8_t> image;
    ASSERT_TRUE(save_state_bytes(&image, m.ctx(), nullptr));
    // Drop META, add an unknown section and an empty MODS catalog.
    const size_t meta = find_section(image, "META");
    // META is eight bytes of tag and length and 24 of payload, which is room for the three 64-bit
    // counters.
    image.erase(image.begin() + meta, image.begin() + meta + 8 + 24);
    // The first section has an unknown tag and a single payload byte. The second is a MODS catalog
    // whose provider count is 0.
    const uint8_t extra[] = {'X', 'T', 'R', 'A', 1, 0, 0, 0, 0x55, 'M', 'O', 'D', 'S',
                             8,   0,   0,   0,   1, 0, 0, 0, 0,    0,   0,   0};
    image.insert(image.end(), std::begin(extra), std::end(extra));
    // Seven sections less META and plus the two new ones make 8.
    wr32(image, 48, 8);
    // Set after saving, when the saved value was 104, so counters written by the load would be
    // noticed.
    m.steps = 777;
    std::string error;
    ASSERT_TRUE(load_state_bytes(image.data(), image.size(), m.ctx(), &error)) << error;
    EXPECT_EQ(m.steps, 777u);  // no META: counters unchanged
    // Version 1 must carry exactly the seven legacy sections.
    wr32(image, 4, 1);
    // The same image is refused as version 1, since META is gone and two sections are there that
    // the old format did not have.
    EXPECT_FALSE(load_state_bytes(image.data(), image.size(), m.ctx(), &error));
    EXPECT_EQ(error, "snapshot: unsupported legacy v1 section catalog");
}

namespace {

// A machine that the runtime drives, as a session's is: guest time charged
// through runtime_tick reaches its devices lazily.
struct DrivenMachine : Machine {
    // The active bus and PPU belong to the whole process, so only one such machine can be driven
    // at a time. Clearing the pending cycles and the budget keeps out any lag from an earlier
    // test.
    DrivenMachine() {
        bus->io.ppu = ppu.get();
        tarnwick::set_active_bus(bus.get());
        tarnwick::set_active_ppu(ppu.get());
        runtime_set_pending_cycles(0);
        runtime_set_event_budget(0);
    }
    // This runs before the base class frees its bus and PPU, so the runtime is never left pointing
    // at devices that are gone.
    ~DrivenMachine() {
        tarnwick::set_active_bus(nullptr);
        tarnwick::set_active_ppu(nullptr);
        runtime_set_pending_cycles(0);
        runtime_set_event_budget(0);
    }
    // Charges cycles in uneven chunks and notes, after each, where the
    // devices stand and how far the runtime's clock is ahead of them.
    std::vector<std::string> run(uint32_t chunks) {
        std::vector<std::string> trace;
        for (uint32_t i = 0; i < chunks; ++i) {
            // Chunks run from 5 to 65 cycles, starting with 5, 42 and 18. As their lengths keep
            // changing, device events fall at different places within a chunk.
            runtime_tick(5 + (i * 37) % 61);
            tarnwick::debug::SnapshotWriter w;
            ppu->serialize(w);
            bus->io.serialize(w);
            // The PPU is serialized first, so these 18 bytes begin with its line and dot. Together
            // with the lag and the budget they show the very chunk at which two runs part.
            trace.push_back(std::to_string(g_pending_cycles) + "/" + std::to_string(g_event_budget) + "/" +
                            std::string(w.data().begin(), w.data().begin() + 18));
        }
        return trace;
    }
};

}  // namespace

// The devices run behind the cycles the CPU has been charged until an event
// is due; a state of the driven machine carries that lag (RUN0), so a loaded
// state meets every device event at the cycle the saving run met it, in the
// same process (whatever lag it had) and in a fresh one.
TEST(SaveState, DrivenMachineStateCarriesTheDeviceLag) {
    DrivenMachine m;
    m.bus->io.write16(0x102, 0x0080);  // timer 0 counts every cycle
    m.run(40);
    // With no lag at the moment of saving, a state that forgot it would pass as well.
    ASSERT_NE(g_pending_cycles, 0u);
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(save_state_bytes(&image, m.ctx(), &error)) << error;
    EXPECT_EQ(rd32(image, 48), 8u);
    const size_t run = find_section(image, "RUN0");
    ASSERT_NE(run, 0u);
    // The payload is the pending cycles in eight bytes, the cycles to the next event in eight
    // more, and one byte for the VBlank yield.
    EXPECT_EQ(rd32(image, run + 4), 17u);
    EXPECT_EQ(rd32(image, run + 8), g_pending_cycles);

    // Chunks average 35 cycles, so 9000 of them make about 315,000, more than the 280,896 of a
    // frame.
    const std::vector<std::string> reference = m.run(9000);  // more than a frame
    // The lag must have moved on by now, so that the load has to put the saved one back.
    ASSERT_NE(g_pending_cycles, rd32(image, run + 8));
    ASSERT_TRUE(load_state_bytes(image.data(), image.size(), m.ctx(), &error)) << error;
    EXPECT_EQ(m.run(9000), reference);

    // A fresh runtime with nothing pending.
    runtime_set_pending_cycles(0);
    runtime_set_event_budget(0);
    ASSERT_TRUE(load_state_bytes(image.data(), image.size(), m.ctx(), &error)) << error;
    EXPECT_EQ(m.run(9000), reference);

    // A machine the runtime does not drive keeps the runtime's clock as it is.
    Machine other;
    // The active bus is still that of m, so loading into this machine must ignore RUN0 and leave
    // the values 3 and 4 set below.
    other.bus->io.ppu = other.ppu.get();
    runtime_set_pending_cycles(3);
    runtime_set_event_budget(4);
    ASSERT_TRUE(load_state_bytes(image.data(), image.size(), other.ctx(), &error)) << error;
    EXPECT_EQ(g_pending_cycles, 3u);
    EXPECT_EQ(g_event_budget, 4);
}

// A state written before the lag was kept still loads: its devices stand
// where it left them and the next event is measured from there.
TEST(SaveState, StateWithoutDeviceLagLoadsWithNothingPending) {
    DrivenMachine m;
    m.run(40);
    std::vector<uint8_t> image;
    ASSERT_TRUE(save_state_bytes(&image, m.ctx(), nullptr));
    const size_t run = find_section(image, "RUN0");
    ASSERT_NE(run, 0u);
    // Removes RUN0 whole, with its eight-byte head and 17-byte payload, and the count drops from 8
    // to 7 to match.
    image.erase(image.begin() + run, image.begin() + run + 8 + 17);
    wr32(image, 48, 7);
    // Gives the runtime a later lag of its own, which the load has to clear and not carry into the
    // older state.
    m.run(100);
    std::string error;
    ASSERT_TRUE(load_state_bytes(image.data(), image.size(), m.ctx(), &error)) << error;
    EXPECT_EQ(g_pending_cycles, 0u);
    const uint32_t next_event =
        std::min({m.ppu->cycles_until_next_event(), m.bus->io.cycles_until_next_timer_event(),
                  m.bus->io.cycles_until_next_sio_event(), m.bus->audio.cycles_until_next_sample()});
    // With no saved budget, the nearest event among the PPU, the timers, the serial port and the
    // audio samples is measured from the loaded devices.
    EXPECT_EQ(g_event_budget, static_cast<int64_t>(next_event));
    // And as version 1, which never had it.
    wr32(image, 4, 1);
    // A lag of 9 makes sure that the 0 expected below comes from this load and not from the one
    // before.
    runtime_set_pending_cycles(9);
    ASSERT_TRUE(load_state_bytes(image.data(), image.size(), m.ctx(), &error)) << error;
    EXPECT_EQ(g_pending_cycles, 0u);
}

TEST(SaveState, DamagedDeviceLagIsRefusedBeforeAnythingChanges) {
    DrivenMachine m;
    m.fill(6);
    m.run(40);
    std::vector<uint8_t> good;
    ASSERT_TRUE(save_state_bytes(&good, m.ctx(), nullptr));
    const size_t run = find_section(good, "RUN0");
    ASSERT_NE(run, 0u);
    // Replaces one 64-bit field of the payload, low word first: offset 0 is the pending cycles and
    // offset 8 the cycles to the next event. Negative values pass through as two's complement, so
    // -1 sets all eight bytes to 0xFF.
    auto word = [&](size_t offset, uint64_t value) {
        std::vector<uint8_t> v = good;
        wr32(v, run + 8 + offset, static_cast<uint32_t>(value));
        wr32(v, run + 12 + offset, static_cast<uint32_t>(value >> 32));
        return v;
    };
    // 280,896 cycles, the first lag that is refused. One less is still accepted at the end of the
    // test.
    const int64_t frame = gba::GbaPpu::kCyclesPerFrame;
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        const char* message;
    } cases[] = {
        {"cut short", shorten_section(good, "RUN0", 1), "snapshot: damaged RUN0 section (not 17 bytes)"},
        {"yield mark of 2", [&] {
             std::vector<uint8_t> v = good;
             // The yield mark is the last of the 17 bytes, after the two 64-bit fields.
             v[run + 8 + 16] = 2;
             return v;
         }(),
         "snapshot: damaged RUN0 section (VBlank yield neither owed nor taken)"},
        {"a frame behind", word(0, frame), "snapshot: damaged RUN0 section (devices a frame or more behind)"},
        {"event a frame away", word(8, frame),
         "snapshot: damaged RUN0 section (cycles to the next device event 280896, outside 0..1008)"},
        {"event a frame ago", word(8, static_cast<uint64_t>(-frame)),
         "snapshot: damaged RUN0 section (cycles to the next device event -280896, outside 0..1008)"},
        {"event past the farthest line event", word(8, 1009),
         "snapshot: damaged RUN0 section (cycles to the next device event 1009, outside 0..1008)"},
        {"event overdue", word(8, static_cast<uint64_t>(-1)),
         "snapshot: damaged RUN0 section (cycles to the next device event -1, outside 0..1008)"},
        {"event far overdue", word(8, static_cast<uint64_t>(-frame + 1)),
         "snapshot: damaged RUN0 section (cycles to the next device event -280895, outside 0..1008)"},
    };
    // The image was saved with seed 6, so loading any part of it would change the fingerprint.
    m.fill(7);
    const std::vector<uint8_t> before = fingerprint(m);
    const uint64_t pending = g_pending_cycles;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(load_state_bytes(c.image.data(), c.image.size(), m.ctx(), &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(fingerprint(m), before);
        // The runtime's lag lies outside the machine and its fingerprint, so it is compared
        // separately.
        EXPECT_EQ(g_pending_cycles, pending);
    }
    // The largest lags the runtime can have are accepted.
    std::string error;
    std::vector<uint8_t> edge = word(0, frame - 1);
    EXPECT_TRUE(load_state_bytes(edge.data(), edge.size(), m.ctx(), &error)) << error;
    EXPECT_EQ(g_pending_cycles, static_cast<uint64_t>(frame - 1));
    // And the ends of the range of cycles to the next event: 0 before the
    // first instruction, the farthest line event after any.
    for (const int64_t budget : {int64_t{0}, int64_t{1008}}) {
        // Budgets 0 and 1008 are the ends of the accepted range, while -1 and 1009 in the table
        // above lie just outside it.
        std::vector<uint8_t> v = word(8, static_cast<uint64_t>(budget));
        EXPECT_TRUE(load_state_bytes(v.data(), v.size(), m.ctx(), &error)) << error;
        EXPECT_EQ(g_event_budget, budget);
    }
}

TEST(SaveStateFile, ReplacesAtomicallyAndKeepsTheOldStateWhenWritingFails) {
    Machine m;
    const qmtest::TempDir scratch("qm_state_file");
    const std::filesystem::path& dir = scratch.path();
    const std::string path = (dir / "game.state1").string();
    m.fill(6);
    std::string error;
    // Nothing but the state itself is left beside it.
    auto beside = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    };
    ASSERT_TRUE(save_state(path.c_str(), m.ctx(), &error)) << error;
    EXPECT_EQ(beside(), std::vector<std::string>{"game.state1"});
    const auto first_size = std::filesystem::file_size(path);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> first((std::istreambuf_iterator<char>(in)), {});

    // A link planted where older writers put the temporary (to the full
    // device) is never written through: the save takes a temporary of its
    // own, and the link stays as it is.
    std::filesystem::create_symlink("/dev/full", path + ".tmp");
    m.fill(7);
    ASSERT_TRUE(save_state(path.c_str(), m.ctx(), &error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".tmp"));
    std::filesystem::remove(path + ".tmp");
    // Writes the state of seed 6 once more, so that the file holds a known machine before the
    // failing save.
    m.fill(6);
    ASSERT_TRUE(save_state(path.c_str(), m.ctx(), &error)) << error;
    // A write cut short (a file size limit, as a full disk would) says why
    // and leaves no partial temporary.
    {
        // Starts as true, so the check below fails if the save was never called.
        bool saved = true;
        // EWRAM alone is far larger than 4096 bytes, so the write begins and then breaks off part
        // way.
        ASSERT_TRUE(
            qmtest::with_file_size_limit(4096, [&] { saved = save_state(path.c_str(), m.ctx(), &error); }));
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, "snapshot: write failed: " + path + " (File too large)");
        EXPECT_EQ(std::filesystem::file_size(path), first_size);
        EXPECT_EQ(beside(), std::vector<std::string>{"game.state1"});
    }

    // Loading it back restores the first machine.
    m.fill(6);
    // The same fill gives the machine the file should still hold. Loading therefore shows that the
    // content of the old state survived the failed save, and not just its size.
    const auto want = fingerprint(m);
    m.fill(8);
    ASSERT_TRUE(load_state(path.c_str(), m.ctx(), &error)) << error;
    EXPECT_EQ(fingerprint(m), want);

    // A folder that does not exist is not created; the save fails and passes on the system's
    // reason.
    EXPECT_FALSE(save_state((dir / "missing" / "x.state").string().c_str(), m.ctx(), &error));
    EXPECT_EQ(error, "snapshot: cannot open for write: " + (dir / "missing" / "x.state").string() +
                         " (No such file or directory)");
}

TEST(SaveStateFile, LoadRefusesMissingEmptyAndOversizedFilesUnread) {
    Machine m;
    const qmtest::TempDir scratch("qm_state_load");
    const std::filesystem::path& dir = scratch.path();
    std::string error;
    const std::string missing = (dir / "none.state").string();
    EXPECT_FALSE(load_state(missing.c_str(), m.ctx(), &error));
    EXPECT_EQ(error, "snapshot: cannot open for read: " + missing);

    const std::string empty = (dir / "empty.state").string();
    // The file exists but has no bytes, which is reported differently from a file that cannot be
    // opened.
    std::ofstream(empty).close();
    EXPECT_FALSE(load_state(empty.c_str(), m.ctx(), &error));
    EXPECT_EQ(error, "snapshot: empty/unreadable: " + empty);

    // A sparse file far beyond any state of this machine is refused by its
    // size, before a buffer for it is made.
    const std::string huge = (dir / "huge.state").string();
    std::ofstream(huge).close();
    // One byte above the limit. Enlarging the file this way writes no data, so the test needs
    // hardly any disk space.
    std::filesystem::resize_file(huge, tarnwick::debug::kMaxSaveStateFileBytes + 1);
    EXPECT_FALSE(load_state(huge.c_str(), m.ctx(), &error));
    EXPECT_EQ(error.rfind("snapshot: file too large: " + huge, 0), 0u) << error;
}
