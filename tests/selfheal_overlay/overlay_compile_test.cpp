// Overlay libraries built by the external compilers, cached by pc, code
// CRC-32 and mode, loaded only when their build digest matches, and run
// through the callback table.
#include "selfheal/overlay_compile.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diff_world.h"
#include "gba/sha1.h"
#include "image.h"
#include "runtime/overlay_runtime_arm.h"
#include "selfheal/overlay_emitter.h"
#include "world_callbacks.h"

namespace fs = std::filesystem;
using tarnwick::HealBackend;
using tarnwick::OverlayCompiled;
using tarnwick::OverlayWorkItem;

namespace {

constexpr uint32_t B = GuestImage::kBase;

class OverlayCompile : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            fs::path(::testing::TempDir()) /
            ("overlay_cache_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        img.h(B + 0x100, 0x2005);  // movs r0, #5
        img.h(B + 0x102, 0x3003);  // adds r0, #3
        img.h(B + 0x104, 0x4770);  // bx lr
        cb = test_world_callbacks();
    }
    void TearDown() override { fs::remove_all(dir); }

    OverlayWorkItem item(uint32_t pc, bool thumb) const {
        OverlayWorkItem it;
        it.pc = pc;
        it.thumb = thumb ? 1 : 0;
        it.image = img.data();
        it.image_size = img.size();
        it.image_base = B;
        return it;
    }
    static void run_thumb_function(const OverlayCompiled& oc) {
        g_world.reset(1);
        g_cpu = ArmCpuState{};
        g_cpu.cpsr = 0x1Fu | CPSR_T_BIT;
        g_cpu.R[14] = 0x08000301u;
        oc.fn();
        EXPECT_EQ(g_cpu.R[0], 8u);
        EXPECT_EQ(g_cpu.R[15], 0x08000300u);
    }
    std::string stem_file(const OverlayCompiled& oc, const char* ext) const {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%08X_%08X_%c%s", oc.pc, oc.crc, oc.thumb ? 't' : 'a', ext);
        return (dir / buf).string();
    }

    fs::path dir;
    GuestImage img;
    GbaOverlayCallbacks cb{};
};

}  // namespace

TEST_F(OverlayCompile, TccBuildsCachesAndLoads) {
    OverlayCompiled oc;
    std::string error;
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, true,
                                              HealBackend::Tcc, &oc, &error))
        << error;
    EXPECT_EQ(oc.end_pc, B + 0x106);
    run_thumb_function(oc);
    EXPECT_TRUE(fs::exists(stem_file(oc, ".c")));
    EXPECT_TRUE(fs::exists(stem_file(oc, ".log")));
    EXPECT_TRUE(fs::exists(stem_file(oc, ".so")));
    EXPECT_TRUE(fs::exists(stem_file(oc, ".so.digest")));
    EXPECT_FALSE(fs::exists(stem_file(oc, ".so.tmp")));

    // Load only: found in the cache, nothing written.
    fs::remove(stem_file(oc, ".c"));
    OverlayCompiled again;
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, false,
                                              HealBackend::Tcc, &again, &error))
        << error;
    EXPECT_FALSE(fs::exists(stem_file(oc, ".c")));
    EXPECT_EQ(again.crc, oc.crc);
    run_thumb_function(again);
}

// The tick and the yield test of an overlay make their everyday case in the
// overlay's own code: with the clock inside the tick limit and the kept
// answers showing nothing to look at, neither fast path is called and the
// cycles go on the clock as the calls would have put them there; with the
// limit and the answers saying otherwise every instruction calls both.
const GbaOverlayFastPaths* s_world_fast = nullptr;
int s_ticks = 0;
int s_yields = 0;
uint64_t s_tick_cycles = 0;
void counted_tick(uint32_t cycles) {
    ++s_ticks;
    s_tick_cycles += cycles;
    s_world_fast->runtime_tick(cycles);
}
int counted_yield() {
    ++s_yields;
    return s_world_fast->runtime_should_yield();
}

