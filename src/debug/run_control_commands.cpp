// Run control and session commands: stepping, running and pausing the guest,
// the CPU view, the session's counters and save states. Every action goes
// through the Context, so the same handlers serve the headless session and the
// windowed observer.
#include <cstdio>

#include "armv4t/interpreter.h"
#include "debug/debug_command_handlers.h"
#include "debug/debug_commands.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"

namespace tarnwick::debug {

namespace {

// Upper bound for one run_frames request, inclusive: 1000000 is accepted and 1000001 refused. The
// handler replies only after its loop ends, so this also bounds how many steps a caller can wait
// for.
constexpr uint64_t kMaxRunFrames = 1000000;

// Common shape for both CPU representations, so the reply code needs no knowledge of which one is
// wired. cpsr is always the packed 32-bit word.
struct RegisterView {
    uint32_t r[16] = {};
    uint32_t cpsr = 0;
};

// The session's frame counter when wired, else the picture processor's.
uint64_t frame_value(const TcpDebugServer::Context& ctx) {
    // The order matters: a wired session counter wins even while it reads 0, and the picture
    // processor's count is used only when there is no such pointer.
    if (ctx.sync_frames) return *ctx.sync_frames;
    if (ctx.ppu) return ctx.ppu->frame_count;
    return 0;
}

// Fills v from the first CPU that is wired, arm_cpu before interp_cpu. With neither it returns
// false and leaves v untouched, so callers must check the result before reporting registers.
bool register_view(const TcpDebugServer::Context& ctx, RegisterView& v) {
    if (ctx.arm_cpu) {
        for (int i = 0; i < 16; ++i) v.r[i] = ctx.arm_cpu->R[i];
        v.cpsr = ctx.arm_cpu->cpsr;
        return true;
    }
    if (!ctx.interp_cpu) return false;
    const armv4t::CPUState& c = *ctx.interp_cpu;
    for (int i = 0; i < 16; ++i) v.r[i] = c.r[i];
    // The interpreter keeps its status register in a form of its own, so it is packed here to
    // match what the other branch copies directly.
    v.cpsr = armv4t::cpsr_pack(c.cpsr);
    return true;
}

// An unwired counter reads as zero, so a reply cannot tell it from a counter that is still at
// zero.
template <typename T>
T value_or_zero(const T* p) {
    return p ? *p : T{};
}

// A save-state or fingerprint file is a plain name inside the session's
// states folder: anything that could reach another folder is refused.
bool plain_file_name(const std::string& name) {
    // The search for ".." matches anywhere in the name, so "a..b" is refused too, while
    // "slot1.bin" passes.
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    for (const char c : name) {
        // A colon can name a drive on Windows, and a NUL would cut the name short wherever it is
        // used as a C string, so that the name opened would differ from the one checked.
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return true;
}

constexpr const char* kNotPlainName =
    "path must be a plain file name in the session's states folder (no folder separators or ..)";

// Reads "path" for the three file commands; false when a reply was written.
bool read_file_name(std::string_view line, std::string& reply, std::string& path) {
    // An empty path gets the same reply as an absent one, before the plain-name check is reached.
    if (!extract_string(line, "\"path\"", path) || path.empty()) {
        emit_error(reply, "missing path");
        return false;
    }
    if (!plain_file_name(path)) {
        emit_error(reply, kNotPlainName);
        return false;
    }
    return true;
}

}  // namespace

// Checks n, applies the optional keys once, then steps up to n frames before replying. With n = 0
// no frame runs, but the keys are still set and the reply is ok.
void cmd_run_frames(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply) {
    if (!ctx.step) return emit_error(reply, "step callback not wired");
    uint64_t n = 0;
    if (!extract_uint(line, "\"n\"", n)) return emit_error(reply, "missing n");
    if (n > kMaxRunFrames) return emit_error(reply, "n too large");
    uint64_t keys = 0;
    if (extract_uint(line, "\"keyinput\"", keys)) {
        if (!ctx.bus) return emit_error(reply, "bus unavailable");
        // Only the low ten bits reach the key register, one per GBA button: 0x7FF is stored as
        // 0x3FF.
        auto set_keys = [&] { ctx.bus->io.set_keyinput(static_cast<uint16_t>(keys & 0x3FF)); };
        // When hold_machine is wired, the key write goes through it instead of being made
        // directly. If it returns false, the command ends before any frame is stepped.
        if (!ctx.hold_machine) {
            set_keys();
        } else if (!ctx.hold_machine(set_keys)) {
            return emit_error(reply, "shutting down");
        }
    }
    // Counts successful steps only. With n = 5 and a third step that fails, done stays 2 and the
    // reply is ok:false with frames 2.
    uint64_t done = 0;
    while (done < n && ctx.step()) ++done;
    reply.clear();
    append_format(reply, "{\"ok\":%s,\"frames\":%llu,\"frame\":%llu}", done == n ? "true" : "false",
                  ull(done), ull(frame_value(ctx)));
}

void cmd_frame(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    reply.clear();
    append_format(reply, "{\"ok\":true,\"%s\":%llu}", "frame", ull(frame_value(ctx)));
}

// A step that returns false is not sent as an error: the reply has ok:false and still carries the
// frame number.
void cmd_step(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.step) return emit_error(reply, "step callback not wired");
    const bool ok = ctx.step();
    reply.clear();
    append_format(reply, "{\"ok\":%s,\"frame\":%llu}", ok ? "true" : "false", ull(frame_value(ctx)));
}

void cmd_step_inst(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.step_inst) return emit_error(reply, "step_inst callback not wired");
    // The refusal is asked for before anything executes. A non-null text becomes the error reply
    // and the instruction is not run; null lets the step go ahead.
    if (ctx.step_inst_refusal) {
        if (const char* why = ctx.step_inst_refusal()) return emit_error(reply, why);
    }
    const bool ok = ctx.step_inst();
    // Read after the step, so pc and the registers show where the instruction left the CPU.
    RegisterView v;
    const bool have_view = register_view(ctx, v);
    reply.clear();
    // The object is left open here because the registers are optional; the last line of the
    // handler closes it. Without a CPU view pc is reported as 0.
    append_format(reply, "{\"ok\":%s,\"pc\":%u,\"frame\":%llu,\"cycles\":%u,\"cycles_elapsed\":%llu",
                  ok ? "true" : "false", have_view ? v.r[15] : 0u, ull(frame_value(ctx)),
                  value_or_zero(ctx.last_step_cycles), ull(value_or_zero(ctx.cycles_elapsed)));
    if (have_view) {
        // Stops at r14, since r15 has already been sent as "pc".
        for (int i = 0; i < 15; ++i) append_format(reply, ",\"r%d\":%u", i, v.r[i]);
        append_format(reply, ",\"cpsr\":%u", v.cpsr);
    }
    reply += '}';
}

