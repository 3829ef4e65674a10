// Run-time compilation through the real program: the check program's edition
// has no translated code, so every function it runs misses; with the switch
// on, the misses are compiled with tcc into the cache folder and entered
// natively, and the next start loads them from the cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "gba/sha1.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

// The number after `key=` in the program's output, or -1.
long long number_after(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(key + "=([0-9]+)"))) return -1;
    return std::stoll(m[1].str());
}

size_t libraries_in(const fs::path& dir) {
    size_t n = 0;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return 0;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.path().extension() == ".so") ++n;
    return n;
}

class Recompile : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = qmtest::test_program("qm_edition_heal_check");
        if (!fs::exists(program_)) GTEST_SKIP() << "no heal check edition built (no guest toolchain)";
    }

    qmtest::ProgramResult run(const std::vector<std::string>& env, int frames = 120) {
        return qmtest::run_program(program_,
                                   {"--rom", qmtest::guest_file("heal_check.bin"), "--bios",
                                    qmtest::guest_file("bios.bin"), "--no-window", "--frames",
                                    std::to_string(frames)},
                                   dir_, env);
    }

    std::string program_;
    qmtest::TempDir dir_;
};

TEST_F(Recompile, OffUnlessSwitchedOn) {
    qmtest::ProgramResult r = run({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("self_heal_recompile=DISABLED (TARNWICK_SELFHEAL_RECOMPILE=0"), std::string::npos)
        << r.out;
    EXPECT_EQ(number_after(r.out, "healed_native"), 0) << r.out;
    EXPECT_FALSE(fs::exists(dir_.path() / "recomp_cache"));
    // The misses were bridged; with the report variable at its default (the
    // null device) the summary says that no proposal file was written.
    EXPECT_NE(r.out.find("no [[extra_func]] / [[jump_table]] proposal file was written"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("see /dev/null"), std::string::npos) << r.out;
    // Named, the file is written and the summary points at it.
    r = run({"TARNWICK_MISS_FRAG=misses.toml.frag"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("see misses.toml.frag for [[extra_func]]"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_regular_file(dir_.path() / "misses.toml.frag"));
}

// The first miss says what the session does about the misses, as the exit
// report then does: healing only with run-time compilation on, a proposal
// only when the report variable names a file.
TEST_F(Recompile, TheFirstMissSaysWhatTheSessionDoesAboutIt) {
    const std::string head = "self_heal: missing static coverage detected; ";
    const std::string tail = ". Set TARNWICK_SELFHEAL_VERBOSE=1 for per-PC diagnostics.\n";
    const std::string bridge = "running that code on the interpreter (run-time compilation is off)";
    const std::string no_proposal =
        "; no TOML proposal is recorded (set TARNWICK_MISS_FRAG to a file name for one)";
    const std::vector<std::string> heal = {"TARNWICK_SELFHEAL_RECOMPILE=1", "TARNWICK_HEAL_BACKEND=tcc",
                                           "XDG_CACHE_HOME=" + dir_.str("xdg")};
    std::vector<std::string> heal_and_file = heal;
    heal_and_file.push_back("TARNWICK_MISS_FRAG=misses.toml.frag");
    const struct {
        std::vector<std::string> env;
        std::string notice;
        std::string report;
    } cases[] = {
        {{}, bridge + no_proposal, "no [[extra_func]] / [[jump_table]] proposal file was written"},
        {{"TARNWICK_MISS_FRAG=misses.toml.frag"},
         bridge + " and recording a TOML proposal",
         "see misses.toml.frag for [[extra_func]]"},
        {heal, "healing in the background" + no_proposal,
         "no [[extra_func]] / [[jump_table]] proposal file was written"},
        {heal_and_file, "healing in the background and recording a TOML proposal",
         "see misses.toml.frag for [[extra_func]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        const qmtest::ProgramResult r = run(c.env, 10);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(head + c.notice + tail), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
    }
}

// The libraries go to the user's own cache folder, never the working
// folder; one that others can write is refused and compiling stays off.
TEST_F(Recompile, CacheIsTheUsersOwnAndMustBePrivate) {
    const std::string xdg = dir_.str("xdg");
    const std::vector<std::string> env = {"TARNWICK_SELFHEAL_RECOMPILE=1", "TARNWICK_HEAL_BACKEND=tcc",
                                          "XDG_CACHE_HOME=" + xdg, "TARNWICK_BIOS_SKIP_INTRO=1"};
    qmtest::ProgramResult r = run(env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("self_heal_recompile=ENABLED backend=tcc cache=\"" + xdg + "/tarnwick/recomp_cache/"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(dir_.path() / "recomp_cache"));
    fs::permissions(xdg + "/tarnwick/recomp_cache", fs::perms::all);
    r = run(env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("self_heal_recompile=DISABLED (cache folder not private: \"" + xdg +
                         "/tarnwick/recomp_cache\" is writable by others (mode 0777))"),
              std::string::npos)
        << r.out;
}

// The warm load reads libraries from both back ends' folders, so with the
// gcc back end the tcc folder is checked too: a link there to a folder
// others can write, or such a folder itself, keeps compiling off before any
// library in it is loaded.
TEST_F(Recompile, EveryFolderLibrariesAreLoadedFromMustBePrivate) {
    const std::string rom = qmtest::TempDir::read(qmtest::guest_file("heal_check.bin"));
    const std::string sha = gba::sha1(rom.data(), rom.size()).hex();
    struct Case {
        const char* name;
        std::function<void(const fs::path& tcc)> plant;
        std::string reason;
    };
    const Case cases[] = {
        {"a link to a folder others can write",
         [this](const fs::path& tcc) {
             const fs::path open = dir_.path() / "open";
             fs::create_directories(open);
             fs::permissions(open, fs::perms::all);
             fs::create_symlink(open, tcc);
         },
         "is not a folder (a link or a file)"},
        {"a folder others can write",
         [](const fs::path& tcc) {
             fs::create_directories(tcc);
             fs::permissions(tcc, fs::perms::all);
         },
         "is writable by others (mode 0777)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path cache = dir_.path() / "cache";
        fs::remove_all(cache);
        fs::remove_all(dir_.path() / "open");
        fs::create_directories(cache / sha);
        fs::permissions(cache, fs::perms::owner_all);
        fs::permissions(cache / sha, fs::perms::owner_all);
        c.plant(cache / sha / "tcc");
        qmtest::ProgramResult r =
            run({"TARNWICK_SELFHEAL_RECOMPILE=1", "TARNWICK_HEAL_BACKEND=gcc",
                 "TARNWICK_HEAL_CACHE=" + cache.string(), "TARNWICK_BIOS_SKIP_INTRO=1"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("self_heal_recompile=DISABLED (cache folder not private: \"" +
                             (cache / sha / "tcc").string() + "\" " + c.reason + ")"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("warm_loaded="), std::string::npos) << r.out;
    }
}

TEST_F(Recompile, MissesAreCompiledDispatchedNativelyAndLoadedWarmNextTime) {
    const std::string cache = dir_.str("cache");
    // The cartridge is entered at once (no BIOS intro on the interpreter),
    // and the guest comes back to the host loop at every frame, so the next
    // step enters what was compiled meanwhile.
    const std::vector<std::string> env = {"TARNWICK_SELFHEAL_RECOMPILE=1", "TARNWICK_HEAL_BACKEND=tcc",
                                          "TARNWICK_HEAL_CACHE=" + cache, "TARNWICK_BIOS_SKIP_INTRO=1",
                                          "TARNWICK_PRESENT_IN_PLACE=0"};
    // The compiles run beside the guest, so on a busy machine a short run
    // can end before the first library is ready; a longer run, from an empty
    // cache again, then shows the same thing.
    qmtest::ProgramResult cold;
    for (int frames : {120, 1200, 6000}) {
        fs::remove_all(cache);
        cold = run(env, frames);
        if (cold.status != 0 || number_after(cold.out, "native_calls") > 0) break;
    }
    ASSERT_EQ(cold.status, 0) << cold.err;
    ASSERT_NE(cold.out.find("self_heal_recompile=ENABLED backend=tcc cache=\"" + cache + "/"),
              std::string::npos)
        << cold.out << cold.err;
    EXPECT_EQ(number_after(cold.out, "warm_loaded"), 0) << cold.out;
    EXPECT_EQ(cold.err.find("compile FAILED"), std::string::npos) << cold.err;
    // The loop and its routines are compiled and then entered natively.
    EXPECT_GE(number_after(cold.out, "healed_native"), 2) << cold.out;
    EXPECT_GT(number_after(cold.out, "native_calls"), 0) << cold.out;
    const size_t libraries = libraries_in(cache);
    EXPECT_GE(libraries, 2u);

    // Every library the first run built is loaded at the start of the next;
    // that run may still meet a new miss (an entry the first run reached
    // only through the interpreter) and compile it.
    qmtest::ProgramResult warm = run(env);
    ASSERT_EQ(warm.status, 0) << warm.err;
    EXPECT_EQ(number_after(warm.out, "warm_loaded"), static_cast<long long>(libraries)) << warm.out;
    EXPECT_GT(number_after(warm.out, "native_calls"), 0) << warm.out;
}

}  // namespace
