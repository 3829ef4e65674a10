/*
 * Rebuilds a patched image in memory from a source image and an IPS, IPS32 or BPS patch.
 * rom_patch_apply reads the leading magic and hands over to one of the two appliers. Both set the
 * failure to Invalid first, so a plain return 0 already reports it, and other reasons overwrite
 * it. IPS grows its buffer record by record, while BPS allocates the stated target size once and
 * checks checksums before and after decoding. The output pointers are written only on success;
 * until then the applier owns the buffer and frees it on failure.
 */
#include "launcher/patching.h"

#include <cstdlib>
#include <cstring>

#include "launcher/hashes.h"

namespace {

void set_why(RomPatchFailure* why, RomPatchFailure value) {
    if (why) *why = value;
}

// IPS stores its numbers with the high byte first. At most 4 bytes fit the result.
uint32_t read_be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

uint32_t read_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads one BPS number ending before `end`: at most 10 bytes, no 64-bit overflow.
bool bps_number(const uint8_t* patch, uint64_t* pos, uint64_t end, uint64_t* value) {
    // Seven bits per byte, lowest group first; a set top bit marks the last byte. Each further
    // byte also adds its own weight, so no value has two encodings: 0x80 is 0, 0x00 0x80 is 128
    // and 0x00 0x81 is 128 + 128 = 256.
    uint64_t v = 0, weight = 1;
    for (int n = 0; n < 10; ++n) {
        if (*pos >= end) return false;
        const uint8_t byte = patch[(*pos)++];
        const uint64_t part = byte & 0x7f;
        // Dividing tests the product before it can overflow; a zero part is skipped because it
        // cannot be a divisor.
        if (part && weight > UINT64_MAX / part) return false;
        if (v > UINT64_MAX - part * weight) return false;
        v += part * weight;
        if (byte & 0x80) {
            *value = v;
            return true;
        }
        if (weight > UINT64_MAX / 128) return false;
        weight *= 128;
        if (v > UINT64_MAX - weight) return false;
        v += weight;
    }
    return false;
}

// Bit 0 is the sign and the rest the distance: 4 moves forward by 2, 5 back by 2. The cursor may
// already have changed when this returns false, so callers must give up on the patch.
bool move_cursor(int64_t* cursor, uint64_t encoded) {
    const uint64_t magnitude = encoded >> 1;
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    const int64_t delta = static_cast<int64_t>(magnitude);
    if (encoded & 1) {
        if (*cursor < INT64_MIN + delta) return false;
        *cursor -= delta;
    } else {
        if (*cursor > INT64_MAX - delta) return false;
        *cursor += delta;
    }
    return *cursor >= 0;
}

}  // namespace

int ips_detect_format(const uint8_t* data, uint64_t length) {
    if (!data || length < 4) return 0;
    if (length >= 5 && std::memcmp(data, "PATCH", 5) == 0) return 1;
    if (length >= 5 && std::memcmp(data, "IPS32", 5) == 0) return 2;
    if (std::memcmp(data, "BPS1", 4) == 0) return 3;
    return 0;
}