// The world's fast-path record with the tick and the yield test counted, and
// with the tick limit, the yield key and the kept answers (with their word)
// the test's own; and a callback table that hands it out.
struct CountedRecord {
    explicit CountedRecord(const GbaOverlayCallbacks& world) : cb(world) {
        s_world_fast = world.fast;
        fast = *world.fast;
        fast.runtime_tick = counted_tick;
        fast.runtime_should_yield = counted_yield;
        fast.tick_limit = &limit;
        fast.yield_key = &key;
        fast.hook_unclaimed = answers;
        fast.hook_verdict_epoch = &epoch;
        cb.fast = &fast;
        drop_answers();
    }
    CountedRecord(const CountedRecord&) = delete;
    CountedRecord& operator=(const CountedRecord&) = delete;

    // No pc has a kept answer (odd words never are one).
    void drop_answers() {
        for (uint32_t& w : answers) w = 1u;
        ++epoch;
    }
    // The Thumb pcs from `first` to `last` left alone, but `missing`.
    void keep_answers(uint32_t first, uint32_t last, uint32_t missing = 0) {
        drop_answers();
        for (uint32_t pc = first; pc <= last; pc += 2)
            if (pc != missing) answers[(pc >> 1) % OVERLAY_HOOK_VERDICT_SLOTS] = pc;
    }

    GbaOverlayFastPaths fast{};
    GbaOverlayCallbacks cb{};
    uint32_t answers[OVERLAY_HOOK_VERDICT_SLOTS] = {};
    uint32_t key = 0;
    int64_t limit = INT64_MAX;
    uint64_t epoch = 1;
};

TEST_F(OverlayCompile, EverydayTickAndYieldTestStayInTheOverlay) {
    CountedRecord counted(cb);
    uint64_t charged[2] = {};
    for (const bool everyday : {true, false}) {
        SCOPED_TRACE(everyday ? "everyday" : "every call");
        if (everyday)
            counted.keep_answers(B + 0x100, B + 0x104);
        else
            counted.drop_answers();
        counted.limit = everyday ? INT64_MAX : INT64_MIN;
        // A library of its own for each case.
        OverlayCompiled oc;
        std::string error;
        ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true),
                                                  (dir / (everyday ? "a" : "b")).string(), &counted.cb, true,
                                                  HealBackend::Tcc, &oc, &error))
            << error;
        s_ticks = s_yields = 0;
        s_tick_cycles = 0;
        const uint64_t clock = *cb.cycles;
        run_thumb_function(oc);
        charged[everyday ? 0 : 1] = everyday ? *cb.cycles - clock : s_tick_cycles;
        EXPECT_EQ(s_ticks, everyday ? 0 : 3);
        EXPECT_EQ(s_yields, everyday ? 0 : 3);
    }
    EXPECT_GT(charged[1], 0u);
    EXPECT_EQ(charged[0], charged[1]);
}

