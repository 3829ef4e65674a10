// Run-time compilation in a running machine: the check program's functions
// miss the (empty) translated tables, are compiled with tcc into the cache,
// installed and entered natively; a second session loads them warm. Also the
// switches that keep the feature off.
#include "selfheal/overlay_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gba/sha1.h"
#include "headless_machine.h"
#include "runtime/runtime.h"
#include "selfheal/mod_hooks.h"
#include "selfheal/overlay_callbacks.h"
#include "selfheal/overlay_compile.h"
#include "selfheal/overlay_emitter.h"
#include "selfheal/self_heal.h"

namespace fs = std::filesystem;

namespace {

const std::string kRom = std::string(QM_GUEST_DIR) + "/heal_check.bin";
const std::string kSha = "0123456789abcdef0123456789abcdef01234567";

std::string tarnwick_platform() {
    return tarnwick::overlay_platform_name();
}

// Named per process: test runs of other build folders share the temporary
// folder, and must not clear each other's caches. Removed when the tests end.
std::vector<fs::path>& fresh_dirs() {
    static std::vector<fs::path> dirs;
    return dirs;
}

class RemoveFreshDirs : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code ec;
        for (const fs::path& p : fresh_dirs()) fs::remove_all(p, ec);
    }
};
[[maybe_unused]] ::testing::Environment* const kRemoveFreshDirs =
    ::testing::AddGlobalTestEnvironment(new RemoveFreshDirs);

fs::path fresh_dir(const char* name) {
    const fs::path p =
        fs::path(::testing::TempDir()) / (std::string(name) + "_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(p, ec);
    fresh_dirs().push_back(p);
    return p;
}

std::string init_line(const std::string& cache) {
    ::testing::internal::CaptureStdout();
    tarnwick::overlay_loader_init(cache, kSha, nullptr);
    return ::testing::internal::GetCapturedStdout();
}

void boot(qmtest::HeadlessMachine& m) {
    std::vector<uint8_t> rom;
    ASSERT_TRUE(qmtest::read_file_bytes(kRom, &rom)) << kRom;
    m.set_rom(rom);
    m.boot(true);
}

class OverlayLoader : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"TARNWICK_STRICT_STATIC", "TARNWICK_HEAL_CACHE", "TARNWICK_SYNC_OVERLAY_HEAL",
                              "TARNWICK_RAM_OVERLAY_HEAL", "TARNWICK_SELFHEAL_RECOMPILE"})
            ::unsetenv(v);
        ::setenv("TARNWICK_HEAL_BACKEND", "tcc", 1);
    }
    void TearDown() override { tarnwick::overlay_loader_shutdown(); }
};

}  // namespace

TEST_F(OverlayLoader, MissesAreHealedAndTheNextSessionLoadsThemWarm) {
    const fs::path cache = fresh_dir("heal_cache_sync");
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    ::setenv("TARNWICK_SYNC_OVERLAY_HEAL", "1", 1);
    {
        qmtest::HeadlessMachine m;
        boot(m);
        const std::string line = init_line(cache.string());
        EXPECT_NE(line.find("self_heal_recompile=ENABLED backend=tcc cache=\""), std::string::npos) << line;
        EXPECT_NE(line.find("warm_loaded=0"), std::string::npos) << line;
        ASSERT_TRUE(m.run_frames(3));
        EXPECT_GT(m.ewram32(0x02000000), 100u);
        // The frame may end between the two calls.
        EXPECT_LE(m.ewram32(0x02000000) - m.ewram32(0x02000004), 1u);
        const tarnwick::OverlayCounters c = tarnwick::overlay_counters();
        EXPECT_GE(c.healed_native, 3u);  // the loop, both routines
        EXPECT_GT(c.native_calls, 100u);
        uint64_t calls = 0;
        EXPECT_TRUE(tarnwick::overlay_query(0x08000000, false, &calls));
        tarnwick::overlay_loader_shutdown();
        EXPECT_FALSE(tarnwick::overlay_enabled());
        EXPECT_TRUE(tarnwick::overlay_was_enabled());
    }
    {
        qmtest::HeadlessMachine m;
        boot(m);
        const std::string line = init_line(cache.string());
        EXPECT_EQ(line.find("warm_loaded=0"), std::string::npos) << line;
        EXPECT_NE(line.find("warm_loaded="), std::string::npos) << line;
        ASSERT_TRUE(m.run_frames(2));
        EXPECT_GT(m.ewram32(0x02000004), 100u);
    }
}

