/*
 * Sends command lines to the debug server's dispatcher and compares the JSON replies, using
 * contexts that range from empty to a bus with a picture processor. No socket is involved: a test
 * fills a Context with raw pointers and callables, run() passes it to dispatch, and the reply
 * string is checked. The argument readers, the error writer and the hex writer are also called
 * directly. The break address, the touch hook and the runtime cycle counter belong to the whole
 * process, so tests that use them set them first or put them back afterwards.
 */
#include "debug/debug_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "json_check.h"
#include "runtime/runtime.h"

using qm_test::JsonCheck;
using tarnwick::debug::dispatch;
using tarnwick::debug::emit_error;
using tarnwick::debug::extract_string;
using tarnwick::debug::extract_uint;
using tarnwick::debug::json_emit_hex;
using tarnwick::debug::TcpDebugServer;

namespace {

// Also serves as a marker in the tests where one line names several commands: seeing this text
// means that ping answered.
const std::string kPong = R"({"ok":true,"who":"tarnwick_native"})";

// Inserts the message as it stands, without escaping. A caller expecting quotes, backslashes or
// control characters must pass text that is already escaped.
std::string error_reply(const std::string& message) {
    return R"({"ok":false,"error":")" + message + "\"}";
}

// The reply starts out as "stale", so a handler that appends to it or leaves it alone fails the
// exact comparisons. quit is reset to false for each call and copied out on request, which lets a
// test show that a command did not set it.
std::string run(const TcpDebugServer::Context& ctx, std::string_view line, bool* quit_out = nullptr) {
    std::string reply = "stale";
    bool quit = false;
    dispatch(ctx, line, reply, quit);
    if (quit_out) *quit_out = quit;
    return reply;
}

// Owns both parts and lends raw pointers to them, so it must outlive its contexts. The callables
// and counter pointers stay unset, which is what the "not wired" replies depend on.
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
    // The bare word, a JSON object and a quoted word are all accepted forms of the same command.
    for (const char* line : {"ping", R"({"cmd":"ping"})", R"("ping")"})
        EXPECT_EQ(run(empty, line), kPong) << line;
    // Bare words are compared exactly: other letter case or a trailing space makes the command
    // unknown, and an empty line gets the same error instead of silence.
    for (const char* line : {"PING", "", "ping ", R"({"cmd":"nothing"})"}) {
        EXPECT_EQ(run(empty, line), error_reply("unknown command")) << line;
    }
    bool quit = false;
    EXPECT_EQ(run(empty, R"({"cmd":"quit"})", &quit), R"({"ok":true,"bye":true})");
    EXPECT_TRUE(quit);
    EXPECT_EQ(run(empty, "ping", &quit), kPong);
    EXPECT_FALSE(quit);
}

