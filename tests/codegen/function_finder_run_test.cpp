// The discovery run: worklist order and limits, seeds in data, exclusions,
// sorting, clipping at the next function and folding of alias entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "selfheal/function_finder.h"

using tarnwick::CpuMode;
using tarnwick::FunctionFinder;
using tarnwick::FunctionSeed;

namespace {

// The address at which byte 0 of the test image sits; an address minus this value is an index into
// the image's bytes.
constexpr uint32_t kBase = 0x08000000;
constexpr uint32_t kArmNop = 0xE1A00000;  // mov r0, r0
constexpr uint32_t kArmBxLr = 0xE12FFF1E;
constexpr uint16_t kThumbBxLr = 0x4770;

struct Image {
    // 0x1000 zero bytes, so usable addresses run from 0x08000000 to 0x08000FFF. put16 indexes
    // without a bounds check and the vector never grows, so a test that needs higher addresses has
    // to enlarge it first.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x1000, 0);
    void put16(uint32_t addr, uint16_t v) {
        bytes[addr - kBase] = uint8_t(v);
        bytes[addr - kBase + 1] = uint8_t(v >> 8);
    }
    void put32(uint32_t addr, uint32_t v) {
        // Low half first, giving the little-endian word order of the guest: 0xE12FFF1E is stored
        // as 1E FF 2F E1.
        put16(addr, uint16_t(v));
        put16(addr + 2, uint16_t(v >> 16));
    }
    // ARM nops from `from` up to a bx lr in the last word before `end`.
    void arm_function(uint32_t from, uint32_t end) {
        // The strict comparison leaves the last word for the return. From 0x08000100 to 0x08000110
        // the nops go to 0x100, 0x104 and 0x108 of the image, and the bx lr to 0x10C. The range
        // has to hold at least one word.
        for (uint32_t a = from; a + 4 < end; a += 4) put32(a, kArmNop);
        put32(end - 4, kArmBxLr);
    }
    // Thumb bl from `at` to `to`.
    void thumb_bl(uint32_t at, uint32_t to) {
        // A Thumb bl counts from its own address plus 4. The first halfword carries bits 12 to 22
        // of the distance, the second bits 1 to 11. From 0x08000000 to 0x08000100 the distance is
        // 0xFC, which encodes as 0xF000, 0xF87E. The signed type lets a backward distance keep its
        // sign through the shift before the mask.
        const int32_t off = int32_t(to - (at + 4));
        put16(at, uint16_t(0xF000 | ((off >> 12) & 0x7FF)));
        put16(at + 2, uint16_t(0xF800 | ((off >> 1) & 0x7FF)));
    }
};

FunctionSeed seed(uint32_t addr, CpuMode mode, bool alias = false) {
    FunctionSeed s;
    s.addr = addr;
    s.mode = mode;
    s.alias_entry = alias;
    return s;
}

// Matches on address and instruction set together, since both kinds can start at one address. The
// pointer refers into f.functions, so it holds only while that vector is unchanged; null means
// that no such function was found.
const tarnwick::Function* find(const FunctionFinder& f, uint32_t entry, CpuMode mode) {
    for (const auto& fn : f.functions)
        if (fn.entry == entry && fn.mode == mode) return &fn;
    return nullptr;
}

}  // namespace

TEST(FunctionFinderRun, NoSeedsNoFunctions) {
    Image img;
    FunctionFinder f(img.bytes.data(), img.bytes.size(), kBase);
    f.run(256);
    EXPECT_TRUE(f.functions.empty());
    EXPECT_TRUE(f.discovered.empty());
}

TEST(FunctionFinderRun, CallerSeedLeadsThroughTheWholeCallGraph) {
    // A calls B, B calls C; each call target is pinned, so a limit of one
    // function does not hold them back.
    Image img;
    img.thumb_bl(0x08000000, 0x08000100);
    // The bl takes two halfwords, so the instruction after it is at offset 4.
    img.put16(0x08000004, kThumbBxLr);
    img.thumb_bl(0x08000100, 0x08000200);
    img.put16(0x08000104, kThumbBxLr);
    img.put16(0x08000200, kThumbBxLr);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), kBase);
    f.add_seed(seed(0x08000000, CpuMode::Thumb));
    f.run(1);
    // ASSERT rather than EXPECT, because a null result must end the test before the name is read
    // through the pointer.
    ASSERT_NE(find(f, 0x08000000, CpuMode::Thumb), nullptr);
    ASSERT_NE(find(f, 0x08000100, CpuMode::Thumb), nullptr);
    ASSERT_NE(find(f, 0x08000200, CpuMode::Thumb), nullptr);
    // The seed carries no name, so the function gets one made from its instruction set and
    // address.
    EXPECT_EQ(find(f, 0x08000000, CpuMode::Thumb)->name, "tfunc_08000000");
    EXPECT_TRUE(std::is_sorted(f.functions.begin(), f.functions.end(),
                               [](const auto& a, const auto& b) { return a.entry < b.entry; }));
}