void cmd_continue(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (ctx.resume) ctx.resume();
    reply = "{\"ok\":true,\"run\":\"running\"}";
}

void cmd_pause(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (ctx.pause) ctx.pause();
    // The status is queried after the pause request, so it reflects whatever that request has
    // changed by then. The fixed text stands in only when no run_status is wired.
    reply = ctx.run_status ? ctx.run_status() : std::string("{\"ok\":true,\"run\":\"paused\"}");
}

void cmd_run_status(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.run_status) {
        reply = "{\"ok\":false,\"error\":\"no run_status\"}";
        return;
    }
    reply = ctx.run_status();
}

void cmd_registers(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    RegisterView v;
    // Unlike cmd_step_inst, which just omits the registers, this command has nothing else to
    // report and fails without a CPU.
    if (!register_view(ctx, v)) return emit_error(reply, "cpu unavailable");
    reply = "{\"ok\":true";
    for (int i = 0; i < 16; ++i) append_format(reply, ",\"r%d\":%u", i, v.r[i]);
    append_format(reply, ",\"cpsr\":%u}", v.cpsr);
}

void cmd_counters(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    reply.clear();
    // The first half ends in a comma and the second closes the object, so the two calls must stay
    // together and in this order.
    append_format(
        reply, "{\"ok\":true,\"steps\":%llu,\"irq_entries\":%llu,\"swi_entries\":%llu,\"halt_steps\":%llu,",
        ull(value_or_zero(ctx.steps)), ull(value_or_zero(ctx.irq_entries)),
        ull(value_or_zero(ctx.swi_entries)), ull(value_or_zero(ctx.halt_steps)));
    // sync_frames is the raw session counter, 0 when unwired, with no fallback to the picture
    // processor as in frame_value.
    append_format(
        reply,
        "\"vblank_irqs_raised\":%llu,\"cycles_elapsed\":%llu,\"last_step_cycles\":%u,\"sync_frames\":%llu}",
        ull(value_or_zero(ctx.vblank_irqs_raised)), ull(value_or_zero(ctx.cycles_elapsed)),
        value_or_zero(ctx.last_step_cycles), ull(value_or_zero(ctx.sync_frames)));
}

void cmd_misses(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.misses_query) return emit_error(reply, "misses_query callback not wired");
    reply = ctx.misses_query();
}

// The callback runs only after the name has passed read_file_name, which has already written the
// reply if it returns false.
void cmd_savestate_save(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply) {
    if (!ctx.savestate_save) return emit_error(reply, "savestate_save callback not wired");
    std::string path;
    if (!read_file_name(line, reply, path)) return;
    std::string error;
    if (!ctx.savestate_save(path, error)) {
        // The callback's own message is preferred; the generic text covers a failure that left
        // error empty.
        return emit_error(reply, error.empty() ? "savestate_save failed" : error.c_str());
    }
    reply = "{\"ok\":true,\"saved\":\"";
    // A plain name may still contain a double quote, which would end the JSON string early if it
    // were not escaped.
    json_append_escaped(reply, path);
    reply += "\"}";
}

void cmd_fp_save(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply) {
    if (!ctx.fp_save)
        return emit_error(reply, "fp_save callback not wired (insn fingerprinting unavailable)");
    std::string path;
    if (!read_file_name(line, reply, path)) return;
    // Filled in by the callback and reported only on success.
    uint32_t count = 0;
    std::string error;
    if (!ctx.fp_save(path, count, error))
        return emit_error(reply, error.empty() ? "fp_save failed" : error.c_str());
    reply.clear();
    append_format(reply, "{\"ok\":true,\"count\":%u}", count);
}

void cmd_savestate_load(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply) {
    if (!ctx.savestate_load) return emit_error(reply, "savestate_load callback not wired");
    std::string path;
    if (!read_file_name(line, reply, path)) return;
    std::string error;
    if (!ctx.savestate_load(path, error)) {
        return emit_error(reply, error.empty() ? "savestate_load failed" : error.c_str());
    }
    // Taken after the load, so the reply gives the pc and frame that the session now stands at.
    RegisterView v;
    const bool have_view = register_view(ctx, v);
    reply.clear();
    append_format(reply, "{\"ok\":true,\"pc\":%u,\"frame\":%llu}", have_view ? v.r[15] : 0u,
                  ull(frame_value(ctx)));
}

}  // namespace tarnwick::debug
