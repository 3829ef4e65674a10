#include "headless_machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "gba/bios_hle.h"
#include "gba/rom_header.h"
#include "gba/save_config.h"
#include "gba/sha1.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "selfheal/self_heal.h"

namespace qmtest {

namespace {

constexpr uint32_t kCartEntry = 0x08000000;
constexpr uint32_t kCyclesPerFrame = gba::GbaPpu::kCyclesPerFrame;
// Host-loop iterations allowed per frame before the run counts as stuck.
constexpr uint64_t kLoopBudgetPerFrame = 1000000;

}  // namespace

bool read_file_bytes(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

HeadlessMachine::HeadlessMachine()
    : bus_(std::make_unique<gba::GbaBus>()),
      ppu_(std::make_unique<gba::GbaPpu>()),
      bios_(std::make_unique<gba::GbaBios>()) {}

HeadlessMachine::~HeadlessMachine() {
    if (tarnwick::active_bus() == bus_.get()) {
        runtime_shutdown();
        tarnwick::set_active_bus(nullptr);
        tarnwick::set_active_ppu(nullptr);
    }
    gba::bios_hle_set_mode(gba::BiosHleMode::Lle);
    g_force_interp = 0;
}

void HeadlessMachine::set_forced_steps(bool on) {
    forced_steps_ = on;
    g_force_interp = on ? 1 : 0;
}

bool HeadlessMachine::load_rom_file(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!read_file_bytes(path, &bytes) || bytes.empty()) {
        if (error) *error = "cannot read ROM " + path;
        return false;
    }
    set_rom(std::move(bytes));
    return true;
}

void HeadlessMachine::set_rom(std::vector<uint8_t> bytes) {
    rom_ = std::move(bytes);
}

bool HeadlessMachine::load_bios_file(const std::string& path, std::string* error) {
    return bios_->load_from_file(path, "", error);
}

namespace {

// The CPU as the console's reset leaves it: Supervisor mode with interrupts
// masked, the pc at the reset vector and the BIOS's stacks in place, every
// other register and bank cleared, as the program resets it.
void reset_cpu() {
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.R[13] = 0x03007FE0;
    g_cpu.cpsr = 0xD3;
    g_cpu.r13_bank[arm_mode_bank(ARM_MODE_SYS)] = 0x03007F00;
    g_cpu.r13_bank[arm_mode_bank(ARM_MODE_IRQ)] = 0x03007FA0;
    g_cpu.r13_bank[arm_mode_bank(ARM_MODE_SVC)] = 0x03007FE0;
}

// The chip the ROM's save signature announces, as the program resolves it,
// unless the caller configured one itself.
void configure_save(gba::GbaSave& save, const gba::RomHeader& header) {
    if (save.sram_enabled || save.flash_enabled || save.eeprom_enabled) return;
    tarnwick::SaveConfiguration config{};
    std::string error;
    if (!tarnwick::resolve_save_configuration(header.save_type, std::nullopt, 0, nullptr, &config, &error))
        return;
    const uint64_t size = config.size ? config.size : tarnwick::default_save_size(config.type);
    if (config.type == gba::SaveType::Sram) save.configure_sram(size);
    if (config.type == gba::SaveType::Flash512 || config.type == gba::SaveType::Flash1M)
        save.configure_flash(size);
    if (config.type == gba::SaveType::Eeprom) save.configure_eeprom(size);
}

}  // namespace

void HeadlessMachine::boot(bool high_level_bios) {
    start(high_level_bios, false);
}

void HeadlessMachine::boot_as_program(bool high_level_bios) {
    start(high_level_bios, !high_level_bios);
}

void HeadlessMachine::start(bool high_level_bios, bool bios_intro) {
    gba::GbaBus& bus = *bus_;
    bus.rom = rom_.data();
    bus.rom_size = rom_.size();
    bus.bios = bios_->loaded ? bios_.get() : nullptr;
    bus.io.ppu = ppu_.get();
    bus.io.bus = bus_.get();
    bus.matrix.configure(rom_.data(), rom_.size());
    // The cartridge port's devices, as the program attaches them (the
    // light sensor without a host to read).
    bus.rtc.configure(rom_.data(), rom_.size());
    bus.gpio.attach(&bus.rtc);
    bus.gyro.configure(rom_.data(), rom_.size());
    bus.gpio.attach(&bus.gyro);
    bus.solar.configure(false);
    bus.gpio.attach(&bus.solar);
    ppu_->reset();
    ppu_->set_view_margins(0, 0, 0, 0);
    gba::bios_hle_set_mode(high_level_bios ? gba::BiosHleMode::Hle : gba::BiosHleMode::Lle);

    gba::RomHeader header = gba::parse_rom(rom_.data(), rom_.size());
    configure_save(bus.save, header);
    tarnwick::self_heal_reset();
    tarnwick::self_heal_set_program_identity(header.title.c_str(), header.game_code.c_str(),
                                             gba::sha1(rom_.data(), rom_.size()).hex().c_str());

    tarnwick::set_active_bus(bus_.get());
    tarnwick::set_active_ppu(ppu_.get());
    runtime_init(bus_.get());
    // A machine of its own, as the program's only one is: the guest clock
    // at 0 with nothing pending for the new devices and no budget learnt,
    // no VBlank waiting for a yield, no idle-loop records of a machine
    // before it in this process.
    runtime_set_cycles(0);
    runtime_set_pending_cycles(0);
    runtime_set_event_budget(0);
    g_runtime_vblank_starts = 0;
    g_runtime_yielded_vblank_start = 0;
    tarnwick::runtime_internal::idle_sites_clear();
    reset_cpu();
    if (!bios_intro) gba::bios_hle_boot_skip(kCartEntry);
    bus.io.set_keyinput(0x03FF);  // no key pressed
    frames_run_ = 0;
}

bool HeadlessMachine::run_frames(uint32_t n) {
    const uint64_t target = g_runtime_vblank_starts + n;
    uint64_t budget = kLoopBudgetPerFrame * n;
    // As a session's frame limit: a guest that does not yield at the last
    // VBlank (a privileged mode, a handler that goes on) still comes back
    // by the end of that frame.
    runtime_set_frame_end_hook([target] { return g_runtime_vblank_starts >= target; });
    struct HookOff {
        ~HookOff() { runtime_set_frame_end_hook({}); }
    } hook_off;
    while (g_runtime_vblank_starts < target) {
        if (budget-- == 0) return false;
        runtime_host_turn_done();
        if (bus_->io.halted) {
            // Nothing runs while halted: as the program's host loop does,
            // device time goes on in chunks that end at the next device
            // event, until an interrupt wakes the CPU, a frame's time has
            // gone by or the frame-end hook has asked for the host's turn,
            // and only then is the frame count looked at.
            uint32_t left = kCyclesPerFrame;
            for (;;) {
                uint32_t next = std::min(
                    {ppu_->cycles_until_next_event(), bus_->io.cycles_until_next_timer_event(),
                     bus_->io.cycles_until_next_sio_event(), bus_->audio.cycles_until_next_sample()});
                const uint64_t pending = g_pending_cycles;
                if (next != 0xFFFFFFFFu) next = next > pending ? static_cast<uint32_t>(next - pending) : 0;
                if (next == 0 || next == 0xFFFFFFFFu) next = 1;
                const uint32_t chunk = std::min(left, next);
                runtime_tick(chunk);
                if (!bus_->io.halted || chunk == left || runtime_host_turn_requested()) break;
                left -= chunk;
            }
            continue;
        }
        if (forced_steps_) {
            runtime_force_interp_step();
        } else if (g_runtime_force_interp_hook != nullptr &&
                   g_runtime_force_interp_hook(g_cpu.R[15] & ~1u, (g_cpu.cpsr & CPSR_T_BIT) ? 1u : 0u) != 0) {
            // Code the hook claims, as the program's host loop runs it.
            runtime_force_interp_run();
        } else {
            runtime_dispatch(g_cpu.R[15]);
        }
    }
    frames_run_ += n;
    return true;
}

uint32_t HeadlessMachine::ewram32(uint32_t addr) const {
    uint32_t v;
    std::memcpy(&v, bus_->ewram + (addr & (gba::kEwramSize - 1) & ~3u), 4);
    return v;
}

uint32_t HeadlessMachine::iwram32(uint32_t addr) const {
    uint32_t v;
    std::memcpy(&v, bus_->iwram + (addr & (gba::kIwramSize - 1) & ~3u), 4);
    return v;
}

std::string HeadlessMachine::console_text() const {
    const uint8_t* io = bus_->io.regs;
    const uint16_t dispcnt = static_cast<uint16_t>(io[0] | (io[1] << 8));
    if ((dispcnt & 7) != 0) return "";
    std::string best;
    for (int bg = 0; bg < 4; ++bg) {
        if ((dispcnt & (0x100 << bg)) == 0) continue;
        const uint16_t cnt = static_cast<uint16_t>(io[8 + bg * 2] | (io[9 + bg * 2] << 8));
        const uint32_t map = ((cnt >> 8) & 0x1F) * 0x800;
        std::string text;
        for (uint32_t row = 0; row < 20; ++row) {
            std::string line;
            for (uint32_t col = 0; col < 30; ++col) {
                const uint32_t a = map + (row * 32 + col) * 2;
                const uint32_t tile = (bus_->vram[a] | (bus_->vram[a + 1] << 8)) & 0x3FFu;
                line += (tile >= 0x20 && tile < 0x7F) ? static_cast<char>(tile) : ' ';
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            if (!line.empty()) text += line + " | ";
        }
        if (text.size() > best.size()) best = text;
    }
    return best;
}

const uint8_t* HeadlessMachine::frame() {
    // As the session's present step: the frame latched at VBlank when there
    // is one, otherwise a full render of the current state.
    if (ppu_->frame_latched && ppu_->latched_frame.size() >= gba::GbaPpu::kGuestFrameBytes) {
        return ppu_->latched_frame.data();
    }
    picture_.assign(gba::GbaPpu::kGuestFrameBytes, 0);
    const uint8_t* io = bus_->io.regs;
    ppu_->render(picture_.data(), static_cast<uint16_t>(io[0] | (io[1] << 8)), io, bus_->vram, bus_->oam,
                 bus_->palette);
    return picture_.data();
}

size_t frame_mismatches(const uint8_t* got, const uint8_t* want, size_t pixels) {
    size_t bad = 0;
    for (size_t p = 0; p < pixels; ++p) {
        for (int k = 0; k < 3; ++k) {
            if (std::abs(int(got[p * 3 + k]) - int(want[p * 3 + k])) > 8) {
                ++bad;
                break;
            }
        }
    }
    return bad;
}

}  // namespace qmtest
