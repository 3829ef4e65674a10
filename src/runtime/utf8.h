// Well-formed UTF-8 as the text writers (debug server replies, self-heal
// reports) accept it: each decides on its own what to do with other bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when
// it does not start with one (overlong forms, surrogates, code points above
// U+10FFFF and sequences cut short by the end of `text` included).
size_t utf8_sequence_length(std::string_view text);

// Appends the code point (at most U+10FFFF, no surrogate) as UTF-8.
void append_utf8(std::string& out, uint32_t code_point);

}  // namespace tarnwick
