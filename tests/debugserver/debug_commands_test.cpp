/*
 * Exercises the debug command functions by direct calls, with no socket: a request line goes
 * through dispatch and the JSON reply is compared as exact text. The Context passed in decides the
 * outcome, since an empty one, one with a bus and picture processor, and one with a pre_dispatch
 * hook each lead to different replies. The argument readers and reply writers are then tested on
 * their own with malformed input. The touch hook is shared by the whole process, so the last test
 * resets it before and after use.
 */
#include "debug/debug_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "json_check.h"

using qm_test::JsonCheck;
using tarnwick::debug::dispatch;
using tarnwick::debug::emit_error;
using tarnwick::debug::extract_string;
using tarnwick::debug::extract_uint;
using tarnwick::debug::json_emit_hex;
using tarnwick::debug::TcpDebugServer;

namespace {

// Doubles as the marker that the ping entry won when a line holds several quoted names.
const std::string kPong = R"({"ok":true,"who":"tarnwick_native"})";

// The message is pasted in without escaping, so a caller must pass it in the form it has inside a
// JSON string.
std::string error_reply(const std::string& message) {
    return R"({"ok":false,"error":")" + message + "\"}";
}

// The reply starts out as "stale", so a handler that leaves it alone or appends to it fails the
// exact comparison. The quit flag starts false on each call, whatever the caller's variable held
// before.
std::string run(const TcpDebugServer::Context& ctx, std::string_view line, bool* quit_out = nullptr) {
    std::string reply = "stale";
    bool quit = false;
    dispatch(ctx, line, reply, quit);
    if (quit_out) *quit_out = quit;
    return reply;
}

// Owns the bus and picture processor, while the Context from ctx() only borrows raw pointers to
// them. A Machine must therefore outlive every Context taken from it. No callback is set, so
// commands that pass their bus or ppu check still end in an error reply.
struct Machine {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    TcpDebugServer::Context ctx() {
        TcpDebugServer::Context c;
        c.bus = bus.get();
        c.ppu = ppu.get();
        return c;
    }
};

}  // namespace

TEST(DebugDispatch, ProtocolCommands) {
    const TcpDebugServer::Context empty;
    // A bare word, a JSON object and a lone quoted name all reach the same handler, because the
    // quoted name is searched for in the line.
    for (const char* line : {"ping", R"({"cmd":"ping"})", R"("ping")"})
        EXPECT_EQ(run(empty, line), kPong) << line;
    // The bare form must match the whole line exactly: other case, a trailing space or an empty
    // line is unknown.
    for (const char* line : {"PING", "", "ping ", R"({"cmd":"nothing"})"}) {
        EXPECT_EQ(run(empty, line), error_reply("unknown command")) << line;
    }
    bool quit = false;
    EXPECT_EQ(run(empty, R"({"cmd":"quit"})", &quit), R"({"ok":true,"bye":true})");
    EXPECT_TRUE(quit);
    // The variable is still true from the quit above, so the false that follows shows that ping
    // reports its own value.
    EXPECT_EQ(run(empty, "ping", &quit), kPong);
    EXPECT_FALSE(quit);
}

