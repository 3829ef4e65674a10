// The BIOS-side facts on a small in-memory BIOS: exception returns and idle
// back-edges checked at their site, a stated fragment end that runs past a
// later entry, the popped-register BX that returns without a fact, and the
// code check that the tests use without the retail identity check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator.h"
#include "inputs.h"
#include "manifest.h"

namespace {

using namespace tarnwick::recomp;

ManifestRow bios_row(uint32_t pc, bool thumb, const char* symbol) {
    ManifestRow r;
    r.pc = pc;
    r.thumb = thumb;
    r.kind = BiosKind::Function;
    r.symbol = symbol;
    r.module = "bios";
    return r;
}

std::string function_text(const std::string& text, const std::string& symbol) {
    const size_t at = text.find("void " + symbol + "(void) {");
    if (at == std::string::npos) return "<missing " + symbol + ">";
    return text.substr(at, text.find("\n}\n", at) + 3 - at);
}

// ARM 0x100: subs pc, lr, #4       ARM 0x110: mov r0, #1; mov r1, #2 (0x114
// is an entry); bx lr              Thumb 0x120: pop {r3}; bx r3
// ARM 0x130: subs r2, r2, #1; bne 0x130
struct Bios {
    Manifest m;
    std::vector<uint8_t> image = std::vector<uint8_t>(kBiosSize, 0);
    Bios() {
        m.bios = {bios_row(0x100, false, "after_interrupt"), bios_row(0x110, false, "afunc_00000110"),
                  bios_row(0x114, false, "afunc_00000114"), bios_row(0x120, true, "tfunc_00000120"),
                  bios_row(0x130, false, "afunc_00000130")};
        m.ready = {{"bios", 0x0000, 0x3FFF}};
        const uint32_t arm[][2] = {{0x100, 0xE25EF004}, {0x110, 0xE3A00001}, {0x114, 0xE3A01002},
                                   {0x118, 0xE12FFF1E}, {0x130, 0xE2522001}, {0x134, 0x1AFFFFFD}};
        for (const auto& c : arm) {
            for (int i = 0; i < 4; ++i) image[c[0] + i] = uint8_t(c[1] >> (8 * i));
        }
        const uint16_t thumb[][2] = {{0x120, 0xBC08}, {0x122, 0x4718}};
        for (const auto& c : thumb) {
            image[c[0]] = uint8_t(c[1]);
            image[c[0] + 1] = uint8_t(c[1] >> 8);
        }
    }
    GenResult run() const { return generate_bios(m, image, GenOptions{}); }
    std::string text() const {
        const GenResult r = run();
        EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0]);
        return r.files.empty() ? "" : r.files[0].text;
    }
};

TEST(BiosFacts, SitesThatFitAndTheirForms) {
    Bios b;
    b.m.facts["bios"] = {{0x100, false, "exception_return", "", "IRQ return"},
                         {0x110, false, "fragment_end", "0x0000011C", "runs on past 0x0114"},
                         {0x134, false, "idle_backedge", "", "a delay loop"}};
    const std::string text = b.text();
    EXPECT_NE(function_text(text, "after_interrupt").find("runtime_exception_return("), std::string::npos);
    // The stated end passes the entry at 0x0114, which keeps its own fragment.
    const std::string longer = function_text(text, "afunc_00000110");
    EXPECT_NE(longer.find("/* 00000118  "), std::string::npos) << longer;
    EXPECT_EQ(longer.find("fall-through"), std::string::npos);
    EXPECT_NE(function_text(text, "afunc_00000114").find("/* 00000114  "), std::string::npos);
    EXPECT_NE(function_text(text, "afunc_00000130").find("runtime_idle_backedge(0x00000130u);"),
              std::string::npos);
    // pop {r3}; bx r3 is an epilogue: it asks the call-return stack.
    EXPECT_NE(function_text(text, "tfunc_00000120").find("runtime_call_should_return"), std::string::npos);

    // Without the stated end the fragment stops at the next entry.
    b.m.facts["bios"].erase(b.m.facts["bios"].begin() + 1);
    EXPECT_NE(function_text(b.text(), "afunc_00000110").find("runtime_dispatch(0x00000114u);"),
              std::string::npos);
}

TEST(BiosFacts, BxJumpOverridesThePoppedReturn) {
    Bios b;
    b.m.facts["bios"] = {{0x122, true, "bx_jump", "", "a call through the popped word"}};
    EXPECT_EQ(function_text(b.text(), "tfunc_00000120").find("runtime_call_should_return"),
              std::string::npos);
}

TEST(BiosFacts, FactsThatDoNotFitStopTheGenerator) {
    struct Case {
        SiteFact fact;
        const char* message;
    };
    const Case cases[] = {
        {{0x110, false, "exception_return", "", "x"},
         "facts of bios: exception_return at 0x00000110 (ARM): expected SUBS pc, lr, #n or MOVS pc, lr, "
         "found "},
        {{0x114, false, "idle_backedge", "", "x"},
         "facts of bios: idle_backedge at 0x00000114 (ARM): expected a backward B or the head of one, found "},
    };
    for (const Case& c : cases) {
        Bios b;
        b.m.facts["bios"] = {c.fact};
        const GenResult r = b.run();
        ASSERT_EQ(r.errors.size(), 1u) << c.message;
        EXPECT_EQ(r.errors[0].rfind(c.message, 0), 0u) << r.errors[0];
    }
}

TEST(BiosFacts, CodeCheckWithoutTheIdentityCheck) {
    Bios b;
    std::vector<std::string> errors;
    EXPECT_TRUE(check_bios_code(b.m, b.image, &errors));
    EXPECT_FALSE(check_bios(b.image, &errors)) << "not the retail BIOS";

    // An undefined encoding at a translated row; none outside the ready rows.
    for (int i = 0; i < 4; ++i) b.image[0x130 + i] = uint8_t(0xE7F000F0u >> (8 * i));
    errors.clear();
    EXPECT_FALSE(check_bios_code(b.m, b.image, &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "BIOS: afunc_00000130 at 0x00000130: expected an ARM instruction, found the undefined encoding "
              "0xE7F000F0");
    b.m.ready = {{"bios", 0x0000, 0x012F}};
    errors.clear();
    EXPECT_TRUE(check_bios_code(b.m, b.image, &errors));
    errors.clear();
    EXPECT_FALSE(check_bios_code(b.m, std::vector<uint8_t>(100, 0), &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "BIOS: expected 16384 bytes, found 100");
}

}  // namespace
