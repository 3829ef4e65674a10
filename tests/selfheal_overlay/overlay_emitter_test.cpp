// The overlay source for one missed guest function: its frame of exports
// around the body, and what the compiled overlay does when entered.
#include "selfheal/overlay_emitter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_map>

#include "diff_world.h"
#include "image.h"
#include "runtime/overlay_runtime_arm.h"
#include "runtime/runtime.h"
#include "selfheal/overlay_callbacks.h"
#include "tcc_module.h"
#include "world_callbacks.h"

namespace {

constexpr uint32_t B = GuestImage::kBase;

bool starts_with(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}

using Fragment = void (*)(void);

// The overlay source for B + 0x100 as a library of its own: compiled against
// the overlay header with nothing of the program bound, and handed the test
// world's callback table, through which alone it reaches the runtime. Its
// function, or null with `error` saying why.
Fragment library_overlay(TccModule& module, const std::string& src, std::string* error) {
    static const GbaOverlayCallbacks cb = test_world_callbacks();
    module.set_prelude(false);
    module.add_include_path(QM_SOURCE_DIR "/src/runtime/overlay_dll");
    if (!module.compile(src, {}, error)) return nullptr;
    auto init = reinterpret_cast<void (*)(const GbaOverlayCallbacks*)>(module.symbol("overlay_init"));
    auto fn = reinterpret_cast<Fragment>(module.symbol("func_08000100"));
    if (!init || !fn) {
        *error = "no overlay_init or func_08000100 in the library";
        return nullptr;
    }
    init(&cb);
    return fn;
}

}  // namespace

TEST(OverlayEmitter, PcOutsideTheImageGivesNothing) {
    GuestImage img;
    uint32_t end = 0xDEADBEEF;
    EXPECT_EQ(tarnwick::emit_overlay_c(0x02000000, true, img.data(), img.size(), B, &end), "");
    EXPECT_EQ(end, 0xDEADBEEFu);
}

TEST(OverlayEmitter, SourceFrameAndExports) {
    GuestImage img;
    img.h(B + 0x100, 0x2005);  // movs r0, #5
    img.h(B + 0x102, 0x3003);  // adds r0, #3
    img.h(B + 0x104, 0x4770);  // bx lr
    uint32_t end = 0;
    const std::string src = tarnwick::emit_overlay_c(B + 0x100, true, img.data(), img.size(), B, &end);
    EXPECT_EQ(end, B + 0x106);
    const std::string head =
        "// AUTO-GENERATED Stage-2 self-heal overlay. Do not edit.\n"
        "// function 0x08000100 mode=thumb end=0x08000106\n"
        "#include <overlay_runtime_arm.h>\n\n"
        "#ifdef _WIN32\n#define OVL_DLLEXPORT __declspec(dllexport)\n#else\n"
        "#define OVL_DLLEXPORT __attribute__((visibility(\"default\")))\n#endif\n"
        "#ifdef __cplusplus\n#define OVL_EXPORT extern \"C\" OVL_DLLEXPORT\n#else\n"
        "#define OVL_EXPORT OVL_DLLEXPORT\n#endif\n\n"
        "const GbaOverlayCallbacks* g_ovl = 0;\n"
        "OVL_EXPORT uint32_t overlay_abi(void) { return 8u; }\n"
        "OVL_EXPORT void overlay_init(const GbaOverlayCallbacks* cb) {\n    g_ovl = cb;\n    "
        "overlay_bind(cb);\n}\n\n"
        "OVL_EXPORT void func_08000100(void) {\n";
    EXPECT_TRUE(starts_with(src, head)) << src.substr(0, 1200);
    // The body keeps the registers it names (r0, and lr for the return) and
    // the status word in locals, and leaves through the return that stores
    // them.
    const std::string entry =
        "#define OVL_REGS_MASK_ 0x4001u\n"
        "#define OVL_REGS_OUT_ (ovl_cpu_->R[0] = ovl_reg_[0], ovl_cpu_->R[14] = ovl_reg_[14], "
        "ovl_cpu_->cpsr = OVL_PSR_VALUE_)\n"
        "#define OVL_REGS_IN_ (ovl_reg_[0] = ovl_cpu_->R[0], ovl_reg_[14] = ovl_cpu_->R[14], "
        "ovl_psr_ = ovl_cpu_->cpsr, OVL_PSR_SPLIT_)\n"
        "    OVL_LOCAL_STATE_;\n"
        "    if (gba_mod_function_entry(0x08000100u, 1u, &g_cpu)) OVL_RETURN_;\n"
        "    if (g_runtime_fn_entry_hook) ovl_call_entry_hook_(0x08000100u);\n";
    EXPECT_NE(src.find(entry, head.size()), std::string::npos) << src.substr(head.size(), 1200);
    EXPECT_EQ(src.find("g_cpu.R[0]"), std::string::npos);
    EXPECT_EQ(src.find("g_cpu.cpsr"), std::string::npos);
    EXPECT_EQ(src.substr(src.size() - 2), "}\n");

    // An ARM request of the same address is scanned as ARM; the symbol is
    // the same, the comment names the mode.
    const std::string arm = tarnwick::emit_overlay_c(B + 0x100, false, img.data(), img.size(), B, nullptr);
    EXPECT_NE(arm.find("// function 0x08000100 mode=arm end="), std::string::npos);
    EXPECT_NE(arm.find("OVL_EXPORT void func_08000100(void) {\n"), std::string::npos);
}