// Every command of the set reaches its own handler, in table order, with
// the bus and picture-processor preconditions checked first.
TEST(DebugDispatch, EveryCommandIsRouted) {
    // Two expected replies per line. Where they differ, the command looks at the bus or ppu before
    // anything else; where they are equal, the missing machine plays no part in the reply.
    struct Case {
        const char* line;
        std::string without_machine;  // empty Context
        std::string with_machine;     // bus and ppu set, no callables
    };
    // The name in the message is the handler's, not always the one sent: "resume" is expected to
    // answer as "continue".
    auto na = [](const char* cmd) { return error_reply(std::string(cmd) + " not available yet"); };
    const std::string bus = error_reply("bus unavailable"), ppu = error_reply("ppu unavailable");
    const Case cases[] = {
        {R"({"cmd":"run_frames","n":1})", error_reply("step callback not wired"),
         error_reply("step callback not wired")},
        {R"({"cmd":"frame"})", na("frame"), na("frame")},
        {R"({"cmd":"step_inst"})", error_reply("step_inst callback not wired"),
         error_reply("step_inst callback not wired")},
        {R"({"cmd":"step"})", error_reply("step callback not wired"), error_reply("step callback not wired")},
        {R"({"cmd":"step_to_vblank"})", error_reply("step callback not wired"),
         error_reply("step callback not wired")},
        {R"({"cmd":"continue"})", na("continue"), na("continue")},
        {R"({"cmd":"resume"})", na("continue"), na("continue")},
        {R"({"cmd":"pause"})", na("pause"), na("pause")},
        {R"({"cmd":"run_status"})", error_reply("no run_status"), error_reply("no run_status")},
        {R"({"cmd":"read_oam","addr":0,"len":4})", bus, na("read_oam")},
        {R"({"cmd":"read_pal"})", bus, na("read_pal")},
        {R"({"cmd":"read_vram"})", bus, na("read_vram")},
        {R"({"cmd":"read_iwram"})", bus, na("read_iwram")},
        {R"({"cmd":"read_ewram"})", bus, na("read_ewram")},
        {R"({"cmd":"read_io"})", bus, na("read_io")},
        {R"({"cmd":"matrix_state"})", bus, na("matrix_state")},
        {R"({"cmd":"m4a_dump"})", bus, na("m4a_dump")},
        {R"({"cmd":"m4a_detect"})", bus, na("m4a_detect")},
        {R"({"cmd":"set_keyinput","value":1})", bus, na("set_keyinput")},
        {R"({"cmd":"set_break_pc","addr":1})", na("set_break_pc"), na("set_break_pc")},
        {R"({"cmd":"symbol","addr":1})", na("symbol"), na("symbol")},
        {R"({"cmd":"ppu_state"})", ppu, na("ppu_state")},
        {R"({"cmd":"screenshot"})", ppu, na("screenshot")},
        {R"({"cmd":"audio_samples"})", bus, na("audio_samples")},
        {R"({"cmd":"audio_cap"})", bus, na("audio_cap")},
        {R"({"cmd":"audio_state"})", bus, na("audio_state")},
        {R"({"cmd":"audio_trace"})", bus, na("audio_trace")},
        {R"({"cmd":"runtime_trace"})", error_reply("runtime trace unavailable"),
         error_reply("runtime trace unavailable")},
        {R"({"cmd":"cyc_anchor","pc":1})", na("cyc_anchor"), na("cyc_anchor")},
        {R"({"cmd":"irq_cap"})", na("irq_cap"), na("irq_cap")},
        {R"({"cmd":"mmio_cap"})", na("mmio_cap"), na("mmio_cap")},
        {R"({"cmd":"state_hash"})", bus, na("state_hash")},
        {R"({"cmd":"registers"})", na("registers"), na("registers")},
        {R"({"cmd":"counters"})", na("counters"), na("counters")},
        {R"({"cmd":"misses"})", error_reply("misses_query callback not wired"),
         error_reply("misses_query callback not wired")},
        {R"({"cmd":"savestate_save","path":"a"})", error_reply("savestate_save callback not wired"),
         error_reply("savestate_save callback not wired")},
        {R"({"cmd":"fp_save","path":"a"})",
         error_reply("fp_save callback not wired (insn fingerprinting unavailable)"),
         error_reply("fp_save callback not wired (insn fingerprinting unavailable)")},
        {R"({"cmd":"savestate_load","path":"a"})", error_reply("savestate_load callback not wired"),
         error_reply("savestate_load callback not wired")},
    };
    Machine m;
    const TcpDebugServer::Context empty;
    const TcpDebugServer::Context wired = m.ctx();
    // The second run with the wired Context also has to parse as JSON, which the text comparison
    // alone would not prove if the expected string were malformed.
    for (const Case& c : cases) {
        EXPECT_EQ(run(empty, c.line), c.without_machine) << c.line;
        EXPECT_EQ(run(wired, c.line), c.with_machine) << c.line;
        EXPECT_TRUE(JsonCheck::valid(run(wired, c.line))) << c.line;
    }
    // A bus without a picture processor is still "ppu unavailable".
    TcpDebugServer::Context bus_only;
    bus_only.bus = m.bus.get();
    EXPECT_EQ(run(bus_only, R"({"cmd":"screenshot"})"), ppu);
}

