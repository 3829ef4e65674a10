// Memory and I/O windows as hexadecimal text. The RAM blocks are copied from
// their backing arrays and the I/O registers read through the I/O block's own
// 8-bit path, so a read never acknowledges, flushes or counts anything.
#include <cstdio>
#include <vector>

#include "debug/debug_command_handlers.h"
#include "debug/debug_commands.h"
#include "gba/bus.h"

namespace tarnwick::debug {

namespace {

constexpr uint32_t kIoBase = 0x04000000;
constexpr uint64_t kIoSize = 0x400;

struct Block {
    const uint8_t* data;
    uint64_t size;
    uint32_t base;
};

Block block_of(const gba::GbaBus& bus, MemoryRegion region) {
    switch (region) {
        case MemoryRegion::oam:
            return {bus.oam, gba::kOamSize, 0x07000000};
        case MemoryRegion::palette:
            return {bus.palette, gba::kPaletteSize, 0x05000000};
        case MemoryRegion::vram:
            return {bus.vram, gba::kVramSize, 0x06000000};
        case MemoryRegion::iwram:
            return {bus.iwram, gba::kIwramSize, 0x03000000};
        case MemoryRegion::ewram:
            break;
    }
    return {bus.ewram, gba::kEwramSize, 0x02000000};
}

bool read_window(std::string_view line, std::string& reply, uint64_t& addr, uint64_t& len) {
    if (extract_uint(line, "\"addr\"", addr) && extract_uint(line, "\"len\"", len)) return true;
    emit_error(reply, "missing addr/len");
    return false;
}

// Nothing is clamped: a window that does not lie wholly inside the block is
// refused (offset == size with len 0 is inside).
bool inside(uint64_t offset, uint64_t len, uint64_t size) {
    return offset <= size && len <= size && offset + len <= size;
}

void reply_bytes(std::string& reply, uint32_t base, uint64_t len, const uint8_t* bytes) {
    char head[64];
    std::snprintf(head, sizeof head, "{\"ok\":true,\"base\":%u,\"len\":%llu,\"data\":", base,
                  static_cast<unsigned long long>(len));
    reply = head;
    json_emit_hex(reply, bytes, static_cast<size_t>(len));
    reply += '}';
}

}  // namespace

void cmd_read_region(const TcpDebugServer::Context& ctx, MemoryRegion region, std::string_view line,
                     std::string& reply) {
    uint64_t addr = 0, len = 0;
    if (!read_window(line, reply, addr, len)) return;
    const Block b = block_of(*ctx.bus, region);
    // An address below the block is taken as an offset into it.
    const uint64_t offset = addr >= b.base ? addr - b.base : addr;
    if (!inside(offset, len, b.size)) return emit_error(reply, "out of range");
    reply_bytes(reply, static_cast<uint32_t>(b.base + offset), len, b.data + offset);
}

void cmd_read_io_dynamic(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply) {
    uint64_t addr = 0, len = 0;
    if (!read_window(line, reply, addr, len)) return;
    const uint64_t offset = addr > 0x03FFFFFF ? addr - kIoBase : addr;
    if (!inside(offset, len, kIoSize)) return emit_error(reply, "out of range");
    std::vector<uint8_t> bytes(static_cast<size_t>(len));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = ctx.bus->io.read8(static_cast<uint32_t>(offset + i));
    reply_bytes(reply, static_cast<uint32_t>(kIoBase + offset), len, bytes.data());
}

}  // namespace tarnwick::debug