TEST(OverlayEmitter, CompiledOverlayRunsTheFunction) {
    GuestImage img;
    img.h(B + 0x100, 0x2005);  // movs r0, #5
    img.h(B + 0x102, 0x3003);  // adds r0, #3
    img.h(B + 0x104, 0x4770);  // bx lr
    const std::string src = tarnwick::emit_overlay_c(B + 0x100, true, img.data(), img.size(), B, nullptr);
    TccModule module;
    module.add_include_path(QM_SOURCE_DIR "/src/runtime");
    std::string error;
    ASSERT_TRUE(module.compile(src, contract_symbols(), &error)) << error;
    auto abi = reinterpret_cast<uint32_t (*)(void)>(module.symbol("overlay_abi"));
    auto init = reinterpret_cast<void (*)(const void*)>(module.symbol("overlay_init"));
    auto fn = reinterpret_cast<void (*)(void)>(module.symbol("func_08000100"));
    ASSERT_TRUE(abi && init && fn);
    EXPECT_EQ(abi(), tarnwick::kOverlayAbi);
    init(nullptr);

    g_world.reset(1);
    g_cpu = ArmCpuState{};
    g_cpu.cpsr = 0x1Fu | CPSR_T_BIT;
    g_cpu.R[14] = 0x08000301u;
    fn();
    EXPECT_EQ(g_cpu.R[0], 8u);
    EXPECT_EQ(g_cpu.R[15], 0x08000300u);
    EXPECT_EQ(g_world.exchanges, std::vector<uint32_t>{0x08000301u});
}

// The overlay as a library of its own: compiled against the overlay header,
// with nothing of the program bound, it reaches the runtime only through the
// table that overlay_init receives.
TEST(OverlayEmitter, OverlayReachesTheRuntimeThroughItsCallbackTable) {
    GuestImage img;
    img.h(B + 0x100, 0x2005);  // movs r0, #5
    img.h(B + 0x102, 0x6008);  // str r0, [r1]
    img.h(B + 0x104, 0x3003);  // adds r0, #3
    img.h(B + 0x106, 0x4770);  // bx lr
    const std::string src = tarnwick::emit_overlay_c(B + 0x100, true, img.data(), img.size(), B, nullptr);
    TccModule module;
    std::string error;
    const Fragment fn = library_overlay(module, src, &error);
    ASSERT_TRUE(fn) << error;

    g_world.reset(1);
    g_world.trace_enabled = 1;
    g_cpu = ArmCpuState{};
    g_cpu.cpsr = 0x1Fu | CPSR_T_BIT;
    g_cpu.R[1] = 0x03000010u;
    g_cpu.R[14] = 0x08000301u;
    fn();
    g_world.trace_enabled = 0;
    EXPECT_EQ(g_cpu.R[0], 8u);
    EXPECT_EQ(g_cpu.R[15], 0x08000300u);
    EXPECT_EQ(g_world.exchanges, std::vector<uint32_t>{0x08000301u});
    ASSERT_EQ(g_world.memory.writes.size(), 1u);
    EXPECT_EQ(g_world.memory.writes[0].addr, 0x03000010u);
    EXPECT_EQ(g_world.trace.size(), 1u);
    EXPECT_GT(g_world.cycles, 0u);
}

// The overlay keeps guest registers in locals of its own: a call to the
// runtime that runs guest code (here the dispatch of a BL) sees what the
// overlay wrote before it, and the overlay reads what the call left.
namespace {
uint32_t s_r4_seen_by_callee = 0;
void callee_changes_registers(uint32_t target) {
    EXPECT_EQ(target, B + 0x200);
    s_r4_seen_by_callee = g_cpu.R[4];
    g_cpu.R[4] = 7u;
    g_cpu.R[5] = 9u;
    g_cpu.cpsr |= CPSR_Z_BIT;
    g_cpu.R[15] = B + 0x108;  // returns to the instruction after the BL
}
}  // namespace

TEST(OverlayEmitter, RegistersKeptInLocalsMeetWhatACallDidToThem) {
    GuestImage img;
    img.w(B + 0x100, 0xE3A04001);  // mov r4, #1
    img.w(B + 0x104, 0xEB00003D);  // bl B+0x200
    img.w(B + 0x108, 0x00840005);  // addeq r0, r4, r5
    img.w(B + 0x10C, 0xE12FFF1E);  // bx lr
    img.w(B + 0x200, 0xE12FFF1E);  // bx lr
    const std::string src = tarnwick::emit_overlay_c(B + 0x100, false, img.data(), img.size(), B, nullptr);
    TccModule module;
    std::string error;
    const Fragment fn = library_overlay(module, src, &error);
    ASSERT_TRUE(fn) << error;

    g_world.reset(1);
    g_world.on_dispatch = callee_changes_registers;
    g_cpu = ArmCpuState{};
    g_cpu.cpsr = 0x1Fu;
    g_cpu.R[0] = 0xFFu;
    s_r4_seen_by_callee = 0;
    fn();
    g_world.on_dispatch = nullptr;
    EXPECT_EQ(s_r4_seen_by_callee, 1u);
    EXPECT_EQ(g_cpu.R[0], 16u) << "the condition or the registers were read from before the call";
    EXPECT_EQ(g_cpu.R[4], 7u);
    EXPECT_EQ(g_cpu.R[14], B + 0x108) << "the link register the BL wrote";
    EXPECT_EQ(g_cpu.R[15], B + 0x108) << "bx lr goes where the BL's link points";
}