int ips_apply(const uint8_t* source, uint64_t source_length, const uint8_t* patch, uint64_t patch_length,
              uint8_t** out, uint64_t* out_length, RomPatchFailure* why) {
    set_why(why, RomPatchFailure::Invalid);
    if (!out || !out_length || (source_length && !source) || !patch || patch_length < 5) return 0;
    const int format = ips_detect_format(patch, patch_length);
    if (format != 1 && format != 2) return 0;
    const uint64_t offset_size = format == 1 ? 3 : 4;
    // The smallest patch is the 5-byte magic plus one end marker: 8 bytes for IPS, 9 for IPS32.
    if (patch_length < 5 + offset_size) return 0;
    if (source_length > kRomPatchMaxOutput) {
        set_why(why, RomPatchFailure::TooLarge);
        return 0;
    }
    // The marker stands where a record's offset would and has the same width, so one bounds check
    // serves both.
    const char* marker = format == 1 ? "EOF" : "EEOF";

    // An empty source still needs a non-zero room, or the doubling below would stay at 0 forever.
    uint64_t room = source_length ? source_length : 4096;
    uint64_t length = source_length;
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(room));
    if (!buffer) {
        set_why(why, RomPatchFailure::OutOfMemory);
        return 0;
    }
    if (source_length) std::memcpy(buffer, source, source_length);

    // Captures buffer by reference, so it frees the current block even after a realloc has moved
    // it.
    auto fail = [&](RomPatchFailure reason) {
        std::free(buffer);
        set_why(why, reason);
        return 0;
    };
    uint64_t pos = 5;
    for (;;) {
        if (pos + offset_size > patch_length) return fail(RomPatchFailure::Invalid);
        if (std::memcmp(patch + pos, marker, offset_size) == 0) break;
        const uint64_t offset = read_be(patch + pos, static_cast<int>(offset_size));
        pos += offset_size;
        if (pos + 2 > patch_length) return fail(RomPatchFailure::Invalid);
        uint64_t size = read_be(patch + pos, 2);
        pos += 2;
        const uint8_t* data = nullptr;
        uint8_t fill = 0;
        // A size of 0 announces a run instead of literal data: a 2-byte count and the byte to
        // repeat.
        if (size) {
            if (pos + size > patch_length) return fail(RomPatchFailure::Invalid);
            data = patch + pos;
            pos += size;
        } else {
            if (pos + 3 > patch_length) return fail(RomPatchFailure::Invalid);
            size = read_be(patch + pos, 2);
            fill = patch[pos + 2];
            pos += 3;
        }
        // Offset and size are 64-bit here, so even the largest IPS32 offset cannot wrap the sum.
        // The limit is checked before any memory is requested.
        const uint64_t end = offset + size;
        if (end > kRomPatchMaxOutput) return fail(RomPatchFailure::TooLarge);
        // Doubles until the record fits: from 4096, an end of 5000 gives 8192. Room is only
        // capacity; length is what the caller receives.
        if (end > room) {
            while (room < end) room *= 2;
            uint8_t* grown = static_cast<uint8_t*>(std::realloc(buffer, room));
            // A failed realloc leaves the old block alive, so buffer must still point at it for
            // fail to free.
            if (!grown) return fail(RomPatchFailure::OutOfMemory);
            buffer = grown;
        }
        // Clears the gap a record may leave behind the old end, since fresh heap memory is not
        // zeroed. With length 100, offset 120 and size 4, bytes 100 to 123 are zeroed before the
        // record is written.
        if (end > length) {
            std::memset(buffer + length, 0, end - length);
            length = end;
        }
        if (data) {
            std::memcpy(buffer + offset, data, size);
        } else {
            std::memset(buffer + offset, fill, size);
        }
        // A patch may end right after a complete record, without its marker.
        if (patch_length - pos < offset_size) break;
    }
    *out = buffer;
    *out_length = length;
    set_why(why, RomPatchFailure::None);
    return 1;
}

