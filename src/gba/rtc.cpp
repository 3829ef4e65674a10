/*
 * Emulates a serial clock chip that is driven by pin edges and keeps time as a count of seconds.
 * gpio_write turns edges into phases and bits; clock_bit gathers a command, decode_command picks
 * the register and loads it, and further bits either send regs out or fill them until commit_write
 * applies them. The time is a base plus offset_seconds, where the base is the seeded boot time
 * plus elapsed monotonic time. configure must find the signature in the image before the chip is
 * enabled and seeded. Setting the clock moves just the offset, and a loaded snapshot folds
 * everything into a new seed.
 */
#include "gba/rtc.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace gba {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr uint8_t kControl24Hour = 0x40;
// Cleared when the clock is powered (seeded): the chip's power-loss flag.
constexpr uint8_t kControlPowerFlag = 0x80;
// Data bytes of each register's transfer, by register number.
constexpr uint64_t kRegisterLength[8] = {0, 1, 7, 3, 0, 0, 0, 0};

enum RtcPhase : uint32_t { kPhaseIdle = 0, kPhaseCommand = 1, kPhaseSend = 2, kPhaseReceive = 3 };

// C++ division rounds toward zero, which would put times before 1970 on the wrong day. Here -1 /
// 86400 gives -1, and floor_mod(-1, 86400) gives 86399, the last second of the day before.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t floor_mod(int64_t a, int64_t b) {
    return a - floor_div(a, b) * b;
}

// Counts days from 1970-01-01. Years are taken to start in March, so the leap day falls at the end
// and month lengths follow one formula. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306
// and doe 135080; 4 * 146097 + 135080 - 719468 is 0. A day past the month's end simply runs on
// into the next month.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = floor_div(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t monotonic_seconds() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return ns.count() / 1000000000;
}

// Keeps two decimal digits: 47 becomes 0x47, and hundreds are dropped.
uint8_t to_bcd(unsigned v) {
    return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}
// Digits are not validated: 0x1A reads as 20, as the chip's own counter would.
unsigned from_bcd(uint8_t b) {
    return (b >> 4) * 10u + (b & 0xFu);
}

}  // namespace

GbaRtc::GbaRtc() {
    if (const char* epoch = std::getenv("RECOMP_RTC_EPOCH")) {
        char* end = nullptr;
        const long long value = std::strtoll(epoch, &end, 10);
        // With no leading number strtoll leaves end at the start, and the host clock stays in use.
        // A valid number freezes the base time at that value.
        if (end != epoch) {
            epoch_fixed = true;
            epoch_seconds = value;
        }
    }
    trace = std::getenv("RECOMP_TRACE_RTC") != nullptr;
}

// Leaves the clock disabled when the image lacks the signature, is null or is too short, or when
// the off variable exists with whatever value.
void GbaRtc::configure(const uint8_t* rom, uint64_t size) {
    enabled = false;
    if (std::getenv("RECOMP_RTC_OFF") || !rom || size < 8) return;
    static constexpr char kSignature[] = "SIIRTC_V";
    // Candidates are the bytes equal to the signature's first letter.
    const uint8_t* const end = rom + size - 7;
    for (const uint8_t* p = rom; p < end; ++p) {
        p = static_cast<const uint8_t*>(std::memchr(p, kSignature[0], static_cast<size_t>(end - p)));
        if (p == nullptr) break;
        if (std::memcmp(p, kSignature, 8) == 0) {
            enabled = true;
            seed_boot_time();
            return;
        }
    }
}

// Takes effect once; a later configure call keeps the running time and the game's offset. The
// calendar fields of host local time are counted as if they had no time zone, so the seconds are
// not UTC unless the host is.
void GbaRtc::seed_boot_time() {
    if (seeded) return;
    seed_seconds = epoch_fixed ? epoch_seconds : linear_seconds(host_now());
    steady_base = monotonic_seconds();
    offset_seconds = 0;
    control &= static_cast<uint8_t>(~kControlPowerFlag);
    seeded = true;
}

// ---- Time base ----

GbaRtc::Civil GbaRtc::host_now() const {
    if (epoch_fixed) return civil_from_seconds(epoch_seconds);
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    Civil c;
    c.year = tm.tm_year + 1900;
    c.month = static_cast<uint8_t>(tm.tm_mon + 1);
    c.day = static_cast<uint8_t>(tm.tm_mday);
    c.weekday = static_cast<uint8_t>(tm.tm_wday);
    c.hour = static_cast<uint8_t>(tm.tm_hour);
    c.minute = static_cast<uint8_t>(tm.tm_min);
    c.second = static_cast<uint8_t>(tm.tm_sec);
    return c;
}