// A guest program run on the bridge and then with overlays compiled as it
// reaches its functions: what the overlays did, and the guest's work, time
// and registers after 20 frames.
struct ChainEnd {
    uint32_t rounds = 0;
    uint64_t cycles = 0;
    uint32_t regs[16] = {};
    uint64_t unwinds = 0;
    uint64_t native_calls = 0;
    uint64_t interpreted = 0;
};

ChainEnd run_chain_program(const std::vector<uint8_t>& rom, bool overlays) {
    ChainEnd end;
    qmtest::HeadlessMachine m;
    m.set_rom(rom);
    std::string error;
    EXPECT_TRUE(m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error)) << error;
    m.boot(true);
    if (overlays) {
        ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
        ::setenv("TARNWICK_SYNC_OVERLAY_HEAL", "1", 1);
        init_line(fresh_dir("heal_cache_chain").string());
    }
    const uint64_t cycles = g_runtime_cycles;
    const uint64_t unwinds = g_runtime_nesting_unwinds;
    const uint64_t interpreted = tarnwick::self_heal_interpreted_insns();
    EXPECT_TRUE(m.run_frames(20));
    end.rounds = m.ewram32(0x02000000);
    end.cycles = g_runtime_cycles - cycles;
    std::memcpy(end.regs, g_cpu.R, sizeof end.regs);
    end.unwinds = g_runtime_nesting_unwinds - unwinds;
    end.native_calls = tarnwick::overlay_counters().native_calls;
    end.interpreted = tarnwick::self_heal_interpreted_insns() - interpreted;
    tarnwick::overlay_loader_shutdown();
    return end;
}

void expect_same_work(const ChainEnd& native, const ChainEnd& bridged) {
    EXPECT_GT(bridged.rounds, 0u);
    EXPECT_EQ(native.rounds, bridged.rounds);
    EXPECT_EQ(native.cycles, bridged.cycles);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(native.regs[r], bridged.regs[r]) << "r" << r;
}

// Two functions, with data between them, that branch to each other for
// ever: overlays that go on to each other by their tail dispatches. The
// dispatch that entered an overlay takes its tail dispatch once it has
// returned, so the chain never nests to the activation limit and is never
// unwound to the host loop; the guest does the same work in the same cycles
// as on the bridge.
TEST_F(OverlayLoader, OverlaysGoingOnToEachOtherDoNotNest) {
    std::vector<uint8_t> rom;
    const std::string path = std::string(QM_GUEST_DIR) + "/overlay_chain.bin";
    ASSERT_TRUE(qmtest::read_file_bytes(path, &rom)) << path;
    const ChainEnd bridged = run_chain_program(rom, false);
    const ChainEnd native = run_chain_program(rom, true);
    EXPECT_GT(native.native_calls, 10000u);
    EXPECT_EQ(native.unwinds, 0u);
    expect_same_work(native, bridged);
}

// The benchmark program's inner loops run across functions that discovery
// found one right after the other (one falls through into the next, which
// branches back). An overlay compiles the functions after its own with it,
// so those loops stay in one library instead of leaving by dispatch at every
// pass, and the guest does the same work in the same cycles as on the bridge.
TEST_F(OverlayLoader, FunctionsOneAfterTheOtherRunInOneLibrary) {
    std::vector<uint8_t> rom;
    const std::string path = std::string(QM_GUEST_DIR) + "/codegen_bench_cpu.bin";
    ASSERT_TRUE(qmtest::read_file_bytes(path, &rom)) << path;
    const ChainEnd bridged = run_chain_program(rom, false);
    const ChainEnd native = run_chain_program(rom, true);
    EXPECT_GT(native.native_calls, 0u);
    EXPECT_LT(native.native_calls, 1000u) << "the loops left their library";
    EXPECT_LT(native.interpreted, 1000u) << "a library was not built";
    EXPECT_EQ(native.unwinds, 0u);
    expect_same_work(native, bridged);
}

uint64_t g_outer_loop_hook_calls = 0;

int count_and_decline(uint32_t, uint32_t, ArmCpuState*) {
    ++g_outer_loop_hook_calls;
    return 0;
}