TEST(FunctionFinderRun, LimitHoldsBackCodeCopySeeds) {
    // Code copied from 0x08000400 to 0x03000000; the caller seed is its
    // first function, a second prologue inside the copy is a code-copy seed.
    Image img;
    img.put16(0x08000400, 0xB500);  // push {lr}
    img.put16(0x08000402, 0xBD00);  // pop {pc}
    // Fills the gap with adds r0, r0, #1, which is neither a prologue nor a return, so the push at
    // 0x08000440 is the only other prologue in the copied range.
    for (uint32_t a = 0x08000404; a < 0x08000440; a += 2) img.put16(a, 0x1C40);
    img.put16(0x08000440, 0xB510);  // push {r4, lr}
    img.put16(0x08000442, 0xBD10);  // pop {r4, pc}
    for (uint32_t a = 0x08000444; a < 0x08000480; a += 2) img.put16(a, 0x1C40);

    for (uint64_t limit : {1u, 256u}) {
        FunctionFinder f(img.bytes.data(), img.bytes.size(), kBase);
        // Running address, source address, size, name. Offset 0x40 of the copy therefore runs at
        // 0x03000040 and is read from 0x08000440.
        f.add_code_copy(0x03000000, 0x08000400, 0x80, "copy");
        f.add_seed(seed(0x03000000, CpuMode::Thumb));
        f.run(limit);
        ASSERT_NE(find(f, 0x03000000, CpuMode::Thumb), nullptr) << limit;
        EXPECT_EQ(find(f, 0x03000000, CpuMode::Thumb)->source, 0x08000400u);
        ASSERT_EQ(f.seeds.size(), 2u) << "the code-copy seed is appended";
        EXPECT_TRUE(f.seeds[1].code_copy);
        EXPECT_EQ(f.seeds[1].source, 0x08000440u);
        // One comparison covers both rounds: with a limit of 1 the second function must be absent,
        // with 256 it must be present. The seed itself is appended either way, as the checks above
        // show.
        EXPECT_EQ(find(f, 0x03000040, CpuMode::Thumb) != nullptr, limit == 256) << limit;
    }
}

TEST(FunctionFinderRun, ClippingAtTheNextFunctionOfTheSameKind) {
    Image img;
    img.arm_function(0x08000100, 0x08000200);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), kBase);
    f.add_seed(seed(0x08000100, CpuMode::Arm));
    // This address lies among the nops of the first function, so both scans run on to the same bx
    // lr at 0x080001FC.
    f.add_seed(seed(0x08000180, CpuMode::Arm));
    f.add_seed(seed(0x08000150, CpuMode::Thumb));
    f.run(256);
    ASSERT_NE(find(f, 0x08000100, CpuMode::Arm), nullptr);
    EXPECT_EQ(find(f, 0x08000100, CpuMode::Arm)->end, 0x08000180u);
    // Clipping moves end only; scan_end still records how far the scan itself got.
    EXPECT_EQ(find(f, 0x08000100, CpuMode::Arm)->scan_end, 0x08000200u);
    EXPECT_EQ(find(f, 0x08000180, CpuMode::Arm)->end, 0x08000200u);

    // A Thumb function inside does not cut an ARM one.
    FunctionFinder g(img.bytes.data(), img.bytes.size(), kBase);
    g.add_seed(seed(0x08000100, CpuMode::Arm));
    g.add_seed(seed(0x08000150, CpuMode::Thumb));
    g.run(256);
    EXPECT_EQ(find(g, 0x08000100, CpuMode::Arm)->end, 0x08000200u);
}

TEST(FunctionFinderRun, ArmAndThumbAtOneAddressAreBothKeptArmFirst) {
    Image img;
    img.arm_function(0x08000100, 0x08000110);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), kBase);
    // Thumb is seeded first, so the ARM-first result below must come from the sort and not from
    // the order of the seeds.
    f.add_seed(seed(0x08000100, CpuMode::Thumb));
    f.add_seed(seed(0x08000100, CpuMode::Arm));
    f.run(256);
    ASSERT_GE(f.functions.size(), 2u);
    EXPECT_EQ(f.functions[0].entry, 0x08000100u);
    EXPECT_EQ(f.functions[0].mode, CpuMode::Arm);
    EXPECT_EQ(f.functions[1].entry, 0x08000100u);
    EXPECT_EQ(f.functions[1].mode, CpuMode::Thumb);
}

