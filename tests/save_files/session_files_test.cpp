// Quick-save slots, the suspend files and the battery save on a running
// machine (the key check program and the project's BIOS on the interpreter
// bridge), without a window: the slot operations are called as the host actions call them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debug/snapshot.h"
#include "headless_machine.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime.h"
#include "session/battery_save.h"
#include "session/save_files.h"
#include "session/session_host.h"

using namespace tarnwick;

namespace {

// The ROM identity that the fixture gives the host, in the 40 hexadecimal digits of a SHA-1. It
// goes into each saved state and is compared on load, and the refusal test swaps it to provoke a
// mismatch.
const char kSha1[] = "00112233445566778899aabbccddeeff00112233";

// FNV-1a over the CPU, the call-return stack, every RAM block and the
// devices' save-state payloads.
uint64_t machine_hash(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    uint64_t h = 1469598103934665603ull;
    // Each byte is mixed into the result of all earlier ones, so the same bytes in another order
    // or place give another hash.
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    mix(&g_cpu, sizeof g_cpu);
    // The depth goes in ahead of the entries, and only entries below it are hashed. What earlier
    // calls left above the top of the stack makes no difference.
    const uint32_t depth = runtime_call_stack_depth();
    mix(&depth, 4);
    mix(runtime_call_stack_data(), depth * 4);
    mix(bus.ewram, gba::kEwramSize);
    mix(bus.iwram, gba::kIwramSize);
    mix(bus.palette, gba::kPaletteSize);
    mix(bus.vram, gba::kVramSize);
    mix(bus.oam, gba::kOamSize);
    // Devices are hashed through the code that writes them into a state. A field which that code
    // leaves out is invisible here and shows only when the machine runs on differently after a
    // load.
    debug::SnapshotWriter w;
    bus.io.serialize(w);
    bus.audio.serialize(w);
    bus.save.serialize(w);
    ppu.serialize(w);
    mix(w.data().data(), w.size());
    return h;
}

// Boots the guest program with an SRAM chip and a host whose files lie in a folder of this
// process. The five frames give the guest time to write SRAM and leave the reset state behind.
class SessionFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string rom = std::string(QM_GUEST_DIR) + "/keys_check.bin";
        // A skip ends SetUp before host_ is made. The test body is then left out, but TearDown
        // still runs and finds a null host_ and an empty dir_.
        if (!std::filesystem::exists(rom)) GTEST_SKIP() << "guest program not built: " << rom;
        const std::string bios = std::string(QM_GUEST_DIR) + "/bios.bin";
        if (!std::filesystem::exists(bios)) GTEST_SKIP() << "project BIOS not built: " << bios;
        std::string error;
        ASSERT_TRUE(m_.load_rom_file(rom, &error)) << error;
        ASSERT_TRUE(m_.load_bios_file(bios, &error)) << error;
        m_.boot(false);
        m_.bus().save.configure_sram(gba::kSramSize);
        // The process id keeps test programs that run side by side out of each other's files.
        // Whatever an earlier process with the same id left behind is removed first.
        dir_ = std::filesystem::temp_directory_path() / ("qm_session_files_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        host_ = std::make_unique<SessionHost>(m_.bus(), m_.ppu());
        host_->settings.windowed = false;
        // Slot names come from rom_path, so keys.gba gives keys.state1 in this folder, while the
        // battery save uses save_path as it stands.
        host_->settings.rom_path = (dir_ / "keys.gba").string();
        host_->settings.save_path = (dir_ / "keys.sav").string();
        host_->settings.rom_sha1 = kSha1;
        ASSERT_TRUE(m_.run_frames(5));
    }
    void TearDown() override {
        host_.reset();
        std::filesystem::remove_all(dir_);
    }

    // The host is built on the bus and PPU inside m_, so m_ is declared first and destroyed last.
    qmtest::HeadlessMachine m_;
    std::unique_ptr<SessionHost> host_;
    std::filesystem::path dir_;
};

}  // namespace

// Only the last extension of the file name is replaced: quill.v2.gba becomes quill.v2.state10 for
// slot 10, and the dot in the folder /my.games is no extension. The slot number is appended
// unchecked, even -1.
TEST(SaveFileNames, ExtensionIsReplacedOrAppended) {
    EXPECT_EQ(quick_save_path("/games/quill.gba", 1), "/games/quill.state1");
    EXPECT_EQ(quick_save_path("/games/quill.gba", 10), "/games/quill.state10");
    EXPECT_EQ(quick_save_path("/games/quill", 3), "/games/quill.state3");
    EXPECT_EQ(quick_save_path("/my.games/quill", 3), "/my.games/quill.state3");
    EXPECT_EQ(quick_save_path("quill.v2.gba", -1), "quill.v2.state-1");
}

