#include "debug/save_state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "debug/mod_state.h"
#include "debug/snapshot.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "gba/save.h"
#include "runtime/cpu_state.h"
#include "runtime/durable_file.h"
#include "runtime/regular_file.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"

namespace tarnwick::debug {

namespace {

constexpr uint32_t kCallStackCapacity = 1024;
constexpr size_t kCpuRecordBytes = sizeof(ArmCpuState);
constexpr size_t kMetaBytes = 24;
constexpr size_t kRunBytes = 17;
// The runtime's device clock never runs a frame or more behind the CPU.
constexpr uint64_t kMaxDeviceLag = gba::GbaPpu::kCyclesPerFrame;
// The cycles left to the next device event, as a run leaves them: the
// runtime sets them to the nearest event of the picture processor, timers,
// serial port and sound, never more than the picture processor's farthest
// (a line's first dot to its HBlank: 252 dots of 4 cycles), and not below
// 1; every charge that spends them settles at once and sets them again, so
// between instructions, where states are saved, they are never below 1. A
// machine that has not run its first instruction yet holds 0 (the first
// charge settles).
constexpr int64_t kMinEventBudget = 0;
constexpr int64_t kMaxEventBudget = int64_t{gba::GbaPpu::kCyclesPerDot} * gba::GbaPpu::kHblankStartDot;
static_assert(kMaxEventBudget == 1008);
static_assert(kMaxSaveStateFileBytes >= (64ull << 20) + 8 + 8 +
                                            kMaxModStateProviders * (10ull + kMaxModStateIdLength +
                                                                     kMaxModStatePayloadBytes),
              "a state with a full mod catalog must stay loadable");

constexpr uint32_t tag_value(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

constexpr uint32_t kTagCpu = tag_value("CPU0");
constexpr uint32_t kTagBus = tag_value("BUS0");
constexpr uint32_t kTagIo = tag_value("IO_0");
constexpr uint32_t kTagAudio = tag_value("AUD0");
constexpr uint32_t kTagSave = tag_value("SAV0");
constexpr uint32_t kTagPpu = tag_value("PPU0");
constexpr uint32_t kTagMeta = tag_value("META");
constexpr uint32_t kTagRun = tag_value("RUN0");
constexpr uint32_t kTagMods = tag_value("MODS");

struct Span {
    uint64_t offset = 0;
    uint64_t length = 0;
};

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

void sha1_field(const char* rom_sha1, uint8_t out[40]) {
    std::memset(out, 0, 40);
    if (!rom_sha1) return;
    for (int i = 0; i < 40 && rom_sha1[i] != '\0'; ++i) out[i] = static_cast<uint8_t>(rom_sha1[i]);
}

void append_section(SnapshotWriter& image, const char (&tag)[5], const std::vector<uint8_t>& payload) {
    image.bytes(tag, 4);
    image.u32(static_cast<uint32_t>(payload.size()));
    image.bytes(payload.data(), payload.size());
}

template <typename Device>
std::vector<uint8_t> device_payload(const Device& device) {
    SnapshotWriter w;
    device.serialize(w);
    return w.take();
}

class SectionMap {
public:
    SectionMap(const uint8_t* data, const std::unordered_map<uint32_t, Span>& map) : data_(data), map_(map) {}
    bool has(uint32_t tag) const { return map_.count(tag) != 0; }
    Span span(uint32_t tag) const {
        auto it = map_.find(tag);
        return it == map_.end() ? Span{} : it->second;
    }
    SnapshotReader reader(uint32_t tag) const {
        auto it = map_.find(tag);
        if (it == map_.end()) return SnapshotReader{};
        return SnapshotReader(data_ + it->second.offset, static_cast<size_t>(it->second.length));
    }

private:
    const uint8_t* data_;
    const std::unordered_map<uint32_t, Span>& map_;
};

// Why a CPU record cannot be run, or empty: a mode the processor does not
// have, or a pc not aligned for its instruction set, would reach an
// undefined instruction at the first step.
bool valid_mode(uint32_t psr) {
    switch (psr & CPSR_MODE_MASK) {
        case ARM_MODE_USR:
        case ARM_MODE_FIQ:
        case ARM_MODE_IRQ:
        case ARM_MODE_SVC:
        case ARM_MODE_ABT:
        case ARM_MODE_UND:
        case ARM_MODE_SYS:
            return true;
        default:
            return false;
    }
}

// The field, its mode bits and the modes there are.
std::string mode_text(const char* field, uint32_t psr) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%s 0x%08X has mode bits 0x%02X; the processor's modes are 0x10-0x13, 0x17, 0x1B and 0x1F",
                  field, psr, psr & CPSR_MODE_MASK);
    return text;
}

std::string cpu_record_problem(const ArmCpuState& cpu) {
    static const char* const kSpsrNames[6] = {"", "SPSR_fiq", "SPSR_irq", "SPSR_svc", "SPSR_abt", "SPSR_und"};
    if (!valid_mode(cpu.cpsr)) return "no valid processor mode: " + mode_text("cpsr", cpu.cpsr);
    const bool thumb = (cpu.cpsr & CPSR_T_BIT) != 0;
    if ((cpu.R[15] & (thumb ? 1u : 3u)) != 0) return "pc not aligned for its instruction set";
    // A saved status register is zero until its mode is first entered; any
    // other value must name a mode, or the exception return that restores
    // it would leave the processor in none.
    for (int bank = 1; bank < 6; ++bank) {
        const uint32_t spsr = cpu.spsr_bank[bank];
        if (spsr != 0 && !valid_mode(spsr)) {
            return "saved status register with no valid processor mode: " + mode_text(kSpsrNames[bank], spsr);
        }
    }
    // The mode the processor is in was entered, so its own saved status
    // register holds the status it came from: zero there is as bad as any
    // other value without a mode, since its exception return restores it
    // first. (The reset state is the one exception: Supervisor mode at the
    // reset vector before anything has run.)
    const uint32_t bank = arm_mode_bank(cpu.cpsr);
    const bool reset_state = (cpu.cpsr & CPSR_MODE_MASK) == ARM_MODE_SVC && cpu.R[15] == 0;
    if (bank != 0 && !valid_mode(cpu.spsr_bank[bank]) && !reset_state) {
        return "the current mode's saved status register holds no valid processor mode: " +
               mode_text(kSpsrNames[bank], cpu.spsr_bank[bank]);
    }
    return {};
}

std::string save_chip_text(const gba::GbaSave& save) {
    if (save.sram_enabled) return "SRAM of " + std::to_string(save.sram_size) + " bytes";
    if (save.flash_enabled) return "Flash of " + std::to_string(save.flash_size) + " bytes";
    if (save.eeprom_enabled) return "EEPROM of " + std::to_string(save.eeprom_size) + " bytes";
    return "no save chip";
}

std::string damaged(const char* tag, const char* why) {
    return std::string("snapshot: damaged ") + tag + " section (" + why + ")";
}

// Reads every present device section into scratch devices and checks that
// each reading code took its payload whole: no short read, no refusal by the
// device, nothing left over. The live machine is not touched.
bool preflight_sections(const SectionMap& sections, const SnapshotContext& ctx, std::string* error) {
    // CPU0: the 180-byte record, a bounded depth and exactly that many
    // return addresses.
    {
        const Span s = sections.span(kTagCpu);
        if (s.length < kCpuRecordBytes + 4) return fail(error, damaged("CPU0", "truncated"));
        SnapshotReader r = sections.reader(kTagCpu);
        ArmCpuState scratch{};
        r.bytes(&scratch, sizeof scratch);
        const uint32_t depth = r.u32();
        if (depth > kCallStackCapacity) return fail(error, damaged("CPU0", "call-return depth above 1024"));
        if (const std::string why = cpu_record_problem(scratch); !why.empty()) {
            return fail(error, damaged("CPU0", why.c_str()));
        }
        if (s.length != kCpuRecordBytes + 4 + uint64_t{depth} * 4) {
            return fail(error, damaged("CPU0", s.length < kCpuRecordBytes + 4 + uint64_t{depth} * 4
                                                   ? "truncated"
                                                   : "trailing bytes"));
        }
    }

    auto scratch = std::make_unique<gba::GbaBus>();
    // The save chip keeps what a payload does not mention, so check against
    // a copy of the live one.
    scratch->save = ctx.bus->save;
    struct Check {
        uint32_t tag;
        const char* name;
        void (*read)(gba::GbaBus&, SnapshotReader&);
    };
    const Check checks[] = {
        {kTagBus, "BUS0", [](gba::GbaBus& b, SnapshotReader& r) { b.deserialize(r); }},
        {kTagIo, "IO_0", [](gba::GbaBus& b, SnapshotReader& r) { b.io.deserialize(r); }},
        {kTagAudio, "AUD0", [](gba::GbaBus& b, SnapshotReader& r) { b.audio.deserialize(r); }},
        {kTagSave, "SAV0", [](gba::GbaBus& b, SnapshotReader& r) { b.save.deserialize(r); }},
    };
    for (const Check& c : checks) {
        SnapshotReader r = sections.reader(c.tag);
        c.read(*scratch, r);
        if (!r.ok) return fail(error, damaged(c.name, "truncated or refused by the device"));
        if (!r.at_end()) return fail(error, damaged(c.name, "trailing bytes"));
    }
    // A state of another save chip would replace the session's chip, and the
    // next battery-save flush would write an image the next start refuses.
    const std::string live_chip = save_chip_text(ctx.bus->save);
    const std::string state_chip = save_chip_text(scratch->save);
    if (live_chip != state_chip) {
        return fail(error, "snapshot: save chip mismatch (the state holds " + state_chip +
                               ", this session has " + live_chip + ")");
    }

    // The picture processor's payload has one fixed layout; compare with
    // what this one writes rather than disturb any global presentation state.
    const uint64_t ppu_bytes = device_payload(*ctx.ppu).size();
    if (sections.span(kTagPpu).length != ppu_bytes) {
        return fail(error, damaged("PPU0", sections.span(kTagPpu).length < ppu_bytes ? "truncated"
                                                                                     : "trailing bytes"));
    }
    if (const char* why = gba::GbaPpu::payload_problem(sections.reader(kTagPpu))) {
        return fail(error, damaged("PPU0", why));
    }
    if (sections.has(kTagMeta) && sections.span(kTagMeta).length != kMetaBytes) {
        return fail(error, damaged("META", "not 24 bytes"));
    }
    if (sections.has(kTagRun)) {
        if (sections.span(kTagRun).length != kRunBytes) return fail(error, damaged("RUN0", "not 17 bytes"));
        SnapshotReader r = sections.reader(kTagRun);
        const uint64_t pending = r.u64();
        const int64_t budget = static_cast<int64_t>(r.u64());
        if (r.u8() > 1) return fail(error, damaged("RUN0", "VBlank yield neither owed nor taken"));
        if (pending >= kMaxDeviceLag) return fail(error, damaged("RUN0", "devices a frame or more behind"));
        if (budget < kMinEventBudget || budget > kMaxEventBudget) {
            const std::string why = "cycles to the next device event " + std::to_string(budget) +
                                    ", outside " + std::to_string(kMinEventBudget) + ".." +
                                    std::to_string(kMaxEventBudget);
            return fail(error, damaged("RUN0", why.c_str()));
        }
    }
    return true;
}

bool mods_active(const SnapshotContext& ctx) { return ctx.mods && !ctx.mods->empty(); }

// The runtime charges the CPU's cycles at once but hands them to the devices
// only when a device event is due or the guest touches I/O. That lag, the
// cycles left to the next event and whether the guest still owes the host
// its yield for the latest VBlank belong to the machine the runtime drives;
// a state of that machine carries them (RUN0), or its devices would meet
// their next events as many cycles early as were still pending.
bool runtime_drives(const SnapshotContext& ctx) { return ctx.bus == active_bus() && ctx.ppu == active_ppu(); }

}  // namespace