// Every command of the set reaches its own handler, in table order, with
// the bus and picture-processor preconditions checked first.
TEST(DebugDispatch, EveryCommandIsRouted) {
    // One row states the reply to the same line in two contexts, so a precondition that is dropped
    // or checked in another order changes one of the two.
    struct Case {
        const char* line;
        std::string without_machine;  // empty Context
        std::string with_machine;     // bus and ppu set, no callables
    };
    // The rings are empty and the capture switches off in this process.
    const std::string anchor1 = R"({"ok":true,"pc":1,"armed":0,"fp_count":0,"count":0,"cyc":[]})";
    const std::string irq_none = R"({"ok":true,"total":0,"count":0,"entries":[]})";
    const std::string mmio_off =
        R"({"ok":true,"enabled":false,"total":0,"oldest":0,"first":0,"count":0,"entries":[]})";
    const std::string bus = error_reply("bus unavailable"), ppu = error_reply("ppu unavailable");
    const std::string running = R"({"ok":true,"run":"running"})", paused = R"({"ok":true,"run":"paused"})";
    // The memory commands below carry no addr or len. With a bus they reach this error, without
    // one they report the bus, which fixes the order of the two checks.
    const std::string window = error_reply("missing addr/len");
    const std::string symbol1 =
        R"({"ok":true,"addr":1,"name":null,"offset":0,"data_name":null,"data_offset":0})";
    // Neither context supplies counter pointers, and the reply lists zeros instead of an error.
    const std::string zeros =
        R"({"ok":true,"steps":0,"irq_entries":0,"swi_entries":0,"halt_steps":0,"vblank_irqs_raised":0,)"
        R"("cycles_elapsed":0,"last_step_cycles":0,"sync_frames":0})";
    // The set_break_pc row passes addr instead of value on purpose of the error path: it is
    // answered with "missing value", and the process-wide break address is left alone.
    const Case cases[] = {
        {R"({"cmd":"run_frames","n":1})", error_reply("step callback not wired"),
         error_reply("step callback not wired")},
        {R"({"cmd":"frame"})", R"({"ok":true,"frame":0})", R"({"ok":true,"frame":0})"},
        {R"({"cmd":"step_inst"})", error_reply("step_inst callback not wired"),
         error_reply("step_inst callback not wired")},
        {R"({"cmd":"step"})", error_reply("step callback not wired"), error_reply("step callback not wired")},
        {R"({"cmd":"step_to_vblank"})", error_reply("step callback not wired"),
         error_reply("step callback not wired")},
        {R"({"cmd":"continue"})", running, running},
        {R"({"cmd":"resume"})", running, running},
        {R"({"cmd":"pause"})", paused, paused},
        {R"({"cmd":"run_status"})", error_reply("no run_status"), error_reply("no run_status")},
        {R"({"cmd":"read_oam","addr":0,"len":4})", bus,
         R"({"ok":true,"base":117440512,"len":4,"data":"00000000"})"},
        {R"({"cmd":"read_pal"})", bus, window},
        {R"({"cmd":"read_vram"})", bus, window},
        {R"({"cmd":"read_iwram"})", bus, window},
        {R"({"cmd":"read_ewram"})", bus, window},
        {R"({"cmd":"read_io"})", bus, window},
        {R"({"cmd":"matrix_state"})", bus,
         R"({"ok":true,"active":false,"command":0,"physical":0,"virtual":0,"size":4096,"commands":0,)"
         R"("mappings":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})"},
        {R"({"cmd":"m4a_dump"})", bus, ""},
        {R"({"cmd":"m4a_detect"})", bus, R"({"ok":true,"sigs":[]})"},
        {R"({"cmd":"set_keyinput","value":1})", bus, R"({"ok":true})"},
        {R"({"cmd":"set_break_pc","addr":1})", error_reply("missing value"), error_reply("missing value")},
        {R"({"cmd":"symbol","addr":1})", symbol1, symbol1},
        {R"({"cmd":"ppu_state"})", ppu, ""},
        {R"({"cmd":"screenshot"})", ppu, ""},
        {R"({"cmd":"audio_samples"})", bus, ""},
        {R"({"cmd":"audio_cap"})", bus, ""},
        {R"({"cmd":"audio_state"})", bus, ""},
        {R"({"cmd":"audio_trace"})", bus, R"({"ok":true,"enabled":false,"entries":[]})"},
        {R"({"cmd":"runtime_trace"})", error_reply("runtime trace unavailable"),
         error_reply("runtime trace unavailable")},
        {R"({"cmd":"cyc_anchor","pc":1})", anchor1, anchor1},
        {R"({"cmd":"irq_cap"})", irq_none, irq_none},
        {R"({"cmd":"mmio_cap"})", mmio_off, mmio_off},
        {R"({"cmd":"state_hash"})", bus, ""},
        {R"({"cmd":"registers"})", error_reply("cpu unavailable"), error_reply("cpu unavailable")},
        {R"({"cmd":"counters"})", zeros, zeros},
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
    for (const Case& c : cases) {
        EXPECT_EQ(run(empty, c.line), c.without_machine) << c.line;
        // An empty expectation: a long reply checked elsewhere; here only
        // that the command was answered successfully.
        if (c.with_machine.empty()) {
            EXPECT_EQ(run(wired, c.line).rfind(R"({"ok":true,)", 0), 0u) << c.line;
        } else {
            EXPECT_EQ(run(wired, c.line), c.with_machine) << c.line;
        }
        // This dispatches the command again on the same machine, after the comparison above. A new
        // row must therefore still give a valid reply the second time, even if the first run
        // changed something, as set_keyinput and audio_samples do.
        EXPECT_TRUE(JsonCheck::valid(run(wired, c.line))) << c.line;
    }
    // A bus without a picture processor is still "ppu unavailable".
    TcpDebugServer::Context bus_only;
    bus_only.bus = m.bus.get();
    EXPECT_EQ(run(bus_only, R"({"cmd":"screenshot"})"), ppu);
}

TEST(DebugDispatch, LooseMatchingOrder) {
    Machine m;
    const TcpDebugServer::Context ctx = m.ctx();
    const std::string frame = R"({"ok":true,"frame":0})";
    struct Case {
        const char* line;
        std::string reply;
    };
    // A quoted name counts wherever it stands, as a value or as a key. In the screenshot row the
    // key "frame" is enough for the frame command to answer, and in the pause row "continue" wins
    // because it is tried earlier. The run_status row is different: it also holds "frame", yet
    // run_status answers.
    const Case cases[] = {
        // Earlier entries win wherever their quoted name occurs.
        {R"({"cmd":"savestate_save","path":"ping"})", kPong},
        {R"({"cmd":"pause","then":"continue"})", R"({"ok":true,"run":"running"})"},
        {R"({"cmd":"screenshot","frame":1})", frame},
        {R"({"cmd":"run_status","frame":1,"emu_scale":2})", R"({"ok":false,"error":"no run_status"})"},
        // Quoted names never match inside longer names.
        {R"({"cmd":"read_io_extra"})", error_reply("unknown command")},
        {R"({"cmd":"steps"})", error_reply("unknown command")},
        {R"({"cmd":"step_to_vblank"})", error_reply("step callback not wired")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(ctx, c.line), c.reply) << c.line;
}

TEST(DebugDispatch, PreDispatchComesFirst) {
    TcpDebugServer::Context ctx;
    std::string seen;
    // Returning false passes the line on to the command table; returning true ends the dispatch
    // with the reply written here.
    ctx.pre_dispatch = [&](const std::string& line, std::string& reply) {
        seen = line;
        if (line.find("\"mine\"") == std::string::npos) return false;
        reply = R"({"ok":true,"mine":1})";
        return true;
    };
    // The line also contains a quoted "ping", which the table would have answered had it been
    // consulted first.
    EXPECT_EQ(run(ctx, R"({"cmd":"mine","x":"ping"})"), R"({"ok":true,"mine":1})");
    EXPECT_EQ(run(ctx, "ping"), kPong);
    EXPECT_EQ(seen, "ping");
}

TEST(DebugArguments, ExtractUint) {
    struct Case {
        const char* line;
        const char* key;
        bool found;
        uint64_t value;
    };
    // The reader finds the first quoted occurrence of the key, then the next colon, then reads
    // digits up to the first character that does not fit, so 1e3 and 1.5 both give 1. In the
    // "label" row the first "n" is a value, and the colon after it belongs to "x", hence 9. The
    // largest decimal is 2^64 + 1 and wraps to 1.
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
        // A marker that no row expects as a result. It must survive a failed read, so that callers
        // can keep a default in the output variable.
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
    // Raw literals keep the backslashes, so the decoder sees the escapes as a client would send
    // them. The surrogate row combines 0xD83D and 0xDE00 into U+1F600, four bytes in UTF-8. Half a
    // pair, too few hex digits or an unknown escape rejects the whole string instead of returning
    // a part of it.
    const Case cases[] = {
        {R"({"path":"saves/a.state"})", true, "saves/a.state"},
        {R"({"path":  "x"})", true, "x"},
        {R"({"path":"C:\\dir\\f.gbas"})", true, R"(C:\dir\f.gbas)"},
        {R"({"path":"a\"b"})", true, "a\"b"},
        // JSON escapes are decoded; \u escapes to UTF-8, surrogate pairs too.
        {R"({"path":"a\nb"})", true, "a\nb"},
        {R"({"path":"a\/b\tc"})", true, "a/b\tc"},
        {R"({"path":"\u00e9.state"})", true, "\xC3\xA9.state"},
        {R"({"path":"\u00E9\u20ac"})", true, "\xC3\xA9\xE2\x82\xAC"},
        {R"({"path":"\ud83d\ude00"})", true, "\xF0\x9F\x98\x80"},
        {R"({"path":"\u0041"})", true, "A"},
        {R"({"path":"\u00"})", false, nullptr},
        {R"({"path":"\u00zz"})", false, nullptr},
        {R"({"path":"\ude00"})", false, nullptr},
        {R"({"path":"\ud83dx"})", false, nullptr},
        {R"({"path":"\q"})", false, nullptr},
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
        // The value is null in the rows that fail, so it is used only when found is set; otherwise
        // the output must be unchanged.
        EXPECT_EQ(out, c.found ? c.value : "untouched") << c.line;
    }
    std::string out = "untouched";
    // The input ends right after a backslash, so the escape has no second character and the reader
    // has to stop at the end of the line.
    EXPECT_FALSE(extract_string(R"({"path":"ends\)", R"("path")", out));
    EXPECT_EQ(out, "untouched");
}

TEST(DebugReplies, ErrorsAreValidJsonWhateverTheMessage) {
    // Old text in the reply has to be replaced, not extended.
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
    // A raw line break, an unknown escape and a byte that is not UTF-8 must be refused too,
    // otherwise the validity checks in the loop above would prove little.
    EXPECT_FALSE(JsonCheck::valid("{\"ok\":false,\"error\":\"a\nb\"}"));
    EXPECT_FALSE(JsonCheck::valid("{\"ok\":false,\"error\":\"a\\qb\"}"));
    EXPECT_FALSE(JsonCheck::valid("{\"ok\":false,\"error\":\"\xFF\"}"));
}

TEST(DebugReplies, HexStrings) {
    // The existing text shows that the hex writer appends and adds its own quotes. Error replies,
    // by contrast, overwrite the string.
    std::string reply = "x:";
    const uint8_t bytes[] = {0x00, 0xAB, 0xFF};
    json_emit_hex(reply, bytes, 3);
    EXPECT_EQ(reply, "x:\"00abff\"");
    reply.clear();
    // A null pointer is accepted together with length 0 and still yields a complete, empty JSON
    // string.
    json_emit_hex(reply, nullptr, 0);
    EXPECT_EQ(reply, "\"\"");
}

TEST(TouchRouting, NotAvailableUntilRegistered) {
    using tarnwick::debug::route_touch_command;
    using tarnwick::debug::set_touch_command_hook;
    // The hook is shared by the whole process, so it is cleared first to make the result
    // independent of tests that ran earlier.
    set_touch_command_hook(nullptr);
    std::string reply = "untouched";
    // True means that the line was claimed, not that it succeeded. Without a hook, touch commands
    // get their own error here and do not fall through to "unknown command".
    EXPECT_TRUE(route_touch_command(R"({"cmd":"touch_status"})", reply));
    EXPECT_EQ(reply, error_reply("touch commands not available"));
    reply = "untouched";
    // key_synth belongs to the touch commands although its name lacks the "touch_" prefix.
    EXPECT_TRUE(route_touch_command(R"({"cmd":"key_synth","limit":3})", reply));
    EXPECT_EQ(reply, error_reply("touch commands not available"));
    reply = "untouched";
    // "touch_" only inside another command's value is not a touch command.
    EXPECT_FALSE(route_touch_command(R"({"cmd":"savestate_save","path":"touch_x"})", reply));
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
    // The router has the signature of pre_dispatch and can be assigned directly; its false result
    // for other lines lets ping reach the table below.
    ctx.pre_dispatch = tarnwick::debug::route_touch_command;
    // The quoted "frame" in this line would match a table entry, so the touch reply shows that the
    // hook ran before the table.
    EXPECT_EQ(run(ctx, R"({"cmd":"touch_tap","frame":1})"), R"({"ok":true,"claims":0})");
    EXPECT_EQ(run(ctx, "ping"), kPong);
    // Removes the stub so that later tests in the process do not get its reply.
    set_touch_command_hook(nullptr);
}

// ---- Run control and session commands ----

TEST(RunControl, RunFramesCountsAndLimits) {
    Machine m;
    TcpDebugServer::Context ctx = m.ctx();
    // With fail_at at -1 the step callback cannot fail, since calls counts up from 0. Setting
    // fail_at to k after resetting calls gives k good steps and then failures.
    int calls = 0, fail_at = -1;
    uint64_t frame = 0;
    ctx.sync_frames = &frame;
    ctx.step = [&] {
        // A failing step returns before either counter moves, so the reported frame number covers
        // completed steps alone.
        if (calls == fail_at) return false;
        ++calls;
        ++frame;
        return true;
    };
    EXPECT_EQ(run(ctx, R"({"cmd":"run_frames","n":10})"), R"({"ok":true,"frames":10,"frame":10})");
    // The limit is checked before stepping: the n 0 run further down still reports frame 10.
    EXPECT_EQ(run(ctx, R"({"cmd":"run_frames","n":1000001})"), error_reply("n too large"));
    EXPECT_EQ(run(ctx, R"({"cmd":"run_frames"})"), error_reply("missing n"));
    // Keys are applied once before stepping, even with n 0.
    EXPECT_EQ(run(ctx, R"({"cmd":"run_frames","n":0,"keyinput":"0xFFFE"})"),
              R"({"ok":true,"frames":0,"frame":10})");
    // The key register keeps ten bits, so 0xFFFE is stored as 0x3FE. A cleared bit means a pressed
    // key.
    EXPECT_EQ(m.bus->io.read16(0x130), 0x3FE);
    // A step that cannot reach the VBlank stops the run there.
    calls = 0;
    fail_at = 3;
    // Three steps succeed and the fourth fails, which takes the frame from 10 to 13. The reply
    // reports the completed part along with ok false.
    EXPECT_EQ(run(ctx, R"({"cmd":"run_frames","n":5})"), R"({"ok":false,"frames":3,"frame":13})");
    // calls still equals fail_at, so this single step fails as well and the frame stays at 13.
    EXPECT_EQ(run(ctx, R"({"cmd":"step"})"), R"({"ok":false,"frame":13})");
    // Keys without a bus: refused before anything is stepped.
    TcpDebugServer::Context no_bus;
    no_bus.step = ctx.step;
    EXPECT_EQ(run(no_bus, R"({"cmd":"run_frames","n":1,"keyinput":1})"), error_reply("bus unavailable"));
}

TEST(RunControl, RegistersAndStepInst) {
    ArmCpuState cpu{};
    // Multiples of three give the registers distinct values, so a swapped or skipped register
    // changes the reply.
    for (int i = 0; i < 16; ++i) cpu.R[i] = static_cast<uint32_t>(i * 3);
    cpu.cpsr = 0x6000001F;
    TcpDebugServer::Context ctx;
    ctx.arm_cpu = &cpu;
    std::string expected = R"({"ok":true)";
    for (int i = 0; i < 16; ++i) expected += ",\"r" + std::to_string(i) + "\":" + std::to_string(i * 3);
    expected += R"(,"cpsr":1610612767})";
    EXPECT_EQ(run(ctx, R"({"cmd":"registers"})"), expected);

    // Only the interpreter's state: the status word is composed from flags.
    armv4t::CPUState interp{};
    // N is bit 31 and T is bit 5, so with mode 0x1F the word is 0x8000003F, printed as 2147483711.
    interp.cpsr.n = 1;
    interp.cpsr.t = 1;
    interp.cpsr.mode = 0x1F;
    TcpDebugServer::Context only_interp;
    only_interp.interp_cpu = &interp;
    EXPECT_NE(run(only_interp, R"({"cmd":"registers"})").find(R"("cpsr":2147483711})"), std::string::npos);

    // step_inst lists r0-r14; r15 is the pc member.
    uint32_t last = 7;
    uint64_t elapsed = 99;
    ctx.last_step_cycles = &last;
    ctx.cycles_elapsed = &elapsed;
    // Moves the pc as a two-byte instruction would: R[15] starts at 15 * 3 = 45, and the reply has
    // to show 47, the value after the step.
    ctx.step_inst = [&] {
        cpu.R[15] += 2;
        return true;
    };
    const std::string r = run(ctx, R"({"cmd":"step_inst"})");
    EXPECT_EQ(r.rfind(R"({"ok":true,"pc":47,"frame":0,"cycles":7,"cycles_elapsed":99,"r0":0,)", 0), 0u) << r;
    EXPECT_NE(r.find(R"("r14":42,"cpsr":1610612767})"), std::string::npos) << r;
    EXPECT_EQ(r.find("\"r15\""), std::string::npos);

    // A refusal (the guest runs on another thread) runs nothing.
    ctx.step_inst_refusal = [] { return "step_inst needs a paused core (send pause first)"; };
    EXPECT_EQ(run(ctx, R"({"cmd":"step_inst"})"),
              error_reply("step_inst needs a paused core (send pause first)"));
    // The pc is still 47, which shows that the refusal was consulted before the step callback and
    // that the callback did not run.
    EXPECT_EQ(cpu.R[15], 47u);
}

TEST(RunControl, PauseAndStatusUseTheCallables) {
    TcpDebugServer::Context ctx;
    int resumed = 0, paused = 0;
    ctx.resume = [&] { ++resumed; };
    ctx.pause = [&] { ++paused; };
    EXPECT_EQ(run(ctx, R"({"cmd":"pause"})"), R"({"ok":true,"run":"paused"})");
    // Once this callable is set, pause replies with its text instead of the fixed "paused" object.
    // resume keeps its fixed reply even then.
    ctx.run_status = [] { return std::string(R"({"ok":true,"run":"windowed"})"); };
    EXPECT_EQ(run(ctx, R"({"cmd":"pause"})"), R"({"ok":true,"run":"windowed"})");
    EXPECT_EQ(run(ctx, R"({"cmd":"run_status"})"), R"({"ok":true,"run":"windowed"})");
    EXPECT_EQ(run(ctx, R"({"cmd":"resume"})"), R"({"ok":true,"run":"running"})");
    // Both pause commands called the callback; asking for run_status did not.
    EXPECT_EQ(paused, 2);
    EXPECT_EQ(resumed, 1);
}

// The file commands take a plain name inside the session's states folder;
// anything that could name another folder is refused before the callable.
TEST(RunControl, FileCommandsTakePlainNamesOnly) {
    TcpDebugServer::Context ctx;
    // Records the names that reach a callable, in order. It proves both that refused names are
    // stopped earlier and that accepted ones arrive decoded.
    std::vector<std::string> seen;
    ctx.savestate_save = [&](const std::string& p, std::string&) {
        seen.push_back(p);
        return true;
    };
    ctx.savestate_load = [&](const std::string& p, std::string& error) {
        seen.push_back(p);
        // The message contains quotes, so the reply is valid JSON only if the handler escapes the
        // error text.
        error = "snapshot: cannot open \"" + p + "\"";
        return false;
    };
    ctx.fp_save = [&](const std::string& p, uint32_t& count, std::string& error) {
        seen.push_back(p);
        // The count is set before the outcome is known, so the failing call also leaves 12 there.
        // The reply has to follow the return value, not the count.
        count = 12;
        if (p != "long.bin") return true;
        error = "fp_save: could not write states/long.bin (File name too long)";
        return false;
    };
    const std::string refused = error_reply(
        "path must be a plain file name in the session's states folder (no folder separators or ..)");
    // These names are pasted into JSON text, so the fourth one reaches the path check as a\b after
    // decoding. The check is strict: two dots in the middle of a name are refused, and so is a
    // colon.
    const char* bad[] = {"../a", "/etc/passwd", "a/b", "a\\\\b", "..", ".", "x..y", "C:x"};
    for (const char* name : bad) {
        for (const char* cmd : {"savestate_save", "savestate_load", "fp_save"}) {
            const std::string line = std::string(R"({"cmd":")") + cmd + R"(","path":")" + name + "\"}";
            EXPECT_EQ(run(ctx, line), refused) << line;
        }
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(run(ctx, R"({"cmd":"savestate_save","path":""})"), error_reply("missing path"));
    // A quote is allowed in a plain name. It is decoded for the callable, as the list at the end
    // shows, and escaped again in the reply.
    EXPECT_EQ(run(ctx, R"({"cmd":"savestate_save","path":"a\"b.state"})"),
              R"({"ok":true,"saved":"a\"b.state"})");
    EXPECT_EQ(run(ctx, R"({"cmd":"fp_save","path":"ring.bin"})"), R"({"ok":true,"count":12})");
    // A write that failed is an error with its reason, whatever the count.
    EXPECT_EQ(run(ctx, R"({"cmd":"fp_save","path":"long.bin"})"),
              error_reply("fp_save: could not write states/long.bin (File name too long)"));
    const std::string load = run(ctx, R"({"cmd":"savestate_load","path":"x.state"})");
    EXPECT_EQ(load, R"({"ok":false,"error":"snapshot: cannot open \"x.state\""})");
    EXPECT_TRUE(JsonCheck::valid(load));
    EXPECT_EQ(seen, (std::vector<std::string>{"a\"b.state", "ring.bin", "long.bin", "x.state"}));
}