// A mod hook on a function that an overlay compiles after its own (the head
// of the benchmark's checksum loop, entered at every word by the branch back
// from the end of the loop) is asked every time that function is entered,
// as often as the bridge asks it.
TEST_F(OverlayLoader, ModHookOfAFunctionCompiledAlongIsAskedAtEveryEntry) {
    std::vector<uint8_t> rom;
    const std::string path = std::string(QM_GUEST_DIR) + "/codegen_bench_cpu.bin";
    ASSERT_TRUE(qmtest::read_file_bytes(path, &rom)) << path;
    ASSERT_EQ(gba_mod_register_function_entry_plugin("outer_loop", 0x08000188, 0, count_and_decline), 1);
    ASSERT_EQ(gba_mod_set_function_hook_enabled("outer_loop", 1), 1);
    g_outer_loop_hook_calls = 0;
    const ChainEnd bridged = run_chain_program(rom, false);
    const uint64_t bridged_calls = g_outer_loop_hook_calls;
    g_outer_loop_hook_calls = 0;
    const ChainEnd native = run_chain_program(rom, true);
    gba_mod_disable_all_function_hooks();
    EXPECT_GT(bridged_calls, 1000u);
    EXPECT_EQ(g_outer_loop_hook_calls, bridged_calls);
    EXPECT_LT(native.native_calls, 1000u);
    expect_same_work(native, bridged);
}

