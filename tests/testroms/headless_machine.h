// A headless machine for guest test programs: the bus, the picture processor
// and the runtime wired the way a session wires them, with whatever dispatch
// tables the test binary links (empty ones put all guest code on the
// interpreter bridge), driven frame by frame by a host loop with no window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gba/bios.h"
#include "gba/bus.h"
#include "gba/ppu.h"

namespace qmtest {

class HeadlessMachine {
public:
    HeadlessMachine();
    ~HeadlessMachine();
    HeadlessMachine(const HeadlessMachine&) = delete;
    HeadlessMachine& operator=(const HeadlessMachine&) = delete;

    bool load_rom_file(const std::string& path, std::string* error);
    void set_rom(std::vector<uint8_t> bytes);
    // An image of 16 KiB; without one the BIOS area reads as zero.
    bool load_bios_file(const std::string& path, std::string* error);

    // Builds the machine around the loaded images, makes it the runtime's
    // active one and resets the CPU to the cartridge entry in System mode,
    // as the BIOS leaves it once its intro is skipped. high_level_bios
    // answers the arithmetic and memory services natively. A cartridge with
    // no save chip configured before gets the one the program derives from
    // the ROM's save signature, sized as the program sizes it.
    void boot(bool high_level_bios);
    // The program's own start: as boot(), but with the recompiled BIOS the
    // CPU starts where the console does, in Supervisor mode at 0x00000000,
    // and the BIOS's intro runs, as the program runs it by default.
    void boot_as_program(bool high_level_bios);

    // Runs the guest until n more VBlanks have started. Returns false when
    // the instruction budget ran out first (a guest stuck outside VBlank).
    bool run_frames(uint32_t n);
    // Runs every instruction through runtime_force_interp_step, as a
    // session under forced interpretation does, instead of dispatching,
    // interrupt handlers included.
    void set_forced_steps(bool on);

    gba::GbaBus& bus() { return *bus_; }
    gba::GbaPpu& ppu() { return *ppu_; }
    uint32_t ewram32(uint32_t addr) const;
    uint32_t iwram32(uint32_t addr) const;
    // The text a tile console shows: the map entries of the text mode
    // background with the most characters whose tile numbers are printable
    // ASCII (consoles that load their font in character order), row by row,
    // rows joined with " | ". Empty outside mode 0.
    std::string console_text() const;
    // The 240x160 RGB24 picture of the last finished frame.
    const uint8_t* frame();
    uint64_t frames_run() const { return frames_run_; }

private:
    void start(bool high_level_bios, bool bios_intro);

    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
    std::unique_ptr<gba::GbaBios> bios_;
    std::vector<uint8_t> rom_;
    std::vector<uint8_t> picture_;
    uint64_t frames_run_ = 0;
    bool forced_steps_ = false;
};

// Pixels of two RGB24 pictures whose channels differ by more than the
// colour-expansion slack of the suites' reference screenshots.
size_t frame_mismatches(const uint8_t* got, const uint8_t* want, size_t pixels);

// Reads a whole file; false when it cannot be opened.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>* out);

}  // namespace qmtest
