// Runs guest code as native fragments: on a dispatch miss at a cartridge
// address, discovers the guest functions reachable from it, emits their bodies
// with the code generator, compiles them in process with libtcc against the
// real runtime, and calls the fragment. Addresses outside the cartridge image
// (code copied to RAM, the BIOS) stay on the interpreter bridge. The overlay
// form is built as run-time compiled overlay libraries are: against the
// overlay header, bound to the runtime by the callback table alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "armv4t/arm_codegen.h"
#include "runtime/overlay_dll/overlay_callbacks.h"
#include "tcc_module.h"

class NativeRunner {
public:
    // `rom` is mapped at `base` (the cartridge, or 0 for a BIOS image) and
    // must outlive the runner.
    NativeRunner(const uint8_t* rom, uint64_t size, armv4t::FragmentForm form = armv4t::FragmentForm::Overlay,
                 uint32_t base = 0x08000000u);
    ~NativeRunner();
    NativeRunner(const NativeRunner&) = delete;
    NativeRunner& operator=(const NativeRunner&) = delete;

    // Makes this runner answer the runtime's overlay dispatch (one at a time).
    void install();
    void uninstall();

    // 1 when a native fragment ran for (pc, thumb).
    int try_dispatch(uint32_t pc, bool thumb);

    // Counting mode: generated code announces every instruction to a counter
    // of its own, at some cost; off by default.
    void set_counting(bool on) { counting_ = on ? 1u : 0u; }
    uint64_t native_instructions() const { return counted_; }

    uint64_t fragments_compiled() const { return fragments_compiled_; }
    uint64_t modules_compiled() const { return modules_.size(); }
    uint64_t native_entries() const { return native_entries_; }
    uint64_t compile_failures() const { return compile_failures_; }
    const std::string& last_error() const { return last_error_; }

private:
    using Fragment = void (*)(void);
    bool compile_from(uint32_t pc, bool thumb);

    const uint8_t* rom_;
    uint64_t size_;
    armv4t::FragmentForm form_;
    uint32_t base_;
    std::unordered_map<uint64_t, Fragment> fragments_;
    uint64_t last_key_ = ~uint64_t(0);
    Fragment last_ = nullptr;
    std::unordered_map<uint64_t, bool> failed_;
    std::vector<std::unique_ptr<TccModule>> modules_;
    uint64_t fragments_compiled_ = 0;
    uint64_t native_entries_ = 0;
    uint64_t compile_failures_ = 0;
    std::string last_error_;
    uint32_t counting_ = 0;
    uint64_t counted_ = 0;
    GbaOverlayCallbacks callbacks_{};

    friend void native_runner_count();
};

// The names generated code uses, bound to the real runtime.
TccModule::Symbols runtime_contract_symbols();
