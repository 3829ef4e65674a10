/*
 * Checks a small JSON reader: parse fills a Value tree or returns false with a message, num, str
 * and integer read object members with a fallback, and get returns a pointer to a member. The
 * tests go from malformed input and scalars to string bytes, nesting and very large documents,
 * then to lookups and number conversion. The last one covers error_reply, which builds the failure
 * reply and has to escape its message. The tree is examined only after parse has succeeded.
 */
#include "host/json_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace tarnwick::json {
namespace {

struct FailCase {
    const char* doc;
    const char* error;
};

TEST(JsonReader, MalformedDocumentsReportTheFirstFaultAndItsOffset) {
    const FailCase cases[] = {
        {"[1,]", "expected value at offset 3"},
        {"{\"a\" 1}", "expected : at offset 5"},
        {"{\"a\":1,}", "expected key at offset 7"},
        {"tru", "bad literal at offset 0"},
        {"\"abc", "unterminated string at offset 4"},
        {"{} x", "trailing characters after JSON value"},
        {"-", "bad number at offset 1"},
        {"1.2.3", "bad number at offset 5"},
        {"", "unexpected end at offset 0"},
        {"[1 2]", "expected , or ] at offset 3"},
        {"{\"a\":1 \"b\":2}", "expected , or } at offset 7"},
        {"\"\\q\"", "bad escape at offset 1"},
        {"\"\\u12\"", "short unicode escape at offset 3"},
        {"\"\\u12G4\"", "bad unicode escape at offset 3"},
        {"\"\\", "unterminated string at offset 2"},
        {"@", "expected value at offset 0"},
    };
    for (const FailCase& c : cases) {
        Value v;
        std::string error;
        EXPECT_FALSE(parse(c.doc, v, error)) << c.doc;
        EXPECT_EQ(error, c.error) << c.doc;
    }
}

TEST(JsonReader, NumbersLiteralsAndBlanks) {
    // Strict JSON has no leading plus and no bare decimal point; this reader accepts both, and
    // blanks on either side of the value.
    const struct {
        const char* doc;
        double value;
    } numbers[] = {{"+1", 1}, {".5", 0.5}, {"1e3", 1000}, {" \t\r\n-2.5 \n", -2.5}};
    for (const auto& c : numbers) {
        Value v;
        std::string error;
        ASSERT_TRUE(parse(c.doc, v, error)) << c.doc << ": " << error;
        EXPECT_EQ(v.kind, Value::kNumber);
        EXPECT_DOUBLE_EQ(v.number, c.value);
    }
    Value v;
    std::string error;
    ASSERT_TRUE(parse("[true,false,null,[],{}]", v, error)) << error;
    ASSERT_EQ(v.items.size(), 5u);
    EXPECT_TRUE(v.items[0].boolean);
    EXPECT_EQ(v.items[1].kind, Value::kBool);
    EXPECT_FALSE(v.items[1].boolean);
    EXPECT_EQ(v.items[2].kind, Value::kNull);
    EXPECT_EQ(v.items[3].kind, Value::kArray);
    EXPECT_EQ(v.items[4].kind, Value::kObject);
}

TEST(JsonReader, StringEscapesBecomeUtf8) {
    // D83D and DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8. A
    // lone half is written as three bytes of its own and does not fail, and raw control or high
    // bytes pass through, so text is not guaranteed to be valid UTF-8.
    const struct {
        const char* doc;
        std::string bytes;
    } cases[] = {
        {"\"\\u00e9\"", "\xC3\xA9"},
        {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
        {"\"\\uD83D\"", "\xED\xA0\xBD"},
        {"\"\\uDE00x\"", "\xED\xB8\x80x"},
        {"\"\\u0041\\n\\t\\/\\\\\\\"\"", "A\n\t/\\\""},
        {"\"raw \x01\xff\"", "raw \x01\xff"},
    };
    for (const auto& c : cases) {
        Value v;
        std::string error;
        ASSERT_TRUE(parse(c.doc, v, error)) << c.doc << ": " << error;
        EXPECT_EQ(v.kind, Value::kString);
        EXPECT_EQ(v.text, c.bytes) << c.doc;
    }
}

TEST(JsonReader, NestingIsBoundedWithoutRecursingIntoDeepInput) {
    auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    Value ok;
    std::string error;
    // 65 levels are the most that parse. With 66, the bracket that goes too deep is the one at
    // offset 65.
    EXPECT_TRUE(parse(nested(65), ok, error)) << error;
    Value deep;
    EXPECT_FALSE(parse(nested(66), deep, error));
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind("nesting too deep at offset 65", 0), 0u) << error;
    for (size_t depth : {size_t(100000), size_t(1000000)}) {
        Value v;
        EXPECT_FALSE(parse(nested(depth), v, error));
        std::string objects;
        // These objects are never closed. The depth error has to come first, before the parser
        // gets to the missing end, and the same limit keeps stack use independent of input length.
        for (size_t i = 0; i < depth; ++i) objects += "{\"a\":";
        Value o;
        EXPECT_FALSE(parse(objects, o, error));
        EXPECT_EQ(error.rfind("nesting too deep", 0), 0u);
    }
}

TEST(JsonReader, HugeInputsParseOrFailCleanly) {
    std::string big = "[";
    for (int i = 0; i < 200000; ++i) big += i ? ",1" : "1";
    big += "]";
    Value v;
    std::string error;
    ASSERT_TRUE(parse(big, v, error));
    EXPECT_EQ(v.items.size(), 200000u);
    // The string has an opening quote and no closing one, so the fault is at the end: offset
    // 4194305, for 4 << 20 characters plus the quote. The message must stay short and not quote
    // the input.
    std::string long_string = "\"" + std::string(4 << 20, 'x');
    EXPECT_FALSE(parse(long_string, v, error));
    EXPECT_EQ(error, "unterminated string at offset " + std::to_string(long_string.size()));
    EXPECT_LE(error.size(), 95u);
}

TEST(JsonReader, LaterDuplicateKeyWinsAndAccessorsFallBack) {
    Value v;
    std::string error;
    ASSERT_TRUE(parse(R"({"k":1,"k":2,"s":"hi","n":null})", v, error));
    EXPECT_EQ(v.num("k", -1), 2);
    EXPECT_EQ(v.str("s", "x"), "hi");
    // A member of the wrong type counts as absent for str and num, which give the fallback and do
    // not convert.
    EXPECT_EQ(v.str("k", "x"), "x");
    EXPECT_EQ(v.num("s", -1), -1);
    EXPECT_EQ(v.get("missing"), nullptr);
    // An explicit null is still a member, so get tells it apart from a missing key.
    EXPECT_NE(v.get("n"), nullptr);
    Value arr;
    ASSERT_TRUE(parse("[1]", arr, error));
    EXPECT_EQ(arr.get("k"), nullptr);
    EXPECT_EQ(arr.integer("k", 7), 7);
}

TEST(JsonReader, IntegerAccessorConvertsNumbersAndStrings) {
    Value v;
    std::string error;
    ASSERT_TRUE(parse(R"({"hex":"0x10","mixed":"12abc","word":"abc","pos":2.9,"neg":-2.9,)"
                      R"("big":1e20,"small":-1e20,"inf":1e999,"oct":"010","b":true})",
                      v, error))
        << error;
    // Unlike num, integer also reads strings: the prefix picks the base (0x10 is 16, 010 is 8),
    // and trailing text is dropped as long as digits come first. Fractions are cut towards zero,
    // so -2.9 gives -2. A boolean gives the fallback.
    EXPECT_EQ(v.integer("hex", -1), 16);
    EXPECT_EQ(v.integer("mixed", -1), 12);
    EXPECT_EQ(v.integer("word", -1), -1);
    EXPECT_EQ(v.integer("pos", -1), 2);
    EXPECT_EQ(v.integer("neg", -1), -2);
    EXPECT_EQ(v.integer("oct", -1), 8);
    EXPECT_EQ(v.integer("b", -1), -1);
    EXPECT_EQ(v.integer("none", -1), -1);
    // Out of range saturates instead of wrapping to an arbitrary value.
    EXPECT_EQ(v.integer("big", 0), LLONG_MAX);
    EXPECT_EQ(v.integer("small", 0), LLONG_MIN);
    EXPECT_EQ(v.integer("inf", 0), LLONG_MAX);
}

TEST(JsonReader, ErrorReplyEscapesTheMessage) {
    EXPECT_EQ(error_reply("\"\x01"), "{\"ok\":false,\"error\":\"\\\"\\u0001\"}");
    EXPECT_EQ(error_reply("a\\b\n\r\t\xC3\xA9"), "{\"ok\":false,\"error\":\"a\\\\b\\n\\r\\t\xC3\xA9\"}");
    EXPECT_EQ(std::string("{\"ok\":false,\"error\":\"").size(), 21u);
}

}  // namespace
}  // namespace tarnwick::json