bool save_state_bytes(std::vector<uint8_t>* out, const SnapshotContext& ctx, std::string* error) {
    if (!out) return fail(error, "snapshot: output buffer not provided");
    if (!ctx.bus || !ctx.ppu) return fail(error, "snapshot: bus/ppu not wired");

    uint8_t sha1[40];
    sha1_field(ctx.rom_sha1, sha1);

    SnapshotWriter mods;
    if (mods_active(ctx) && !ctx.mods->serialize(mods, error)) return false;

    SnapshotWriter image;
    image.bytes("GBAS", 4);
    image.u32(kSaveStateVersion);
    image.bytes(sha1, sizeof sha1);
    const bool driven = runtime_drives(ctx);
    image.u32(7 + (driven ? 1 : 0) + (mods_active(ctx) ? 1 : 0));

    {
        SnapshotWriter cpu;
        cpu.bytes(&g_cpu, kCpuRecordBytes);
        const uint32_t depth = runtime_call_stack_depth();
        const uint32_t* stack = runtime_call_stack_data();
        cpu.u32(depth);
        for (uint32_t i = 0; i < depth; ++i) cpu.u32(stack[i]);
        append_section(image, "CPU0", cpu.data());
    }
    append_section(image, "BUS0", device_payload(*ctx.bus));
    append_section(image, "IO_0", device_payload(ctx.bus->io));
    append_section(image, "AUD0", device_payload(ctx.bus->audio));
    append_section(image, "SAV0", device_payload(ctx.bus->save));
    append_section(image, "PPU0", device_payload(*ctx.ppu));
    {
        SnapshotWriter meta;
        meta.u64(ctx.steps ? *ctx.steps : 0);
        meta.u64(ctx.cycles ? *ctx.cycles : 0);
        meta.u64(ctx.frame ? *ctx.frame : 0);
        append_section(image, "META", meta.data());
    }
    if (driven) {
        SnapshotWriter run;
        run.u64(g_pending_cycles);
        run.u64(static_cast<uint64_t>(g_event_budget));
        run.u8(g_runtime_vblank_starts != g_runtime_yielded_vblank_start ? 1 : 0);
        append_section(image, "RUN0", run.data());
    }
    if (mods_active(ctx)) append_section(image, "MODS", mods.data());
    *out = image.take();
    return true;
}

