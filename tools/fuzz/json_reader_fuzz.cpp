// libFuzzer entry for the JSON reader. Build and run by hand with clang:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tools/fuzz/json_reader_fuzz.cpp src/host/json_reader.cpp -o json_fuzz
//   ./json_fuzz -max_total_time=60 -max_len=4096
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarnwick::json::Value v;
    std::string error;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (tarnwick::json::parse(text, v, error)) {
        (void)v.integer("x", 0);
        (void)v.num("y", 0);
        (void)v.str("cmd", "");
    } else if (error.empty() || error.size() > 95) {
        __builtin_trap();
    }
    (void)tarnwick::json::error_reply(text);
    return 0;
}
