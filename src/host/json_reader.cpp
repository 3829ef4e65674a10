/*
 * Turns one JSON document into a tree of Value nodes by recursive descent, reads fields back with
 * fallbacks, and builds the error reply. parse sets a Parser over the caller's bytes, and value
 * looks at one byte to choose between string, array, object, literal and its own number branch.
 * These share pos, the cursor, and error, which keeps the first fault. A false result is passed
 * straight up, so parsing stops there. The input is bounded by length, not by a terminator.
 */
#include "host/json_reader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/utf8.h"

namespace tarnwick::json {

namespace {

// Containers nest at most this deep below the document's own value, which
// keeps the recursion (and so the stack) small whatever a peer sends.
constexpr int kMaxDepth = 64;
// fail adds one byte for the terminator, and snprintf cuts longer text to fit.
constexpr size_t kMaxErrorLength = 95;

// Just the four blanks JSON allows; isspace would also take vertical tab and form feed and would
// follow the locale.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Only gathers candidate bytes: 1-2 passes here as one run and is turned down after strtod.
// Leaving out x, n and i keeps hex, nan and inf away from strtod.
bool number_byte(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// The -1 for any other byte is what read_unit tests to reject an escape.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A double outside long long's range saturates; a plain cast would be
// undefined there (and on x86 yields the smallest value for either sign).
long long clamp_to_long_long(double v) {
    // NaN fails both range tests below and would otherwise reach the cast.
    if (std::isnan(v)) return 0;
    // 2^63 is exact as a double, while the largest long long is not. So the upper test includes
    // equality, and the lower one does not, because -2^63 is itself a valid long long.
    constexpr double kTwo63 = 9223372036854775808.0;
    if (v >= kTwo63) return std::numeric_limits<long long>::max();
    if (v < -kTwo63) return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);
}

}  // namespace

namespace detail {

void Parser::skip_blanks() {
    while (pos < length && is_blank(input[pos])) ++pos;
}

// Always returns false, so callers can fail and return in one statement. The offset is pos at the
// time of the call, which is why some callers move pos first.
bool Parser::fail(const char* message) {
    if (error.empty()) {
        char buf[kMaxErrorLength + 1];
        std::snprintf(buf, sizeof buf, "%s at offset %zu", message, pos);
        error = buf;
    }
    return false;
}

// The length test comes first so that memcmp stays inside the input. The byte after the word is
// left to the caller: truex gets through here, then fails in parse as trailing characters.
bool Parser::literal(const char* word) {
    size_t n = std::strlen(word);
    if (length - pos >= n && std::memcmp(input + pos, word, n) == 0) {
        pos += n;
        return true;
    }
    return fail("bad literal");
}

// Expects pos on the opening quote and leaves it just past the closing one. Bytes other than
// quotes and backslashes are copied unchanged, so multi-byte UTF-8 passes straight through.
bool Parser::string(std::string& out) {
    ++pos;  // opening quote
    out.clear();
    for (;;) {
        if (pos >= length) return fail("unterminated string");
        char c = input[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            ++pos;
            continue;
        }
        // A backslash as the last byte has no escape letter to read; pos moves to the end so the
        // error names that offset.
        if (pos + 1 >= length) {
            pos = length;
            return fail("unterminated string");
        }
        char e = input[pos + 1];
        pos += 2;
        switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                // Does no length check of its own, so both uses first make sure the digits are
                // there. pos moves only after four good digits, so an error points at the first of
                // them.
                auto read_unit = [this](uint32_t& unit) {
                    unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        int d = hex_digit(input[pos + i]);
                        if (d < 0) return fail("bad unicode escape");
                        unit = (unit << 4) | static_cast<uint32_t>(d);
                    }
                    pos += 4;
                    return true;
                };
                if (length - pos < 4) return fail("short unicode escape");
                uint32_t first = 0;
                if (!read_unit(first)) return false;
                // The six bytes are a backslash, a u and four digits. For D83D followed by DE00
                // the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate without such a
                // follower is appended by itself in the else branch.
                if (first >= 0xD800 && first <= 0xDBFF && length - pos >= 6 && input[pos] == '\\' &&
                    input[pos + 1] == 'u') {
                    pos += 2;
                    uint32_t second = 0;
                    if (!read_unit(second)) return false;
                    // A follower outside DC00-DFFF still combines by the formula;
                    // the signed sum stays within 0x2400..0x111FFF, so what comes
                    // out is written as three or four bytes.
                    int32_t cp = 0x10000 + ((static_cast<int32_t>(first) - 0xD800) << 10) +
                                 (static_cast<int32_t>(second) - 0xDC00);
                    append_utf8(out, static_cast<uint32_t>(cp));
                } else {
                    append_utf8(out, first);
                }
                break;
            }
            default:
                // Steps back over the escape so the reported offset is that of the backslash.
                pos -= 2;
                return fail("bad escape");
        }
    }
}