// Dispatch does not parse the value of "cmd"; it takes the first table entry whose quoted name
// occurs anywhere in the line. The order of the table is therefore part of the protocol, and
// moving an entry can change which command a line with extra fields reaches.
TEST(DebugDispatch, LooseMatchingOrder) {
    Machine m;
    const TcpDebugServer::Context ctx = m.ctx();
    const std::string na_frame = error_reply("frame not available yet");
    struct Case {
        const char* line;
        std::string reply;
    };
    // In the second case "continue" beats "pause" although it comes later in the line, since table
    // order counts and not text order. A "frame" field takes a screenshot line to the frame
    // command unless "emu_scale" is there too. The closing quote is part of the search, so "steps"
    // does not contain "step".
    const Case cases[] = {
        // Earlier entries win wherever their quoted name occurs.
        {R"({"cmd":"savestate_save","path":"ping"})", kPong},
        {R"({"cmd":"pause","then":"continue"})", error_reply("continue not available yet")},
        {R"({"cmd":"screenshot","frame":1})", na_frame},
        {R"({"cmd":"screenshot","frame":1,"emu_scale":2})", error_reply("screenshot not available yet")},
        // Quoted names never match inside longer names.
        {R"({"cmd":"read_io_extra"})", error_reply("unknown command")},
        {R"({"cmd":"steps"})", error_reply("unknown command")},
        {R"({"cmd":"step_to_vblank"})", error_reply("step callback not wired")},
    };
    // The Context has a bus and ppu, because otherwise screenshot would stop at "ppu unavailable"
    // and say nothing of the hook it lacks.
    for (const Case& c : cases) EXPECT_EQ(run(ctx, c.line), c.reply) << c.line;
}

TEST(DebugDispatch, PreDispatchComesFirst) {
    TcpDebugServer::Context ctx;
    std::string seen;
    ctx.pre_dispatch = [&](const std::string& line, std::string& reply) {
        seen = line;
        // Returning false hands the line on to the command table; returning true ends the dispatch
        // with the reply set here.
        if (line.find("\"mine\"") == std::string::npos) return false;
        reply = R"({"ok":true,"mine":1})";
        return true;
    };
    // The line also contains a quoted "ping", so the table would have answered with a pong had it
    // been asked first.
    EXPECT_EQ(run(ctx, R"({"cmd":"mine","x":"ping"})"), R"({"ok":true,"mine":1})");
    EXPECT_EQ(run(ctx, "ping"), kPong);
    // The hook is called even for a line it then declines.
    EXPECT_EQ(seen, "ping");
}