int64_t GbaRtc::base_seconds() const {
    // Elapsed time comes from the steady clock, so changing the host's clock during a run does not
    // make the game's time jump. A fixed epoch adds no elapsed time.
    if (seeded) return seed_seconds + (epoch_fixed ? 0 : monotonic_seconds() - steady_base);
    return linear_seconds(host_now());
}

int64_t GbaRtc::current_seconds() const {
    return base_seconds() + offset_seconds;
}

GbaRtc::Civil GbaRtc::now() const {
    return civil_from_seconds(current_seconds());
}

// Ignores the weekday; civil_from_seconds derives it again from the day number.
int64_t GbaRtc::linear_seconds(const Civil& c) const {
    return days_from_civil(c.year, c.month, c.day) * kSecondsPerDay + int64_t{c.hour} * 3600 +
           int64_t{c.minute} * 60 + c.second;
}

// Inverse of linear_seconds. The corrections in yoe take out leap days before dividing by 365, and
// mp counts months from March, so 10 and 11 are January and February of the next year. Day 0 gives
// doe 135080, yoe 369, doy 306 and mp 10, hence 1970-01-01.
GbaRtc::Civil GbaRtc::civil_from_seconds(int64_t seconds) const {
    const int64_t days = floor_div(seconds, kSecondsPerDay);
    const int64_t tod = seconds - days * kSecondsPerDay;
    const int64_t z = days + 719468;
    const int64_t era = floor_div(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    Civil c;
    c.year = static_cast<int32_t>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
    c.month = static_cast<uint8_t>(m);
    c.day = static_cast<uint8_t>(d);
    // Day 0 was a Thursday, which is 4 when Sunday is 0.
    c.weekday = static_cast<uint8_t>(floor_mod(days + 4, 7));
    c.hour = static_cast<uint8_t>(tod / 3600);
    c.minute = static_cast<uint8_t>(tod / 60 % 60);
    c.second = static_cast<uint8_t>(tod % 60);
    return c;
}

void GbaRtc::set_offset_from(const Civil& c) {
    // Measured against the base without the old offset, so setting the clock twice does not add
    // the two offsets together.
    offset_seconds = linear_seconds(c) - base_seconds();
    if (trace) {
        std::fprintf(stderr, "rtc: clock set to %04d-%02u-%02u %02u:%02u:%02u (offset %lld s)\n", c.year,
                     unsigned{c.month}, unsigned{c.day}, unsigned{c.hour}, unsigned{c.minute},
                     unsigned{c.second}, static_cast<long long>(offset_seconds));
    }
}

void GbaRtc::reset_clock() {
    control = 0;
    offset_seconds = 0;
}

// ---- Serial protocol ----

void GbaRtc::gpio_write(uint8_t pins) {
    const bool sck = pins & 1;
    const bool sio = pins & 2;
    const bool cs = pins & 4;
    if (last_cs && !cs) phase = kPhaseIdle;
    // Chip select is handled before the clock edge, so a write that raises both lines already
    // delivers the first command bit. Dropping select abandons an unfinished transfer, and a
    // partial write never reaches commit_write.
    if (!last_cs && cs) {
        phase = kPhaseCommand;
        shift = 0;
        bit_index = 0;
    }
    if (cs && !last_sck && sck) clock_bit(sio);
    last_sck = sck;
    last_cs = cs;
}

int GbaRtc::gpio_drive(uint8_t pin) const {
    return pin == 1 ? sio_out : -1;
}

uint8_t GbaRtc::bit_pos() const {
    return lsb_data ? bit_index : static_cast<uint8_t>(7 - bit_index);
}

void GbaRtc::clock_bit(bool sio) {
    switch (phase) {
        case kPhaseCommand:
            shift = static_cast<uint8_t>(shift << 1 | (sio ? 1 : 0));
            if (++bit_index == 8) decode_command();
            break;
        case kPhaseSend:
            // Once all bytes are out, further clocks leave sio_out at the last bit sent.
            if (byte_index >= length) break;
            sio_out = (regs[byte_index] >> bit_pos()) & 1;
            advance_byte(false);
            break;
        case kPhaseReceive:
            if (byte_index >= length) break;
            if (sio) {
                regs[byte_index] |= static_cast<uint8_t>(1u << bit_pos());
            } else {
                regs[byte_index] &= static_cast<uint8_t>(~(1u << bit_pos()));
            }
            advance_byte(true);
            break;
        default:
            break;
    }
}

void GbaRtc::advance_byte(bool commit) {
    if (++bit_index < 8) return;
    bit_index = 0;
    ++byte_index;
    // Only a complete register is applied. Later bits of the same transfer fail the length check
    // in clock_bit, so the commit happens once.
    if (commit && byte_index == length) commit_write();
}

// The first bit received ends up in bit 7 of shift. 0x65 is taken as it stands: register 2, read,
// seven bytes, data lowest bit first. The same command sent in the other order arrives as 0xA6, is
// reversed to 0x65, and its data goes highest bit first.
void GbaRtc::decode_command() {
    std::memset(regs, 0, sizeof(regs));
    bit_index = 0;
    byte_index = 0;
    uint8_t cmd = shift;
    // Commands carry the fixed pattern 0110 in their top nibble, so the order
    // the game shifted them in can be told from the byte itself; the data
    // then travels in the opposite bit order.
    if ((shift >> 4) == 0x6) {
        lsb_data = true;
    } else {
        cmd = 0;
        for (int i = 0; i < 8; ++i) cmd = static_cast<uint8_t>(cmd | ((shift >> i) & 1) << (7 - i));
        lsb_data = false;
    }
    reg = (cmd >> 1) & 7;
    const bool read = cmd & 1;
    length = kRegisterLength[reg];
    // The registers are filled once per command, so all bytes of a read describe the same instant
    // even if the second changes during the transfer.
    if (read) {
        if (reg == 1) regs[0] = control;
        if (reg == 2) load_datetime();
        if (reg == 3) load_time();
    }
    // Register 0 carries no data, so the command itself performs the reset, whether it is marked
    // read or write.
    if (reg == 0) reset_clock();
    phase = read ? kPhaseSend : kPhaseReceive;
    if (trace) {
        std::fprintf(stderr, "rtc: cmd reg=%u %s len=%zu %s\n", unsigned{reg}, read ? "read" : "write",
                     static_cast<size_t>(length), lsb_data ? "msb" : "lsb");
    }
}

namespace {

// In 12-hour mode midnight and noon both show 12, and bit 7 marks the afternoon: hour 0 gives 0x12
// and hour 15 gives 0x83.
uint8_t encode_hour(uint8_t hour, uint8_t control) {
    if (control & kControl24Hour) return to_bcd(hour);
    const unsigned h12 = hour % 12 == 0 ? 12 : hour % 12;
    return static_cast<uint8_t>(to_bcd(h12) | (hour >= 12 ? 0x80 : 0));
}

uint8_t decode_hour(uint8_t h, uint8_t control) {
    // The mask removes the afternoon flag from the tens digit. In 12-hour mode 12 wraps to 0
    // before the flag adds 12, so 0x92 is noon and 0x12 is midnight.
    const unsigned value = 10 * ((h >> 4) & 3) + (h & 0xF);
    if (control & kControl24Hour) return static_cast<uint8_t>(value > 23 ? 23 : value);
    return static_cast<uint8_t>(value % 12 + ((h & 0x80) ? 12 : 0));
}

uint8_t clamp_59(uint8_t b) {
    const unsigned v = from_bcd(b);
    return static_cast<uint8_t>(v > 59 ? 59 : v);
}

}  // namespace

void GbaRtc::load_datetime() {
    const Civil c = now();
    regs[0] = to_bcd(static_cast<unsigned>(floor_mod(c.year, 100)));
    regs[1] = to_bcd(c.month);
    regs[2] = to_bcd(c.day);
    regs[3] = c.weekday & 7;
    regs[4] = encode_hour(c.hour, control);
    regs[5] = to_bcd(c.minute);
    regs[6] = to_bcd(c.second);
}

void GbaRtc::load_time() {
    const int64_t tod = floor_mod(current_seconds(), kSecondsPerDay);
    regs[0] = encode_hour(static_cast<uint8_t>(tod / 3600), control);
    regs[1] = to_bcd(static_cast<unsigned>(tod / 60 % 60));
    regs[2] = to_bcd(static_cast<unsigned>(tod % 60));
}

void GbaRtc::commit_write() {
    Civil c;
    switch (reg) {
        case 1:
            control = regs[0];
            return;
        case 2: {
            c.year = 2000 + static_cast<int32_t>(from_bcd(regs[0]));
            const unsigned month = from_bcd(regs[1]);
            const unsigned day = from_bcd(regs[2]);
            // Out-of-range months and days are pulled to the nearest limit, because the day
            // formula needs a month from 1 to 12.
            c.month = static_cast<uint8_t>(month == 0 ? 1 : month > 12 ? 12 : month);
            c.day = static_cast<uint8_t>(day == 0 ? 1 : day > 31 ? 31 : day);
            c.weekday = regs[3] & 7;
            c.hour = decode_hour(regs[4], control);
            c.minute = clamp_59(regs[5]);
            c.second = clamp_59(regs[6]);
            set_offset_from(c);
            return;
        }
        case 3:
            // A time-only write starts from the current date, including a date the game set
            // earlier.
            c = now();
            c.hour = decode_hour(regs[0], control);
            c.minute = clamp_59(regs[1]);
            c.second = clamp_59(regs[2]);
            set_offset_from(c);
            return;
        default:
            return;
    }
}

// ---- BUS0 clock block ----

void GbaRtc::serialize(tarnwick::debug::SnapshotWriter& w) const {
    w.u8(enabled ? 1 : 0);
    w.u8(last_sck ? 1 : 0);
    w.u8(last_cs ? 1 : 0);
    w.u8(sio_out);
    w.u8(static_cast<uint8_t>(phase));
    w.u8(shift);
    w.u8(bit_index);
    w.u64(byte_index);
    w.u64(length);
    w.bytes(regs, sizeof(regs));
    w.u8(reg);
    w.u8(lsb_data ? 1 : 0);
    w.u8(control);
    // Stores the finished time instead of its parts, since a steady clock reading has no meaning
    // in another run. The field order must match deserialize.
    w.u64(static_cast<uint64_t>(current_seconds()));
    w.u8(seeded ? 1 : 0);
}

void GbaRtc::deserialize(tarnwick::debug::SnapshotReader& r) {
    // Fields are read into a copy, so a refused block leaves the running clock as it was; the copy
    // also carries over the settings that are not saved.
    GbaRtc next = *this;
    next.enabled = r.u8() != 0;
    next.last_sck = r.u8() != 0;
    next.last_cs = r.u8() != 0;
    next.sio_out = r.u8();
    next.phase = r.u8();
    next.shift = r.u8();
    next.bit_index = r.u8();
    next.byte_index = r.u64();
    next.length = r.u64();
    r.bytes(next.regs, sizeof(next.regs));
    next.reg = r.u8();
    next.lsb_data = r.u8() != 0;
    next.control = r.u8();
    const int64_t saved_seconds = static_cast<int64_t>(r.u64());
    next.seeded = r.u8() != 0;
    // The bit position within a byte picks a shift amount; past 7 it would
    // shift by a negative count, so such a block is not taken over at all.
    if (next.bit_index > 7) {
        std::fprintf(stderr, "rtc: save state refused: bit_index %u is above 7\n", unsigned{next.bit_index});
        r.ok = false;
        return;
    }
    // The clock adds the host's elapsed time and converts to a calendar in
    // signed 64-bit arithmetic; a time near either end would overflow. Tens
    // of thousands of years either side is far beyond any clock setting.
    constexpr int64_t kClockLimit = int64_t{1} << 40;
    if (saved_seconds > kClockLimit || saved_seconds < -kClockLimit) {
        std::fprintf(stderr, "rtc: save state refused: clock time %lld is out of range\n",
                     static_cast<long long>(saved_seconds));
        r.ok = false;
        return;
    }
    // regs has seven bytes, and clock_bit indexes it whenever byte_index is below length. Capping
    // length at 7 keeps that index at 6 or less.
    if (next.byte_index > 7) next.byte_index = 7;
    if (next.length > 7) next.length = 7;
    // A seeded clock resumes from the saved moment; time that passed between saving and loading is
    // not added.
    next.seed_seconds = saved_seconds;
    next.offset_seconds = 0;
    next.steady_base = monotonic_seconds();
    *this = next;
}

}  // namespace gba