// ---- Machine inspection ----

TEST(Inspection, StateHashOfZeroMemory) {
    Machine m;
    // The cycle count in the reply is process-wide, not part of the Machine, so it is reset to
    // make the expected text exact.
    runtime_set_cycles(0);
    const TcpDebugServer::Context ctx = m.ctx();
    const std::string zero =
        R"({"ok":true,"cycles":0,"iwram":"1d08ce74c4230383","ewram":"2469b722f7cd0383","vram":"c6ba2821652f0383",)"
        R"("pal":"c8a6259ce7a13383","oam":"c8a6259ce7a13383","hash":"9b95b1ea3136e144"})";
    EXPECT_EQ(run(ctx, R"({"cmd":"state_hash"})"), zero);
    // Asking twice shows that taking the hash does not alter what is hashed.
    EXPECT_EQ(run(ctx, R"({"cmd":"state_hash"})"), zero);
    // This is the last byte of the 96 KiB of video memory, so the hash has to cover the region to
    // its end. The internal memory hash must stay as it was.
    m.bus->vram[0x17FFF] = 1;
    const std::string changed = run(ctx, R"({"cmd":"state_hash"})");
    EXPECT_EQ(changed.find("c6ba2821652f0383"), std::string::npos);
    EXPECT_NE(changed.find("\"iwram\":\"1d08ce74c4230383\""), std::string::npos);
}