// The starts of a run of quiet instructions (here the movs, the adds and
// the bx after them) are tested once for all: they only charge the clock
// while no trace and no yield input is set, the clock stays within the tick
// limit up to the last start, and the kept answers show every pc left
// alone. Each of those failing makes every start do its own test, which
// calls where that one's input says to.
TEST_F(OverlayCompile, QuietRunStandsForEachStartOnlyWhileAllItsInputsHold) {
    CountedRecord counted(cb);
    OverlayCompiled oc;
    std::string error;
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &counted.cb, true,
                                              HealBackend::Tcc, &oc, &error))
        << error;
    struct Case {
        const char* name;
        int64_t limit_ahead;  // the tick limit, from the clock at the start
        uint32_t key;
        uint32_t missing;  // the pc without a kept answer, or 0
        uint32_t trace;
        int ticks, yields, traced;
    };
    const Case cases[] = {
        {"all hold", 1000, 0, 0, 0, 0, 0, 0},
        // The movs and the adds take a cycle each: the limit is passed at
        // the start of the bx, and again by the bx's own tick.
        {"limit passed at the last start", 1, 0, 0, 0, 2, 0, 0},
        {"limit passed at the end", 2, 0, 0, 0, 1, 0, 0},
        {"yield input", 1000, 1, 0, 0, 0, 3, 0},
        {"no answer for the last start", 1000, 0, B + 0x104, 0, 0, 1, 0},
        {"no answer for the second start", 1000, 0, B + 0x102, 0, 0, 1, 0},
        {"no answer for the first start", 1000, 0, B + 0x100, 0, 0, 1, 0},
        {"trace", 1000, 0, 0, 1, 0, 0, 3},
        // The answers confirmed for the word's last value stand until it
        // moves: the first case again, then one without an answer again.
        {"all hold again", 1000, 0, 0, 0, 0, 0, 0},
        {"no answer for the last start again", 1000, 0, B + 0x104, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counted.keep_answers(B + 0x100, B + 0x104, c.missing);
        counted.key = c.key;
        counted.limit = int64_t(*cb.cycles) + c.limit_ahead;
        s_ticks = s_yields = 0;
        const uint64_t clock = *cb.cycles;
        g_world.reset(1);
        g_world.insn_trace = c.trace;
        const uint64_t traced = g_world.insn_fps;
        g_cpu = ArmCpuState{};
        g_cpu.cpsr = 0x1Fu | CPSR_T_BIT;
        g_cpu.R[14] = 0x08000301u;
        oc.fn();
        g_world.insn_trace = 0;
        EXPECT_EQ(g_cpu.R[0], 8u);
        EXPECT_EQ(g_cpu.R[15], 0x08000300u);
        EXPECT_EQ(s_ticks, c.ticks);
        EXPECT_EQ(s_yields, c.yields);
        EXPECT_EQ(g_world.insn_fps - traced, uint64_t(c.traced));
        // Charged in the overlay or by the calls, the cycles are the same.
        if (c.ticks == 0) {
            EXPECT_EQ(*cb.cycles - clock, 5u);
        }
    }
}

// The clock at the last 32-bit write (what the overlay charged itself and
// what the world's tick was given), then the world's own write.
const uint64_t* s_clock = nullptr;
uint64_t s_clock_at_write = 0;
void clocked_write_u32(uint32_t addr, uint32_t value) {
    s_clock_at_write = *s_clock + g_world.cycles;
    s_world_fast->bus_write_u32(addr, value);
}

// A run goes on across a store: the start after it looks at the clock again,
// now with the store's cycles, so that with the tick limit anywhere the
// ticks the overlay makes are the ones its starts make when each tests for
// itself (the kept answer of the run's first pc missing, so the run's test
// fails), and the clock ends the same.
TEST_F(OverlayCompile, QuietRunAcrossAStoreTicksWhereEachStartWould) {
    img.h(B + 0x120, 0x2005);  // movs r0, #5
    img.h(B + 0x122, 0x3000);  // adds r0, #0
    img.h(B + 0x124, 0x6008);  // str r0, [r1]
    img.h(B + 0x126, 0x3003);  // adds r0, #3
    img.h(B + 0x128, 0x4770);  // bx lr
    CountedRecord counted(cb);
    counted.fast.bus_write_u32 = clocked_write_u32;
    s_clock = cb.cycles;
    OverlayCompiled oc;
    std::string error;
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x120, true), dir.string(), &counted.cb, true,
                                              HealBackend::Tcc, &oc, &error))
        << error;
    const auto run = [&](int64_t ahead, bool first_answered, uint64_t* cycles, uint64_t* at_store) {
        counted.keep_answers(B + 0x120, B + 0x128, first_answered ? 0u : B + 0x120);
        counted.limit = int64_t(*cb.cycles) + ahead;
        s_ticks = 0;
        const uint64_t clock = *cb.cycles;
        g_world.reset(1);
        g_cpu = ArmCpuState{};
        g_cpu.cpsr = 0x1Fu | CPSR_T_BIT;
        g_cpu.R[1] = 0x02000100u;
        g_cpu.R[14] = 0x08000301u;
        oc.fn();
        EXPECT_EQ(g_cpu.R[0], 8u);
        EXPECT_EQ(g_world.memory.read32(0x02000100u), 5u);
        *cycles = *cb.cycles - clock + g_world.cycles;
        *at_store = s_clock_at_write - clock;
        return s_ticks;
    };
    for (int64_t ahead = 0; ahead <= 16; ++ahead) {
        SCOPED_TRACE("tick limit " + std::to_string(ahead) + " cycles ahead");
        uint64_t fast_cycles = 0, each_cycles = 0, fast_store = 0, each_store = 0;
        const int each = run(ahead, false, &each_cycles, &each_store);
        const int fast = run(ahead, true, &fast_cycles, &fast_store);
        EXPECT_EQ(fast, each);
        EXPECT_EQ(fast_cycles, each_cycles);
        EXPECT_EQ(fast_store, each_store) << "the clock the store sees";
        EXPECT_EQ(each_store, 2u);  // the movs and the adds before it
    }
}