int bps_apply(const uint8_t* source, uint64_t source_length, const uint8_t* patch, uint64_t patch_length,
              uint8_t** out, uint64_t* out_length, RomPatchFailure* why) {
    set_why(why, RomPatchFailure::Invalid);
    // 19 bytes are the 4-byte magic, three numbers of at least one byte each and the 12-byte
    // footer.
    if (!out || !out_length || (source_length && !source) || !patch || patch_length < 19) return 0;
    if (std::memcmp(patch, "BPS1", 4) != 0) return 0;
    // The footer holds three little-endian CRC-32s: source, target, then the patch itself without
    // its last 4 bytes.
    const uint64_t footer = patch_length - 12;
    if (velui_crc32_compute(patch, patch_length - 4) != read_le32(patch + patch_length - 4)) return 0;
    if (velui_crc32_compute(source, source_length) != read_le32(patch + footer)) return 0;

    uint64_t pos = 4, source_size = 0, target_size = 0, metadata_size = 0;
    if (!bps_number(patch, &pos, footer, &source_size) || !bps_number(patch, &pos, footer, &target_size) ||
        !bps_number(patch, &pos, footer, &metadata_size)) {
        return 0;
    }
    if (source_size != source_length) return 0;
    // Compared with what is left rather than added to pos first, so a huge size cannot wrap. The
    // metadata is skipped unread.
    if (metadata_size > footer - pos) return 0;
    pos += metadata_size;
    if (target_size > kRomPatchMaxOutput) {
        set_why(why, RomPatchFailure::TooLarge);
        return 0;
    }

    // malloc(0) may return null, which would look like running out of memory.
    uint8_t* target = static_cast<uint8_t*>(std::malloc(target_size ? target_size : 1));
    if (!target) {
        set_why(why, RomPatchFailure::OutOfMemory);
        return 0;
    }
    auto fail = [&]() {
        std::free(target);
        return 0;
    };
    uint64_t written = 0;
    int64_t source_cursor = 0, target_cursor = 0;
    while (written < target_size) {
        uint64_t action = 0;
        if (!bps_number(patch, &pos, footer, &action)) return fail();
        // The low two bits choose the action and the rest is the length minus one: 14 means action
        // 2 with 3 + 1 = 4 bytes.
        const uint64_t length = (action >> 2) + 1;
        if (length > target_size - written) return fail();
        switch (action & 3) {
            case 0:  // source read
                // Source read copies from the same position it writes to. Testing written first
                // keeps the subtraction from wrapping.
                if (written > source_length || length > source_length - written) return fail();
                std::memcpy(target + written, source + written, length);
                written += length;
                break;
            case 1:  // target read
                if (length > footer - pos) return fail();
                std::memcpy(target + written, patch + pos, length);
                pos += length;
                written += length;
                break;
            case 2: {  // source copy
                uint64_t encoded = 0;
                // Each copy kind has its own cursor, kept between actions; the distance counts
                // from where the previous copy of that kind ended.
                if (!bps_number(patch, &pos, footer, &encoded) || !move_cursor(&source_cursor, encoded))
                    return fail();
                for (uint64_t i = 0; i < length; ++i) {
                    // move_cursor has ruled out a negative cursor, so the cast is exact.
                    if (static_cast<uint64_t>(source_cursor) >= source_length) return fail();
                    target[written++] = source[source_cursor++];
                }
                break;
            }
            default: {  // target copy: may repeat the bytes it has just written
                uint64_t encoded = 0;
                if (!bps_number(patch, &pos, footer, &encoded) || !move_cursor(&target_cursor, encoded))
                    return fail();
                // Has to go byte by byte: with one byte "A" written, the cursor at 0 and length 3,
                // each step reads the byte just stored and gives "AAAA".
                for (uint64_t i = 0; i < length; ++i) {
                    if (static_cast<uint64_t>(target_cursor) >= written) return fail();
                    target[written++] = target[target_cursor++];
                }
                break;
            }
        }
    }
    // The actions must use up the patch exactly; bytes left before the footer reject it.
    if (pos != footer) return fail();
    if (velui_crc32_compute(target, target_size) != read_le32(patch + footer + 4)) return fail();
    *out = target;
    *out_length = target_size;
    set_why(why, RomPatchFailure::None);
    return 1;
}

int rom_patch_apply(const uint8_t* source, uint64_t source_length, const uint8_t* patch,
                    uint64_t patch_length, uint8_t** out, uint64_t* out_length, RomPatchFailure* why) {
    // Everything that is not BPS goes to ips_apply, which refuses unknown magic itself and sets
    // the reason.
    if (ips_detect_format(patch, patch_length) == 3) {
        return bps_apply(source, source_length, patch, patch_length, out, out_length, why);
    }
    return ips_apply(source, source_length, patch, patch_length, out, out_length, why);
}