TEST(DebugArguments, ExtractUint) {
    // The key is passed with its quotes, so "val" cannot match "value". The value column is
    // ignored when found is false.
    struct Case {
        const char* line;
        const char* key;
        bool found;
        uint64_t value;
    };
    // The reader finds the quoted key, then the next colon, then digits up to the first byte that
    // is not one, so 1e3 and 1.5 both give 1. A 0x prefix needs at least one hex digit after it.
    // In the "label" case the key is first seen as a value, and the next colon belongs to "x",
    // which gives 9. The wrapped number is 2^64 + 1, leaving 1.
    const Case cases[] = {
        {R"({"value":0x1F})", R"("value")", true, 31},
        {R"({"value": 31})", R"("value")", true, 31},
        {R"({"value":"31"})", R"("value")", true, 31},
        {R"({"value":0XfF})", R"("value")", true, 255},
        {R"({"n":1e3})", R"("n")", true, 1},
        {R"({"n":007})", R"("n")", true, 7},
        {R"({"n":18446744073709551617})", R"("n")", true, 1},  // wraps, no overflow check
        {R"({"n":0xFFFFFFFFFFFFFFFF})", R"("n")", true, UINT64_MAX},
        {R"({"label":"n","x":9,"n":5})", R"("n")", true, 9},  // first occurrence wins
        {R"({"value":0x)", R"("value")", false, 0},
        {R"({"value":-1})", R"("value")", false, 0},
        {R"({"value":true})", R"("value")", false, 0},
        {R"({"value":)", R"("value")", false, 0},
        {R"({"value" 5})", R"("value")", false, 0},
        {R"({"val":5})", R"("value")", false, 0},
        {R"({"n":0xg})", R"("n")", false, 0},
        {R"({"n":1.5})", R"("n")", true, 1},
    };
    for (const Case& c : cases) {
        // The sentinel shows that a failed read leaves the caller's value alone, so a default set
        // beforehand survives.
        uint64_t out = 0xDEAD;
        EXPECT_EQ(extract_uint(c.line, c.key, out), c.found) << c.line;
        EXPECT_EQ(out, c.found ? c.value : 0xDEAD) << c.line;
    }
}

TEST(DebugArguments, ExtractString) {
    struct Case {
        const char* line;
        bool found;
        const char* value;
    };
    // A backslash is dropped and the byte after it is copied as it stands, so a doubled backslash
    // becomes one and \n becomes the letter n. A value without quotes or without a closing quote
    // is a failure.
    const Case cases[] = {
        {R"({"path":"saves/a.state"})", true, "saves/a.state"},
        {R"({"path":  "x"})", true, "x"},
        {R"({"path":"C:\\dir\\f.gbas"})", true, R"(C:\dir\f.gbas)"},
        {R"({"path":"a\"b"})", true, "a\"b"},
        {R"({"path":"a\nb"})", true, "anb"},  // no escape beyond the next byte is decoded
        {R"({"path":""})", true, ""},
        {R"({"path":x})", false, nullptr},
        {R"({"path":)", false, nullptr},
        {R"({"path":"open)", false, nullptr},
        {R"({"file":"x"})", false, nullptr},
        {R"({"path"	:"x"})", true, "x"},  // the colon is searched, not expected next
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(extract_string(c.line, R"("path")", out), c.found) << c.line;
        // Failing cases carry a null value, which must not be compared with a std::string.
        if (c.found) {
            EXPECT_EQ(out, c.value) << c.line;
        }
    }
    // Unlike extract_uint, a failed read can change the output: the bytes before the missing quote
    // are kept, as is a last backslash with nothing after it. Callers must go by the return value.
    std::string out;
    EXPECT_FALSE(extract_string(R"({"path":"ends\)", R"("path")", out));
    EXPECT_EQ(out, "ends\\");
}