// The yield test joined to the tick before it looks at the kept answer of
// its own instruction: with only the second instruction's answer missing,
// the overlay asks the entry point once, there, with that pc in R[15], and
// leaves when it says to yield, the first instruction done and charged.
int s_yield_at_pc = 0;
uint32_t s_yield_pc = 0;
int yield_there() {
    ++s_yield_at_pc;
    s_yield_pc = g_cpu.R[15];
    return 1;
}

TEST_F(OverlayCompile, JoinedYieldTestAsksAtItsOwnInstruction) {
    static GbaOverlayFastPaths fast;
    fast = *cb.fast;
    fast.runtime_should_yield = yield_there;
    static uint32_t answers[OVERLAY_HOOK_VERDICT_SLOTS];
    static const uint32_t key = 0;
    static const int64_t far_limit = INT64_MAX;
    for (uint32_t& w : answers) w = 1u;
    for (const uint32_t pc : {B + 0x100, B + 0x104}) answers[(pc >> 1) % OVERLAY_HOOK_VERDICT_SLOTS] = pc;
    fast.yield_key = &key;
    fast.hook_unclaimed = answers;
    fast.tick_limit = &far_limit;
    GbaOverlayCallbacks own = cb;
    own.fast = &fast;
    OverlayCompiled oc;
    std::string error;
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &own, true,
                                              HealBackend::Tcc, &oc, &error))
        << error;
    g_world.reset(1);
    g_cpu = ArmCpuState{};
    g_cpu.cpsr = 0x1Fu | CPSR_T_BIT;
    g_cpu.R[14] = 0x08000301u;
    s_yield_at_pc = 0;
    const uint64_t clock = *cb.cycles;
    oc.fn();
    EXPECT_EQ(s_yield_at_pc, 1);
    EXPECT_EQ(s_yield_pc, B + 0x102);
    EXPECT_EQ(g_cpu.R[15], B + 0x102);
    EXPECT_EQ(g_cpu.R[0], 5u);
    EXPECT_GT(*cb.cycles, clock);
}

TEST_F(OverlayCompile, GccBackend) {
    if (!tarnwick::gcc_toolchain_available()) GTEST_SKIP() << "no C++ compiler on PATH";
    OverlayCompiled oc;
    std::string error;
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, true,
                                              HealBackend::Gcc, &oc, &error))
        << error;
    run_thumb_function(oc);
}