// A cache holding libraries of the previous overlay ABI (functions of the
// check program built reporting ABI 5, with digest files naming those bytes)
// is never run: the session loads none of them warm, heals the misses anew,
// and the libraries then in the cache are of the current ABI.
TEST_F(OverlayLoader, LibrariesOfTheOldAbiAreRebuiltNotLoaded) {
    const std::string include_dir = tarnwick::overlay_include_dir();
    ASSERT_FALSE(include_dir.empty());
    std::vector<uint8_t> rom;
    ASSERT_TRUE(qmtest::read_file_bytes(kRom, &rom)) << kRom;
    const fs::path base = fresh_dir("heal_cache_old_abi");
    const fs::path dir =
        base / kSha / "tcc" / tarnwick_platform() / ("abi" + std::to_string(tarnwick::kOverlayAbi) + "-ram3");
    const fs::path scratch = fresh_dir("heal_scratch_old_abi");
    const std::string current =
        "overlay_abi(void) { return " + std::to_string(tarnwick::kOverlayAbi) + "u; }";
    std::vector<fs::path> libraries;
    for (const auto& [pc, thumb] :
         {std::pair{0x08000000u, false}, {0x080000C0u, false}, {0x08000120u, true}}) {
        // The current library, its source and digest, built elsewhere.
        tarnwick::OverlayWorkItem item;
        item.pc = pc;
        item.thumb = thumb ? 1 : 0;
        item.image = rom.data();
        item.image_size = rom.size();
        item.image_base = 0x08000000u;
        GbaOverlayCallbacks cb{};
        tarnwick::overlay_fill_callbacks(&cb);
        tarnwick::OverlayCompiled oc;
        std::string error;
        ASSERT_TRUE(tarnwick::overlay_compile_one(item, scratch.string(), &cb, true,
                                                  tarnwick::HealBackend::Tcc, &oc, &error))
            << error;
        char stem[32];
        std::snprintf(stem, sizeof stem, "%08X_%08X_%c", oc.pc, oc.crc, thumb ? 't' : 'a');
        std::string source, digest;
        {
            std::ifstream in(scratch / (std::string(stem) + ".c"), std::ios::binary);
            source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            std::ifstream d(scratch / (std::string(stem) + ".so.digest"));
            std::getline(d, digest);
        }
        // The same function as the previous ABI built it, in the cache.
        const size_t at = source.find(current);
        ASSERT_NE(at, std::string::npos) << stem;
        source.replace(at, current.size(), "overlay_abi(void) { return 5u; }");
        fs::create_directories(dir);
        const fs::path c = dir / (std::string(stem) + ".c"), so = dir / (std::string(stem) + ".so");
        std::ofstream(c, std::ios::binary) << source;
        ASSERT_EQ(tarnwick::run_process({"tcc", "-shared", "-I", include_dir, "-o", so.string(), c.string()},
                                        (dir / (std::string(stem) + ".log")).string(), 20000, &error),
                  0)
            << error;
        std::string bytes;
        {
            std::ifstream in(so, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::ofstream(so.string() + ".digest") << digest << "\n"
                                               << gba::sha1(bytes.data(), bytes.size()).hex() << "\n";
        libraries.push_back(so);
    }

    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    ::setenv("TARNWICK_SYNC_OVERLAY_HEAL", "1", 1);
    qmtest::HeadlessMachine m;
    boot(m);
    const std::string line = init_line(base.string());
    EXPECT_NE(line.find("warm_loaded=0"), std::string::npos) << line;
    ASSERT_TRUE(m.run_frames(3));
    EXPECT_GT(m.ewram32(0x02000000), 100u);
    EXPECT_GE(tarnwick::overlay_counters().healed_native, 3u);
    for (const fs::path& so : libraries) {
        void* lib = ::dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << so;
        auto abi = reinterpret_cast<uint32_t (*)(void)>(::dlsym(lib, "overlay_abi"));
        ASSERT_NE(abi, nullptr) << so;
        EXPECT_EQ(abi(), tarnwick::kOverlayAbi) << so;
        ::dlclose(lib);
    }
}

TEST_F(OverlayLoader, WorkerCompilesInTheBackground) {
    const fs::path cache = fresh_dir("heal_cache_async");
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "yes", 1);
    qmtest::HeadlessMachine m;
    boot(m);
    init_line(cache.string());
    ASSERT_TRUE(m.run_frames(1));  // misses queued, the bridge runs meanwhile
    EXPECT_EQ(tarnwick::overlay_counters().native_calls, 0u);
    // The guest is resumed wherever it yielded; each new place is queued, and
    // once its function is installed the guest runs it natively.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const tarnwick::OverlayCounters c = tarnwick::overlay_counters();
        if ((c.native_calls > 0 && c.inflight == 0) || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tarnwick::overlay_drain_ready();
        ASSERT_TRUE(m.run_frames(1));
    }
    const tarnwick::OverlayCounters c = tarnwick::overlay_counters();
    EXPECT_GT(c.native_calls, 0u);
    EXPECT_GT(c.healed_native, 0u);
    EXPECT_LE(m.ewram32(0x02000000) - m.ewram32(0x02000004), 1u);
}

// Shutdown returns at once whether the worker is idle, has compiles queued
// or is in the middle of one. The stop flag is set under the work mutex, so
// a worker about to wait cannot miss the wake-up.
TEST_F(OverlayLoader, ShutdownReturnsWithIdleQueuedAndRunningWork) {
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    const fs::path idle = fresh_dir("heal_cache_shutdown_idle");
    for (int i = 0; i < 400; ++i) {
        init_line(idle.string());
        tarnwick::overlay_loader_shutdown();
    }
    qmtest::HeadlessMachine m;
    boot(m);
    for (int i = 0; i < 4; ++i) {
        init_line(fresh_dir("heal_cache_shutdown_busy").string());
        ASSERT_TRUE(m.run_frames(1));  // misses queued; the worker picks them up
        if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        tarnwick::overlay_loader_shutdown();
        EXPECT_EQ(tarnwick::overlay_counters().inflight, 0u);
    }
}

// Without a cache folder named, the libraries live in the user's own cache
// folder, created private.
TEST_F(OverlayLoader, DefaultCacheIsTheUsersOwnAndPrivate) {
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    const fs::path xdg = fresh_dir("heal_xdg_cache");
    const char* old_xdg = std::getenv("XDG_CACHE_HOME");
    const std::string saved = old_xdg ? old_xdg : "";
    ::setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
    const std::string line = init_line("");
    const fs::path base = xdg / "tarnwick" / "recomp_cache";
    EXPECT_NE(line.find("self_heal_recompile=ENABLED backend=tcc cache=\"" + (base / kSha).string()),
              std::string::npos)
        << line;
    for (const fs::path& p : {xdg / "tarnwick", base, base / kSha}) {
        struct stat st {};
        ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
    }
    tarnwick::overlay_loader_shutdown();
    if (old_xdg) {
        ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CACHE_HOME");
    }
}

// A cache folder someone else could write to is refused: a library planted
// there would run inside this program.
TEST_F(OverlayLoader, CacheFolderOthersCanWriteIsRefused) {
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"writable by all",
         [](const fs::path& p) {
             fs::create_directories(p);
             ::chmod(p.c_str(), 0777);
         },
         "is writable by others (mode 0777)"},
        {"writable by the group",
         [](const fs::path& p) {
             fs::create_directories(p / kSha);
             ::chmod((p / kSha).c_str(), 0770);
         },
         "is writable by others (mode 0770)"},
        {"a link",
         [](const fs::path& p) {
             fs::create_directories(p.string() + "_real");
             fs::create_symlink(p.string() + "_real", p);
         },
         "is not a folder (a link or a file)"},
        {"another owner",
         [](const fs::path& p) {
             fs::create_directories(p);
             if (::chown(p.c_str(), 65534, 65534) != 0) {
             }
         },
         "is owned by another user (uid 65534)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "another owner" && ::geteuid() != 0)
            continue;  // only root can give it away
        const fs::path base = fresh_dir("heal_cache_unsafe");
        fs::remove_all(base.string() + "_real");
        c.spoil(base);
        ::testing::internal::CaptureStderr();
        const std::string line = init_line(base.string());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(line.rfind("self_heal_recompile=DISABLED (cache folder not private: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_NE(err.find("refusing the cache folder"), std::string::npos) << err;
        EXPECT_FALSE(tarnwick::overlay_enabled());
        fs::remove_all(base);
        fs::remove_all(base.string() + "_real");
    }
}

// The cartridge code runs natively at once (synchronous compiles), so its
// jump into IWRAM is a dispatch miss there.
TEST_F(OverlayLoader, CodeInRamStaysBridgedUnlessAllowed) {
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    ::setenv("TARNWICK_SYNC_OVERLAY_HEAL", "1", 1);
    qmtest::HeadlessMachine m;
    boot(m);
    init_line(fresh_dir("heal_cache_ram_off").string());
    ASSERT_TRUE(m.run_frames(2));
    EXPECT_GT(m.ewram32(0x02000008), 0u);  // bridged
    EXPECT_FALSE(tarnwick::overlay_query(0x03000000, false, nullptr));
    EXPECT_GE(tarnwick::overlay_counters().failed, 1u);
}

TEST_F(OverlayLoader, CodeInRamIsCompiledAtItsFirstMissWhenAllowed) {
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    ::setenv("TARNWICK_SYNC_OVERLAY_HEAL", "1", 1);
    ::setenv("TARNWICK_RAM_OVERLAY_HEAL", "1", 1);
    qmtest::HeadlessMachine m;
    boot(m);
    init_line(fresh_dir("heal_cache_ram_on").string());
    ASSERT_TRUE(m.run_frames(2));
    uint64_t calls = 0;
    ASSERT_TRUE(tarnwick::overlay_query(0x03000000, false, &calls));
    EXPECT_GT(calls, 0u);
    EXPECT_GT(m.ewram32(0x02000008), 0u);
}

TEST_F(OverlayLoader, ReportsCountHealedFunctions) {
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    ::setenv("TARNWICK_SYNC_OVERLAY_HEAL", "1", 1);
    qmtest::HeadlessMachine m;
    boot(m);
    init_line(fresh_dir("heal_cache_reports").string());
    ASSERT_TRUE(m.run_frames(2));
    const uint64_t healed = tarnwick::overlay_counters().healed_native;
    ASSERT_GT(healed, 0u);
    const std::string json = tarnwick::self_heal_misses_json();
    EXPECT_NE(json.find("\"healed_native\":" + std::to_string(healed)), std::string::npos) << json;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const fs::path proposal = fresh_dir("heal_proposal.toml");
    tarnwick::self_heal_write_report(proposal.string().c_str());
    const std::string out =
        ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("healed_native=" + std::to_string(healed)), std::string::npos) << out;
    fs::remove(proposal);
}

TEST_F(OverlayLoader, SwitchesThatKeepItOff) {
    const struct {
        const char* value;  // null: unset
        const char* reason;
    } cases[] = {{nullptr, "build default"},
                 {"", "build default"},
                 {"0", "TARNWICK_SELFHEAL_RECOMPILE=0"},
                 {"false", "TARNWICK_SELFHEAL_RECOMPILE=0"},
                 {"off", "TARNWICK_SELFHEAL_RECOMPILE=0"}};
    for (const auto& c : cases) {
        if (c.value)
            ::setenv("TARNWICK_SELFHEAL_RECOMPILE", c.value, 1);
        else
            ::unsetenv("TARNWICK_SELFHEAL_RECOMPILE");
        EXPECT_EQ(init_line("unused"), std::string("self_heal_recompile=DISABLED (") + c.reason +
                                           " - pure Stage-1 interpreter bridge this session)\n");
        EXPECT_FALSE(tarnwick::overlay_enabled());
        EXPECT_FALSE(tarnwick::overlay_request_compile(0x08000000, false));
    }
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    ::setenv("TARNWICK_STRICT_STATIC", "1", 1);
    EXPECT_EQ(
        init_line("unused"),
        "strict_static=ENABLED self_heal_recompile=DISABLED cache_load=DISABLED interpreter_bridge=ABORT\n");
    EXPECT_FALSE(tarnwick::overlay_enabled());
    EXPECT_FALSE(tarnwick::overlay_was_enabled());
}

TEST_F(OverlayLoader, BackEndChoice) {
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    const fs::path cache = fresh_dir("heal_cache_backends");
    for (const auto& [value, name] : {std::pair{"tcc", "tcc"}, {"auto-no-gcc", "tcc"}, {"gcc", "gcc"}}) {
        ::setenv("TARNWICK_HEAL_BACKEND", value, 1);
        const std::string line = init_line(cache.string());
        EXPECT_EQ(line.rfind(std::string("self_heal_recompile=ENABLED backend=") + name + " cache=\"", 0), 0u)
            << value << ": " << line;
        const std::string dir = (cache / kSha / name / tarnwick_platform()).string();
        EXPECT_NE(line.find(dir), std::string::npos) << line;
        tarnwick::overlay_loader_shutdown();
    }
}

TEST_F(OverlayLoader, GccBackEndHealsToo) {
    if (!tarnwick::gcc_toolchain_available()) GTEST_SKIP() << "no C++ compiler on PATH";
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    ::setenv("TARNWICK_SYNC_OVERLAY_HEAL", "1", 1);
    ::setenv("TARNWICK_HEAL_BACKEND", "gcc", 1);
    qmtest::HeadlessMachine m;
    boot(m);
    const std::string line = init_line(fresh_dir("heal_cache_gcc").string());
    EXPECT_NE(line.find("backend=gcc"), std::string::npos) << line;
    ASSERT_TRUE(m.run_frames(2));
    EXPECT_GE(tarnwick::overlay_counters().healed_native, 3u);
    EXPECT_GT(tarnwick::overlay_counters().native_calls, 100u);
}

// A cache folder that cannot be created is reported, and the feature stays
// off instead of announcing itself enabled.
TEST_F(OverlayLoader, UncreatableCacheFolderKeepsItOff) {
    const fs::path blocker = fresh_dir("heal_cache_blocker");
    { std::ofstream(blocker.string()) << "a file, not a folder"; }
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    ::testing::internal::CaptureStderr();
    const std::string line = init_line((blocker / "cache").string());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.rfind("self_heal_recompile=DISABLED (cache folder \"", 0), 0u) << line;
    EXPECT_NE(err.find("cannot create the cache folder"), std::string::npos) << err;
    EXPECT_FALSE(tarnwick::overlay_enabled());
    fs::remove(blocker);
}

