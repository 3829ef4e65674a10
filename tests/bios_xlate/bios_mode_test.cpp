// The BIOS mode that the start-up line and the coverage report name, in a
// build without native BIOS code (the empty tables): the interpreter runs
// the BIOS image, and the high-level services come first when asked for.
#include "session/bios_mode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "selfheal/self_heal.h"

namespace {

std::string coverage_file() {
    const std::string path = ::testing::TempDir() + "/bios_mode_cov_" + std::to_string(getpid()) + ".json";
    EXPECT_TRUE(tarnwick::self_heal_write_coverage_json(path.c_str()));
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(path.c_str());
    return ss.str();
}

TEST(BiosMode, WithoutNativeBiosCodeTheInterpreterServes) {
    EXPECT_EQ(tarnwick::bios_native_rows(), 0u);
    EXPECT_EQ(tarnwick::bios_code_text(), "interpreted (no native BIOS fragments in this build)");
    EXPECT_EQ(tarnwick::bios_mode_tag(false), "interpreted");
    EXPECT_EQ(tarnwick::bios_mode_tag(true), "high-level+interpreted");
}

TEST(BiosMode, CoverageReportNamesTheModeOnceSet) {
    tarnwick::self_heal_reset();
    tarnwick::self_heal_set_bios_mode("");
    const std::string plain = coverage_file();
    EXPECT_EQ(plain.find("bios_mode"), std::string::npos);
    tarnwick::self_heal_set_bios_mode("high-level+interpreted");
    const std::string named = coverage_file();
    EXPECT_NE(named.find(",\"bios_mode\":\"high-level+interpreted\"}\n"), std::string::npos) << named;
    EXPECT_EQ(named.rfind("{\"ok\":true,", 0), 0u);
    // The debug server's answer keeps its shape.
    EXPECT_EQ(tarnwick::self_heal_misses_json().find("bios_mode"), std::string::npos);
    tarnwick::self_heal_set_bios_mode("");
}

}  // namespace
