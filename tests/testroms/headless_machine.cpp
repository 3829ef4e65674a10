#include "headless_machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "gba/bios_hle.h"
#include "gba/rom_header.h"
#include "gba/sha1.h"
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

void HeadlessMachine::boot(bool high_level_bios) {
    gba::GbaBus& bus = *bus_;
    bus.rom = rom_.data();
    bus.rom_size = rom_.size();
    bus.bios = bios_->loaded ? bios_.get() : nullptr;
    bus.io.ppu = ppu_.get();
    bus.io.bus = bus_.get();
    bus.matrix.configure(rom_.data(), rom_.size());
    ppu_->reset();
    ppu_->set_view_margins(0, 0, 0, 0);
    gba::bios_hle_set_mode(high_level_bios ? gba::BiosHleMode::Hle : gba::BiosHleMode::Lle);

    gba::RomHeader header = gba::parse_rom(rom_.data(), rom_.size());
    tarnwick::self_heal_reset();
    tarnwick::self_heal_set_program_identity(header.title.c_str(), header.game_code.c_str(),
                                             gba::sha1(rom_.data(), rom_.size()).hex().c_str());

    tarnwick::set_active_bus(bus_.get());
    tarnwick::set_active_ppu(ppu_.get());
    runtime_init(bus_.get());
    gba::bios_hle_boot_skip(kCartEntry);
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
        if (bus_->io.halted) {
            // Nothing runs while halted: advance time to the next device
            // event, at most one frame at a time, until an interrupt wakes it.
            int64_t until = g_event_budget;
            uint32_t step = static_cast<uint32_t>(std::clamp<int64_t>(until, 1, kCyclesPerFrame));
            runtime_tick(step);
            continue;
        }
        if (forced_steps_) {
            runtime_force_interp_step();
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
