/*
 * Checks how two environment variables switch the timing line on standard error, and how text
 * lookup treats null and plain strings.
 */
#include "launcher/boot_timing.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

std::string marks_with(const char* psx, const char* zud, const char* label) {
    if (psx) {
        setenv("PSX_LAUNCHER_BOOT_TIMING", psx, 1);
    } else {
        unsetenv("PSX_LAUNCHER_BOOT_TIMING");
    }
    if (zud) {
        setenv("ZUD_BOOT_TIMING", zud, 1);
    } else {
        unsetenv("ZUD_BOOT_TIMING");
    }
    // The reset has to follow the environment changes and precede the mark, so that the mark is
    // judged by these values and not by state from an earlier call.
    launcher_boot_timing_reset_for_testing();
    testing::internal::CaptureStderr();
    launcher_boot_timing_mark(label);
    return testing::internal::GetCapturedStderr();
}

TEST(BootTiming, TheFirstNonEmptyVariableDecides) {
    EXPECT_EQ(marks_with(nullptr, nullptr, "a"), "");
    // "0" in the first variable switches timing off even though the second says "1". An empty
    // first variable passes the decision on, and "false" still switches timing on.
    EXPECT_EQ(marks_with("0", "1", "a"), "");
    EXPECT_NE(marks_with("", "1", "a"), "");
    EXPECT_NE(marks_with("false", nullptr, "a"), "");
    // A null label is printed as "?".
    const std::string line = marks_with("1", nullptr, nullptr);
    EXPECT_EQ(line.rfind("[boot-timing] +", 0), 0u) << line;
    EXPECT_NE(line.find(" ms  total "), std::string::npos) << line;
    ASSERT_GE(line.size(), 4u);
    EXPECT_EQ(line.substr(line.size() - 4), "  ?\n");
    unsetenv("PSX_LAUNCHER_BOOT_TIMING");
    launcher_boot_timing_reset_for_testing();
}

TEST(BootTiming, TextLookup) {
    EXPECT_STREQ(launcher_i18n_text(nullptr), "");
    const char* t = "Play";
    EXPECT_EQ(launcher_i18n_text(t), t);
    EXPECT_STREQ(launcher_i18n_language(), "en");
}

}  // namespace