bool Parser::array(Value& out, int depth) {
    out.kind = Value::kArray;
    ++pos;
    skip_blanks();
    // The empty array is settled before the loop, because the loop demands a value after each
    // comma: [1,] fails in value.
    if (pos < length && input[pos] == ']') {
        ++pos;
        return true;
    }
    for (;;) {
        // The element is parsed in place. Deeper calls grow only the element's own containers, so
        // the reference to it stays valid.
        out.items.emplace_back();
        if (!value(out.items.back(), depth + 1)) return false;
        skip_blanks();
        if (pos < length && input[pos] == ',') {
            ++pos;
            continue;
        }
        if (pos < length && input[pos] == ']') {
            ++pos;
            return true;
        }
        return fail("expected , or ]");
    }
}

bool Parser::object(Value& out, int depth) {
    out.kind = Value::kObject;
    ++pos;
    skip_blanks();
    if (pos < length && input[pos] == '}') {
        ++pos;
        return true;
    }
    for (;;) {
        skip_blanks();
        if (pos >= length || input[pos] != '"') return fail("expected key");
        std::string key;
        if (!string(key)) return false;
        skip_blanks();
        if (pos >= length || input[pos] != ':') return fail("expected :");
        ++pos;
        Value member;
        if (!value(member, depth + 1)) {
            // The partly read member is kept even on failure, so out shows what was parsed up to
            // the fault.
            out.members[key] = std::move(member);
            return false;
        }
        // Assignment through the map lets a repeated key replace the earlier one: {"a":1,"a":2}
        // leaves 2.
        out.members[key] = std::move(member);
        skip_blanks();
        if (pos < length && input[pos] == ',') {
            ++pos;
            continue;
        }
        if (pos < length && input[pos] == '}') {
            ++pos;
            return true;
        }
        return fail("expected , or }");
    }
}

bool Parser::value(Value& out, int depth) {
    // parse starts at 0 and each container passes depth + 1, so a value at depth 64 is accepted
    // and one at 65 fails before its first byte is read.
    if (depth > kMaxDepth) return fail("nesting too deep");
    skip_blanks();
    if (pos >= length) return fail("unexpected end");
    char c = input[pos];
    switch (c) {
        case '"':
            out.kind = Value::kString;
            return string(out.text);
        case '[':
            return array(out, depth);
        case '{':
            return object(out, depth);
        case 't':
            out.kind = Value::kBool;
            out.boolean = true;
            return literal("true");
        case 'f':
            out.kind = Value::kBool;
            out.boolean = false;
            return literal("false");
        case 'n':
            out.kind = Value::kNull;
            return literal("null");
        default:
            break;
    }
    size_t start = pos;
    if (c == '+' || c == '-') ++pos;
    while (pos < length && number_byte(input[pos])) ++pos;
    // No number byte at all, as for an unquoted word or a stray bracket.
    if (pos == start) return fail("expected value");
    // strtod needs a terminated string, which the input does not promise, hence the copy.
    std::string text(input + start, pos - start);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // strtod must use up the whole run: for 1-2 it stops after the 1. Its grammar decides the
    // rest, so +1, .5 and 007 are accepted.
    if (end != text.c_str() + text.size()) return fail("bad number");
    out.kind = Value::kNumber;
    out.number = v;
    return true;
}

}  // namespace detail

// out is filled in place and not reset first, so a reused array Value would keep its old items.
// error is written only on failure.
bool parse(std::string_view input, Value& out, std::string& error) {
    detail::Parser p;
    p.input = input.data();
    p.length = input.size();
    p.skip_blanks();
    if (!p.value(out, 0)) {
        error = p.error;
        return false;
    }
    p.skip_blanks();
    if (p.pos < p.length) {
        error = "trailing characters after JSON value";
        return false;
    }
    return true;
}

// Null covers both a non-object and a missing key, which lets the accessors below treat the two
// alike. The pointer is into the map and lasts only as long as that member.
const Value* Value::get(const char* key) const {
    if (kind != kObject) return nullptr;
    auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
}

double Value::num(const char* key, double fallback) const {
    const Value* v = get(key);
    return v && v->kind == kNumber ? v->number : fallback;
}

std::string Value::str(const char* key, const std::string& fallback) const {
    const Value* v = get(key);
    return v && v->kind == kString ? v->text : fallback;
}

long long Value::integer(const char* key, long long fallback) const {
    const Value* v = get(key);
    if (!v) return fallback;
    if (v->kind == kNumber) return clamp_to_long_long(v->number);
    if (v->kind == kString) {
        const char* s = v->text.c_str();
        char* end = nullptr;
        long long r = std::strtoll(s, &end, 0);
        // Only the start of the text has to be a number: "0x10" gives 16, "12ab" gives 12, and
        // "ab" gives the fallback. strtoll saturates by itself when out of range.
        return end != s ? r : fallback;
    }
    return fallback;
}

std::string error_reply(std::string_view message) {
    static const char kPrefix[] = "{\"ok\":false,\"error\":\"";
    // sizeof counts the terminator, which must not end up in the reply.
    std::string out(kPrefix, sizeof kPrefix - 1);
    out.reserve(out.size() + message.size() + 8);
    for (char ch : message) {
        // With a signed char, UTF-8 bytes from 0x80 up would be negative and fall into the
        // below-0x20 branch.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += "\"}";
    return out;
}

}  // namespace tarnwick::json
