/*
 * Exercises a cartridge real-time clock through the GPIO port's registers, and its save-state
 * block. RtcWire plays the game's side: it raises CS, clocks out a command bit by bit, moves data
 * bytes either way and drops CS again. Most tests fix the time through RECOMP_RTC_EPOCH, which has
 * to be set before the GbaRtc is constructed, so that exact register bytes can be expected. Some
 * skip the wire and call the clock's own methods or set its fields directly. The last three tests
 * serialize the clock, in places damage the bytes, and check what a second clock restores.
 */
#include "gba/rtc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "debug/snapshot.h"
#include "gba/gpio.h"
#include "scoped_env.h"

using tarnwick::debug::SnapshotReader;
using tarnwick::debug::SnapshotWriter;

namespace {

constexpr uint8_t kSck = 1;
constexpr uint8_t kSio = 2;
constexpr uint8_t kCs = 4;
// 1772670600 is day 20517 after 1970-01-01 plus 1800 seconds, so 00:30:00. Day 0 was a Thursday,
// weekday 4, and (20517 + 4) % 7 is 4 again.
constexpr int64_t k2026_03_05_0030 = 1772670600;  // Thursday
constexpr int64_t k2026_03_05_130509 = 1772715909;

// Drives the clock the way a game does: through the port's data and direction
// registers, SCK/SIO/CS as outputs while sending, SIO as input while reading.
class RtcWire {
public:
    // The signature makes configure enable the clock, and writing 1 to the control register makes
    // the port readable; without that read_byte would get zeros. The port works on the caller's
    // clock, so the clock must outlive the wire, which the tests ensure by declaring it first.
    explicit RtcWire(gba::GbaRtc& rtc) {
        std::vector<uint8_t> rom(0x200, 0);
        std::memcpy(rom.data() + 0x101, "SIIRTC_V", 8);
        rtc.configure(rom.data(), rom.size());
        port.attach(&rtc);
        port.write(gba::kGpioControlOffset, 1);
    }

    // CS rises while SCK is already high, so opening a command adds no clock edge. All three lines
    // become outputs again because an earlier read_byte left SIO as an input.
    void begin() {
        port.write(gba::kGpioDirectionOffset, kSck | kSio | kCs);
        port.write(gba::kGpioDataOffset, kSck);
        port.write(gba::kGpioDataOffset, kSck | kCs);
    }
    void end() { port.write(gba::kGpioDataOffset, kSck); }

    // SIO is set while SCK is low and held through the rising edge, so the bit is steady when it
    // is clocked in.
    void send_bit(bool bit) {
        const uint8_t sio = bit ? kSio : 0;
        port.write(gba::kGpioDataOffset, kCs | sio);
        port.write(gba::kGpioDataOffset, kCs | sio | kSck);
    }
    void send_byte(uint8_t b, bool msb_first) {
        // For 0x65 the wire carries 0,1,1,0,0,1,0,1 with the most significant bit first and
        // 1,0,1,0,0,1,1,0 with the least significant first.
        for (int i = 0; i < 8; ++i) send_bit((b >> (msb_first ? 7 - i : i)) & 1);
    }
    uint8_t read_byte(bool msb_first) {
        // SIO must be an input here, otherwise the port would return the game's own latch instead
        // of the clock's bit.
        port.write(gba::kGpioDirectionOffset, kSck | kCs);
        uint8_t b = 0;
        for (int i = 0; i < 8; ++i) {
            port.write(gba::kGpioDataOffset, kCs);
            port.write(gba::kGpioDataOffset, kCs | kSck);
            // Sampled after SCK has risen; the shift by 1 moves SIO, mask 2, down to bit 0.
            const uint8_t bit = (port.read(gba::kGpioDataOffset) >> 1) & 1;
            b |= static_cast<uint8_t>(bit << (msb_first ? 7 - i : i));
        }
        return b;
    }

    // A complete command the way the game's library sends it: command MSB
    // first, data LSB first.
    std::vector<uint8_t> read(uint8_t cmd, size_t n) {
        begin();
        send_byte(cmd, true);
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i) out.push_back(read_byte(false));
        end();
        return out;
    }
    void write(uint8_t cmd, const std::vector<uint8_t>& data) {
        begin();
        send_byte(cmd, true);
        for (uint8_t b : data) send_byte(b, false);
        end();
    }

    gba::GpioPort port;
};

