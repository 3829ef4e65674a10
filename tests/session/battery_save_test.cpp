// The battery-save flush: nothing written for a clean or absent chip, the
// image goes through a .tmp file and a rename, and a failing rename never
// removes the old save (the new image stays in the .tmp file).
#include "session/battery_save.h"

#include <gtest/gtest.h>

#include "gba/save.h"
#include "temp_dir.h"

namespace {

TEST(BatterySave, FlushWritesThroughTmpAndOnlyWhenDirty) {
    qmtest::TempDir dir;
    gba::GbaSave save;
    std::string path = dir.str("sub/game.sav");
    tarnwick::BatterySave b{&save, &path, true};
    EXPECT_TRUE(tarnwick::flush_battery_save(b));  // no chip: nothing to do
    EXPECT_FALSE(std::filesystem::exists(path));

    save.configure_sram(gba::kSramSize);
    save.sram_write(5, 0x42);
    ASSERT_TRUE(save.dirty);
    EXPECT_TRUE(tarnwick::flush_battery_save(b));
    EXPECT_FALSE(save.dirty);
    std::string file = qmtest::TempDir::read(path);
    ASSERT_EQ(file.size(), gba::kSramSize);
    EXPECT_EQ(file[5], 0x42);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // Clean chip: the file is left alone.
    std::filesystem::remove(path);
    EXPECT_TRUE(tarnwick::flush_battery_save(b));
    EXPECT_FALSE(std::filesystem::exists(path));

    std::string empty;
    tarnwick::BatterySave none{&save, &empty, true};
    save.sram_write(6, 1);
    EXPECT_TRUE(tarnwick::flush_battery_save(none));
}

TEST(BatterySave, FailedRenameKeepsTheOldSave) {
    qmtest::TempDir dir;
    gba::GbaSave save;
    save.configure_sram(gba::kSramSize);
    save.sram_write(0, 7);
    // Something the rename cannot replace stands at the save path.
    std::string path = dir.str("game.sav");
    dir.write("game.sav/keep.txt", "old");
    tarnwick::BatterySave b{&save, &path, true};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tarnwick::flush_battery_save(b));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[tarnwick:runtime] save rename failed: "), std::string::npos) << err;
    EXPECT_EQ(qmtest::TempDir::read(dir.str("game.sav/keep.txt")), "old");
    EXPECT_EQ(std::filesystem::file_size(path + ".tmp"), gba::kSramSize);
    EXPECT_TRUE(save.dirty);  // the next flush tries again
}

TEST(BatterySave, SuspendNames) {
    EXPECT_EQ(tarnwick::suspend_state_path("/r/game.gba"), "/r/game.suspend.state");
    EXPECT_EQ(tarnwick::suspend_pending_path("/r/game"), "/r/game.suspend.pending");
}

}  // namespace