// The flags the overlay keeps apart from the status word: what a write of the
// whole word (MSR) sets, N and Z both among it, conditions see; what a
// compare sets, the word read back (MRS) and the word left at the return
// show.
TEST(OverlayEmitter, FlagsKeptApartMeetEveryWayTheWordIsReadAndWritten) {
    GuestImage img;
    img.w(B + 0x100, 0xE328F103);  // msr cpsr_f, #0xC0000000 (N and Z)
    img.w(B + 0x104, 0x03A00001);  // moveq r0, #1
    img.w(B + 0x108, 0x43A01002);  // movmi r1, #2
    img.w(B + 0x10C, 0xE3500001);  // cmp r0, #1 (Z and C)
    img.w(B + 0x110, 0xE10F2000);  // mrs r2, cpsr
    img.w(B + 0x114, 0x23A03003);  // movcs r3, #3
    img.w(B + 0x118, 0xE12FFF1E);  // bx lr
    const std::string src = tarnwick::emit_overlay_c(B + 0x100, false, img.data(), img.size(), B, nullptr);
    TccModule module;
    std::string error;
    const Fragment fn = library_overlay(module, src, &error);
    ASSERT_TRUE(fn) << error;

    g_world.reset(1);
    g_cpu = ArmCpuState{};
    g_cpu.cpsr = 0x1Fu | CPSR_V_BIT;
    g_cpu.R[14] = 0x08000300u;
    fn();
    EXPECT_EQ(g_cpu.R[0], 1u);
    EXPECT_EQ(g_cpu.R[1], 2u);
    EXPECT_EQ(g_cpu.R[2], CPSR_Z_BIT | CPSR_C_BIT | 0x1Fu);
    EXPECT_EQ(g_cpu.R[3], 3u);
    EXPECT_EQ(g_cpu.cpsr, CPSR_Z_BIT | CPSR_C_BIT | 0x1Fu);
    EXPECT_EQ(g_cpu.R[15], 0x08000300u);
}

TEST(OverlayEmitter, RuntimeCallbackTable) {
    GbaOverlayCallbacks cb;
    tarnwick::overlay_fill_callbacks(&cb);
    EXPECT_EQ(cb.abi, 8u);
    EXPECT_EQ(cb.abi_high, 0u);
    EXPECT_EQ(cb.cpu, &g_cpu);
    EXPECT_EQ(cb.trace_enabled, &g_runtime_trace_enabled);
    EXPECT_EQ(cb.entry_hook, &g_runtime_fn_entry_hook);
    // Overlays dispatch as translated code does; their tail dispatches go
    // through the fast-path record.
    EXPECT_EQ(cb.runtime_dispatch, &runtime_dispatch_from_translated);
    EXPECT_EQ(cb.runtime_dispatch_with_exchange, &runtime_dispatch_with_exchange_from_translated);
    EXPECT_EQ(cb.fast->tail_dispatch, &runtime_dispatch_tail_from_overlay);
    EXPECT_EQ(cb.fast->tail_dispatch_with_exchange, &runtime_dispatch_with_exchange_tail_from_overlay);
    // The mod entry slot asks the hooks (each one it runs works the
    // attention word out again): without one it declines.
    EXPECT_EQ(cb.gba_mod_function_entry(0x08000100u, 0, &g_cpu), 0);
    // Every slot is filled.
    const auto* slots = reinterpret_cast<const uint64_t*>(&cb);
    for (int i = 1; i < 49; ++i) EXPECT_NE(slots[i], 0u) << "slot " << i;
    EXPECT_EQ(offsetof(GbaOverlayCallbacks, trace_enabled), 47u * 8);
    EXPECT_EQ(offsetof(GbaOverlayCallbacks, fast), 48u * 8);
    // The fast-path record: the runtime's access-cycle table and every call
    // filled.
    EXPECT_EQ(static_cast<const void*>(cb.fast->mem_cycle_table),
              static_cast<const void*>(g_runtime_mem_cycle_table));
    const auto* calls = reinterpret_cast<const void* const*>(cb.fast);
    for (size_t i = 1; i < sizeof(GbaOverlayFastPaths) / sizeof(void*); ++i)
        EXPECT_NE(calls[i], nullptr) << "fast path " << i;
    EXPECT_EQ(offsetof(GbaOverlayCallbacks, runtime_should_yield), 28u * 8);
}