// In the six control, date-time and time commands the lowest bit tells a read (1) from a write
// (0).
constexpr uint8_t kCmdReset = 0x60;
constexpr uint8_t kCmdWriteControl = 0x62;
constexpr uint8_t kCmdReadControl = 0x63;
constexpr uint8_t kCmdWriteDateTime = 0x64;
constexpr uint8_t kCmdReadDateTime = 0x65;
constexpr uint8_t kCmdWriteTime = 0x66;
constexpr uint8_t kCmdReadTime = 0x67;

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST(Rtc, ConfigureNeedsSignatureAndHonoursOff) {
    std::vector<uint8_t> rom(64, 0);
    gba::GbaRtc rtc;
    rtc.configure(rom.data(), rom.size());
    EXPECT_FALSE(rtc.enabled);
    // Offset 33 is deliberately unaligned. The eight bytes end at index 40, so size 40 cuts the
    // last one off and size 41 is just enough. Each configure call decides afresh and can switch
    // the clock off again.
    std::memcpy(rom.data() + 33, "SIIRTC_V", 8);
    rtc.configure(rom.data(), rom.size());
    EXPECT_TRUE(rtc.enabled);
    EXPECT_TRUE(rtc.seeded);
    rtc.configure(rom.data(), 40);  // signature runs past the end
    EXPECT_FALSE(rtc.enabled);
    rtc.configure(rom.data(), 41);  // ends at the image's last byte
    EXPECT_TRUE(rtc.enabled);
    {
        // Near misses before the signature: each S is only a candidate.
        std::vector<uint8_t> near(64, 'S');
        std::memcpy(near.data() + 2, "SIIRTC_X", 8);
        // The doubled S puts a partial match at 20 and the real start at 21, so a scan that jumps
        // ahead after a failed candidate would miss it. Writing V at 28 then completes the text at
        // 21..28.
        std::memcpy(near.data() + 20, "SSIIRTC_", 8);
        gba::GbaRtc other;
        other.configure(near.data(), near.size());
        EXPECT_FALSE(other.enabled);
        std::memcpy(near.data() + 28, "V", 1);
        other.configure(near.data(), near.size());
        EXPECT_TRUE(other.enabled);
    }
    {
        // The image is the one that enabled a clock above, so the variable alone is what keeps
        // this one off.
        ScopedEnv off("RECOMP_RTC_OFF", "");
        gba::GbaRtc other;
        other.configure(rom.data(), rom.size());
        EXPECT_FALSE(other.enabled);
    }
}

TEST(Rtc, EpochDateTimeRead12Hour) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "1772670600");
    gba::GbaRtc rtc;
    ASSERT_TRUE(rtc.epoch_fixed);
    RtcWire wire(rtc);
    // BCD bytes in the order year, month, day, weekday, hour, minute, second. Half past midnight
    // reads as hour 0x12 without the PM bit, since control starts at 0, the 12-hour mode.
    EXPECT_EQ(wire.read(kCmdReadDateTime, 7), (Bytes{0x26, 0x03, 0x05, 0x04, 0x12, 0x30, 0x00}));
    EXPECT_EQ(wire.read(kCmdReadControl, 1), (Bytes{0x00}));
}

TEST(Rtc, CommandBitOrderPicksDataBitOrder) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "1772670600");
    gba::GbaRtc rtc;
    RtcWire wire(rtc);
    wire.begin();
    // Sent this way round, the first four bits are 1010 instead of 0110. The data order is always
    // the opposite of the command order, so the bytes below are read most significant bit first.
    wire.send_byte(kCmdReadDateTime, false);  // least significant bit first
    EXPECT_FALSE(rtc.lsb_data);
    Bytes got;
    for (int i = 0; i < 7; ++i) got.push_back(wire.read_byte(true));
    wire.end();
    EXPECT_EQ(got, (Bytes{0x26, 0x03, 0x05, 0x04, 0x12, 0x30, 0x00}));
}

TEST(Rtc, HourModes) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "1772715909");
    gba::GbaRtc rtc;
    RtcWire wire(rtc);
    // 13:05:09 in 12-hour mode is 1 PM: BCD 0x01 with the PM bit 0x80 gives 0x81. Control bit 0x40
    // switches to 24-hour mode, where the hour is plain 0x13.
    EXPECT_EQ(wire.read(kCmdReadTime, 3), (Bytes{0x81, 0x05, 0x09}));
    wire.write(kCmdWriteControl, {0x40});
    EXPECT_EQ(rtc.control, 0x40);
    EXPECT_EQ(wire.read(kCmdReadTime, 3), (Bytes{0x13, 0x05, 0x09}));
    EXPECT_EQ(wire.read(kCmdReadDateTime, 7), (Bytes{0x26, 0x03, 0x05, 0x04, 0x13, 0x05, 0x09}));
}

