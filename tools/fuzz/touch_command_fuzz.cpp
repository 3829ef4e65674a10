// Fuzz target for the debug protocol's touch commands (and through them
// the JSON reader, the hub's script player and its JSON pages). How it is
// built and run, with libFuzzer or without: tools/fuzz/CMakeLists.txt.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/touch_hub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint64_t frame = 0;
    std::string line(reinterpret_cast<const char*>(data), size);
    std::string reply;
    tarnwick::touch_tcp_command(line, reply);
    tarnwick::TouchHub& hub = tarnwick::TouchHub::instance();
    // Drain a few frames so queued scripts play, sometimes going back.
    for (int i = 0; i < 4; ++i) {
        const uint64_t f = size % 7 == 0 ? frame / 2 : ++frame;
        hub.drain(f, static_cast<uint32_t>(frame * 16));
    }
    if (frame % 4096 == 0) hub.reset_for_tests();
    return 0;
}
