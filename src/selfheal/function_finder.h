// Guest function discovery for run-time compilation: from a byte image of
// guest memory and a few seeds, find where guest functions start and end, in
// which instruction set, and which further functions they lead to; then emit
// one function's body in the fragment template.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "armv4t/arm_codegen.h"

namespace armv4t {
struct Instr;
}

namespace tarnwick {

namespace finder_scan {
struct ScanState;
}

enum class CpuMode : uint8_t {
    Arm = 0,    // 4-byte instructions
    Thumb = 1,  // 2-byte instructions
};

// (address << 1) | 1 for Thumb: the same address is a different function in
// each instruction set.
inline uint64_t function_key(uint32_t addr, CpuMode mode) {
    return (static_cast<uint64_t>(addr) << 1) | static_cast<uint64_t>(mode);
}

struct FunctionSeed {
    uint32_t addr = 0;
    CpuMode mode = CpuMode::Arm;
    std::string name;          // empty: discovery derives one
    uint32_t source = 0;       // image address of the bytes; 0: map addr through the code copies
    bool code_copy = false;    // lies in copied code: a collision discards the discovery
    bool alias_entry = false;  // may be an entry inside a larger function
};

struct Function {
    uint32_t entry = 0;
    uint32_t source = 0;  // image address of the entry's bytes
    CpuMode mode = CpuMode::Arm;
    std::string name;
    uint32_t end = 0;                    // one past the last instruction
    uint32_t scan_end = 0;               // end as discovered, before the driver clips it
    std::vector<uint32_t> call_targets;  // addresses in the same instruction set it leads to
    bool has_indirect = false;
    std::vector<uint32_t> resume_entries;  // entries inside the function
    bool merged = false;                   // folded into another function by the driver

    Function() = default;
    Function(Function&&) noexcept = default;
    Function& operator=(Function&&) noexcept = default;
    Function(const Function&) = delete;
    Function& operator=(const Function&) = delete;
};

class FunctionFinder {
public:
    struct DataRange {
        uint32_t start = 0;
        uint32_t end = 0;  // exclusive
        std::string name;
    };
    struct CodeCopy {
        uint32_t dest = 0;    // where the copied code runs
        uint32_t source = 0;  // where its bytes are in the image
        uint32_t size = 0;
        std::string name;
    };
    struct Collision {
        uint32_t addr = 0;
        uint32_t owner = 0;
        std::string owner_name;
        std::string reason;
        uint32_t range_start = 0;
        uint32_t range_end = 0;
        std::string range_name;
    };
    struct SeedBound {
        uint8_t reg = 0;
        uint32_t bound = 0;
    };
    struct JumpTable {
        uint32_t base = 0;
        uint32_t entry_size = 4;
        uint32_t count = 0;
        uint32_t site = 0;
        CpuMode mode = CpuMode::Arm;
        bool via_bx = false;
        bool bounded = false;
    };

    FunctionFinder(const uint8_t* image, uint64_t image_size, uint32_t image_base);

    void add_data_range(uint32_t start, uint32_t end, const std::string& name);
    void add_code_copy(uint32_t dest, uint32_t source, uint32_t size, const std::string& name);
    void add_seed(const FunctionSeed& seed);
    void add_exclude(uint32_t addr, const std::string& reason);

    bool map_addr_to_source(uint32_t addr, uint32_t* out) const;
    bool can_read_at(uint32_t addr, uint32_t n) const;
    uint16_t read_u16(uint32_t addr) const;
    uint32_t read_u32(uint32_t addr) const;
    uint32_t read_u32_public(uint32_t addr) const;
    bool addr_in_data_range(uint32_t addr) const;
    const DataRange* find_data_range(uint32_t addr) const;

    bool looks_like_code(uint32_t addr, CpuMode mode, bool thorough) const;
    bool is_arm_func_prologue(uint32_t addr) const;
    bool is_thumb_func_prologue(uint32_t addr) const;

    void record_collision(uint32_t addr, uint32_t owner, const std::string& owner_name,
                          const std::string& reason);
    std::vector<FunctionSeed> collect_code_copy_seeds() const;
    // Seeds from a table of code pointers at table_addr (a literal-pool
    // value); only with an ahead-of-time range set in aot_lo/aot_hi.
    void harvest_aot_pointer_table(uint32_t table_addr);

    void discover_one(uint32_t addr, CpuMode mode, const std::string& name, uint32_t source, bool code_copy);
    // The worklist driver: discovers everything the seeds lead to, then sorts,
    // clips and folds the result in `functions`.
    void run(uint64_t max_functions);

