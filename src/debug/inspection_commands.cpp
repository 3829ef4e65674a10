// Machine inspection commands: memory fingerprints, the video registers, the
// current picture, the ROM-window mapper, the sound driver, symbols, and the
// two small controls (keypad image and break address).
#include <cstdio>
#include <vector>

#include "debug/debug_command_handlers.h"
#include "debug/debug_commands.h"
#include "gba/bus.h"
#include "gba/mp2k_detect.h"
#include "gba/ppu.h"
#include "runtime/runtime.h"

namespace tarnwick::debug {

namespace {

// Recorded hashes depend on this initial value, which is not the published
// FNV-1a offset basis.
constexpr uint64_t kHashInit = 0x14650FB0739D0383ull;
// The hash folds in each byte with a multiply by this constant, so changing it would invalidate
// recorded hashes just as a new initial value would.
constexpr uint64_t kHashPrime = 0x100000001B3ull;

// The XOR comes before the multiply, so a byte's position affects the result, and the product
// wraps modulo 2^64. With n zero, h comes back unchanged.
uint64_t fnv1a(const uint8_t* p, size_t n, uint64_t h = kHashInit) {
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= kHashPrime;
    }
    return h;
}

// One row of the cmd_ppu_state reply: name becomes the JSON key, and offset counts from the start
// of the I/O block.
struct PpuRegister {
    const char* name;
    uint32_t offset;
    bool wide;  // 32 bits read as two halfwords
};

// The order of this list is the order of the keys in the reply. The names are string literals, so
// the pointers stay valid in the vector returned by value.
std::vector<PpuRegister> ppu_registers() {
    static const char* const kBgNames[4][3] = {{"bg0cnt", "bg0hofs", "bg0vofs"},
                                               {"bg1cnt", "bg1hofs", "bg1vofs"},
                                               {"bg2cnt", "bg2hofs", "bg2vofs"},
                                               {"bg3cnt", "bg3hofs", "bg3vofs"}};
    std::vector<PpuRegister> r = {
        {"dispcnt", 0x000, false}, {"dispstat", 0x004, false}, {"vcount", 0x006, false}};
    // Control registers lie 2 bytes apart, but the two scroll registers of a background form a
    // pair, so these lie 4 apart: bg 3 gives 0x00E, 0x01C and 0x01E.
    for (uint32_t bg = 0; bg < 4; ++bg) {
        r.push_back({kBgNames[bg][0], 0x008 + 2 * bg, false});
        r.push_back({kBgNames[bg][1], 0x010 + 4 * bg, false});
        r.push_back({kBgNames[bg][2], 0x012 + 4 * bg, false});
    }
    const PpuRegister rest[] = {
        {"bg2pa", 0x020, false},  {"bg2pb", 0x022, false},  {"bg2pc", 0x024, false},
        {"bg2pd", 0x026, false},  {"bg2x", 0x028, true},    {"bg2y", 0x02C, true},
        {"bg3pa", 0x030, false},  {"bg3pb", 0x032, false},  {"bg3pc", 0x034, false},
        {"bg3pd", 0x036, false},  {"bg3x", 0x038, true},    {"bg3y", 0x03C, true},
        {"win0h", 0x040, false},  {"win1h", 0x042, false},  {"win0v", 0x044, false},
        {"win1v", 0x046, false},  {"winin", 0x048, false},  {"winout", 0x04A, false},
        {"mosaic", 0x04C, false}, {"bldcnt", 0x050, false}, {"bldalpha", 0x052, false},
        {"bldy", 0x054, false},
    };
    r.insert(r.end(), std::begin(rest), std::end(rest));
    return r;
}

}  // namespace