TEST(Inspection, ScreenshotSizeFollowsTheView) {
    struct Case {
        uint32_t left, right, top, bottom;
        uint32_t w, h;
    };
    // Margins add to the 240 by 160 screen on both sides: 53 + 240 + 53 = 346.
    const Case cases[] = {
        {0, 0, 0, 0, 240, 160}, {8, 8, 0, 0, 256, 160}, {53, 53, 0, 0, 346, 160}, {0, 0, 8, 8, 240, 176}};
    for (const Case& c : cases) {
        Machine m;
        m.ppu->set_view_margins(c.left, c.right, c.top, c.bottom);
        const std::string r = run(m.ctx(), R"({"cmd":"screenshot"})");
        const std::string head =
            "{\"ok\":true,\"w\":" + std::to_string(c.w) + ",\"h\":" + std::to_string(c.h) + ",\"data\":\"";
        ASSERT_EQ(r.rfind(head, 0), 0u) << r.substr(0, 60);
        // Subtracting the head and the two closing characters leaves the pixel digits. A pixel
        // takes six, so the plain view needs 240 * 160 * 6 = 230,400.
        const size_t hex = r.size() - head.size() - 2;
        EXPECT_EQ(hex, size_t{c.w} * c.h * 6) << c.w;
        EXPECT_EQ(r.substr(r.size() - 2), "\"}");
    }
}