// Functions that follow one another go into one library, with branches
// between them both ways; each back end builds it (gcc's C++ refuses a jump
// past a declaration still in scope at its label) and it runs as the guest
// code does.
TEST_F(OverlayCompile, FunctionsCompiledTogetherBuildWithEitherBackEnd) {
    img.w(B + 0x300, 0xE3A00000);  // mov r0, #0
    img.w(B + 0x304, 0xE3A02003);  // mov r2, #3
    img.w(B + 0x308, 0xE2800001);  // add r0, r0, #1      (a loop head: a function of its own)
    img.w(B + 0x30C, 0xE2522001);  // subs r2, r2, #1
    img.w(B + 0x310, 0x0A000001);  // beq 0x0800031C      (forward, to the next function)
    img.w(B + 0x314, 0xE2800010);  // add r0, r0, #16
    img.w(B + 0x318, 0xEAFFFFFA);  // b 0x08000308        (back to the loop head)
    img.w(B + 0x31C, 0xE12FFF1E);  // bx lr
    for (const HealBackend backend : {HealBackend::Tcc, HealBackend::Gcc}) {
        const bool gcc = backend == HealBackend::Gcc;
        SCOPED_TRACE(gcc ? "gcc" : "tcc");
        if (gcc && !tarnwick::gcc_toolchain_available()) {
            std::printf("no C++ compiler on PATH: the gcc back end is not tried\n");
            continue;
        }
        OverlayCompiled oc;
        std::string error;
        ASSERT_TRUE(tarnwick::overlay_compile_one(
            item(B + 0x300, false), (dir / (gcc ? "gcc" : "tcc")).string(), &cb, true, backend, &oc, &error))
            << error;
        EXPECT_EQ(oc.end_pc, B + 0x320);
        g_world.reset(1);
        g_cpu = ArmCpuState{};
        g_cpu.cpsr = 0x1Fu;
        g_cpu.R[14] = 0x08000400u;
        oc.fn();
        EXPECT_EQ(g_cpu.R[0], 35u);
        EXPECT_EQ(g_cpu.R[2], 0u);
        EXPECT_EQ(g_cpu.R[15], 0x08000400u);
        EXPECT_EQ(g_world.exchanges, std::vector<uint32_t>{0x08000400u}) << "left only by its return";
    }
}

TEST_F(OverlayCompile, StemsFollowModeAndCodeBytes) {
    img.w(B + 0x200, 0xE3A00005);  // mov r0, #5 (ARM)
    img.w(B + 0x204, 0xE12FFF1E);  // bx lr
    OverlayCompiled arm, thumb;
    std::string error;
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x200, false), dir.string(), &cb, true,
                                              HealBackend::Tcc, &arm, &error))
        << error;
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x200, true), dir.string(), &cb, true,
                                              HealBackend::Tcc, &thumb, &error))
        << error;
    EXPECT_NE(stem_file(arm, ".so"), stem_file(thumb, ".so"));
    EXPECT_TRUE(fs::exists(stem_file(arm, ".so")));
    EXPECT_TRUE(fs::exists(stem_file(thumb, ".so")));

    img.w(B + 0x200, 0xE3A00006);  // one byte changed: a new stem, the old library stays
    OverlayCompiled changed;
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x200, false), dir.string(), &cb, true,
                                              HealBackend::Tcc, &changed, &error))
        << error;
    EXPECT_NE(changed.crc, arm.crc);
    EXPECT_TRUE(fs::exists(stem_file(arm, ".so")));
    EXPECT_TRUE(fs::exists(stem_file(changed, ".so")));
}

TEST_F(OverlayCompile, LibraryNotMatchingItsDigestIsNeverLoaded) {
    OverlayCompiled oc;
    std::string error;
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, true,
                                              HealBackend::Tcc, &oc, &error));
    {
        std::ofstream d(stem_file(oc, ".so.digest"), std::ios::trunc);
        d << "planted";
    }
    OverlayCompiled again;
    EXPECT_FALSE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, false,
                                               HealBackend::Tcc, &again, &error));
    EXPECT_NE(error.find("does not match its digest"), std::string::npos) << error;
    // Allowed to compile, it builds the library afresh.
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, true,
                                              HealBackend::Tcc, &again, &error))
        << error;
    run_thumb_function(again);
}

