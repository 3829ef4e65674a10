/*
 * Exercises the gyro and solar sensors, partly by calling them directly and partly through a
 * GpioPort as a game would, by writing pin levels and reading them back. Both devices react to pin
 * changes, so the order of the writes carries the protocol: a latch or reset first, then clock
 * pulses. Settings from the environment are read during configure, so ScopedEnv objects are
 * created before that call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gba/gpio.h"
#include "gba/gyro.h"
#include "gba/solar.h"
#include "scoped_env.h"

namespace {

// Builds a blank image with the four-character game code at 0xAC, where a cartridge header keeps
// it; code must have at least four characters.
std::vector<uint8_t> rom_with_code(const char* code) {
    std::vector<uint8_t> rom(0x200, 0);
    std::memcpy(rom.data() + 0xAC, code, 4);
    return rom;
}

// Latches a sample on pin 0 and reads the sixteen bits the game would: the
// first right after the latch, the rest after each falling edge of pin 1.
uint16_t read_gyro(gba::GpioPort& port) {
    port.write(gba::kGpioDirectionOffset, 0b1011);  // pin 2 is the input
    port.write(gba::kGpioDataOffset, 0b0001);
    // Pin 0 has to drop before clocking, because clock edges do not shift while it is high.
    port.write(gba::kGpioDataOffset, 0b0000);
    uint16_t v = 0;
    for (int i = 0; i < 16; ++i) {
        // Sampled before the clock pulse, since the first bit is already out after the latch; the
        // highest bit comes first.
        v = static_cast<uint16_t>(v << 1 | ((port.read(gba::kGpioDataOffset) >> 2) & 1));
        port.write(gba::kGpioDataOffset, 0b0010);
        port.write(gba::kGpioDataOffset, 0b0000);
    }
    return v;
}

}  // namespace

TEST(Gyro, EnabledOnlyForItsGameCodes) {
    for (const char* code : {"RZWJ", "RZWE", "RZWP"}) {
        gba::GbaGyro g;
        const auto rom = rom_with_code(code);
        g.configure(rom.data(), rom.size());
        EXPECT_TRUE(g.enabled) << code;
    }
    for (const char* code : {"AQME", "RZWX"}) {
        gba::GbaGyro g;
        const auto rom = rom_with_code(code);
        g.configure(rom.data(), rom.size());
        EXPECT_FALSE(g.enabled) << code;
    }
    gba::GbaGyro g;
    const auto rom = rom_with_code("RZWE");
    // The code fills bytes 172 to 175, so an image needs at least 176 bytes; 175 cuts off its last
    // character.
    g.configure(rom.data(), 175);
    EXPECT_FALSE(g.enabled);
    g.configure(nullptr, 4096);
    EXPECT_FALSE(g.enabled);
}

// Offsets are clamped to -1792 to 2303, which keeps the sample within 12 bits around its centre of
// 1792: 1792 + 2303 = 4095. Numbers follow C prefixes, so "010" is octal 8, and text that is not a
// number gives 0.
TEST(Gyro, TestOffsetFromEnvironment) {
    struct Case {
        const char* value;
        int32_t offset;
        bool sweep;
    };
    const Case cases[] = {{"5000", 2303, false}, {"-5000", -1792, false}, {"0x100", 256, false},
                          {"010", 8, false},     {"junk", 0, false},      {"sweep", 0, true},
                          {"", 0, false}};
    const auto rom = rom_with_code("RZWE");
    for (const Case& c : cases) {
        ScopedEnv env("TARNWICK_GYRO_TEST", c.value);
        gba::GbaGyro g;
        g.configure(rom.data(), rom.size());
        EXPECT_EQ(g.sample_offset, c.offset) << c.value;
        EXPECT_EQ(g.sweep, c.sweep) << c.value;
    }
    gba::GbaGyro g;
    g.set_sample_offset(-9999);
    EXPECT_EQ(g.sample_offset, -1792);
    EXPECT_EQ(g.capture_sample(), 0);
    g.set_sample_offset(9999);
    EXPECT_EQ(g.capture_sample(), 4095);
}

TEST(Gyro, PinProtocolThroughThePort) {
    const auto rom = rom_with_code("RZWE");
    gba::GbaGyro g;
    g.configure(rom.data(), rom.size());
    gba::GpioPort port;
    port.attach(&g);
    port.write(gba::kGpioControlOffset, 1);
    port.write(gba::kGpioDirectionOffset, 0b1011);
    EXPECT_EQ(port.read(gba::kGpioDataOffset) & 4, 0) << "pin 2 undriven before any latch";
    EXPECT_EQ(g.gpio_drive(2), -1);
    // With no offset the sample is the centre value, 1792.
    EXPECT_EQ(read_gyro(port), 0x0700);
    g.set_sample_offset(2303);
    EXPECT_EQ(read_gyro(port), 0x0FFF);
    g.set_sample_offset(-1000);
    EXPECT_EQ(read_gyro(port), 1792 - 1000);
    // Zeros after the sixteenth bit.
    port.write(gba::kGpioDataOffset, 0b0010);
    port.write(gba::kGpioDataOffset, 0b0000);
    EXPECT_EQ(port.read(gba::kGpioDataOffset) & 4, 0);
    EXPECT_EQ(g.gpio_drive(0), -1);
    EXPECT_EQ(g.gpio_drive(3), -1);
}

// Each write with pin 0 high takes a new sample, and sweep_count counts the samples taken.
TEST(Gyro, StartHeldHighRelatchesEveryWrite) {
    gba::GbaGyro g;
    g.enabled = true;
    g.sweep = true;
    g.gpio_write(0b0001);
    g.gpio_write(0b0011);  // clock edges do not shift while pin 0 is high
    g.gpio_write(0b0001);
    EXPECT_EQ(g.sweep_count, 3u);
}

// The period is 240 samples: 120 rising from 512 to 3072, then 120 falling. Both ends appear twice
// in a row, at 119 and 120 and again at 239 and 240.
TEST(Gyro, SweepIsATriangle) {
    gba::GbaGyro g;
    g.sweep = true;
    std::vector<uint16_t> s;
    for (int i = 0; i < 241; ++i) s.push_back(g.capture_sample());
    EXPECT_EQ(s[0], 512);
    EXPECT_EQ(s[119], 3072);
    EXPECT_EQ(s[120], 3072);
    EXPECT_EQ(s[239], 512);
    EXPECT_EQ(s[240], 512);
}

// The threshold is 255 minus the level, and pin 3 turns to 1 after that many clock pulses: 0x80 is
// 128, so 127 pulses. A value above 255 or one that is not a number pins nothing.
TEST(Solar, FixedLevelsAndThresholds) {
    struct Case {
        const char* fixed;
        bool pinned;
        int pulses_to_one;
    };
    // With no fixed level and no source the threshold is 0xFF.
    const Case cases[] = {
        {"255", true, 0}, {"0", true, 255}, {"300", false, 255}, {"0x80", true, 127}, {"x", false, 255}};
    for (const Case& c : cases) {
        ScopedEnv env("RECOMP_SOLAR_FIXED", c.fixed);
        // Cleared so that a setting in the caller's environment cannot switch the sensor off.
        ScopedEnv off("RECOMP_SOLAR_OFF", nullptr);
        gba::GbaSolarSensor s;
        testing::internal::CaptureStdout();
        s.configure(true);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s.fixed, c.pinned) << c.fixed;
        EXPECT_EQ(out,
                  c.pinned ? "solar_sensor=ENABLED (RECOMP_SOLAR_FIXED pinned)\n" : "solar_sensor=ENABLED\n");
        gba::GpioPort port;
        port.attach(&s);
        port.write(gba::kGpioControlOffset, 1);
        port.write(gba::kGpioDirectionOffset, 0b0111);
        port.write(gba::kGpioDataOffset, 0b0010);  // reset
        port.write(gba::kGpioDataOffset, 0b0000);
        int pulses = 0;
        // The bound exceeds the 4096 steps of the counter, so a pin that never rises fails the
        // test instead of hanging it.
        while (((port.read(gba::kGpioDataOffset) >> 3) & 1) == 0 && pulses < 5000) {
            port.write(gba::kGpioDataOffset, 0b0001);
            port.write(gba::kGpioDataOffset, 0b0000);
            ++pulses;
        }
        EXPECT_EQ(pulses, c.pulses_to_one) << c.fixed;
    }
}

TEST(Solar, BrightnessSourceAndOffSwitch) {
    ScopedEnv env("RECOMP_SOLAR_FIXED", nullptr);
    {
        // The presence of the variable is what counts, so even "0" disables the sensor.
        ScopedEnv off("RECOMP_SOLAR_OFF", "0");
        gba::GbaSolarSensor s;
        s.configure(true);
        EXPECT_FALSE(s.enabled) << "set to anything counts";
    }
    gba::GbaSolarSensor s;
    testing::internal::CaptureStdout();
    s.configure(false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.sample_threshold(), 0xFF);
    s.brightness_source = [] { return uint8_t{200}; };
    // 255 - 200 = 55; the source is consulted even though the sensor is not enabled.
    EXPECT_EQ(s.sample_threshold(), 55);
}

TEST(Solar, ChipSelectCountingAndWrap) {
    gba::GbaSolarSensor s;
    s.enabled = true;
    s.brightness_source = [] { return uint8_t{0}; };
    s.gpio_write(0b0011);  // reset with the clock high counts one pulse at once
    EXPECT_EQ(s.counter, 1);
    EXPECT_EQ(s.threshold, 255);
    s.gpio_write(0b0100);  // chip select high: nothing counts, pin 3 undriven
    s.gpio_write(0b0101);
    EXPECT_EQ(s.counter, 1);
    EXPECT_EQ(s.gpio_drive(3), -1);
    // Selects the chip again with the clock low, so this write itself counts nothing.
    s.gpio_write(0b0000);
    // 4095 pulses on top of the one counted at reset make 4096, which wraps to 0. That is below
    // the threshold of 255, so pin 3 is driven low.
    for (int i = 1; i < 4096; ++i) {
        s.gpio_write(0b0001);
        s.gpio_write(0b0000);
    }
    EXPECT_EQ(s.counter, 0) << "12-bit counter wraps";
    EXPECT_EQ(s.gpio_drive(3), 0);
    EXPECT_EQ(s.gpio_drive(0), -1);
}
