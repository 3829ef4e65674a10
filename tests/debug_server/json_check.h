// A strict, minimal JSON well-formedness check for reply lines: one value,
// strings with valid escapes and UTF-8, no control bytes, nothing trailing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/json_reader.h"

namespace qm_test {

// Walks one reply text once from left to right by recursive descent, then has the project reader
// parse the same text as a second opinion. The steps share one cursor into a borrowed view: each
// moves it past what it accepts, and a false result ends the whole check, so nothing ever winds it
// back. The first character of a value picks the branch, and objects and arrays come back to value
// one level deeper.
class JsonCheck {
public:
    // Well-formed by the strict rules below and read by the project's own
    // JSON reader, as every client of the server reads replies.
    static bool valid(std::string_view text) {
        JsonCheck c{text};
        c.space();
        if (!c.value(0)) return false;
        c.space();
        // Each grammar step stops where its own value ends, so leftovers show up only here: for
        // 01, number takes the 0 and leaves pos_ at 1 while the size is 2.
        if (c.pos_ != text.size()) return false;
        tarnwick::json::Value parsed;
        std::string error;
        return tarnwick::json::parse(text, parsed, error);
    }

private:
    explicit JsonCheck(std::string_view t) : t_(t) {}

    bool at_end() const { return pos_ >= t_.size(); }
    // The end reads as a zero byte, which the grammar accepts nowhere, so callers can look ahead
    // without a bounds check of their own.
    char peek() const { return at_end() ? '\0' : t_[pos_]; }
    void space() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
    }
    bool literal(std::string_view word) {
        // substr is cut short at the end of the text, so tru compares unequal to true instead of
        // reading past it.
        if (t_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    bool value(int depth) {
        // Bounds the recursion. The outermost value has depth 0, so 65 nested arrays pass this
        // limit and a 66th does not.
        if (depth > 64) return false;
        switch (peek()) {
            case '{':
                return object(depth);
            case '[':
                return array(depth);
            case '"':
                return string();
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                // The end of the text and stray characters land here too, and number refuses them;
                // that is how empty text and [1,] fail.
                return number();
        }
    }
    bool object(int depth) {
        ++pos_;
        space();
        // An object may close without a member only here; after a comma the loop demands a string,
        // so a trailing comma fails.
        if (peek() == '}') return ++pos_, true;
        for (;;) {
            space();
            if (!string()) return false;
            space();
            if (peek() != ':') return false;
            ++pos_;
            space();
            if (!value(depth + 1)) return false;
            space();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() != '}') return false;
            ++pos_;
            return true;
        }
    }
    bool array(int depth) {
        ++pos_;
        space();
        if (peek() == ']') return ++pos_, true;
        for (;;) {
            space();
            if (!value(depth + 1)) return false;
            space();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() != ']') return false;
            ++pos_;
            return true;
        }
    }
    static bool hex(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    bool string() {
        if (peek() != '"') return false;
        ++pos_;
        while (!at_end()) {
            const auto c = static_cast<uint8_t>(t_[pos_]);
            if (c == '"') return ++pos_, true;
            if (c < 0x20) return false;
            if (c == '\\') {
                ++pos_;
                const char e = peek();
                if (e == 'u') {
                    // pos_ stands on the u, so the digits lie at offsets 1 to 4 and the move by 5
                    // lands just behind them.
                    for (int i = 1; i <= 4; ++i) {
                        if (pos_ + i >= t_.size() || !hex(t_[pos_ + i])) return false;
                    }
                    pos_ += 5;
                    continue;
                }
                if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos || at_end())
                    return false;
                ++pos_;
                continue;
            }
            if (c < 0x80) {
                ++pos_;
                continue;
            }
            // The lead byte gives the length: C2 to DF two, E0 to EF three, F0 to F4 four. Bytes
            // 80 to C1 give 0, and F5 to FF fall into the three-byte case, so the next line must
            // refuse them separately.
            size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
            // The length has to be checked before the loop indexes ahead: a text ending in C3 has
            // n = 2 but one byte left.
            if (n == 0 || c > 0xF4 || pos_ + n > t_.size()) return false;
            for (size_t k = 1; k < n; ++k) {
                if ((static_cast<uint8_t>(t_[pos_ + k]) & 0xC0) != 0x80) return false;
            }
            pos_ += n;
        }
        return false;
    }
    bool number() {
        const size_t start = pos_;
        if (peek() == '-') ++pos_;
        if (peek() == '0') {
            ++pos_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9') ++pos_;
        } else {
            return false;
        }
        if (peek() == '.') {
            ++pos_;
            // A point needs at least one digit after it, so 1. fails, as 1e+ does below.
            if (!(peek() >= '0' && peek() <= '9')) return false;
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!(peek() >= '0' && peek() <= '9')) return false;
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        return pos_ > start;
    }

    std::string_view t_;
    size_t pos_ = 0;
};

}  // namespace qm_test