// A cached library cut short or damaged after it was written (its digest
// still the one of its build) is never handed to the dynamic loader: it is
// refused when only loading is allowed, and rebuilt otherwise.
TEST_F(OverlayCompile, DamagedLibraryIsRebuiltNotLoaded) {
    for (const char* damage : {"truncated", "flipped"}) {
        SCOPED_TRACE(damage);
        fs::remove_all(dir);
        OverlayCompiled oc;
        std::string error;
        ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, true,
                                                  HealBackend::Tcc, &oc, &error))
            << error;
        const fs::path so = stem_file(oc, ".so");
        std::string bytes;
        {
            std::ifstream in(so, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (std::string(damage) == "truncated") {
            bytes.resize(bytes.size() / 3);
        } else {
            for (size_t i = 64; i < bytes.size(); i += 97) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        }
        fs::remove(so);  // a new file: the loaded library keeps its own mapping
        std::ofstream(so, std::ios::binary) << bytes;
        OverlayCompiled again;
        EXPECT_FALSE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, false,
                                                   HealBackend::Tcc, &again, &error));
        EXPECT_NE(error.find("does not match its digest"), std::string::npos) << error;
        ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, true,
                                                  HealBackend::Tcc, &again, &error))
            << error;
        run_thumb_function(again);
    }
}

// The contract header comes from the toolchain folder only: one planted in
// the cache beside the generated source is not used.
TEST_F(OverlayCompile, HeaderBesideTheSourceIsNotUsed) {
    fs::create_directories(dir);
    std::ofstream(dir / "overlay_runtime_arm.h") << "#error planted header\n";
    OverlayCompiled oc;
    std::string error;
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, true,
                                              HealBackend::Tcc, &oc, &error))
        << error;
    run_thumb_function(oc);
}

// Every header shipped in the toolchain folder is part of what a cached
// library was built from: after a change to any one of them the library is
// refused when only loading is allowed.
TEST_F(OverlayCompile, EveryShippedHeaderIsInTheBuildDigest) {
    const std::string shipped = tarnwick::overlay_include_dir();
    ASSERT_FALSE(shipped.empty());
    const fs::path toolchain = dir / "toolchain";
    fs::create_directories(toolchain / "include");
    std::vector<std::string> headers;
    for (const fs::directory_entry& e : fs::directory_iterator(shipped)) {
        fs::copy_file(e.path(), toolchain / "include" / e.path().filename());
        headers.push_back(e.path().filename().string());
    }
    EXPECT_EQ(headers.size(), 3u) << "the contract header, the callback table and the tail macros";
    setenv("TARNWICK_OVERLAY_TOOLCHAIN", toolchain.c_str(), 1);
    const fs::path cache = dir / "cache";
    for (const std::string& h : headers) {
        SCOPED_TRACE(h);
        OverlayCompiled oc;
        std::string error;
        ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true), cache.string(), &cb, true,
                                                  HealBackend::Tcc, &oc, &error))
            << error;
        std::ofstream(toolchain / "include" / h, std::ios::app) << "\n/* edited */\n";
        OverlayCompiled again;
        EXPECT_FALSE(tarnwick::overlay_compile_one(item(B + 0x100, true), cache.string(), &cb, false,
                                                   HealBackend::Tcc, &again, &error));
        EXPECT_NE(error.find("does not match its digest"), std::string::npos) << error;
    }
    unsetenv("TARNWICK_OVERLAY_TOOLCHAIN");
}