TEST(FunctionFinderRun, SeedInDataIsReportedAndStillDiscovered) {
    Image img;
    img.arm_function(0x08000100, 0x08000110);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), kBase);
    f.add_data_range(0x08000100, 0x08000200, "table");
    FunctionSeed s = seed(0x08000100, CpuMode::Arm);
    s.name = "my_seed";
    f.add_seed(s);
    f.run(256);
    size_t seed_reports = 0;
    for (const auto& c : f.collisions) {
        // Collisions can carry other reasons as well; only those raised for a seed are counted
        // here.
        if (c.reason != "seed") continue;
        ++seed_reports;
        EXPECT_EQ(c.addr, 0x08000100u);
        EXPECT_EQ(c.owner, 0u);
        EXPECT_EQ(c.owner_name, "my_seed");
        EXPECT_EQ(c.range_name, "table");
    }
    EXPECT_EQ(seed_reports, 1u);
    ASSERT_NE(find(f, 0x08000100, CpuMode::Arm), nullptr);
    EXPECT_EQ(find(f, 0x08000100, CpuMode::Arm)->name, "my_seed");
}

TEST(FunctionFinderRun, ExcludedAddressRemovesBothInstructionSets) {
    Image img;
    img.arm_function(0x08000100, 0x08000110);
    img.arm_function(0x08000200, 0x08000210);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), kBase);
    f.add_seed(seed(0x08000100, CpuMode::Arm));
    f.add_seed(seed(0x08000100, CpuMode::Thumb));
    f.add_seed(seed(0x08000200, CpuMode::Arm));
    // The exclusion names no instruction set, and it works although the seeds were added before
    // it. The function at 0x08000200 shows that it reaches no further than its address.
    f.add_exclude(0x08000100, "test");
    f.run(256);
    EXPECT_EQ(find(f, 0x08000100, CpuMode::Arm), nullptr);
    EXPECT_EQ(find(f, 0x08000100, CpuMode::Thumb), nullptr);
    EXPECT_NE(find(f, 0x08000200, CpuMode::Arm), nullptr);
}

TEST(FunctionFinderRun, AliasSeedBecomesResumeEntry) {
    Image img;
    img.arm_function(0x08000100, 0x08000200);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), kBase);
    f.add_seed(seed(0x08000100, CpuMode::Arm));
    // The two aliases are added in descending order, while resume_entries is expected in ascending
    // order.
    f.add_seed(seed(0x08000140, CpuMode::Arm, true));
    f.add_seed(seed(0x08000120, CpuMode::Arm, true));
    f.run(256);
    EXPECT_EQ(find(f, 0x08000140, CpuMode::Arm), nullptr);
    EXPECT_EQ(find(f, 0x08000120, CpuMode::Arm), nullptr);
    const auto* host = find(f, 0x08000100, CpuMode::Arm);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->end, 0x08000200u) << "alias entries do not clip";
    EXPECT_EQ(host->resume_entries, (std::vector<uint32_t>{0x08000120, 0x08000140}));

    // Without an enclosing function the alias stays a function of its own.
    FunctionFinder g(img.bytes.data(), img.bytes.size(), kBase);
    g.add_seed(seed(0x08000140, CpuMode::Arm, true));
    g.run(256);
    ASSERT_NE(find(g, 0x08000140, CpuMode::Arm), nullptr);
    EXPECT_EQ(find(g, 0x08000140, CpuMode::Arm)->end, 0x08000200u);
}

TEST(FunctionFinderRun, WorklistBrake) {
    // Seeds outside the image discover nothing, so only the brake decides.
    std::vector<uint8_t> img(16, 0);
    // The two counts sit on either side of the limit: 2000000 seeds still pass, one more trips the
    // brake.
    for (size_t count : {size_t(2000000), size_t(2000001)}) {
        FunctionFinder f(img.data(), img.size(), kBase);
        f.seeds.reserve(count);
        // Steps of 4 make every address distinct; the highest, 0x107A1200, is far from the 16-byte
        // image and well within 32 bits.
        for (size_t i = 0; i < count; ++i)
            f.seeds.push_back(seed(0x10000000u + uint32_t(i) * 4, CpuMode::Arm));
        // The capture encloses only the run, so the text compared below is what discovery itself
        // printed.
        testing::internal::CaptureStderr();
        f.run(256);
        const std::string err = testing::internal::GetCapturedStderr();
        if (count == 2000000) {
            EXPECT_TRUE(err.empty()) << err;
        } else {
            // pos=0 and functions=0 are part of the expected text: the brake acts on the length of
            // the list before the first seed is worked off.
            EXPECT_EQ(err,
                      "[finder] WORKLIST BRAKE at 2000001 (pos=0 functions=0) — halting; discovery is not "
                      "converging\n");
        }
    }
}
