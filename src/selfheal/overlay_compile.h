// Compile back ends and library cache of run-time compiled overlays: one
// guest function becomes a C source (emit_overlay_c), a shared library built
// by an external compiler (tcc or g++) in a child process, and a loaded,
// initialised native function. The libraries are cached per back end by
// entry pc, CRC-32 of the function's code bytes and mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/overlay_dll/overlay_callbacks.h"

namespace tarnwick {

enum class HealBackend : uint8_t {
    Gcc = 0,  // an installed g++
    Tcc = 1,  // the Tiny C Compiler
};

// "tcc" for Tcc, "gcc" otherwise.
const char* heal_backend_name(HealBackend backend);

// One compile request.
struct OverlayWorkItem {
    uint32_t pc = 0;  // entry pc, bit 0 clear
    uint8_t thumb = 0;
    const uint8_t* image = nullptr;  // borrowed code image
    uint64_t image_size = 0;
    uint32_t image_base = 0;
    std::vector<uint8_t> snapshot;  // a copy of a RAM area; when not empty it is the code image
};

// One loaded overlay.
struct OverlayCompiled {
    uint32_t pc = 0;
    uint8_t thumb = 0;
    uint32_t crc = 0;            // CRC-32 of the code bytes [pc, end_pc)
    uint32_t end_pc = 0;         // one past the function's last instruction
    void* module = nullptr;      // the library; never unloaded
    void (*fn)(void) = nullptr;  // its func_%08X export
};

// Turns the item's function into a loaded overlay, from the cache in `dir`
// or, when allow_compile is set, by compiling it there. False with one error
// text otherwise. A cached library is used only when the digest stored beside
// it when it was built (of its source, compiler and overlay headers) matches;
// one that reports another overlay ABI is deleted and, when allow_compile is
// set, built anew.
bool overlay_compile_one(const OverlayWorkItem& item, const std::string& dir,
                         const GbaOverlayCallbacks* callbacks, bool allow_compile, HealBackend backend,
                         OverlayCompiled* out, std::string* error);

// Loads a library, checks its ABI number (a library of another ABI is
// deleted, and `wrong_abi` when given is set), hands it the callback table
// and finds func_%08X of pc.
bool load_and_resolve(const std::string& path, uint32_t pc, const GbaOverlayCallbacks* callbacks,
                      void** module, void (**fn)(void), std::string* error, bool* wrong_abi = nullptr);

// Runs argv[0] (searched on PATH when it has no slash) with the arguments, no
// shell, stdin from /dev/null, stdout and stderr into log_path. Returns the
// exit status, or -1 with `error` set when the program could not be started,
// did not end within timeout_ms (it is then killed) or died of a signal.
int run_process(const std::vector<std::string>& argv, const std::string& log_path, int timeout_ms,
                std::string* error);

// The folder of the running executable, or empty.
std::string exe_dir();
// The folder holding overlay_runtime_arm.h for overlay compiles: the
// "include" folder of TARNWICK_OVERLAY_TOOLCHAIN when that is set, else of
// the overlay_toolchain folder beside the executable; empty when neither
// holds the header. Never the current directory.
std::string overlay_include_dir();
// The tcc of the toolchain folder (overlay_toolchain/tcc/tcc beside the
// executable) when it exists, else empty.
std::string bundled_tcc_path();
bool overlay_bundled_tcc_available();
// The C++ compiler found on PATH (g++, gcc, cc, clang, first hit), probed
// once; empty when there is none. The gcc back end runs this very compiler
// unless TARNWICK_HEAL_CXX names another.
std::string gcc_toolchain_path();
bool gcc_toolchain_available();

// Host name of the cache's platform folder and the library file suffix.
const char* overlay_platform_name();
const char* overlay_library_suffix();

// Seconds a compiler may run before it is stopped.
inline constexpr int kOverlayCompileTimeoutMs = 120000;

}  // namespace tarnwick