    const uint8_t* image;
    uint64_t image_size;
    uint32_t image_base;
    std::vector<FunctionSeed> seeds;
    std::vector<Function> functions;
    std::unordered_map<uint64_t, size_t> discovered;
    std::unordered_set<uint64_t> alias_keys;
    std::vector<JumpTable> jump_tables;
    std::unordered_set<uint32_t> jt_bases_seen;
    std::unordered_map<uint32_t, SeedBound> seed_bounds;
    uint64_t indirect_branches_seen = 0;
    uint64_t branch_targets_recorded = 0;
    uint64_t undefined_seen = 0;
    uint64_t jump_tables_emitted = 0;
    uint64_t jump_tables_rejected = 0;
    uint64_t literal_pointers_seen = 0;
    uint64_t literal_pointers_seeded = 0;
    uint64_t pointer_tables_harvested = 0;
    std::vector<DataRange> data_ranges;
    std::vector<CodeCopy> code_copies;
    std::vector<Collision> collisions;
    std::unordered_set<uint32_t> excluded;
    std::unordered_map<uint32_t, std::string> exclude_reasons;
    std::vector<FunctionSeed> pending_targets;         // other-mode targets and jump-table entries
    std::vector<FunctionSeed> pending_loaded_targets;  // code pointers loaded from literal pools
    std::vector<FunctionSeed> pending_table_targets;   // entries of harvested pointer tables
    std::unordered_set<uint32_t> tables_seen;
    std::unordered_set<uint64_t> table_seed_keys;
    bool seed_from_literals = true;
    bool driver_option = false;
    uint32_t aot_lo = 0;
    uint32_t aot_hi = 0;
    bool in_code_copy = false;  // discovering code-copy code: a collision aborts it
    bool collided = false;

private:
    uint32_t map_addr(uint32_t addr) const;
    void note_target(Function& fn, uint32_t t, CpuMode m);
    // The value analysis run for every scanned instruction: resolves indirect
    // branches, finds code pointers in literal pools and jump tables.
    void track_values(finder_scan::ScanState& st, Function& fn, const armv4t::Instr& in, uint32_t cur);
    void validate_jump_table(Function& fn, uint32_t table_base, uint32_t entry_size, uint32_t site,
                             bool via_bx, uint32_t want);
    bool decode_at(uint32_t addr, CpuMode mode, armv4t::Instr* out) const;
    bool in_image(uint32_t addr) const { return addr >= image_base && uint64_t(addr - image_base) < image_size; }
};

// The statements of one discovered function in the fragment template: entry
// prologue, every instruction from entry to end with labels where backward
// branches and resume entries land, and a fall-through dispatch to `end`.
// Run-time overlays use the default form; `form` selects the compiled-in
// form of the instruction text (see armv4t::FragmentForm).
std::string emit_function_body_str(const Function& fn, const uint8_t* image, uint64_t image_size,
                                   uint32_t image_base,
                                   const std::unordered_map<uint64_t, std::string>& known_functions,
                                   const std::unordered_set<uint32_t>* thumb_alu_imm_pcs,
                                   const std::unordered_set<uint64_t>* mod_hook_keys,
                                   armv4t::FragmentForm form = armv4t::FragmentForm::Overlay);
void emit_function_body(std::FILE* out, const Function& fn, const uint8_t* image, uint64_t image_size,
                        uint32_t image_base, const std::unordered_map<uint64_t, std::string>& known_functions,
                        const std::unordered_set<uint32_t>* thumb_alu_imm_pcs,
                        const std::unordered_set<uint64_t>* mod_hook_keys,
                        armv4t::FragmentForm form = armv4t::FragmentForm::Overlay);

// The functions an overlay compiles together from `first`: first itself, then
// each function that discovery found starting right where the one before it
// ends, in the same instruction set and read where it runs, while the whole
// stays within `max_bytes` of code. Functions with entries inside them
// (resume entries) end the run, and so does code outside the cartridge, which
// may be rewritten. Always holds `first`.
std::vector<const Function*> overlay_parts(const std::vector<Function>& functions, const Function& first,
                                           uint32_t max_bytes);

// The statements of functions that follow one another in the image
// (overlay_parts), as one body: each one's instructions as
// emit_function_body_str writes them, and where the code of one would leave
// by dispatch for the entry of another (falling through, or a branch), it
// goes on at that entry's label E_<entry>, which runs what the entry of that
// function's own body runs first (the mod hook when its key is in
// `mod_hook_keys`, the entry hook). In the overlay form the text is the
// overlays' own: the starts of a run of quiet instructions are tested once
// for all (the overlay header's ovl_run_quiet_), and data processing has
// its short form where it has one. In the compiled-in form a body of one
// part is the text of emit_function_body_str.
std::string emit_joined_body_str(const std::vector<const Function*>& parts, const uint8_t* image,
                                 uint64_t image_size, uint32_t image_base,
                                 const std::unordered_set<uint64_t>* mod_hook_keys,
                                 armv4t::FragmentForm form = armv4t::FragmentForm::Overlay);

// An overlay library's body (emit_joined_body_str in the overlay form) with
// the guest registers r0-r14 and the status word kept in locals of the
// function (ovl_reg_ and ovl_psr_): the compiler of overlays keeps nothing
// in host registers across statements, and a local is one load where the
// guest state is two. Every guest-state use in the text is renamed, and the
// body starts with the macros that store the locals back (OVL_REGS_OUT_) and
// load them again (OVL_REGS_IN_), for the registers the body uses
// (OVL_REGS_MASK_), then declares and loads them (OVL_LOCAL_STATE_). The
// overlay header stores and loads around every call that may read or change
// guest registers, and every return stores (OVL_RETURN_). Against the
// program's own contract header the names are the runtime's state itself.
std::string overlay_body_with_local_state(const std::string& body);

// printf-style append to a string.
void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace tarnwick