TEST(DebugReplies, ErrorsAreValidJsonWhateverTheMessage) {
    // The old text must be gone afterwards, since emit_error replaces the reply instead of
    // appending to it.
    std::string reply = "old";
    emit_error(reply, "no run_status");
    EXPECT_EQ(reply, R"({"ok":false,"error":"no run_status"})");

    struct Case {
        std::string message;
        std::string escaped;
    };
    const Case cases[] = {
        {"snapshot: cannot open for read: /tmp/a\"b", R"(snapshot: cannot open for read: /tmp/a\"b)"},
        {"C:\\saves\\x", R"(C:\\saves\\x)"},
        {"line\nbreak\ttab\rcr", R"(line\nbreak\ttab\rcr)"},
        {std::string("nul\x01 bell\x07 esc\x1b"), R"(nul\u0001 bell\u0007 esc\u001b)"},
        {"core not parked (running/wedged) \xE2\x80\x94 pause first",
         "core not parked (running/wedged) \xE2\x80\x94 pause first"},
        {"bad \xFF byte \xC3", R"(bad \ufffd byte \ufffd)"},
        {"surrogate \xED\xA0\x80", R"(surrogate \ufffd\ufffd\ufffd)"},
        {"overlong \xC0\xAF", R"(overlong \ufffd\ufffd)"},
    };
    for (const Case& c : cases) {
        emit_error(reply, c.message.c_str());
        EXPECT_EQ(reply, error_reply(c.escaped)) << c.message;
        EXPECT_TRUE(JsonCheck::valid(reply)) << reply;
    }
    // The checker itself refuses what an unescaped copy would produce.
    EXPECT_FALSE(JsonCheck::valid("{\"ok\":false,\"error\":\"a\"b\"}"));
    // A raw newline, an unknown escape and a stray non-UTF-8 byte are refused in turn.
    EXPECT_FALSE(JsonCheck::valid("{\"ok\":false,\"error\":\"a\nb\"}"));
    EXPECT_FALSE(JsonCheck::valid("{\"ok\":false,\"error\":\"a\\qb\"}"));
    EXPECT_FALSE(JsonCheck::valid("{\"ok\":false,\"error\":\"\xFF\"}"));
}

TEST(DebugReplies, HexStrings) {
    std::string reply = "x:";
    const uint8_t bytes[] = {0x00, 0xAB, 0xFF};
    // The quoted hex is appended after the existing text, with two lower-case digits per byte.
    json_emit_hex(reply, bytes, 3);
    EXPECT_EQ(reply, "x:\"00abff\"");
    reply.clear();
    // A null pointer is accepted with a length of zero and still gives a pair of quotes.
    json_emit_hex(reply, nullptr, 0);
    EXPECT_EQ(reply, "\"\"");
}

TEST(TouchRouting, NotAvailableUntilRegistered) {
    using tarnwick::debug::route_touch_command;
    using tarnwick::debug::set_touch_command_hook;
    set_touch_command_hook(nullptr);
    std::string reply = "untouched";
    // True means the line was claimed, even though the reply is an error. Without a hook, a touch
    // command thus ends here and does not go on to the table as an unknown command.
    EXPECT_TRUE(route_touch_command(R"({"cmd":"touch_status"})", reply));
    EXPECT_EQ(reply, error_reply("touch commands not available"));
    reply = "untouched";
    // This command is claimed too, although its name lacks the touch_ prefix.
    EXPECT_TRUE(route_touch_command(R"({"cmd":"key_synth","limit":3})", reply));
    EXPECT_EQ(reply, error_reply("touch commands not available"));
    reply = "untouched";
    // "touch_" only inside another command's value is not a touch command.
    EXPECT_FALSE(route_touch_command(R"({"cmd":"savestate_save","path":"touch_x"})", reply));
    // Declined lines must leave the reply as it was, for the next handler to fill.
    EXPECT_FALSE(route_touch_command(R"({"cmd":"ping"})", reply));
    EXPECT_EQ(reply, "untouched");

    set_touch_command_hook([](const std::string& line, std::string& r) {
        if (line.find("touch_") == std::string::npos) return false;
        r = R"({"ok":true,"claims":0})";
        return true;
    });
    EXPECT_TRUE(route_touch_command(R"({"cmd":"touch_status"})", reply));
    EXPECT_EQ(reply, R"({"ok":true,"claims":0})");

    // Put first in a session's pre_dispatch, touch commands win over the table.
    TcpDebugServer::Context ctx;
    // The router has the signature of pre_dispatch and can be assigned directly; ping still gets
    // through because the router declines it.
    ctx.pre_dispatch = tarnwick::debug::route_touch_command;
    EXPECT_EQ(run(ctx, R"({"cmd":"touch_tap","frame":1})"), R"({"ok":true,"claims":0})");
    EXPECT_EQ(run(ctx, "ping"), kPong);
    // Later tests in the same process would otherwise still reach this lambda.
    set_touch_command_hook(nullptr);
}