TEST_F(OverlayCompile, LibraryOfAnotherAbiIsDeleted) {
    fs::create_directories(dir);
    const fs::path c = dir / "abi5.c";
    const fs::path so = dir / "abi5.so";
    {
        std::ofstream f(c);
        f << "unsigned overlay_abi(void) { return 5u; }\nvoid overlay_init(const void* cb) { (void)cb; }\n";
    }
    std::string error;
    ASSERT_EQ(tarnwick::run_process({"tcc", "-shared", "-o", so.string(), c.string()},
                                    (dir / "abi5.log").string(), 20000, &error),
              0)
        << error;
    void* module = nullptr;
    void (*fn)(void) = nullptr;
    EXPECT_FALSE(tarnwick::load_and_resolve(so.string(), B, &cb, &module, &fn, &error));
    EXPECT_EQ(error, "ABI mismatch in " + so.string() +
                         " (dll=5 runtime=" + std::to_string(tarnwick::kOverlayAbi) +
                             ") — rejecting + deleting stale cache entry");
    EXPECT_FALSE(fs::exists(so));
}

// A library of the previous overlay ABI in the cache, under the stem of the
// function and with a digest file naming its bytes (as a cache written by an
// older program could hold), is never run: load-only it is refused and
// deleted; allowed to compile, a library of the current ABI is built in its
// place and loaded.
TEST_F(OverlayCompile, LibraryOfTheOldAbiInTheCacheIsRebuilt) {
    const std::string include_dir = tarnwick::overlay_include_dir();
    ASSERT_FALSE(include_dir.empty());
    // The current library, its source and digest, from a cache of its own
    // (the dynamic loader answers a second load of a path from memory).
    const fs::path current_dir = dir / "current";
    OverlayCompiled oc;
    std::string error;
    ASSERT_TRUE(tarnwick::overlay_compile_one(item(B + 0x100, true), current_dir.string(), &cb, true,
                                              HealBackend::Tcc, &oc, &error))
        << error;
    const std::string stem = fs::path(stem_file(oc, "")).filename().string();
    std::string source, digest;
    {
        std::ifstream in(current_dir / (stem + ".c"), std::ios::binary);
        source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::ifstream d(current_dir / (stem + ".so.digest"));
        std::getline(d, digest);
    }
    // The same function built as the previous ABI reported itself.
    const std::string current =
        "overlay_abi(void) { return " + std::to_string(tarnwick::kOverlayAbi) + "u; }";
    const size_t at = source.find(current);
    ASSERT_NE(at, std::string::npos);
    source.replace(at, current.size(), "overlay_abi(void) { return 5u; }");
    const fs::path old_c = dir / "old_abi.c", old_so = dir / "old_abi.so";
    std::ofstream(old_c, std::ios::binary) << source;
    ASSERT_EQ(
        tarnwick::run_process({"tcc", "-shared", "-I", include_dir, "-o", old_so.string(), old_c.string()},
                              (dir / "old_abi.log").string(), 20000, &error),
        0)
        << error;
    std::string old_bytes;
    {
        std::ifstream in(old_so, std::ios::binary);
        old_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    for (const bool allow_compile : {false, true}) {
        SCOPED_TRACE(allow_compile ? "compile allowed" : "load only");
        const fs::path cache = dir / (allow_compile ? "compile" : "load_only");
        fs::create_directories(cache);
        const fs::path so = cache / (stem + ".so");
        fs::copy_file(old_so, so);
        std::ofstream(cache / (stem + ".so.digest"))
            << digest << "\n"
            << gba::sha1(old_bytes.data(), old_bytes.size()).hex() << "\n";

        OverlayCompiled again;
        const bool ok = tarnwick::overlay_compile_one(item(B + 0x100, true), cache.string(), &cb,
                                                      allow_compile, HealBackend::Tcc, &again, &error);
        if (!allow_compile) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, "ABI mismatch in " + so.string() +
                                 " (dll=5 runtime=" + std::to_string(tarnwick::kOverlayAbi) +
                             ") — rejecting + deleting stale cache entry");
            EXPECT_FALSE(fs::exists(so));
            continue;
        }
        ASSERT_TRUE(ok) << error;
        auto abi = reinterpret_cast<uint32_t (*)(void)>(::dlsym(again.module, "overlay_abi"));
        ASSERT_NE(abi, nullptr);
        EXPECT_EQ(abi(), tarnwick::kOverlayAbi);
        std::string new_bytes;
        {
            std::ifstream in(so, std::ios::binary);
            new_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        EXPECT_NE(new_bytes, old_bytes) << "a new library was built in the old one's place";
        run_thumb_function(again);
    }
}

