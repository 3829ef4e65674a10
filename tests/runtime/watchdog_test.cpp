// The hang dump and the PC sampler histogram.
#include "runtime/watchdog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"

namespace {

namespace fs = std::filesystem;

// Runs the test body in a fresh temporary working directory.
class ScratchDir {
public:
    ScratchDir() {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("qm_watchdog_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    ~ScratchDir() {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }

private:
    static inline int counter_ = 0;
    fs::path old_;
    fs::path dir_;
};

std::string read_file(const char* path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(HangDump, WithoutAnActiveBusNothingHappens) {
    ScratchDir scratch;
    tarnwick::set_active_bus(nullptr);
    testing::internal::CaptureStderr();
    tarnwick::dump_hang_state();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists("hang_dump.log"));
    EXPECT_FALSE(fs::exists("hang_trace.csv"));
    EXPECT_FALSE(fs::exists("hang_fp_tail.csv"));
}

// A guest spinning in EWRAM with r0 pointing at an object, the sound
// driver's SoundInfo pointer aimed at a live block, and three trace events.
std::unique_ptr<gba::GbaBus> spinning_guest() {
    auto bus = std::make_unique<gba::GbaBus>();
    for (uint32_t i = 0; i < 24; ++i) bus->write32(0x02000100 + 4 * i, 0xA0000000 + i);
    bus->write32(0x03007FF0, 0x03001000);
    bus->write32(0x03001000, 0x68736D54);
    g_cpu = ArmCpuState{};
    for (int i = 0; i < 16; ++i) g_cpu.R[i] = 0x1000 + i;
    g_cpu.R[0] = 0x02000100;
    g_cpu.R[15] = 0x02000200;
    g_cpu.cpsr = 0x1F;
    g_runtime_trace_enabled = 1;
    runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x02000204, 0x02000200, 0, 0);
    runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x02000208, 0x03000010, 0xDEAD, 4);
    runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x02000204, 0x02000200, 0, 0);
    return bus;
}

TEST(HangDump, WritesItsThreeFilesForAGuestThatNeverHalts) {
    ScratchDir scratch;
    auto bus = spinning_guest();
    tarnwick::set_active_bus(bus.get());
    testing::internal::CaptureStderr();
    tarnwick::dump_hang_state();
    const std::string err = testing::internal::GetCapturedStderr();
    tarnwick::set_active_bus(nullptr);

    EXPECT_EQ(
        err.rfind("\n[hang-watchdog] guest has not HALTed for several seconds — likely a busy-spin freeze\n"
                  "  pc=0x02000200 cpsr=0x0000001F cycles=",
                  0),
        0u)
        << err;
    EXPECT_NE(err.find("  r0=0x02000100 r1=0x00001001 "), std::string::npos) << err;
    EXPECT_NE(err.find("  obj@r0=0x02000100  *(r0+0x5c)=0xA0000017  obj[0x00..0x60]: A0000000 A0000001"),
              std::string::npos)
        << err;
    // The object line stops at 255 characters, inside the 22nd word.
    const size_t obj = err.find("  obj@r0=") + 2;
    EXPECT_EQ(err.find('\n', obj) - obj, 255u);
    EXPECT_NE(err.find(" A0000014 A000001\n  "
                       "m4a={\"ok\":true,\"sound_info\":50335744,\"ident\":1752395092,\"live\":true"),
              std::string::npos)
        << err;
    EXPECT_NE(
        err.find("[hang-watchdog] wrote hang_fp_tail.csv (0 records); arm TARNWICK_INSN_TRACE=1 if 0.\n"),
        std::string::npos);
    EXPECT_NE(
        err.find("[hang-watchdog] wrote hang_trace.csv (3 mem-write/branch records — frozen at spin onset; "
                 "find the corrupt-value writer here).\n"),
        std::string::npos);

    const std::string log = read_file("hang_dump.log");
    EXPECT_EQ(
        log.rfind(
            "reason=guest has not HALTed for several seconds — likely a busy-spin freeze\npc=0x02000200\n"
            "cpsr=0x0000001F\ncycles=",
            0),
        0u)
        << log;
    EXPECT_NE(log.find("\nregs=r0=0x02000100 "), std::string::npos);
    EXPECT_NE(log.find("\nobj@r0=0x02000100 "), std::string::npos);
    EXPECT_NE(log.find("\nm4a={\"ok\":true"), std::string::npos);

    EXPECT_TRUE(fs::exists("hang_fp_tail.csv"));
    const std::string trace = read_file("hang_trace.csv");
    EXPECT_EQ(trace.rfind("seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n", 0), 0u);
    EXPECT_NE(trace.find(",4,0x02000208,0x03000010,0x0000DEAD,0x4,0x02000100,0x00001001,"), std::string::npos)
        << trace;
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 4);
}

