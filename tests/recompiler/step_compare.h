// What the tests that run native fragments against the reference
// interpreter, instruction by instruction, share: the machine the fragments
// run on, the interpreter's steps, and the fragments' own steps as the
// instruction ring records them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/runtime.h"

namespace qmtest {

// Points a bus at a ROM image.
void attach_rom(gba::GbaBus& bus, std::vector<uint8_t>& rom);

// A fresh machine over the ROM, made the runtime's active one, with nothing
// pending, no break point and no frame hook.
void start_native_machine(std::unique_ptr<gba::GbaBus>& bus, std::unique_ptr<gba::GbaPpu>& ppu,
                          std::vector<uint8_t>& rom);

// Clears the hooks and the tracing a test may have set, then shuts the
// runtime down.
void stop_native_machine();

// The interpreter's state for a call from the runtime's registers as the
// caller left them, entering `entry` in the given instruction set.
armv4t::CPUState state_from_cpu(uint32_t entry, bool thumb);

// The fingerprint of the interpreter's state before an instruction.
RuntimeInsnFingerprint fingerprint_of(const armv4t::CPUState& st, uint64_t cycles);

// One instruction on the reference interpreter; its cycles.
uint32_t interpret_one(armv4t::CPUState& st, gba::GbaBus& bus);

// The instruction ring's records, read back through its file form (a file
// named after `tag` in the test's temporary folder, removed afterwards).
std::vector<RuntimeInsnFingerprint> recorded_fingerprints(const std::string& tag);

// The whole text of a file (the generated fragments a test looks into).
std::string read_text(const std::string& path);

// A word of memory a case sets before its run or reads after it.
struct Poke {
    uint32_t addr;
    uint32_t value;
    uint32_t width;  // 1, 2 or 4
};

void poke(gba::GbaBus& bus, const Poke& p);
uint32_t peek(gba::GbaBus& bus, const Poke& p);

// The fragments' steps against the interpreter's, one by one: pc, status,
// cycles since `start` and r0-r14. Stops at the first pc that differs.
void expect_steps_match(const std::vector<RuntimeInsnFingerprint>& got,
                        const std::vector<RuntimeInsnFingerprint>& want, uint64_t start);

}  // namespace qmtest