TEST_F(OverlayCompile, FailuresAndTheirTexts) {
    OverlayCompiled oc;
    std::string error;
    OverlayWorkItem none = item(B + 0x100, true);
    none.image = nullptr;
    EXPECT_FALSE(tarnwick::overlay_compile_one(none, dir.string(), &cb, true, HealBackend::Tcc, &oc, &error));
    EXPECT_EQ(error, "no code image for the overlay function");
    EXPECT_FALSE(tarnwick::overlay_compile_one(item(0x02000000, true), dir.string(), &cb, true,
                                               HealBackend::Tcc, &oc, &error));
    EXPECT_EQ(error, "overlay PC is outside the supplied code image");
    EXPECT_FALSE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, false,
                                               HealBackend::Tcc, &oc, &error));
    EXPECT_EQ(error, "no cached DLL (load-only)");
    EXPECT_FALSE(fs::exists(dir)) << "a load-only request writes nothing";

    ::setenv("TARNWICK_HEAL_TCC", "/nonexistent/tcc", 1);
    EXPECT_FALSE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, true,
                                               HealBackend::Tcc, &oc, &error));
    EXPECT_EQ(error.rfind("spawn(compiler) failed: ", 0), 0u) << error;
    ::setenv("TARNWICK_HEAL_TCC", "false", 1);
    EXPECT_FALSE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, true,
                                               HealBackend::Tcc, &oc, &error));
    EXPECT_EQ(error.rfind("tcc exit 1 compiling ", 0), 0u) << error;
    EXPECT_NE(error.find(" — see "), std::string::npos);
    ::unsetenv("TARNWICK_HEAL_TCC");
}

TEST(OverlayProcess, HungCompilerIsStopped) {
    const std::string log = (fs::path(::testing::TempDir()) / "overlay_sleep.log").string();
    std::string error;
    EXPECT_EQ(tarnwick::run_process({"sleep", "30"}, log, 200, &error), -1);
    EXPECT_NE(error.find("did not finish"), std::string::npos) << error;
    EXPECT_EQ(tarnwick::run_process({"sh", "-c", "echo out; echo err >&2; exit 3"}, log, 10000, &error), 3);
    std::ifstream f(log);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "out\nerr\n");
}

// The C++ compiler that the PATH probe finds is the one the gcc back end runs.
TEST_F(OverlayCompile, ProbedCompilerIsTheOneThatRuns) {
    const fs::path bin = dir / "fake-bin";
    fs::create_directories(bin);
    const fs::path marker = dir / "ran";
    {
        std::ofstream f(bin / "g++");
        f << "#!/bin/sh\necho \"$0\" > '" << marker.string() << "'\nexit 1\n";
    }
    fs::permissions(bin / "g++", fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    ::unsetenv("TARNWICK_HEAL_CXX");
    EXPECT_EQ(tarnwick::gcc_toolchain_path(), (bin / "g++").string());
    OverlayCompiled oc;
    std::string error;
    EXPECT_FALSE(tarnwick::overlay_compile_one(item(B + 0x100, true), dir.string(), &cb, true,
                                               HealBackend::Gcc, &oc, &error));
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(error.rfind("gcc exit 1 compiling ", 0), 0u) << error;
    std::ifstream ran(marker);
    std::string who;
    std::getline(ran, who);
    EXPECT_EQ(who, (bin / "g++").string());
}