TEST(Rtc, HourEncodingTable) {
    struct Case {
        int64_t seconds;
        uint8_t h12;
        uint8_t h24;
    };
    // Midnight and noon are the special cases: both show 12 in 12-hour mode, told apart only by
    // bit 0x80 (0x12 and 0x92). 23:00 becomes 11 PM, 0x11 | 0x80 = 0x91.
    const Case cases[] = {{0, 0x12, 0x00},
                          {12 * 3600, 0x92, 0x12},
                          {13 * 3600, 0x81, 0x13},
                          {11 * 3600, 0x11, 0x11},
                          {23 * 3600, 0x91, 0x23}};
    for (const Case& c : cases) {
        const std::string text = std::to_string(c.seconds);
        ScopedEnv epoch("RECOMP_RTC_EPOCH", text.c_str());
        gba::GbaRtc rtc;
        // No configure call has run here to seed the clock, so the start time has to be set by
        // hand before load_time can convert it.
        rtc.seed_boot_time();
        rtc.load_time();
        EXPECT_EQ(rtc.regs[0], c.h12) << c.seconds;
        rtc.control = 0x40;
        rtc.load_time();
        EXPECT_EQ(rtc.regs[0], c.h24) << c.seconds;
    }
}

TEST(Rtc, EpochZeroStandsStillUntilTheGameSetsIt) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "0");
    gba::GbaRtc rtc;
    RtcWire wire(rtc);
    // Only two year digits are sent, so 1970 reads as 0x70. The second read matches the first
    // because a fixed epoch does not advance.
    const Bytes start{0x70, 0x01, 0x01, 0x04, 0x12, 0x00, 0x00};
    EXPECT_EQ(wire.read(kCmdReadDateTime, 7), start);
    EXPECT_EQ(wire.read(kCmdReadDateTime, 7), start);
}

TEST(Rtc, WritesClampAndReset) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "0");
    gba::GbaRtc rtc;
    RtcWire wire(rtc);
    wire.write(kCmdWriteControl, {0x40});
    // 2099, month 0x13 -> 12, day 0 -> 1, hour 0x25 -> 23 in 24-hour mode.
    wire.write(kCmdWriteDateTime, {0x99, 0x13, 0x00, 0x03, 0x25, 0x75, 0x1A});
    const gba::GbaRtc::Civil c = rtc.now();
    EXPECT_EQ(c.year, 2099);
    EXPECT_EQ(c.month, 12);
    EXPECT_EQ(c.day, 1);
    EXPECT_EQ(c.hour, 23);
    EXPECT_EQ(c.minute, 59);
    // Seconds 0x1A decode as 1 * 10 + 10 = 20, which is in range and so is kept. Minutes 0x75
    // decode to 75 and are clamped to 59.
    EXPECT_EQ(c.second, 20) << "BCD digits are not validated";
    // Weekday 3 was written but 2 comes back: it is worked out from the date, and 2099-12-01 is a
    // Tuesday.
    EXPECT_EQ(wire.read(kCmdReadDateTime, 7), (Bytes{0x99, 0x12, 0x01, 0x02, 0x23, 0x59, 0x20}));

    // Setting only the time keeps the date.
    wire.write(kCmdWriteTime, {0x07, 0x08, 0x09});
    EXPECT_EQ(wire.read(kCmdReadDateTime, 7), (Bytes{0x99, 0x12, 0x01, 0x02, 0x07, 0x08, 0x09}));

    // A reset command (written or read) clears the offset and selects 12-hour mode.
    wire.write(kCmdReset, {});
    EXPECT_EQ(rtc.offset_seconds, 0);
    EXPECT_EQ(rtc.control, 0);
    EXPECT_EQ(wire.read(kCmdReadDateTime, 7), (Bytes{0x70, 0x01, 0x01, 0x04, 0x12, 0x00, 0x00}));
}

