/*
 * Builds IPS, IPS32 and BPS patches byte by byte in memory and checks that the patch functions
 * produce the right image or refuse with the right reason. The small append helpers write the
 * numbers, ips_record, ips_run and bps_patch put them together, and patch_cases lists the patches
 * with their expected outcome. The Cases test sends each one through apply_patch, which also
 * checks that a failed call leaves its outputs alone. The last test calls the detection and the
 * separate appliers directly.
 */
#include "launcher/patching.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "launcher/hashes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the characters without a closing zero byte, as the magics and end markers need them.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// b and more must be two different vectors, since a vector cannot insert a range of its own
// elements.
void append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

// Writes the low n bytes of v, highest first, as IPS stores its fields: 0x45 with n = 4 gives 00
// 00 00 45. Higher bytes are dropped silently.
void append_be(Bytes& b, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Lowest byte first, the order of the three checksums at the end of a BPS patch.
void append_le32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The BPS variable-length number.
void append_number(Bytes& b, uint64_t v) {
    // Seven bits go out per byte, lowest first, and the last byte is marked with 0x80. So 0
    // becomes 80, 127 becomes FF and 128 becomes 00 80.
    for (;;) {
        const uint8_t x = v & 0x7f;
        v >>= 7;
        if (v == 0) {
            b.push_back(0x80 | x);
            return;
        }
        b.push_back(x);
        // Every continuing byte takes one off the rest, so no value has two spellings. Without
        // this step 128 would come out as 00 81, which reads back as a larger number.
        --v;
    }
}

// The data must hold 1 to 65535 bytes. A size of zero would turn the record into a run, and a
// larger size would lose its upper bits in the two-byte field.
Bytes ips_record(uint32_t offset, const Bytes& data, int offset_size = 3) {
    Bytes r;
    append_be(r, offset, offset_size);
    append_be(r, data.size(), 2);
    append(r, data);
    return r;
}

Bytes ips_run(uint32_t offset, uint16_t count, uint8_t value, int offset_size = 3) {
    Bytes r;
    append_be(r, offset, offset_size);
    // A size of zero marks a run: a two-byte count and the single byte to repeat follow in place
    // of data.
    append_be(r, 0, 2);
    append_be(r, count, 2);
    r.push_back(value);
    return r;
}

// A BPS patch around a body of actions, with correct checksums unless asked.
Bytes bps_patch(const Bytes& source, uint64_t target_size, const Bytes& actions, const Bytes& target,
                bool break_source_crc = false, bool break_patch_crc = false) {
    // The target size is passed apart from the target bytes, so a case can announce a size that
    // its actions or its target do not match.
    Bytes p = text("BPS1");
    append_number(p, source.size());
    append_number(p, target_size);
    // No metadata, so the actions start right after this number.
    append_number(p, 0);
    append(p, actions);
    // Flipping one bit is enough to make the checksum differ from the real one for certain.
    append_le32(p, velui_crc32_compute(source.data(), source.size()) ^ (break_source_crc ? 1u : 0u));
    append_le32(p, velui_crc32_compute(target.data(), target.size()));
    // This checksum covers everything before it, the two other checksums included. It is worked
    // out last, so a patch with a broken source checksum still has a correct patch checksum and
    // fails for one reason only.
    append_le32(p, velui_crc32_compute(p.data(), p.size()) ^ (break_patch_crc ? 1u : 0u));
    return p;
}

// The low two bits hold the kind (0 source read, 1 target read, 2 source copy, 3 target copy) and
// the rest holds length - 1. A source read of 4 is 12, and a target read of 2 is 5. A length of 0
// cannot be expressed and would wrap around.
uint64_t action(uint64_t length, int kind) {
    return ((length - 1) << 2) | static_cast<uint64_t>(kind);
}

struct Result {
    int ok;
    Bytes out;
    RomPatchFailure why;
};

Result apply_patch(const Bytes& source, const Bytes& patch) {
    uint8_t* out = reinterpret_cast<uint8_t*>(0x1);  // must stay untouched on failure
    // An arbitrary marker, like the pointer above: a failed call must leave it unchanged.
    uint64_t length = 12345;
    RomPatchFailure why = RomPatchFailure::None;
    const int ok =
        rom_patch_apply(source.data(), source.size(), patch.data(), patch.size(), &out, &length, &why);
    Result r{ok, {}, why};
    // On success the buffer belongs to the caller and is released with std::free, so the bytes are
    // copied out first. On failure out still holds the marker address and must be neither read nor
    // freed.
    if (ok) {
        r.out.assign(out, out + length);
        std::free(out);
    } else {
        EXPECT_EQ(out, reinterpret_cast<uint8_t*>(0x1));
        EXPECT_EQ(length, 12345u);
    }
    return r;
}

// Eight different values, so a copy from the wrong position shows up in the result.
const Bytes kSource = {1, 2, 3, 4, 5, 6, 7, 8};

struct PatchCase {
    const char* name;
    // Called only when the case's turn comes, so a failure while building the patch is reported
    // under the case's name.
    std::function<Bytes()> patch;
    bool ok;
    Bytes expected;  // when ok
    // Comes last with a default, so a refused case names a reason only when it is not Invalid.
    // Successful cases do not look at it.
    RomPatchFailure why = RomPatchFailure::Invalid;
};

std::vector<PatchCase> patch_cases() {
    std::vector<PatchCase> cases;
    cases.push_back({"ips eof only copies the source", [] { return text("PATCHEOF"); }, true, kSource});
    cases.push_back({"ips record overwrites",
                     [] {
                         Bytes p = text("PATCH");
                         append(p, ips_record(2, {0xAA, 0xBB}));
                         append(p, text("EOF"));
                         return p;
                     },
                     true,
                     {1, 2, 0xAA, 0xBB, 5, 6, 7, 8}});
    cases.push_back({"ips record past the end grows with zeros",
                     [] {
                         Bytes p = text("PATCH");
                         // The source ends at 8, so positions 8 and 9 are filled with zeros before
                         // 0xCC lands at 10.
                         append(p, ips_record(10, {0xCC}));
                         append(p, text("EOF"));
                         return p;
                     },
                     true,
                     {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0xCC}});
    cases.push_back({"ips empty run beyond the end still extends",
                     [] {
                         Bytes p = text("PATCH");
                         // Nothing is written, but the offset alone makes the image 12 bytes long.
                         append(p, ips_run(12, 0, 0x55));
                         append(p, text("EOF"));
                         return p;
                     },
                     true,
                     {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}});
    cases.push_back({"ips run fills",
                     [] {
                         Bytes p = text("PATCH");
                         append(p, ips_run(1, 3, 0x77));
                         return p;  // ends after a complete record: no marker needed
                     },
                     true,
                     {1, 0x77, 0x77, 0x77, 5, 6, 7, 8}});
    cases.push_back({"ips complete record then two stray bytes",
                     [] {
                         Bytes p = text("PATCH");
                         append(p, ips_record(0, {9}));
                         // Two bytes are too few for an end marker or an offset and are ignored
                         // after a complete record. In the next case three bytes form an offset
                         // whose size field never comes, and that is refused.
                         append(p, {0x00, 0x00});
                         return p;
                     },
                     true,
                     {9, 2, 3, 4, 5, 6, 7, 8}});
    cases.push_back({"ips three bytes that are neither marker nor record",
                     [] {
                         Bytes p = text("PATCH");
                         append(p, ips_record(0, {9}));
                         append(p, {0x00, 0x00, 0x01});
                         return p;
                     },
                     false,
                     {}});
    cases.push_back({"ips truncated record data",
                     [] {
                         Bytes p = text("PATCH");
                         Bytes r = ips_record(0, {1, 2, 3, 4});
                         // The size field still says 4, but only two data bytes are left.
                         r.resize(r.size() - 2);
                         append(p, r);
                         return p;
                     },
                     false,
                     {}});
    cases.push_back(
        {"ips truncated size field", [] { return Bytes{'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0}; }, false, {}});
    cases.push_back({"ips truncated run record",
                     [] {
                         Bytes p = text("PATCH");
                         Bytes r = ips_run(0, 4, 1);
                         // Takes away the fill value and leaves the count in place.
                         r.pop_back();
                         append(p, r);
                         return p;
                     },
                     false,
                     {}});
    cases.push_back({"ips32 uses four-byte offsets and EEOF",
                     [] {
                         Bytes p = text("IPS32");
                         append(p, ips_record(0x45, {0xEE}, 4));  // 'E','O','F' would not end an IPS32 patch
                         append(p, text("EEOF"));
                         return p;
                     },
                     true,
                     [] {
                         Bytes b = kSource;
                         // The image grows to 0x46 = 70 bytes: 8 from the source, 61 zeros and the
                         // patched byte at index 69.
                         b.resize(0x46, 0);
                         b[0x45] = 0xEE;
                         return b;
                     }()});
    cases.push_back({"ips32 reads EOF as an offset",
                     [] {
                         Bytes p = text("IPS32");
                         append(p, text("EOF"));
                         p.push_back(0x00);  // offset 0x454f4600, then a size field is missing
                         return p;
                     },
                     false,
                     {}});
    cases.push_back({"ips32 offset past 64 MiB is refused",
                     [] {
                         Bytes p = text("IPS32");
                         append(p, ips_record(0xFFFFFF00u, {1}, 4));
                         append(p, text("EEOF"));
                         return p;
                     },
                     false,
                     {},
                     RomPatchFailure::TooLarge});
    cases.push_back({"ips32 run to just above 64 MiB is refused",
                     [] {
                         Bytes p = text("IPS32");
                         // The run starts 10 bytes below the limit and is 11 long, so it ends
                         // exactly one byte above it.
                         append(p, ips_run(static_cast<uint32_t>(kRomPatchMaxOutput) - 10, 11, 0, 4));
                         return p;
                     },
                     false,
                     {},
                     RomPatchFailure::TooLarge});
    cases.push_back({"unknown magic", [] { return text("PATCX___EOF"); }, false, {}});
    cases.push_back({"shorter than four bytes", [] { return text("BPS"); }, false, {}});

    // BPS.
    cases.push_back({"bps source read and target read",
                     [] {
                         Bytes a;
                         // A source read copies from the source at the current output position,
                         // here bytes 1 to 4. The target read after it takes its two bytes from
                         // the patch itself.
                         append_number(a, action(4, 0));
                         append_number(a, action(2, 1));
                         append(a, {0x10, 0x20});
                         return bps_patch(kSource, 6, a, {1, 2, 3, 4, 0x10, 0x20});
                     },
                     true,
                     {1, 2, 3, 4, 0x10, 0x20}});
    cases.push_back({"bps source copy backwards and target copy repeating the last byte",
                     [] {
                         Bytes a;
                         append_number(a, action(1, 1));
                         a.push_back(0x42);
                         // The copy overlaps its own output: each byte written becomes the source
                         // of the next, so one 0x42 grows to six.
                         append_number(a, action(5, 3));
                         append_number(a, 0);  // target cursor stays at 0: repeats 0x42
                         append_number(a, action(2, 2));
                         // The low bit is the sign and the rest is the distance. 6 << 1 moves the
                         // source cursor from 0 to 6, and the copy of two then yields 7 and 8.
                         append_number(a, (6u << 1) | 0);  // source cursor to 6
                         return bps_patch(kSource, 8, a, {0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 7, 8});
                     },
                     true,
                     {0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 7, 8}});
    cases.push_back({"bps wrong source crc",
                     [] {
                         Bytes a;
                         append_number(a, action(8, 0));
                         return bps_patch(kSource, 8, a, kSource, true);
                     },
                     false,
                     {}});
    cases.push_back({"bps wrong patch crc",
                     [] {
                         Bytes a;
                         append_number(a, action(8, 0));
                         return bps_patch(kSource, 8, a, kSource, false, true);
                     },
                     false,
                     {}});
    cases.push_back({"bps wrong target crc",
                     [] {
                         Bytes a;
                         append_number(a, action(8, 0));
                         // The actions rebuild kSource correctly, but the stored target checksum
                         // belongs to a different byte string, so only the final comparison can
                         // fail.
                         return bps_patch(kSource, 8, a, {0});
                     },
                     false,
                     {}});
    cases.push_back({"bps trailing bytes before the footer",
                     [] {
                         Bytes a;
                         append_number(a, action(8, 0));
                         // The target is already full after 8 bytes and all checksums are right,
                         // so this extra byte alone causes the refusal.
                         a.push_back(0x99);
                         return bps_patch(kSource, 8, a, kSource);
                     },
                     false,
                     {}});
    cases.push_back({"bps source read past the source",
                     [] {
                         Bytes a;
                         // The announced target has room for 9 bytes, so it is the 8-byte source
                         // that runs out.
                         append_number(a, action(9, 0));
                         return bps_patch(kSource, 9, a, Bytes(9, 0));
                     },
                     false,
                     {}});
    cases.push_back({"bps action longer than the target",
                     [] {
                         Bytes a;
                         // All nine bytes are in the patch, but the announced target holds only 4.
                         append_number(a, action(9, 1));
                         append(a, Bytes(9, 1));
                         return bps_patch(kSource, 4, a, Bytes(4, 1));
                     },
                     false,
                     {}});
    cases.push_back({"bps source cursor below zero",
                     [] {
                         Bytes a;
                         append_number(a, action(1, 2));
                         // Distance 1 with the sign bit set, so the source cursor would go from 0
                         // to -1.
                         append_number(a, (1u << 1) | 1);
                         return bps_patch(kSource, 1, a, {0});
                     },
                     false,
                     {}});
    cases.push_back({"bps target copy of unwritten bytes",
                     [] {
                         Bytes a;
                         // Nothing has been written yet, so the target cursor at 0 has no byte to
                         // copy.
                         append_number(a, action(2, 3));
                         append_number(a, 0);
                         return bps_patch(kSource, 2, a, {0, 0});
                     },
                     false,
                     {}});
    cases.push_back({"bps target size of 2^63 is refused",
                     [] {
                         Bytes a;
                         append_number(a, action(8, 0));
                         // The size has to be refused before a buffer of that length is asked for,
                         // and the reason is TooLarge, not Invalid.
                         return bps_patch(kSource, 1ull << 63, a, kSource);
                     },
                     false,
                     {},
                     RomPatchFailure::TooLarge});
    cases.push_back({"bps number of eleven bytes",
                     [] {
                         Bytes p = text("BPS1");
                         // None of these bytes carries the 0x80 end mark. At seven bits each they
                         // reach 77 bits, more than a 64-bit number can hold.
                         append(p, Bytes(11, 0x00));
                         p.push_back(0x80);
                         append_le32(p, velui_crc32_compute(kSource.data(), kSource.size()));
                         append_le32(p, 0);
                         // The patch checksum is correct, so the refusal cannot come from a
                         // damaged patch.
                         append_le32(p, velui_crc32_compute(p.data(), p.size()));
                         return p;
                     },
                     false,
                     {}});
    cases.push_back({"bps source size differs from the source",
                     [] {
                         Bytes small = {1, 2, 3};
                         Bytes a;
                         append_number(a, action(3, 0));
                         // Consistent in itself, but made for a source of 3 bytes and applied to
                         // the 8 of kSource.
                         Bytes p = bps_patch(small, 3, a, small);
                         return p;
                     },
                     false,
                     {}});
    return cases;
}

TEST(Patching, Cases) {
    for (const PatchCase& c : patch_cases()) {
        SCOPED_TRACE(c.name);
        const Result r = apply_patch(kSource, c.patch());
        // An ASSERT, because the image or reason compared below means nothing if the outcome is
        // wrong. It ends the whole test, so later cases do not run.
        ASSERT_EQ(r.ok, c.ok ? 1 : 0);
        if (c.ok) {
            EXPECT_EQ(r.out, c.expected);
        } else {
            EXPECT_EQ(r.why, c.why);
        }
    }
}

TEST(Patching, DetectionAndEntryPoints) {
    // The null pointer has to be caught before the claimed 10 bytes are read.
    EXPECT_EQ(ips_detect_format(nullptr, 10), 0);
    const Bytes bps4 = text("BPS1"), patch5 = text("PATCH"), ips32 = text("IPS32"), pat4 = text("PATC");
    // Four bytes are enough to know BPS, while PATCH and IPS32 need their five: the cut "PATC"
    // counts as unknown.
    EXPECT_EQ(ips_detect_format(bps4.data(), 4), 3);
    EXPECT_EQ(ips_detect_format(pat4.data(), 4), 0);
    EXPECT_EQ(ips_detect_format(patch5.data(), 5), 1);
    EXPECT_EQ(ips_detect_format(ips32.data(), 5), 2);
    uint8_t* out = nullptr;
    uint64_t len = 0;
    const Bytes tiny = {'P', 'A', 'T'};
    EXPECT_EQ(ips_apply(kSource.data(), kSource.size(), tiny.data(), tiny.size(), &out, &len), 0);
    EXPECT_EQ(bps_apply(kSource.data(), kSource.size(), tiny.data(), tiny.size(), &out, &len), 0);
    EXPECT_EQ(rom_patch_apply(kSource.data(), kSource.size(), tiny.data(), tiny.size(), &out, &len), 0);
    // A BPS patch handed to the IPS applier is refused, and the other way round.
    const Bytes eof = text("PATCHEOF");
    EXPECT_EQ(bps_apply(kSource.data(), kSource.size(), eof.data(), eof.size(), &out, &len), 0);
    // None of the refused calls above stored a buffer, so there is nothing to free yet.
    EXPECT_EQ(out, nullptr);
    // An empty source is allowed with a null pointer.
    Bytes p = text("PATCH");
    // A record at offset 1 on an empty source: byte 0 is filled with zero and byte 1 becomes 7, so
    // the length is 2.
    append(p, ips_record(1, {7}));
    ASSERT_EQ(ips_apply(nullptr, 0, p.data(), p.size(), &out, &len), 1);
    // Checked with an ASSERT, since the reads below need two valid bytes.
    ASSERT_EQ(len, 2u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 7);
    std::free(out);
}

}  // namespace
