// The public CPU suites run as native code: every function reachable from the
// cartridge entry is discovered, emitted by the code generator, compiled with
// libtcc and entered through the runtime's dispatch; only code outside the
// cartridge (the BIOS, code copied to RAM) takes the interpreter bridge. The
// verdicts are read as the suites' READMEs say.
#include <gtest/gtest.h>

#include <filesystem>

#include "headless_machine.h"
#include "native_runner.h"
#include "runtime/runtime.h"
#include "selfheal/self_heal.h"

namespace {

const std::string kSuites = std::string(QM_SHARED_DIR) + "/testroms";

struct NativeRom {
    const char* name;
    const char* rom;
    uint32_t frames;
    int verdict_reg;  // holds 0 on a pass, or -1 for FuzzARM's EWRAM record
    armv4t::FragmentForm form;
};

const NativeRom kRoms[] = {
    {"jsmolka_arm", "jsmolka-gba-tests/arm/arm.gba", 60, 12, armv4t::FragmentForm::Overlay},
    {"jsmolka_thumb", "jsmolka-gba-tests/thumb/thumb.gba", 60, 7, armv4t::FragmentForm::Overlay},
    {"jsmolka_arm_compiled_in", "jsmolka-gba-tests/arm/arm.gba", 60, 12, armv4t::FragmentForm::CompiledIn},
    {"jsmolka_thumb_compiled_in", "jsmolka-gba-tests/thumb/thumb.gba", 60, 7,
     armv4t::FragmentForm::CompiledIn},
    // About twelve tests a frame. The mixed ROM runs all 10,000 tests (done
    // by frame 850); the four focused ones their first 3,000, to keep the
    // suite quick.
    {"fuzzarm_arm_dataprocessing", "fuzzarm/ARM_DataProcessing.gba", 250, -1, armv4t::FragmentForm::Overlay},
    {"fuzzarm_arm_any", "fuzzarm/ARM_Any.gba", 250, -1, armv4t::FragmentForm::Overlay},
    {"fuzzarm_thumb_dataprocessing", "fuzzarm/THUMB_DataProcessing.gba", 250, -1,
     armv4t::FragmentForm::Overlay},
    {"fuzzarm_thumb_any", "fuzzarm/THUMB_Any.gba", 250, -1, armv4t::FragmentForm::Overlay},
    {"fuzzarm_all", "fuzzarm/FuzzARM.gba", 900, -1, armv4t::FragmentForm::CompiledIn},
};

class NativeSuite : public ::testing::TestWithParam<NativeRom> {};

TEST_P(NativeSuite, PassesAsNativeFragments) {
    const NativeRom& s = GetParam();
    const std::string rom_path = kSuites + "/" + s.rom;
    if (!std::filesystem::exists(rom_path)) GTEST_SKIP() << "public test ROMs not present at " << kSuites;

    qmtest::HeadlessMachine m;
    std::vector<uint8_t> rom;
    ASSERT_TRUE(qmtest::read_file_bytes(rom_path, &rom));
    m.set_rom(rom);
    std::string error;
    m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error);
    m.boot(true);

    NativeRunner runner(rom.data(), rom.size(), s.form);
    runner.install();
    ASSERT_TRUE(m.run_frames(s.frames)) << "guest stopped reaching VBlank";
    runner.uninstall();

    EXPECT_EQ(runner.compile_failures(), 0u) << runner.last_error().substr(0, 4000);
    EXPECT_GT(runner.fragments_compiled(), 10u);
    EXPECT_GT(runner.native_entries(), 100u);
    if (s.verdict_reg >= 0) {
        EXPECT_EQ(g_cpu.R[s.verdict_reg], 0u) << "first failing test number in r" << s.verdict_reg;
    } else {
        EXPECT_EQ(m.ewram32(0x02000000), 0u)
            << std::hex << "failure record: opcode text " << m.ewram32(0x02000004) << " "
            << m.ewram32(0x02000008) << " got r3 " << m.ewram32(0x02000020) << " expected r3 "
            << m.ewram32(0x02000030);
    }
    std::printf("%s: %llu fragments in %llu modules, %llu native entries, %llu instructions bridged\n",
                s.name, (unsigned long long)runner.fragments_compiled(),
                (unsigned long long)runner.modules_compiled(), (unsigned long long)runner.native_entries(),
                (unsigned long long)tarnwick::self_heal_interpreted_insns());
}

INSTANTIATE_TEST_SUITE_P(Roms, NativeSuite, ::testing::ValuesIn(kRoms),
                         [](const ::testing::TestParamInfo<NativeRom>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