TEST(Rtc, TwelveHourWritesAndPmBit) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "0");
    gba::GbaRtc rtc;
    RtcWire wire(rtc);
    // In 12-hour mode 12 counts as 0 before the PM bit adds 12: 0x92 gives 0 + 12 = 12, 0x12 gives
    // 0, and 0x81 gives 1 + 12 = 13.
    wire.write(kCmdWriteTime, {0x92, 0x00, 0x00});  // 12 PM
    EXPECT_EQ(rtc.now().hour, 12);
    wire.write(kCmdWriteTime, {0x12, 0x00, 0x00});  // 12 AM
    EXPECT_EQ(rtc.now().hour, 0);
    wire.write(kCmdWriteTime, {0x81, 0x30, 0x00});
    EXPECT_EQ(rtc.now().hour, 13);
    EXPECT_EQ(wire.read(kCmdReadTime, 3), (Bytes{0x81, 0x30, 0x00}));
}

TEST(Rtc, CivilConversions) {
    gba::GbaRtc rtc;
    struct Case {
        int64_t seconds;
        int32_t year;
        uint8_t month, day, weekday, hour, minute, second;
    };
    // Second -1 needs division that rounds down: it belongs to day -1 at 23:59:59, not to day 0
    // with a negative time. 2000-02-29 exists because 2000 is divisible by 400. Each row is also
    // converted back, so the two functions must stay exact inverses.
    const Case cases[] = {
        {0, 1970, 1, 1, 4, 0, 0, 0},
        {-1, 1969, 12, 31, 3, 23, 59, 59},
        {951782400, 2000, 2, 29, 2, 0, 0, 0},
        {k2026_03_05_0030, 2026, 3, 5, 4, 0, 30, 0},
        {4102444799, 2099, 12, 31, 4, 23, 59, 59},
    };
    for (const Case& c : cases) {
        const gba::GbaRtc::Civil v = rtc.civil_from_seconds(c.seconds);
        EXPECT_EQ(v.year, c.year) << c.seconds;
        EXPECT_EQ(v.month, c.month) << c.seconds;
        EXPECT_EQ(v.day, c.day) << c.seconds;
        EXPECT_EQ(v.weekday, c.weekday) << c.seconds;
        EXPECT_EQ(v.hour, c.hour) << c.seconds;
        EXPECT_EQ(v.minute, c.minute) << c.seconds;
        EXPECT_EQ(v.second, c.second) << c.seconds;
        EXPECT_EQ(rtc.linear_seconds(v), c.seconds);
    }
}

TEST(Rtc, SioDirectionChoosesTheReadBit) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "0");
    gba::GbaRtc rtc;
    RtcWire wire(rtc);
    // The clock's line is high while the game's latch is written low, so the value read shows
    // which of the two was chosen.
    rtc.sio_out = 1;
    wire.port.write(gba::kGpioDirectionOffset, kSck | kCs);
    wire.port.write(gba::kGpioDataOffset, 0);
    EXPECT_EQ(wire.port.read(gba::kGpioDataOffset) & kSio, kSio) << "input: the clock's level";
    wire.port.write(gba::kGpioDirectionOffset, kSck | kSio | kCs);
    EXPECT_EQ(wire.port.read(gba::kGpioDataOffset) & kSio, 0) << "output: the guest's own latch";
}

TEST(GpioPortRegisters, ReadableAttachAndDisabledDevices) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "0");
    gba::GbaRtc rtc;
    gba::GpioPort port;
    EXPECT_FALSE(port.active());
    port.attach(&rtc);
    port.attach(&rtc);
    port.attach(nullptr);
    // Attaching the same device twice or attaching null adds no entry.
    EXPECT_EQ(port.count, 1);
    EXPECT_FALSE(port.active()) << "a disabled device stays silent";
    rtc.enabled = true;
    EXPECT_TRUE(port.active());
    // The write takes effect although the port is not yet readable: once control is 1 the stored
    // value shows, cut down to the four pin bits, 0x0F.
    port.write(gba::kGpioDirectionOffset, 0xFF);
    EXPECT_EQ(port.read(gba::kGpioDirectionOffset), 0) << "unreadable";
    port.write(gba::kGpioControlOffset, 1);
    EXPECT_EQ(port.read(gba::kGpioDirectionOffset), 0x0F);
    EXPECT_EQ(port.read(gba::kGpioControlOffset), 1);
    // On the GBA the port's registers are 16 bits wide at 0xC4, 0xC6 and 0xC8, so these are high
    // bytes, which read as 0.
    EXPECT_EQ(port.read(0xC5), 0);
    EXPECT_EQ(port.read(0xC9), 0);
}

