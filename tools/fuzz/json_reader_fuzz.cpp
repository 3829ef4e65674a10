// Fuzz target for the JSON reader of the debug protocol. How it is built
// and run, with libFuzzer or without: tools/fuzz/CMakeLists.txt.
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