TEST(HangDump, UnwritableFingerprintTailIsReportedAsAFailure) {
    ScratchDir scratch;
    fs::create_directory("hang_fp_tail.csv");  // the name is taken by a directory
    auto bus = spinning_guest();
    tarnwick::set_active_bus(bus.get());
    testing::internal::CaptureStderr();
    tarnwick::dump_hang_state();
    const std::string err = testing::internal::GetCapturedStderr();
    tarnwick::set_active_bus(nullptr);
    EXPECT_EQ(err.find("wrote hang_fp_tail.csv"), std::string::npos) << err;
    EXPECT_NE(err.find("[hang-watchdog] could not write hang_fp_tail.csv"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists("hang_dump.log"));
    EXPECT_TRUE(fs::exists("hang_trace.csv"));
}

TEST(HangDump, FingerprintTailCarriesTheRecords) {
    ScratchDir scratch;
    auto bus = spinning_guest();
    g_runtime_insn_trace = 1;
    runtime_fp_reset();
    for (uint32_t i = 0; i < 5; ++i) {
        g_cpu.R[15] = 0x02000200 + 2 * i;
        runtime_insn_fp();
    }
    tarnwick::set_active_bus(bus.get());
    testing::internal::CaptureStderr();
    tarnwick::dump_hang_state();
    const std::string err = testing::internal::GetCapturedStderr();
    tarnwick::set_active_bus(nullptr);
    g_runtime_insn_trace = 0;
    runtime_fp_reset();

    EXPECT_NE(
        err.find("[hang-watchdog] wrote hang_fp_tail.csv (5 records); arm TARNWICK_INSN_TRACE=1 if 0.\n"),
        std::string::npos)
        << err;
    const std::string csv = read_file("hang_fp_tail.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6) << csv;
    EXPECT_NE(csv.find("\n4,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",0x02000208,"), std::string::npos) << csv;
}

// The watchdog inside the yield check trips on its own for a guest that
// keeps running without a halt, and dumps exactly once.
TEST(HangDump, YieldWatchdogTripsOnceForAGuestThatNeverHalts) {
    ScratchDir scratch;
    setenv("TARNWICK_HANG_WATCHDOG", "1", 1);
    setenv("TARNWICK_HANG_SECONDS", "1", 1);
    tarnwick::runtime_internal::yield_state_reset_for_tests();
    auto bus = spinning_guest();
    tarnwick::set_active_bus(bus.get());
    testing::internal::CaptureStderr();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fs::exists("hang_dump.log") && std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < 100000; ++i) runtime_should_yield();
    }
    for (int i = 0; i < 3 << 20; ++i) runtime_should_yield();  // past further checks: no second dump
    const std::string err = testing::internal::GetCapturedStderr();
    tarnwick::set_active_bus(nullptr);
    unsetenv("TARNWICK_HANG_WATCHDOG");
    unsetenv("TARNWICK_HANG_SECONDS");
    tarnwick::runtime_internal::yield_state_reset_for_tests();

    EXPECT_TRUE(fs::exists("hang_dump.log"));
    EXPECT_TRUE(fs::exists("hang_fp_tail.csv"));
    EXPECT_TRUE(fs::exists("hang_trace.csv"));
    const std::string header = "[hang-watchdog] guest has not HALTed";
    const size_t first = err.find(header);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(header, first + 1), std::string::npos) << err;
}

const GbaSymbol kSamplerSymbols[] = {{0x08000000, "gf_boot"}, {0x08000100, "gf_spin"}};

TEST(PcSampler, HistogramShowsTheThirtyHottestPcs) {
    gba_symbol_register_cart(kSamplerSymbols, 2);
    tarnwick::g_pc_hist.clear();
    testing::internal::CaptureStderr();
    tarnwick::dump_sample_hist("exit");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // empty: nothing printed

    for (uint32_t i = 0; i < 40; ++i) tarnwick::g_pc_hist[0x08000100 + 4 * i] = 100 + i;
    g_cpu.R[15] = 0x08000104;
    g_cpu.cpsr = 0x3F;
    auto ppu = std::make_unique<gba::GbaPpu>();
    ppu->frame_count = 77;
    ppu->vcount = 12;
    tarnwick::set_active_ppu(ppu.get());
    testing::internal::CaptureStderr();
    tarnwick::dump_sample_hist("live");
    const std::string out = testing::internal::GetCapturedStderr();
    tarnwick::set_active_ppu(nullptr);

    std::istringstream lines(out);
    std::string header;
    std::getline(lines, header);
    EXPECT_EQ(header.rfind("[sample] live samples=4780 current_pc=0x08000104 cpsr=0x0000003F cycles=", 0), 0u)
        << header;
    EXPECT_NE(header.find(" ppu_frame=77 vcount=12"), std::string::npos) << header;
    int rows = 0;
    double share = 0.0;
    for (std::string line; std::getline(lines, line); ++rows) {
        unsigned pc = 0;
        char name[64] = {};
        unsigned off = 0;
        double pct = 0;
        unsigned long long count = 0;
        ASSERT_EQ(
            std::sscanf(line.c_str(), "  0x%8X <%63[^+]+0x%X>  %lf%%  (%llu)", &pc, name, &off, &pct, &count),
            5)
            << line;
        EXPECT_STREQ(name, "gf_spin");
        EXPECT_EQ(off, pc - 0x08000100);
        share += pct;
        if (rows == 0) {
            EXPECT_EQ(pc, 0x08000100u + 4 * 39);
            EXPECT_EQ(count, 139u);
        }
    }
    EXPECT_EQ(rows, 30);
    EXPECT_LE(share, 100.0);
    tarnwick::g_pc_hist.clear();
}

TEST(PcSampler, SamplerThreadCountsTheGuestPc) {
    tarnwick::g_pc_hist.clear();
    g_cpu.R[15] = 0x08001234;
    tarnwick::start_pc_sampler();
    ASSERT_TRUE(tarnwick::g_sampling.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    tarnwick::g_sampling.store(0);
    tarnwick::g_sampler.join();
    ASSERT_EQ(tarnwick::g_pc_hist.size(), 1u);
    EXPECT_GT(tarnwick::g_pc_hist[0x08001234], 5u);
    // At most one sampler per process.
    tarnwick::start_pc_sampler();
    EXPECT_FALSE(tarnwick::g_sampler.joinable());
    tarnwick::g_pc_hist.clear();  // keep the exit report quiet
}

// The guest thread moves r15 while the sampler counts it. Each sample must
// count the one pc it read: a key that changes between hashing and storing
// leaves the same pc in the histogram several times, each with part of its
// count, and the report then lists it more than once.
TEST(PcSampler, APcMovingUnderTheSamplerIsCountedUnderOneKey) {
    tarnwick::g_pc_hist.clear();
    constexpr uint64_t kSamples = 400000;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::thread guest([&] {
        volatile uint32_t* pc = &g_cpu.R[15];
        uint32_t step = 0;
        running.store(true);
        while (!stop.load(std::memory_order_relaxed)) {
            *pc = 0x08000000u + 2u * (step & 0x3FFFu);
            ++step;
        }
    });
    while (!running.load()) std::this_thread::yield();
    for (uint64_t i = 0; i < kSamples; ++i) tarnwick::sample_guest_pc();
    stop.store(true);
    guest.join();

    std::vector<uint32_t> keys;
    uint64_t total = 0;
    for (const auto& [pc, count] : tarnwick::g_pc_hist) {
        keys.push_back(pc);
        total += count;
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end())
        << "a pc appears twice among " << keys.size() << " keys";
    EXPECT_EQ(total, kSamples);
    tarnwick::g_pc_hist.clear();
}

// Standard error sent to a file that the test can read while the sampler
// runs (the gtest capture is read only at its end).
class StderrToFile {
public:
    StderrToFile()
        : path_(fs::temp_directory_path() / ("qm_sampler_" + std::to_string(::getpid()) + ".txt")) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        std::FILE* f = std::fopen(path_.c_str(), "w");
        ::dup2(::fileno(f), 2);
        std::fclose(f);
    }
    ~StderrToFile() {
        restore();
        fs::remove(path_);
    }
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::string text() const {
        std::fflush(stderr);
        std::ifstream f(path_);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    fs::path path_;
    int saved_ = -1;
};

// TARNWICK_SAMPLE_LIVE_SECONDS=1 prints a histogram tagged live while
// sampling; "0" prints none.
TEST(PcSampler, LiveDumpsFollowTheirInterval) {
    struct Case {
        const char* seconds;
        bool live;
    };
    for (const Case& c : {Case{"0", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.seconds);
        setenv("TARNWICK_SAMPLE_LIVE_SECONDS", c.seconds, 1);
        tarnwick::g_pc_hist.clear();
        g_cpu.R[15] = 0x08004444;
        StderrToFile err;
        tarnwick::g_sampling.store(1);
        std::thread sampler(tarnwick::sampler_loop);
        std::string out;
        if (c.live) {
            // Waits for the first live dump (a minute at most, for a loaded host).
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while ((out = err.text()).find("\n  0x08004444") == std::string::npos &&
                   std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        tarnwick::g_sampling.store(0);
        sampler.join();
        out = err.text();
        err.restore();
        unsetenv("TARNWICK_SAMPLE_LIVE_SECONDS");
        if (c.live) {
            EXPECT_EQ(out.rfind("[sample] live samples=", 0), 0u) << out;
            EXPECT_NE(out.find("\n  0x08004444"), std::string::npos) << out;
            EXPECT_NE(out.find("  100.00%  ("), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
    tarnwick::g_pc_hist.clear();
}

}  // namespace
