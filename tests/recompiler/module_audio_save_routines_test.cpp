// The audio_save routines whose steps are given instruction by instruction,
// end to end: the project's own assembly of each stands at its address in the
// synthetic image of module_audio_save_image.s, the build recompiles it with
// the rows and facts of module_audio_save_manifest/ and compiles the
// fragments into this test. Each case enters a routine the way a caller's BL
// does and runs it against the reference interpreter instruction by
// instruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/instr.h"
#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "generated_tables.h"
#include "inputs.h"
#include "routine_run.h"
#include "runtime/ram_code.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "step_compare.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

constexpr uint32_t kRecord = 0x02000100;  // the record clear's block
constexpr uint32_t kEmpty = 0x080FA260;
// The track commands' records: a music player, a track, its stream, an
// instrument table, the command table's RAM copy and the memory-write base
// (the image's literal).
constexpr uint32_t kPlayer = 0x02000200, kTrack = 0x02000280, kStream = 0x02000300;
constexpr uint32_t kVoices = 0x02000600, kTableCopy = 0x02000800, kByteArea = 0x02000400;
constexpr uint32_t kRomTable = 0x08100000;
constexpr uint32_t kRefused = 0x00000100;  // below EWRAM and below the table: refused

// A track whose stream pointer names `at`, with the flag byte `flags`.
std::vector<Poke> track(uint32_t at, uint32_t flags = 0x80) {
    return {{kTrack + 64, at, 4}, {kTrack, flags, 1}};
}
std::vector<Poke> operator+(std::vector<Poke> a, const std::vector<Poke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using Case = RoutineCase;

std::vector<Poke> filled_record() {
    std::vector<Poke> p;
    for (uint32_t k = 0; k <= 64; k += 4) p.push_back({kRecord + k, 0xA5A5A5A5u, 4});
    p.push_back({kRecord - 4, 0x5A5A5A5Au, 4});
    return p;
}

std::vector<Poke> cleared_record() {
    std::vector<Poke> p;
    for (uint32_t k = 0; k < 64; k += 4) p.push_back({kRecord + k, 0, 4});
    p.push_back({kRecord + 64, 0xA5A5A5A5u, 4});  // the word after the record stays
    p.push_back({kRecord - 4, 0x5A5A5A5Au, 4});
    return p;
}

// clang-format off
const std::vector<Case>& cases() {
    static const std::vector<Case> k = {
        // High product: the upper word of the 64-bit unsigned product.
        {"high product, largest operands", 0x080F95E0, true, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE},
        {"high product, 2^16 squared", 0x080F95E0, true, 0x10000, 0x10000, 1},
        {"high product, small operands", 0x080F95E0, true, 5, 7, 0},
        {"high product, sign bit not signed", 0x080F95E0, true, 0x80000000, 2, 1},
        {"high product, zero", 0x080F95E0, true, 0, 0xFFFFFFFF, 0},
        {"high product to an ARM caller", 0x080F95E0, true, 0x12345678, 0x9ABCDEF0, 0x0B00EA4E,
         {}, {}, 0x55550000, true},
        // Record clear: 64 bytes, no more; r0 past them; r4 kept.
        {"record clear", 0x080F9A18, true, kRecord, 0, kRecord + 64, filled_record(), cleared_record()},
        {"record clear, r4 zero", 0x080F9A18, true, kRecord, 0, kRecord + 64, filled_record(), cleared_record(), 0},
        // The veneer: a routine's address is not a pending return, so the
        // routine runs and returns to the BL's return point; the return
        // address itself returns at once.
        {"veneer into the empty routine", 0x080F9EE8, true, 9, 0, 9, {}, {}, 0x55550000, false, kEmpty | 1u},
        {"veneer as the routine's return", 0x080F9EE8, true, 10, 0, 10, {}, {}, 0x55550000, false,
         kReturnPoint | 1u},
        {"veneer into an ARM return", 0x080F9EE8, true, 11, 0, 11, {}, {}, 0x55550000, true, kReturnPointArm},
        // Command-table copy: 36 words, none past them; r0 advanced by 144.
        {"command-table copy", 0x080F9A80, true, kTableCopy, 0, kTableCopy + 144,
         {{kTableCopy + 144, 0x5A5A5A5A, 4}},
         {{kTableCopy, 0x08F00001, 4}, {kTableCopy + 4, 0x08F00005, 4}, {kTableCopy + 140, 0x08F0008D, 4},
          {kTableCopy + 144, 0x5A5A5A5A, 4}}, 0x55550000, false, 0x44440000, 0x08F0008D},
        // Address guard: EWRAM and above keep the value, below EWRAM and
        // below the table's address it becomes 0; r0 survives either way.
        {"guard keeps an EWRAM value", 0x080F9A9A, true, 0x1234, 0, 0x1234, {}, {}, 0x55550000, false, 0x77, 0x77,
         0x02000000},
        {"guard keeps a ROM value", 0x080F9A9A, true, 0x1234, 0, 0x1234, {}, {}, 0x55550000, false, 0x77, 0x77,
         kRomTable},
        {"guard refuses below EWRAM", 0x080F9A9A, true, 0x1234, 0, 0x1234, {}, {}, 0x55550000, false, 0x77, 0,
         0x01FFFFFF},
        {"guard refuses the BIOS area", 0x080F9A9A, true, 0x1234, 0, 0x1234, {}, {}, 0x55550000, false, 0x77, 0,
         0x00000000},
        // Stream byte reader: the pointer moves on whether or not the byte
        // is refused.
        {"stream byte", 0x080F9AB4, true, 0x1234, kTrack, 0x1234,
         track(kStream) + std::vector<Poke>{{kStream, 0xC5, 1}}, {{kTrack + 64, kStream + 1, 4}},
         0x55550000, false, 0x44440000, 0xC5},
        {"stream byte refused", 0x080F9AB4, true, 0x1234, kTrack, 0x1234,
         track(kRefused), {{kTrack + 64, kRefused + 1, 4}}, 0x55550000, false, 0x44440000, 0},
        // Flow commands: the jump builds its target high byte first (only
        // the lowest byte through the guard); the call keeps the address past
        // the target in the slot of its depth; the return takes it back.
        {"jump", 0x080F9AC0, true, kPlayer, kTrack, kReturnPoint | 1u,
         track(kStream) + std::vector<Poke>{{kStream, 0x03020110, 4}},
         {{kTrack + 64, 0x03020110, 4}, {kTrack + 2, 0, 1}}, 0x55550000, false, 0x44440000, 0x10},
        {"call at depth 0", 0x080F9AE0, true, kPlayer, kTrack, kReturnPoint | 1u,
         track(kStream) + std::vector<Poke>{{kStream, 0x02000640, 4}},
         {{kTrack + 64, 0x02000640, 4}, {kTrack + 68, kStream + 4, 4}, {kTrack + 2, 1, 1}}},
        {"call at depth 2", 0x080F9AE0, true, kPlayer, kTrack, kReturnPoint | 1u,
         track(kStream) + std::vector<Poke>{{kStream, 0x02000640, 4}, {kTrack + 2, 2, 1}, {kTrack + 68, 0x11, 4},
                                            {kTrack + 72, 0x22, 4}},
         {{kTrack + 64, 0x02000640, 4}, {kTrack + 68, 0x11, 4}, {kTrack + 72, 0x22, 4},
          {kTrack + 76, kStream + 4, 4}, {kTrack + 2, 3, 1}}},
        {"return from depth 2", 0x080F9AFC, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kTrack + 2, 2, 1}, {kTrack + 68, 0x11, 4}, {kTrack + 72, 0x22, 4}},
         {{kTrack + 64, 0x22, 4}, {kTrack + 2, 1, 1}, {kTrack + 72, 0x22, 4}}},
        {"return at depth 0 changes nothing", 0x080F9AFC, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kTrack + 68, 0x11, 4}}, {{kTrack + 64, kStream, 4}, {kTrack + 2, 0, 1}}},
        // The parameter commands: plain, biased and flag-setting members.
        {"command +29", 0x080F9B40, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 0x7F, 1}},
         {{kTrack + 29, 0x7F, 1}, {kTrack, 0x80, 1}, {kTrack + 64, kStream + 1, 4}}},
        {"tempo at scale 1.0", 0x080F9B4C, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 75, 1}, {kPlayer + 30, 256, 2}},
         {{kPlayer + 28, 150, 2}, {kPlayer + 32, 150, 2}}},
        {"tempo at scale 1.5", 0x080F9B4C, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 255, 1}, {kPlayer + 30, 384, 2}},
         {{kPlayer + 28, 510, 2}, {kPlayer + 32, 765, 2}}},
        {"tempo refused stops the player", 0x080F9B4C, true, kPlayer, kTrack, kPlayer,
         track(kRefused) + std::vector<Poke>{{kPlayer + 28, 99, 2}, {kPlayer + 30, 256, 2}, {kPlayer + 32, 99, 2}},
         {{kPlayer + 28, 0, 2}, {kPlayer + 32, 0, 2}}},
        {"key shift", 0x080F9B60, true, kPlayer, kTrack, kPlayer,
         track(kStream, 0x81) + std::vector<Poke>{{kStream, 12, 1}},
         {{kTrack + 10, 12, 1}, {kTrack, 0x8D, 1}}},
        {"instrument change", 0x080F9B74, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 2, 1}, {kPlayer + 48, kVoices, 4},
                                            {kVoices + 24, 0x11223344, 4}, {kVoices + 28, 0x08123456, 4},
                                            {kVoices + 32, 0x55667788, 4}, {kVoices + 36, 0xDEAD, 4}},
         {{kTrack + 36, 0x11223344, 4}, {kTrack + 40, 0x08123456, 4}, {kTrack + 44, 0x55667788, 4},
          {kTrack + 48, 0, 4}, {kTrack + 64, kStream + 1, 4}, {kTrack, 0x80, 1}}},
        {"instrument from a refused table", 0x080F9B74, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 0, 1}, {kPlayer + 48, kRefused, 4},
                                            {kTrack + 36, 0xFFFF, 4}},
         {{kTrack + 36, 0, 4}, {kTrack + 40, 0, 4}, {kTrack + 44, 0, 4}}},
        {"volume", 0x080F9BA4, true, kPlayer, kTrack, kPlayer,
         track(kStream, 0x84) + std::vector<Poke>{{kStream, 100, 1}},
         {{kTrack + 18, 100, 1}, {kTrack, 0x87, 1}}},
        {"pan right", 0x080F9BB8, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 127, 1}}, {{kTrack + 20, 63, 1}, {kTrack, 0x83, 1}}},
        {"pan centre", 0x080F9BB8, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 64, 1}}, {{kTrack + 20, 0, 1}, {kTrack, 0x83, 1}}},
        {"pan left", 0x080F9BB8, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 0, 1}}, {{kTrack + 20, 0xC0, 1}, {kTrack, 0x83, 1}}},
        {"pan refused", 0x080F9BB8, true, kPlayer, kTrack, kPlayer,
         track(kRefused), {{kTrack + 20, 0xC0, 1}, {kTrack, 0x83, 1}, {kTrack + 64, kRefused + 1, 4}}},
        {"pitch bend", 0x080F9BCC, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 96, 1}}, {{kTrack + 14, 32, 1}, {kTrack, 0x8C, 1}}},
        {"bend range", 0x080F9BE0, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 12, 1}}, {{kTrack + 15, 12, 1}, {kTrack, 0x8C, 1}}},
        {"LFO delay", 0x080F9BF4, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 9, 1}}, {{kTrack + 27, 9, 1}, {kTrack, 0x80, 1}}},
        {"LFO target changed", 0x080F9C00, true, kPlayer, kTrack, 0,
         track(kStream) + std::vector<Poke>{{kStream, 2, 1}}, {{kTrack + 24, 2, 1}, {kTrack, 0x8F, 1}}},
        {"LFO target unchanged", 0x080F9C00, true, kPlayer, kTrack, 1,
         track(kStream) + std::vector<Poke>{{kStream, 1, 1}, {kTrack + 24, 1, 1}},
         {{kTrack + 24, 1, 1}, {kTrack, 0x80, 1}, {kTrack + 64, kStream + 1, 4}}},
        {"tuning", 0x080F9C18, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 60, 1}}, {{kTrack + 12, 0xFC, 1}, {kTrack, 0x8C, 1}}},
        {"memory write", 0x080F9C2C, true, kPlayer, kTrack, kByteArea + 5,
         track(kStream) + std::vector<Poke>{{kStream, 5, 1}, {kStream + 1, 0x99, 1}},
         {{kByteArea + 5, 0x99, 1}, {kByteArea + 4, 0, 1}, {kTrack + 64, kStream + 2, 4}}},
        {"memory write, largest offset", 0x080F9C2C, true, kPlayer, kTrack, kByteArea + 255,
         track(kStream) + std::vector<Poke>{{kStream, 255, 1}, {kStream + 1, 0x42, 1}},
         {{kByteArea + 255, 0x42, 1}, {kTrack + 64, kStream + 2, 4}}},
        {"command to an ARM caller", 0x080F9BB8, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 65, 1}}, {{kTrack + 20, 1, 1}}, 0x55550000, true},
        // Record lookup: B + 20 * (index AND M), with M = 0x1FF and
        // B = 0x08200000 in the image; also through the segment's thunk.
        {"record lookup, index 0", 0x08185008, true, 0, 0, 0x08200000, {}, {}, 0x55550000, false, 0x44440000,
         0x08200000},
        {"record lookup, index 5", 0x08185008, true, 5, 0, 0x08200000 + 100},
        {"record lookup, index -1", 0x08185008, true, 0xFFFFFFFF, 0, 0x08200000 + 20 * 0x1FF},
        {"record lookup, bits outside the mask", 0x08185008, true, 0x12340203, 0, 0x08200000 + 20 * 3},
        {"record lookup through the thunk", 0x08185000, true, 7, 0x99, 0x08200000 + 140, {}, {}, 0x55550000, false,
         0x44440000, 0x08200000},
        // Jump-list call stubs: the routine in the list's word runs with the
        // caller's r0 (and lr = the stub's return point); the caller gets r0 =
        // its own return address, never the routine's result.
        {"first call stub into the record lookup", 0x080FA678, true, 5, 0, kReturnPoint | 1u,
         {{0x02000900, 0x08185009, 4}}, {}, 0x55550000, false, 0x44440000, 0x08200000},
        {"second call stub into the empty routine", 0x080FA68C, true, 5, 0, kReturnPoint | 1u,
         {{0x02000904, kEmpty | 1u, 4}}, {}, 0x55550000, false, 0x44440000, 0x44440000},
        {"call stub into an ARM routine", 0x080FA678, true, 0x10000, 0, kReturnPoint | 1u,
         {{0x02000900, 0x080F95E4, 4}}},
        {"call stub to an ARM caller", 0x080FA68C, true, 5, 0, kReturnPointArm,
         {{0x02000904, kEmpty | 1u, 4}}, {}, 0x55550000, true},
        // The empty routine, lr in either state.
        {"empty routine", kEmpty, true, 77, 0, 77},
        {"empty routine to ARM", kEmpty, true, 78, 0, 78, {}, {}, 0x55550000, true},
    };
    return k;
}
// clang-format on

class AudioSaveRoutines : public ModuleRoutines<AudioSaveRoutines> {};

const std::vector<RoutineYield> kYields = {{"high product, largest operands", 0x080F95E8},
                                           {"high product to an ARM caller", 0x080F95EC},
                                           {"record clear", 0x080F9A24},
                                           {"record clear, r4 zero", 0x080F9A2A},
                                           {"command-table copy", 0x080F9A90},
                                           {"instrument change", 0x080F9B92},
                                           {"pan refused", 0x080F9BC4},
                                           {"memory write", 0x080F9C36},
                                           {"first call stub into the record lookup", 0x080FA680},
                                           {"call at depth 2", 0x080F9AC8}};

QM_MODULE_ROUTINE_TESTS(AudioSaveRoutines, cases(), kYields)

}  // namespace