bool load_state_bytes(const uint8_t* data, size_t size, const SnapshotContext& ctx, std::string* error) {
    if (!ctx.bus || !ctx.ppu) return fail(error, "snapshot: bus/ppu not wired");
    if (!data || size == 0) return fail(error, "snapshot: empty/unreadable memory state");
    if (size < 4 || std::memcmp(data, "GBAS", 4) != 0)
        return fail(error, "snapshot: bad magic (not a GBAS file)");
    // The header's own validity comes before what it says: a cut file must
    // not be reported as a state of another ROM.
    if (size < kSaveStateHeaderBytes) {
        return fail(error, "snapshot: truncated file (" + std::to_string(size) +
                               " bytes; the header alone is " + std::to_string(kSaveStateHeaderBytes) + ")");
    }

    SnapshotReader header(data, size);
    header.u32();  // magic
    const uint32_t version = header.u32();
    if (version != 1 && version != 2) {
        return fail(error, "snapshot: version mismatch (file v" + std::to_string(version) + ", runtime v" +
                               std::to_string(kSaveStateVersion) + ")");
    }
    uint8_t stored_sha1[40];
    header.bytes(stored_sha1, sizeof stored_sha1);
    if (ctx.rom_sha1 && ctx.rom_sha1[0] != '\0') {
        uint8_t expected[40];
        sha1_field(ctx.rom_sha1, expected);
        if (std::memcmp(expected, stored_sha1, 40) != 0) {
            return fail(error, "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)");
        }
    }
    const uint32_t count = header.u32();
    if (!header.ok) return fail(error, "snapshot: truncated header");
    if (count > (size - kSaveStateHeaderBytes) / 8) return fail(error, "snapshot: impossible section count");

    std::unordered_map<uint32_t, Span> map;
    uint64_t offset = kSaveStateHeaderBytes;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - offset < 8) return fail(error, "snapshot: truncated section header");
        SnapshotReader rec(data + offset, 8);
        const uint32_t tag = rec.u32();
        const uint32_t length = rec.u32();
        if (length > size - offset - 8) return fail(error, "snapshot: section overruns file");
        if (!map.emplace(tag, Span{offset + 8, length}).second)
            return fail(error, "snapshot: duplicate section");
        offset += 8 + uint64_t{length};
    }
    if (offset != size) return fail(error, "snapshot: trailing container data");
    for (uint32_t tag : {kTagCpu, kTagBus, kTagIo, kTagAudio, kTagSave, kTagPpu}) {
        if (!map.count(tag)) return fail(error, "snapshot: missing required section");
    }
    if (version == 1 && (map.size() != 7 || !map.count(kTagMeta))) {
        return fail(error, "snapshot: unsupported legacy v1 section catalog");
    }

    const bool mods_on = mods_active(ctx);
    if (version == 1 && mods_on) {
        return fail(error, "snapshot: legacy v1 has no MODS migration for active mod catalog");
    }
    if (mods_on && !map.count(kTagMods)) {
        return fail(error, "snapshot: missing MODS section for active mod catalog");
    }

    const SectionMap sections(data, map);
    if (sections.has(kTagMods)) {
        // Without a registry the catalog must list no providers: check it
        // against an empty one.
        ModStateRegistry none;
        const ModStateRegistry& registry = ctx.mods ? *ctx.mods : none;
        std::string mods_error;
        SnapshotReader r = sections.reader(kTagMods);
        if (!registry.preflight(r, &mods_error)) {
            return fail(error, mods_error.empty() ? "snapshot: MODS preflight failed" : mods_error);
        }
    }
    if (!preflight_sections(sections, ctx, error)) return false;

    // Everything has been checked: apply.
    {
        SnapshotReader r = sections.reader(kTagCpu);
        r.bytes(&g_cpu, kCpuRecordBytes);
        const uint32_t depth = r.u32();
        std::vector<uint32_t> stack(depth);
        for (uint32_t& v : stack) v = r.u32();
        runtime_call_stack_restore(stack.data(), depth);
    }
    {
        SnapshotReader r = sections.reader(kTagBus);
        ctx.bus->deserialize(r);
    }
    {
        SnapshotReader r = sections.reader(kTagIo);
        ctx.bus->io.deserialize(r);
    }
    {
        SnapshotReader r = sections.reader(kTagAudio);
        ctx.bus->audio.deserialize(r);
    }
    {
        SnapshotReader r = sections.reader(kTagSave);
        ctx.bus->save.deserialize(r);
    }
    {
        SnapshotReader r = sections.reader(kTagPpu);
        ctx.ppu->deserialize(r);
    }
    if (sections.has(kTagMeta)) {
        SnapshotReader r = sections.reader(kTagMeta);
        const uint64_t steps = r.u64();
        const uint64_t cycles = r.u64();
        const uint64_t frame = r.u64();
        if (ctx.steps) *ctx.steps = steps;
        if (ctx.cycles) *ctx.cycles = cycles;
        if (ctx.frame) *ctx.frame = frame;
    }
    if (runtime_drives(ctx)) {
        if (sections.has(kTagRun)) {
            SnapshotReader r = sections.reader(kTagRun);
            runtime_set_pending_cycles(r.u64());
            runtime_set_event_budget(static_cast<int64_t>(r.u64()));
            g_runtime_yielded_vblank_start = g_runtime_vblank_starts - r.u8();
        } else {
            // An older state: its devices stand where it left them.
            runtime_set_pending_cycles(0);
            runtime_resync_horizon();
            g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
        }
    }
    if (mods_on) {
        SnapshotReader r = sections.reader(kTagMods);
        std::string mods_error;
        // The same bytes passed preflight against the same closed registry;
        // a provider breaking that contract aborts inside restore.
        if (!ctx.mods->restore(r, &mods_error)) std::abort();
    }
    return true;
}