TEST(Inspection, PpuStateAndControls) {
    Machine m;
    // The bytes go straight into the register array, lowest first, and form 0xFFFFFF00. The reply
    // prints this as unsigned 4294967040, not as -256.
    m.bus->io.regs[0x28] = 0x00;
    m.bus->io.regs[0x29] = 0xFF;
    m.bus->io.regs[0x2A] = 0xFF;
    m.bus->io.regs[0x2B] = 0xFF;
    const std::string r = run(m.ctx(), R"({"cmd":"ppu_state"})");
    EXPECT_TRUE(JsonCheck::valid(r)) << r;
    EXPECT_NE(r.find(R"("bg2x":4294967040,)"), std::string::npos) << r;
    EXPECT_NE(r.find(R"("bg0cnt":0,"bg0hofs":0,"bg0vofs":0,"bg1cnt")"), std::string::npos) << r;
    // The last nine characters are compared, so bldy must be the final member of the reply.
    EXPECT_EQ(r.substr(r.size() - 9), R"("bldy":0})");

    EXPECT_EQ(run(m.ctx(), R"({"cmd":"set_keyinput","value":"0xFFFF"})"), R"({"ok":true})");
    // The six bits above the ten keys are dropped.
    EXPECT_EQ(m.bus->io.read16(0x130), 0x3FF);
    EXPECT_EQ(run(m.ctx(), R"({"cmd":"set_keyinput","value":0})"), R"({"ok":true})");
    EXPECT_EQ(m.bus->io.read16(0x130), 0);
    TcpDebugServer::Context empty;
    EXPECT_EQ(run(empty, R"({"cmd":"set_break_pc","value":"0x08000120"})"), R"({"ok":true})");
    EXPECT_EQ(g_runtime_break_pc, 0x08000120u);
    // The break address is global, so it is cleared again to keep it from affecting other tests.
    g_runtime_break_pc = 0;
    // Both the bus and the value are missing here; the bus is reported because it is checked
    // first.
    EXPECT_EQ(run(empty, R"({"cmd":"set_keyinput"})"), error_reply("bus unavailable"));
    // The address is 2^36 and comes back whole, although it does not fit in 32 bits.
    EXPECT_EQ(run(empty, R"({"cmd":"symbol","addr":"0x1000000000"})"),
              R"({"ok":true,"addr":68719476736,"name":null,"offset":0,"data_name":null,"data_offset":0})");
    EXPECT_EQ(run(empty, R"({"cmd":"symbol"})"), error_reply("missing addr"));
}

