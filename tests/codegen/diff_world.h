// The test world in which generated code and the reference interpreter run
// side by side: one flat memory model with deterministic contents and wait
// states, a cycle counter, and recorders for every way a fragment talks to
// the runtime. Generated code reaches it through the contract names bound by
// contract_symbols(); the interpreter through TestBus.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "armv4t/bus.h"
#include "armv4t/interpreter.h"
#include "runtime/cpu_state.h"
#include "tcc_module.h"

// Guest memory where every byte that was never written reads as a hash of
// its address, so loads from anywhere give varied but reproducible values.
class TestMemory {
public:
    struct Write {
        uint32_t addr;
        uint32_t size;
        uint32_t value;
        bool operator==(const Write&) const = default;
    };

    TestMemory() = default;
    explicit TestMemory(uint64_t seed) : seed_(seed) {}
    void reset(uint64_t seed);
    uint8_t read8(uint32_t addr) const;
    uint16_t read16(uint32_t addr) const;
    uint32_t read32(uint32_t addr) const;
    void write8(uint32_t addr, uint8_t value);
    void write16(uint32_t addr, uint16_t value);
    void write32(uint32_t addr, uint32_t value);
    // Places bytes without logging them (code images).
    void load(uint32_t addr, const std::vector<uint8_t>& bytes);

    std::vector<Write> writes;

private:
    void put(uint32_t addr, uint8_t value) { bytes_[addr] = value; }
    uint64_t seed_ = 0;
    std::unordered_map<uint32_t, uint8_t> bytes_;
};

// Wait states of one access in the test world: varied by region, width and
// sequentiality so that a wrong address, width or sequential flag shows up.
uint32_t test_access_cycles(uint32_t addr, uint32_t width, bool sequential);

class TestBus final : public armv4t::Bus {
public:
    explicit TestBus(TestMemory& mem) : mem_(mem) {}
    uint8_t read8(uint32_t addr) override { return mem_.read8(addr); }
    uint16_t read16(uint32_t addr) override { return mem_.read16(addr); }
    uint32_t read32(uint32_t addr) override { return mem_.read32(addr); }
    void write8(uint32_t addr, uint8_t v) override { mem_.write8(addr, v); }
    void write16(uint32_t addr, uint16_t v) override { mem_.write16(addr, v); }
    void write32(uint32_t addr, uint32_t v) override { mem_.write32(addr, v); }
    uint32_t access_cycles(uint32_t addr, uint32_t width, bool sequential) override {
        return test_access_cycles(addr, width, sequential);
    }

private:
    TestMemory& mem_;
};

struct TraceRecord {
    uint32_t kind, pc, addr, value, aux;
    bool operator==(const TraceRecord&) const = default;
};

// Everything generated code did to the runtime during one run.
struct GeneratedWorld {
    TestMemory memory;
    uint64_t cycles = 0;
    uint64_t yield_checks = 0;
    uint64_t yield_after = UINT64_MAX;  // runtime_should_yield() turns true after this many checks
    uint64_t insn_fps = 0;
    uint32_t trace_enabled = 0;
    uint32_t insn_trace = 0;
    std::vector<uint32_t> dispatches, exchanges, pushes, cancels, swis, idle_backedges;
    std::vector<std::string> unimplemented;
    std::vector<TraceRecord> trace;
    // Optional: what runtime_dispatch does (a nested fragment for native-stack tests).
    void (*on_dispatch)(uint32_t target) = nullptr;
    // Answer of runtime_call_should_return (pops like the runtime when true).
    std::vector<uint32_t> call_stack;
    bool model_call_stack = false;

    void reset(uint64_t memory_seed);
};

extern GeneratedWorld g_world;

// The contract names generated code uses, bound to the test world (memory,
// time, dispatch, trace) and to the runtime's own CPU state and helpers (the
// register file, flags, modes and status registers).
TccModule::Symbols contract_symbols();

void cpu_to_interp(const ArmCpuState& cpu, armv4t::CPUState& s);
// Empty when the states agree; otherwise one line per difference.
std::string compare_states(const ArmCpuState& gen, const armv4t::CPUState& ref);
std::string describe_cpu(const ArmCpuState& cpu);
