// Snapshot stream: the untagged little-endian byte stream that every device
// writes its save-state payload into and reads it back from. The reader never
// reads outside its range: short payloads read as zeros and clear `ok`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace tarnwick::debug {

// The wider writes all go through u16(), which alone sets the byte order. No lengths or types are
// stored, so a reader must make the matching calls in the same order.
class SnapshotWriter {
public:
    void u8(uint8_t v) { data_.push_back(v); }
    void boolean(bool v) { data_.push_back(v ? 1 : 0); }
    void u16(uint16_t v);
    void u32(uint32_t v) {
        // Low half first: 0x11223344 goes out as 44 33 22 11.
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void bytes(const void* src, size_t n) {
        const auto* p = static_cast<const uint8_t*>(src);
        data_.insert(data_.end(), p, p + n);
    }

    const std::vector<uint8_t>& data() const { return data_; }
    // Moves the buffer out without copying it; the writer is empty afterwards, so call this last.
    std::vector<uint8_t> take() { return std::move(data_); }
    size_t size() const { return data_.size(); }

private:
    std::vector<uint8_t> data_;
};

class SnapshotReader {
public:
    SnapshotReader() = default;
    SnapshotReader(const uint8_t* begin, const uint8_t* end) : cursor(begin), end(end) {}
    // A null begin gives an empty range whatever n says, so the first read clears ok instead of
    // dereferencing null.
    SnapshotReader(const uint8_t* begin, size_t n) : cursor(begin), end(begin ? begin + n : nullptr) {}

    uint8_t u8() {
        if (cursor < end) return *cursor++;
        ok = false;
        return 0;
    }
    bool boolean() { return u8() != 0; }
    uint16_t u16() {
        // The low byte is read in a statement of its own: both reads advance the cursor, and the
        // operands of | have no fixed order.
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (uint16_t{u8()} << 8));
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (uint32_t{u16()} << 16);
    }
    uint64_t u64() {
        uint64_t lo = u32();
        return lo | (uint64_t{u32()} << 32);
    }
    void bytes(void* dst, size_t n) {
        // All or nothing: with 3 bytes left and n = 4, dst is zeroed and the cursor stays put,
        // whereas u32() would consume those 3 and take zero for the top byte.
        if (static_cast<size_t>(end - cursor) >= n && (n == 0 || cursor)) {
            if (n) std::memcpy(dst, cursor, n);
            cursor += n;
            return;
        }
        std::memset(dst, 0, n);
        ok = false;
    }
    size_t remaining() const { return static_cast<size_t>(end - cursor); }
    bool at_end() const { return cursor >= end; }

    const uint8_t* cursor = nullptr;
    const uint8_t* end = nullptr;
    // No read sets this back to true, so a caller can load a whole payload and check once at the
    // end.
    bool ok = true;
};

}  // namespace tarnwick::debug