// The public ARM and Thumb suites pass with their functions healed at run
// time (compiled at each miss, on the guest thread) instead of interpreted.
// One suite per test: the healed table belongs to the process's one ROM.
class HealedSuite : public OverlayLoader,
                    public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(HealedSuite, Passes) {
    const std::string rom_path =
        std::string(QM_SHARED_DIR) + "/testroms/jsmolka-gba-tests" + GetParam().first;
    if (!fs::exists(rom_path)) GTEST_SKIP() << "public test ROMs not present at " << rom_path;
    ::setenv("TARNWICK_SELFHEAL_RECOMPILE", "1", 1);
    ::setenv("TARNWICK_SYNC_OVERLAY_HEAL", "1", 1);
    qmtest::HeadlessMachine m;
    std::vector<uint8_t> rom;
    ASSERT_TRUE(qmtest::read_file_bytes(rom_path, &rom));
    m.set_rom(rom);
    std::string error;
    m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error);
    m.boot(true);
    init_line(fresh_dir(GetParam().second == 12 ? "heal_cache_arm" : "heal_cache_thumb").string());
    ASSERT_TRUE(m.run_frames(60));
    EXPECT_EQ(g_cpu.R[GetParam().second], 0u) << "first failing test";
    EXPECT_GT(tarnwick::overlay_counters().native_calls, 1000u);
}

INSTANTIATE_TEST_SUITE_P(Jsmolka, HealedSuite,
                         ::testing::Values(std::make_pair("/arm/arm.gba", 12),
                                           std::make_pair("/thumb/thumb.gba", 7)),
                         [](const auto& info) {
                             return std::string(info.param.second == 12 ? "arm" : "thumb");
                         });