TEST(RtcState, BlockRoundTripsAndRunsOnFromSavedTime) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "1772670600");
    gba::GbaRtc rtc;
    RtcWire wire(rtc);
    wire.write(kCmdWriteControl, {0x40});
    wire.write(kCmdWriteTime, {0x21, 0x00, 0x00});
    wire.begin();
    wire.send_byte(kCmdReadDateTime, true);
    wire.read_byte(false);
    wire.read_byte(false);
    // One low and high SCK pulse without read_byte stops in mid-byte, so the saved position is
    // byte 2, bit 1 of the 7 date-time bytes.
    wire.port.write(gba::kGpioDataOffset, kCs);
    wire.port.write(gba::kGpioDataOffset, kCs | kSck);  // one bit into the third byte
    SnapshotWriter w;
    rtc.serialize(w);
    // 42 bytes in total. The next test patches fields by offset, so a change of layout here has to
    // be followed there.
    EXPECT_EQ(w.size(), 7u + 8 + 8 + 7 + 3 + 8 + 1);

    gba::GbaRtc back;
    SnapshotReader r(w.data().data(), w.size());
    back.deserialize(r);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.phase, 2u);
    EXPECT_EQ(back.byte_index, 2u);
    EXPECT_EQ(back.bit_index, 1u);
    EXPECT_EQ(back.length, 7u);
    // The offset is 0 yet the time is still 21:00, so the restored time itself becomes the new
    // base instead of an offset from the epoch variable.
    EXPECT_EQ(back.offset_seconds, 0);
    EXPECT_EQ(back.current_seconds(), rtc.current_seconds());
    EXPECT_EQ(back.now().hour, 21);
    SnapshotWriter again;
    back.serialize(again);
    EXPECT_EQ(again.data(), w.data());
}

TEST(RtcState, CapsLengthsAndRefusesBitIndexAboveSeven) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "0");
    gba::GbaRtc rtc;
    rtc.enabled = true;
    rtc.phase = 2;
    SnapshotWriter w;
    rtc.serialize(w);
    std::vector<uint8_t> bytes = w.data();
    const uint64_t huge = 1ull << 40;
    std::memcpy(bytes.data() + 7, &huge, 8);   // byte_index
    std::memcpy(bytes.data() + 15, &huge, 8);  // length
    gba::GbaRtc capped;
    SnapshotReader r(bytes.data(), bytes.size());
    capped.deserialize(r);
    EXPECT_TRUE(r.ok);
    // Oversized counts are cut to 7, the length of the longest reply, and the block is still
    // accepted. With byte_index equal to length no data is left, so a further clock must not move
    // the position.
    EXPECT_EQ(capped.byte_index, 7u);
    EXPECT_EQ(capped.length, 7u);
    capped.clock_bit(true);  // a clock past the data changes nothing
    EXPECT_EQ(capped.byte_index, 7u);
    EXPECT_EQ(capped.bit_index, 0u);

    // A bit index has to stay in 0..7. Unlike the counts it is not capped: the whole block is
    // refused, ok is cleared and the clock keeps the phase, control and enabled values it had.
    bytes[6] = 9;  // bit_index
    gba::GbaRtc kept;
    kept.phase = 3;
    kept.control = 0x40;
    SnapshotReader r2(bytes.data(), bytes.size());
    testing::internal::CaptureStderr();
    kept.deserialize(r2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r2.ok);
    EXPECT_NE(err.find("rtc: save state refused: bit_index 9"), std::string::npos) << err;
    EXPECT_EQ(kept.phase, 3u);
    EXPECT_EQ(kept.control, 0x40);
    EXPECT_FALSE(kept.enabled);
}

TEST(RtcState, ShortBlockZeroFillsAndClearsOk) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "0");
    gba::GbaRtc rtc;
    rtc.enabled = true;
    rtc.control = 0x40;
    SnapshotWriter w;
    rtc.serialize(w);
    gba::GbaRtc back;
    // Twenty of the 42 bytes end inside the length field at 15..22. Fields before the cut are
    // restored, later ones such as control become 0, and only ok tells the caller that the block
    // was short.
    SnapshotReader r(w.data().data(), 20);
    back.deserialize(r);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.control, 0);
}
