/*
 * Chooses and runs the handler for one request line, and supplies the parsing and reply-writing
 * helpers that handlers share. dispatch first offers the line to the Context's pre_dispatch, then
 * walks a table, checks that the machine parts the matching entry needs are present, and calls its
 * handler, inside hold_machine where the entry asks for that. Requests are not parsed as whole
 * JSON documents: the extract functions look for a quoted key and read the value after the next
 * colon. Touch requests take a separate route through a replaceable hook.
 */
#include "debug/debug_commands.h"

#include <atomic>

#include "debug/debug_command_handlers.h"
#include "runtime/utf8.h"

namespace tarnwick::debug {

namespace {

// Tells dispatch which Context pointers must be non-null before the handler runs, so handlers with
// a need can dereference them unchecked.
enum class Needs { nothing, bus, bus_and_ppu };

// Run control drives or waits for the guest through the Context's own
// callables; every other command reads or changes the machine directly and
// runs inside the Context's hold_machine.
enum class Access { machine, run_control };

// quoted_name includes both quotes. The closing one keeps "step" from matching inside "step_inst".
struct Command {
    std::string_view quoted_name;
    Needs needs;
    CommandHandler handler;  // null: a protocol command handled in dispatch
    // An entry that names no access is run under hold_machine, so leaving it out is the cautious
    // choice for a new command.
    Access access = Access::machine;
};

// Fixes the region at compile time, which gives each one a function of the plain CommandHandler
// shape that the table can point to.
template <MemoryRegion R>
void read_region(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply) {
    cmd_read_region(ctx, R, line, reply);
}

// Matching order matters: the first entry whose quoted name occurs anywhere
// in the line wins, clients rely on that.
constexpr Command kCommands[] = {
    {"\"ping\"", Needs::nothing, nullptr, Access::run_control},
    {"\"run_frames\"", Needs::nothing, cmd_run_frames, Access::run_control},
    {"\"frame\"", Needs::nothing, cmd_frame},
    {"\"step_inst\"", Needs::nothing, cmd_step_inst, Access::run_control},
    {"\"step\"", Needs::nothing, cmd_step, Access::run_control},
    {"\"step_to_vblank\"", Needs::nothing, cmd_step, Access::run_control},
    {"\"continue\"", Needs::nothing, cmd_continue, Access::run_control},
    {"\"resume\"", Needs::nothing, cmd_continue, Access::run_control},
    {"\"pause\"", Needs::nothing, cmd_pause, Access::run_control},
    {"\"run_status\"", Needs::nothing, cmd_run_status, Access::run_control},
    {"\"read_oam\"", Needs::bus, read_region<MemoryRegion::oam>},
    {"\"read_pal\"", Needs::bus, read_region<MemoryRegion::palette>},
    {"\"read_vram\"", Needs::bus, read_region<MemoryRegion::vram>},
    {"\"read_iwram\"", Needs::bus, read_region<MemoryRegion::iwram>},
    {"\"read_ewram\"", Needs::bus, read_region<MemoryRegion::ewram>},
    {"\"read_io\"", Needs::bus, cmd_read_io_dynamic},
    {"\"matrix_state\"", Needs::bus, cmd_matrix_state},
    {"\"m4a_dump\"", Needs::bus, cmd_m4a_dump},
    {"\"m4a_detect\"", Needs::bus, cmd_m4a_detect},
    {"\"set_keyinput\"", Needs::bus, cmd_set_keyinput},
    {"\"set_break_pc\"", Needs::nothing, cmd_set_break_pc},
    {"\"symbol\"", Needs::nothing, cmd_symbol},
    {"\"ppu_state\"", Needs::bus_and_ppu, cmd_ppu_state},
    {"\"screenshot\"", Needs::bus_and_ppu, cmd_screenshot},
    {"\"audio_samples\"", Needs::bus, cmd_audio_samples},
    {"\"audio_cap\"", Needs::bus, cmd_audio_cap},
    {"\"audio_state\"", Needs::bus, cmd_audio_state},
    {"\"audio_trace\"", Needs::bus, cmd_audio_trace},
    {"\"runtime_trace\"", Needs::nothing, cmd_runtime_trace},
    {"\"cyc_anchor\"", Needs::nothing, cmd_cyc_anchor},
    {"\"irq_cap\"", Needs::nothing, cmd_irq_cap},
    {"\"mmio_cap\"", Needs::nothing, cmd_mmio_cap},
    {"\"state_hash\"", Needs::bus, cmd_state_hash},
    {"\"registers\"", Needs::nothing, cmd_registers},
    {"\"counters\"", Needs::nothing, cmd_counters},
    {"\"misses\"", Needs::nothing, cmd_misses},
    {"\"savestate_save\"", Needs::nothing, cmd_savestate_save, Access::run_control},
    {"\"fp_save\"", Needs::nothing, cmd_fp_save},
    {"\"savestate_load\"", Needs::nothing, cmd_savestate_load, Access::run_control},
    {"\"quit\"", Needs::nothing, nullptr, Access::run_control},
};

bool contains(std::string_view line, std::string_view needle) {
    return line.find(needle) != std::string_view::npos;
}

// Looks at the text of the line, not at the value of a "cmd" member, so an argument key spelled
// like a command counts as well. A line holding both "read_io" and "step" selects step, which
// stands earlier in the table. ping is also accepted as a bare word without JSON.
bool matches(const Command& c, std::string_view line) {
    if (c.quoted_name == "\"ping\"") return line == "ping" || contains(line, c.quoted_name);
    // "frame" is also a member name of many replies and of the emulator-side
    // requests ("emu_frame" and friends), which must not be taken for it.
    if (c.quoted_name == "\"frame\"") return contains(line, c.quoted_name) && !contains(line, "\"emu_");
    return contains(line, c.quoted_name);
}

// Atomic so that the hook can be replaced while another thread is routing a request. Null means
// none is installed.
std::atomic<TouchCommandHook> s_touch_hook{nullptr};

}  // namespace

// quit is only ever set to true here, so the caller must initialise it to false.
void dispatch(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply, bool& quit) {
    reply.clear();
    // A true result means the request has been answered and the reply stands as written; the table
    // is then not consulted.
    if (ctx.pre_dispatch && ctx.pre_dispatch(std::string(line), reply)) return;
    for (const Command& c : kCommands) {
        if (!matches(c, line)) continue;
        // ping and quit have no handler in the table, so both must be answered before the code
        // that calls c.handler.
        if (c.quoted_name == "\"ping\"") {
            reply = "{\"ok\":true,\"who\":\"tarnwick_native\"}";
            return;
        }
        if (c.quoted_name == "\"quit\"") {
            reply = "{\"ok\":true,\"bye\":true}";
            quit = true;
            return;
        }
        if (c.needs != Needs::nothing && !ctx.bus) {
            // A command that needs both parts reports the picture processor as missing even when
            // it is the bus that is absent.
            emit_error(reply, c.needs == Needs::bus ? "bus unavailable" : "ppu unavailable");
            return;
        }
        if (c.needs == Needs::bus_and_ppu && !ctx.ppu) {
            emit_error(reply, "ppu unavailable");
            return;
        }
        if (c.access == Access::machine && ctx.hold_machine) {
            // The lambda captures by reference, so hold_machine has to finish with it before
            // returning. A false result is answered as a shutdown, replacing the reply. Without a
            // hold_machine callable the handler is called directly below.
            if (!ctx.hold_machine([&] { c.handler(ctx, line, reply); })) emit_error(reply, "shutting down");
            return;
        }
        c.handler(ctx, line, reply);
        return;
    }
    emit_error(reply, "unknown command");
}

// out is written only on success, and count_arg relies on that to keep its fallback. Decimal and
// 0x-prefixed numbers are accepted, with or without quotes, so "0x1F" gives 31. A minus sign is no
// digit, so a negative number fails.
bool extract_uint(std::string_view line, std::string_view key, uint64_t& out) {
    size_t pos = line.find(key);
    if (pos == std::string_view::npos) return false;
    pos = line.find(':', pos);
    if (pos == std::string_view::npos) return false;
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '"')) ++pos;
    if (pos >= line.size()) return false;
    uint64_t base = 10;
    if (line[pos] == '0' && pos + 1 < line.size() && (line[pos + 1] == 'x' || line[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
        if (pos >= line.size()) return false;
    }
    uint64_t value = 0;
    size_t digits = 0;
    // Stops at the first character that is not a digit of the base: 12abc gives 12, and 1.5 gives
    // 1.
    for (; pos < line.size(); ++pos) {
        const char c = line[pos];
        uint64_t d;
        if (c >= '0' && c <= '9') {
            d = static_cast<uint64_t>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = static_cast<uint64_t>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = static_cast<uint64_t>(c - 'A' + 10);
        } else {
            break;
        }
        // Nothing checks the range; a number beyond 64 bits wraps modulo 2^64.
        value = value * base + d;
        ++digits;
    }
    // Digits are counted because a value of 0 cannot tell a real zero from text without a number,
    // such as 0x followed by a brace.
    if (digits == 0) return false;
    out = value;
    return true;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits of a \u escape starting at pos; -1 when they are not.
long hex4(std::string_view text, size_t pos) {
    // Checked up front so the loop can index freely. Four digits give at most 0xFFFF, so -1 cannot
    // be mistaken for a value.
    if (pos + 4 > text.size()) return -1;
    long v = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int d = hex_digit(text[pos + i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Decodes the JSON escape whose backslash is at pos into out and moves pos
// to its last character; false for an escape JSON does not have (a lone
// surrogate among them).
bool decode_escape(std::string_view line, size_t& pos, std::string& out) {
    // A backslash that ends the line has nothing to escape.
    if (pos + 1 >= line.size()) return false;
    const char e = line[++pos];
    static constexpr char kPlain[][2] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
                                         {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'}};
    for (const auto& [escape, byte] : kPlain) {
        if (e != escape) continue;
        out.push_back(byte);
        return true;
    }
    if (e != 'u') return false;
    // pos is on the u here, so the digits start one further on; adding 4 afterwards leaves pos on
    // the last of them.
    const long high = hex4(line, pos + 1);
    if (high < 0) return false;
    pos += 4;
    // A low surrogate may only follow a high one, which is handled further down.
    if (high >= 0xDC00 && high <= 0xDFFF) return false;
    if (high < 0xD800 || high > 0xDBFF) {
        append_utf8(out, static_cast<uint32_t>(high));
        return true;
    }
    // A high surrogate must be followed by its low half.
    if (pos + 2 >= line.size() || line[pos + 1] != '\\' || line[pos + 2] != 'u') return false;
    // Counted from the last digit of the first escape: the backslash is at +1, the u at +2 and the
    // digits from +3. A failed read returns -1 and is caught by the range test below.
    const long low = hex4(line, pos + 3);
    if (low < 0xDC00 || low > 0xDFFF) return false;
    pos += 6;
    append_utf8(out, 0x10000 + ((static_cast<uint32_t>(high) - 0xD800) << 10) +
                         (static_cast<uint32_t>(low) - 0xDC00));
    return true;
}

}  // namespace

// The value must be a quoted string; a number or an unterminated string gives false. Text is
// collected in a local and moved out at the closing quote, so out keeps its old content on
// failure.
bool extract_string(std::string_view line, std::string_view key, std::string& out) {
    size_t pos = line.find(key);
    if (pos == std::string_view::npos) return false;
    pos = line.find(':', pos);
    if (pos == std::string_view::npos) return false;
    ++pos;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    std::string text;
    for (; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '\\') {
            // decode_escape leaves pos on the last character of the escape, and the loop's own
            // increment then steps past it.
            if (!decode_escape(line, pos, text)) return false;
        } else if (c == '"') {
            out = std::move(text);
            return true;
        } else {
            text.push_back(c);
        }
    }
    return false;
}

// Escapes the content only; the caller writes the surrounding quotes.
void json_append_escaped(std::string& reply, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The header has no increment because a step may cover one byte or a whole UTF-8 sequence.
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == '"' || c == '\\') {
            reply.push_back('\\');
            reply.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            reply += "\\n";
        } else if (c == '\r') {
            reply += "\\r";
        } else if (c == '\t') {
            reply += "\\t";
        } else if (c < 0x20) {
            reply += "\\u00";
            reply.push_back(kHex[c >> 4]);
            reply.push_back(kHex[c & 15]);
        } else if (c < 0x80) {
            reply.push_back(static_cast<char>(c));
        } else if (const size_t n = utf8_sequence_length(text.substr(i)); n != 0) {
            // A valid multi-byte sequence is copied whole, and continue skips the single-byte step
            // at the end of the loop. An invalid byte takes that step, so each one yields its own
            // replacement character.
            reply.append(text.substr(i, n));
            i += n;
            continue;
        } else {
            // A path from the file system may hold any bytes; a JSON text
            // must be UTF-8.
            reply += "\\ufffd";
        }
        ++i;
    }
}

// Assigns rather than appends, so partial output from a handler is discarded. message must not
// point into reply, which is overwritten first. A null message gives an empty error text.
void emit_error(std::string& reply, const char* message) {
    reply = "{\"ok\":false,\"error\":\"";
    json_append_escaped(reply, message ? std::string_view(message) : std::string_view());
    reply += "\"}";
}

// Writes the quotes too, which accounts for the extra 2 in the reserve. The high half of each byte
// comes first, so 0x3F becomes 3f. bytes is not read when count is 0.
void json_emit_hex(std::string& reply, const uint8_t* bytes, size_t count) {
    static constexpr char kHex[] = "0123456789abcdef";
    reply.reserve(reply.size() + 2 * count + 2);
    reply.push_back('"');
    for (size_t i = 0; i < count; ++i) {
        reply.push_back(kHex[bytes[i] >> 4]);
        reply.push_back(kHex[bytes[i] & 15]);
    }
    reply.push_back('"');
}

void set_touch_command_hook(TouchCommandHook hook) {
    s_touch_hook.store(hook);
}

bool route_touch_command(const std::string& line, std::string& reply) {
    // Loaded once into a local, so a hook cleared meanwhile cannot turn null between the test and
    // the call. An installed hook decides alone, and even its false is returned as is.
    if (const TouchCommandHook hook = s_touch_hook.load()) return hook(line, reply);
    // A cheap text search turns away most lines. Since the text may also occur in an argument, the
    // decoded "cmd" value decides below.
    if (!contains(line, "\"touch_") && !contains(line, "\"key_synth\"")) return false;
    std::string cmd;
    if (!extract_string(line, "\"cmd\"", cmd)) return false;
    if (cmd.rfind("touch_", 0) != 0 && cmd != "key_synth") return false;
    emit_error(reply, "touch commands not available");
    // True means the request was answered, here with an error; false tells the caller that it was
    // no touch request.
    return true;
}

uint64_t count_arg(std::string_view line, std::initializer_list<std::string_view> keys, uint64_t fallback,
                   uint64_t limit) {
    // n keeps the fallback until a key yields a number. Keys are tried in list order, not by their
    // position in the line. An explicit 0 counts as found and is returned as 0, and the limit caps
    // the fallback as well.
    uint64_t n = fallback;
    for (std::string_view key : keys) {
        if (extract_uint(line, key, n)) break;
    }
    return std::min(n, limit);
}

}  // namespace tarnwick::debug
