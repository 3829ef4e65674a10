// libFuzzer entry for the debug protocol's touch commands (and through them
// the JSON reader, the hub's script player and its JSON pages). Build and run
// by hand with clang:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tools/fuzz/touch_command_fuzz.cpp src/host/json_reader.cpp src/host/gesture_recognizer.cpp \
//     src/host/touch_hub.cpp src/host/touch_diag.cpp -o touch_fuzz
//   ./touch_fuzz -max_total_time=60 -max_len=4096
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