TEST_F(SessionFiles, SaveRunLoadRunGivesTheSameMachineState) {
    testing::internal::CaptureStdout();
    save_quick_slot(*host_, 1);
    const std::string saved = testing::internal::GetCapturedStdout();
    const std::string state1 = (dir_ / "keys.state1").string();
    EXPECT_NE(saved.find("savestate_saved slot=1 path=\"" + state1 + "\""), std::string::npos) << saved;
    ASSERT_TRUE(std::filesystem::exists(state1));

    // Two marks are kept: the machine as saved, and the same machine ten frames later. Loading
    // must bring back the first, and running ten frames again must reach the second, which also
    // catches state missing from both the file and the hash.
    const uint64_t at_save = machine_hash(m_.bus(), m_.ppu());
    ASSERT_TRUE(m_.run_frames(10));
    const uint64_t first = machine_hash(m_.bus(), m_.ppu());
    EXPECT_NE(first, at_save);

    testing::internal::CaptureStdout();
    load_quick_slot(*host_, 1);
    const std::string loaded = testing::internal::GetCapturedStdout();
    EXPECT_NE(loaded.find("savestate_loaded slot=1 path=\"" + state1 + "\" pc=0x"), std::string::npos)
        << loaded;
    EXPECT_EQ(machine_hash(m_.bus(), m_.ppu()), at_save);
    // The host's own frame mark is not part of the hash. A load sets it to one less than the PPU's
    // frame count.
    EXPECT_EQ(host_->last_presented_frame, m_.ppu().frame_count - 1);
    ASSERT_TRUE(m_.run_frames(10));
    EXPECT_EQ(machine_hash(m_.bus(), m_.ppu()), first);
}

TEST_F(SessionFiles, StatesOfAnotherVersionOrRomAreRefusedAndChangeNothing) {
    save_quick_slot(*host_, 2);
    const std::string path = (dir_ / "keys.state2").string();
    // Moves the machine away from the saved state, so a load that went through by mistake would
    // change the hash.
    ASSERT_TRUE(m_.run_frames(3));
    const uint64_t before = machine_hash(m_.bus(), m_.ppu());

    // Another format version.
    std::vector<uint8_t> image;
    {
        std::ifstream in(path, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<uint8_t> v3 = image;
    // Byte 4 is the low byte of the version word, which follows the four-byte magic.
    v3[4] = 3;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(v3.data()), v3.size());
    testing::internal::CaptureStderr();
    load_quick_slot(*host_, 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find("[tarnwick:runtime] savestate load (slot 2) failed: snapshot: version mismatch (file v3, "
                 "runtime v2)"),
        std::string::npos)
        << err;
    EXPECT_EQ(machine_hash(m_.bus(), m_.ppu()), before);

    // Saved against another ROM.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    // The undamaged image is back in the slot, so the identity is the only thing that differs now.
    host_->settings.rom_sha1 = "ffffffffffffffffffffffffffffffffffffffff";
    testing::internal::CaptureStderr();
    load_quick_slot(*host_, 2);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find("savestate load (slot 2) failed: snapshot: ROM SHA-1 mismatch (state was saved against a "
                 "different ROM)"),
        std::string::npos)
        << err;
    EXPECT_EQ(machine_hash(m_.bus(), m_.ppu()), before);

    // A link at a slot's name (a save would replace it) is not followed,
    // not even to a good state.
    host_->settings.rom_sha1 = kSha1;
    // With the right identity restored this copy would load, so the link itself is the only reason
    // left to refuse slot 3.
    std::ofstream(dir_ / "elsewhere.state", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), image.size());
    std::filesystem::create_symlink(dir_ / "elsewhere.state", dir_ / "keys.state3");
    testing::internal::CaptureStderr();
    load_quick_slot(*host_, 3);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("savestate load (slot 3) failed: snapshot: not a regular file: " +
                       (dir_ / "keys.state3").string() + " (a symbolic link)"),
              std::string::npos)
        << err;
    EXPECT_EQ(machine_hash(m_.bus(), m_.ppu()), before);

    // A missing slot.
    testing::internal::CaptureStderr();
    load_quick_slot(*host_, 9);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("savestate load (slot 9) failed: snapshot: cannot open for read: "), std::string::npos)
        << err;
}

TEST_F(SessionFiles, BatterySaveGoesThroughTmpAndKeepsTheOldFileOnFailure) {
    // The program writes SRAM every frame, so the chip is dirty.
    ASSERT_GE(m_.ewram32(0x02000004), 3u) << "the check program did not count its frames";
    // Without a dirty chip the flush below would succeed without writing, and the checks on the
    // file would say nothing about it.
    ASSERT_TRUE(m_.bus().save.dirty);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(flush_session_battery(*host_));
    const std::string out = testing::internal::GetCapturedStdout();
    // 32768 is kSramSize, the whole chip and not just the bytes that changed.
    EXPECT_NE(out.find("save_flushed path=\"" + host_->settings.save_path + "\" size=32768"),
              std::string::npos)
        << out;
    EXPECT_FALSE(m_.bus().save.dirty);
    EXPECT_FALSE(std::filesystem::exists(host_->settings.save_path + ".tmp"));
    EXPECT_EQ(std::filesystem::file_size(host_->settings.save_path), gba::kSramSize);
    // Clean chip: nothing written, success.
    std::filesystem::remove(host_->settings.save_path);
    EXPECT_TRUE(flush_session_battery(*host_));
    EXPECT_FALSE(std::filesystem::exists(host_->settings.save_path));

    // A save path that is a directory is refused: the chip stays dirty and
    // nothing at the save path is removed or written.
    ASSERT_TRUE(m_.run_frames(1));
    // The frame just run has written SRAM again, so the flush has something to write. The entry
    // inside the folder shows afterwards whether the folder was cleared to make room.
    std::filesystem::create_directories(dir_ / "keys.sav" / "keep");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(flush_session_battery(*host_));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("battery save not written: " + host_->settings.save_path + " is not a regular file"),
              std::string::npos)
        << err;
    EXPECT_TRUE(m_.bus().save.dirty);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "keys.sav" / "keep"));
    EXPECT_FALSE(std::filesystem::exists(host_->settings.save_path + ".tmp"));
}