bool save_state(const char* path, const SnapshotContext& ctx, std::string* error) {
    std::vector<uint8_t> image;
    if (!save_state_bytes(&image, ctx, error)) return false;
    const std::string final_path = path ? path : "";
    const DurableWriteResult written = write_file_durably(final_path, image.data(), image.size());
    switch (written.stage) {
        case DurableWriteStage::done:
            return true;
        case DurableWriteStage::open:
            return fail(error,
                        "snapshot: cannot open for write: " + final_path + " (" + written.reason() + ")");
        case DurableWriteStage::write:
        case DurableWriteStage::flush:
            // The reason a user can act on: a full disk, a read-only folder.
            return fail(error, "snapshot: write failed: " + final_path + " (" + written.reason() + ")");
        case DurableWriteStage::rename:
            break;
    }
    return fail(error, "snapshot: rename failed: " + final_path + ": " + written.reason());
}

bool load_state(const char* path, const SnapshotContext& ctx, std::string* error) {
    const std::string p = path ? path : "";
    // Opened without waiting: a pipe named as the state would block here.
    std::string bytes;
    const FileReadResult read = read_regular_file(p, kMaxSaveStateFileBytes, &bytes);
    switch (read.status) {
        case FileReadStatus::ok:
            break;
        case FileReadStatus::missing:
        case FileReadStatus::cannot_open:
            return fail(error, "snapshot: cannot open for read: " + p);
        case FileReadStatus::not_regular:
            return fail(error, "snapshot: not a regular file: " + p);
        case FileReadStatus::too_large:
            return fail(error, "snapshot: file too large: " + p + " (" + std::to_string(read.size) +
                                   " bytes, limit " + std::to_string(kMaxSaveStateFileBytes) + ")");
        case FileReadStatus::read_failed:
            return fail(error, "snapshot: read failed: " + p);
    }
    if (bytes.empty()) return fail(error, "snapshot: empty/unreadable: " + p);
    return load_state_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ctx, error);
}

}  // namespace tarnwick::debug
