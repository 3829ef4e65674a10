/*
 * Appends a 16-bit value low byte first: 0x1234 becomes 0x34, 0x12.
 */
#include "debug/snapshot.h"

namespace tarnwick::debug {

void SnapshotWriter::u16(uint16_t v) {
    data_.push_back(static_cast<uint8_t>(v));
    data_.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace tarnwick::debug
