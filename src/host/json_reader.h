// A small JSON reader for the debug protocol's request lines: a value type,
// a recursive-descent parser that never throws and bounds its own nesting,
// keyed accessors with fallbacks, and the protocol's standard error reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::json {

struct Value {
    enum : uint32_t { kNull = 0, kBool = 1, kNumber = 2, kString = 3, kArray = 4, kObject = 5 };

    uint32_t kind = kNull;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    // Null unless this is an object holding the key.
    const Value* get(const char* key) const;
    double num(const char* key, double fallback) const;
    std::string str(const char* key, const std::string& fallback) const;
    // Numbers truncate toward zero and saturate at the ends of long long;
    // strings are read in base 0 and need at least one digit.
    long long integer(const char* key, long long fallback) const;
};

namespace detail {

struct Parser {
    size_t length = 0;
    const char* input = nullptr;
    size_t pos = 0;
    std::string error;

    bool value(Value& out, int depth);
    bool array(Value& out, int depth);
    bool object(Value& out, int depth);
    bool string(std::string& out);
    bool literal(const char* word);
    bool fail(const char* message);
    void skip_blanks();
};

}  // namespace detail

// Parses one whole document; blanks around it are allowed, anything else
// after it is an error. On failure error holds the first fault and its offset.
bool parse(std::string_view input, Value& out, std::string& error);

// {"ok":false,"error":"<escaped message>"} without a line ending.
std::string error_reply(std::string_view message);

}  // namespace tarnwick::json