// ---- Memory and I/O windows ----

TEST(MemoryWindows, BoundsAndOffsets) {
    Machine m;
    // Distinct marker bytes show that a read used the right region and offset; the one in oam is
    // the region's last byte.
    m.bus->ewram[0x10] = 0xAB;
    m.bus->palette[0x10] = 0x12;
    m.bus->oam[0x3FF] = 0x77;
    const std::string out = error_reply("out of range"), missing = error_reply("missing addr/len");
    struct Case {
        const char* line;
        std::string reply;
    };
    // An address may be an offset or absolute: 16 and 0x02000010 read the same ewram byte, and the
    // reply gives the absolute base for both. A window of length 0 may start exactly at the end of
    // a region, while one more byte is out of range. The all-ones address with len 2 would wrap to
    // 1 if the two were simply added, so the bounds check must not be misled by overflow. The key
    // register reads ff03 because the low byte comes first.
    const Case cases[] = {
        {R"({"cmd":"read_pal","addr":"0x05000010","len":4})",
         R"({"ok":true,"base":83886096,"len":4,"data":"12000000"})"},
        {R"({"cmd":"read_ewram","addr":16,"len":1})", R"({"ok":true,"base":33554448,"len":1,"data":"ab"})"},
        {R"({"cmd":"read_ewram","addr":"0x02000010","len":1})",
         R"({"ok":true,"base":33554448,"len":1,"data":"ab"})"},
        {R"({"cmd":"read_iwram","addr":"0x02000000","len":1})", out},
        {R"({"cmd":"read_oam","addr":"0x07000400","len":0})",
         R"({"ok":true,"base":117441536,"len":0,"data":""})"},
        {R"({"cmd":"read_oam","addr":"0x070003FF","len":1})",
         R"({"ok":true,"base":117441535,"len":1,"data":"77"})"},
        {R"({"cmd":"read_oam","addr":"0x07000400","len":1})", out},
        {R"({"cmd":"read_oam","addr":0,"len":1025})", out},
        {R"({"cmd":"read_vram","addr":"0x06018000","len":0})",
         R"({"ok":true,"base":100761600,"len":0,"data":""})"},
        {R"({"cmd":"read_vram","addr":"0x06018000","len":1})", out},
        {R"({"cmd":"read_vram","addr":"0xFFFFFFFFFFFFFFFF","len":2})", out},
        {R"({"cmd":"read_ewram","addr":0,"len":"0xFFFFFFFFFFFFFFFF"})", out},
        {R"({"cmd":"read_iwram","addr":0})", missing},
        {R"({"cmd":"read_iwram","len":1})", missing},
        {R"({"cmd":"read_io","addr":"0x03FFFFFF","len":1})", out},
        {R"({"cmd":"read_io","addr":"0x05000000","len":1})", out},
        {R"({"cmd":"read_io","addr":"0x04000400","len":0})",
         R"({"ok":true,"base":67109888,"len":0,"data":""})"},
        {R"({"cmd":"read_io","addr":"0x04000130","len":2})",
         R"({"ok":true,"base":67109168,"len":2,"data":"ff03"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(m.ctx(), c.line), c.reply) << c.line;
    // An absolute I/O address and its offset read the same live byte.
    EXPECT_EQ(run(m.ctx(), R"({"cmd":"read_io","addr":"0x04000004","len":1})").substr(30),
              run(m.ctx(), R"({"cmd":"read_io","addr":4,"len":1})").substr(30));
}