// Hashes the five memory blocks one by one, then hashes those results together with the cycle
// counter, so a difference in "hash" can be traced to a block or to the cycles. I/O registers take
// no part, so equal hashes say nothing about them.
void cmd_state_hash(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    const gba::GbaBus& bus = *ctx.bus;
    const uint64_t blocks[5] = {fnv1a(bus.iwram, gba::kIwramSize), fnv1a(bus.ewram, gba::kEwramSize),
                                fnv1a(bus.vram, gba::kVramSize), fnv1a(bus.palette, gba::kPaletteSize),
                                fnv1a(bus.oam, gba::kOamSize)};
    const uint64_t cycles = g_runtime_cycles;
    uint8_t packed[48];
    // Six values of 8 bytes fill the 48-byte buffer, the cycle count last. Shifting bytes out low
    // end first makes the result independent of the host's byte order: 0x0102 is stored as 02 01
    // and six zeros.
    for (int i = 0; i < 6; ++i) {
        const uint64_t v = i < 5 ? blocks[i] : cycles;
        for (int b = 0; b < 8; ++b) packed[i * 8 + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    const uint64_t hash = fnv1a(packed, sizeof packed);
    reply.clear();
    // Hashes travel as 16-digit strings with leading zeros, which keeps all 64 bits for JSON
    // readers that hold numbers as doubles.
    append_format(
        reply,
        "{\"ok\":true,\"cycles\":%llu,\"iwram\":\"%016llx\",\"ewram\":\"%016llx\",\"vram\":\"%016llx\",",
        ull(cycles), ull(blocks[0]), ull(blocks[1]), ull(blocks[2]));
    append_format(reply, "\"pal\":\"%016llx\",\"oam\":\"%016llx\",\"hash\":\"%016llx\"}", ull(blocks[3]),
                  ull(blocks[4]), ull(hash));
}

void cmd_ppu_state(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    gba::GbaIo& io = ctx.bus->io;
    reply = "{\"ok\":true";
    append_format(reply, ",\"%s\":%llu", "frame", ull(ctx.ppu->frame_count));
    for (const PpuRegister& r : ppu_registers()) {
        uint64_t v = io.read16(r.offset);
        // The lower halfword comes first: 0x5678 at 0x028 and 0x1234 at 0x02A give 0x12345678.
        // Widening before the shift keeps the top bit from landing in a sign bit.
        if (r.wide) v |= static_cast<uint64_t>(io.read16(r.offset + 2)) << 16;
        append_format(reply, ",\"%s\":%llu", r.name, ull(v));
    }
    reply += '}';
}

void cmd_screenshot(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    gba::GbaPpu& ppu = *ctx.ppu;
    const gba::GbaBus& bus = *ctx.bus;
    const uint32_t w = ppu.frame_width(), h = ppu.frame_height();
    // Three bytes per pixel. current_frame must leave at least this many in picture, because
    // json_emit_hex reads that count from its data.
    const size_t bytes = static_cast<size_t>(w) * h * 3;
    std::vector<uint8_t> picture;
    ppu.current_frame(picture, bus.io.regs, bus.vram, bus.oam, bus.palette);
    reply.clear();
    // Two hex digits per byte plus room for the JSON around them, so the string need not regrow:
    // 240 by 160 pixels are 115200 bytes and 230400 digits.
    reply.reserve(2 * bytes + 48);
    append_format(reply, "{\"ok\":true,\"w\":%u,\"h\":%u,\"data\":", w, h);
    json_emit_hex(reply, picture.data(), bytes);
    reply += '}';
}

void cmd_matrix_state(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    const auto& m = ctx.bus->matrix;
    reply.clear();
    append_format(reply,
                  "{\"ok\":true,\"active\":%s,\"command\":%u,\"physical\":%u,\"virtual\":%u,\"size\":%u,"
                  "\"commands\":%u,"
                  "\"mappings\":[",
                  m.active ? "true" : "false", m.command, m.physical, m.virtual_addr, m.size, m.commands);
    // The comma goes before each element but the first, so none trails the last of the 16.
    for (size_t i = 0; i < 16; ++i) append_format(reply, "%s%u", i == 0 ? "" : ",", m.mappings[i]);
    reply += "]}";
}

void cmd_m4a_detect(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    const gba::GbaBus& bus = *ctx.bus;
    // Without a ROM the length passed is 0, whatever rom_size holds. An empty result still gives a
    // valid reply with "sigs":[].
    const std::vector<gba::Mp2kSig> sigs = gba::mp2k_detect(bus.rom, bus.rom ? bus.rom_size : 0);
    reply = "{\"ok\":true,\"sigs\":[";
    for (size_t i = 0; i < sigs.size(); ++i) {
        append_format(reply, "%s{\"sound_main_off\":%llu,\"sound_main_ram\":%u}", i == 0 ? "" : ",",
                      ull(sigs[i].sound_main_off), sigs[i].sound_main_ram);
    }
    reply += "]}";
}

// Nothing is added around the dump, so mp2k_dump_live has to supply the complete reply.
void cmd_m4a_dump(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    reply.clear();
    gba::mp2k_dump_live(*ctx.bus, reply);
}

// Asks the code and data symbol tables independently, so an address may be named by both, one or
// neither. An unknown address is no error: it gives null names and zero offsets.
void cmd_symbol(const TcpDebugServer::Context&, std::string_view line, std::string& reply) {
    uint64_t addr = 0;
    if (!extract_uint(line, "\"addr\"", addr)) return emit_error(reply, "missing addr");
    const uint32_t a = static_cast<uint32_t>(addr);
    int32_t code_offset = 0;
    uint32_t data_offset = 0;
    const char* code = gba_symbol_lookup(a, &code_offset);
    const char* data = gba_data_symbol_lookup(a, &data_offset);
    char name[128], data_name[128];
    // Each fragment holds the name's value and the offset member after it. The quotes belong to
    // the fragment, so a missing name becomes a JSON null and not the text "null".
    if (code) {
        std::snprintf(name, sizeof name, "\"%s\",\"offset\":%u", code, static_cast<uint32_t>(code_offset));
    } else {
        std::snprintf(name, sizeof name, "null,\"offset\":0");
    }
    if (data) {
        std::snprintf(data_name, sizeof data_name, "\"%s\",\"data_offset\":%u", data, data_offset);
    } else {
        std::snprintf(data_name, sizeof data_name, "null,\"data_offset\":0");
    }
    reply = "{\"ok\":true,\"addr\":" + std::to_string(addr) + ",\"name\":" + name +
            ",\"data_name\":" + data_name + "}";
}

void cmd_set_keyinput(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply) {
    uint64_t value = 0;
    if (!extract_uint(line, "\"value\"", value)) return emit_error(reply, "missing value");
    // Keeps the ten key bits, so 0xFFFF becomes 0x3FF. In the GBA's keypad register a clear bit
    // means pressed, which makes 0x3FF the image with no key held.
    ctx.bus->io.set_keyinput(static_cast<uint16_t>(value & 0x3FF));
    reply = "{\"ok\":true}";
}

void cmd_set_break_pc(const TcpDebugServer::Context&, std::string_view line, std::string& reply) {
    uint64_t value = 0;
    if (!extract_uint(line, "\"value\"", value)) return emit_error(reply, "missing value");
    g_runtime_break_pc = static_cast<uint32_t>(value);
    // Must follow the store, so that the refresh works from the new break address and not the
    // previous one.
    runtime_attention_refresh();
    reply = "{\"ok\":true}";
}

}  // namespace tarnwick::debug
