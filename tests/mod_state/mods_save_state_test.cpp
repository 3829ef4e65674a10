// Save states carrying a mod-state catalog, through the real container.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "debug/mod_state.h"
#include "debug/save_state.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "support/state_image.h"

using tarnwick::debug::load_state_bytes;
using tarnwick::debug::ModStateProvider;
using tarnwick::debug::ModStateRegistry;
using tarnwick::debug::save_state_bytes;
using tarnwick::debug::SnapshotContext;
using tarnwick::debug::SnapshotReader;

namespace {

// A mod whose whole state is one counter.
struct CounterMod {
    uint32_t value = 0;
    bool refuse = false;

    ModStateProvider provider(const char* id) {
        ModStateProvider p;
        p.id = id;
        p.schema = 3;
        p.user = this;
        // The callbacks capture nothing and reach the mod through u, so the mod must be alive
        // whenever the registry calls them.
        p.save = [](void* u, std::vector<uint8_t>* out, std::string*) {
            const uint32_t v = static_cast<CounterMod*>(u)->value;
            // Low byte first, the order u32() reads back: 0xC0FFEE is stored as EE FF C0 00.
            for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
            return true;
        };
        p.check = [](void* u, SnapshotReader& r, std::string* error) {
            // The value is dropped, but the four bytes must be consumed, since a check that leaves
            // payload unread counts as a refusal.
            r.u32();
            if (static_cast<CounterMod*>(u)->refuse) {
                if (error) *error = "counter: refused";
                return false;
            }
            return true;
        };
        p.load = [](void* u, SnapshotReader& r) { static_cast<CounterMod*>(u)->value = r.u32(); };
        return p;
    }
};

// Owns a bus and a picture unit of its own, while the processor state is the global g_cpu.
// Constructing one therefore wipes the registers an earlier test left.
struct Machine {
    // The processor's reset state: a state with no valid mode is refused.
    Machine() {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        // Has to follow the memset, which leaves the mode bits at zero.
        g_cpu.cpsr = 0xD3;
    }
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    // The context borrows raw pointers, so it must not outlive this Machine. A null mods stands
    // for a load without any registry.
    SnapshotContext ctx(ModStateRegistry* mods) {
        SnapshotContext c;
        c.bus = bus.get();
        c.ppu = ppu.get();
        c.mods = mods;
        return c;
    }
};

}  // namespace

TEST(ModsSection, SavedAndRestoredThroughTheContainer) {
    Machine m;
    CounterMod mod;
    ModStateRegistry reg;
    ASSERT_TRUE(reg.register_provider(mod.provider("counter"), nullptr));
    mod.value = 0xC0FFEE;
    g_cpu.R[3] = 0x1234;

    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(save_state_bytes(&image, m.ctx(&reg), &error)) << error;
    // The word at offset 48 is the section count: 8 with MODS, 7 without it.
    EXPECT_EQ(qmtest::rd32(image, 48), 8u);
    // MODS is the last section: tag, length, 8 + 10 + 7 + 4 catalog bytes.
    const size_t mods_at = image.size() - (8 + 29);
    EXPECT_EQ(std::string(image.begin() + mods_at, image.begin() + mods_at + 4), "MODS");
    // The length word covers the catalog alone, not the 8 bytes of tag and length before it: 8 for
    // the header, 10 fixed record bytes, 7 for "counter" and 4 for the value.
    EXPECT_EQ(qmtest::rd32(image, mods_at + 4), 29u);

    // Both values are overwritten first, so the matches below can only come from the load.
    mod.value = 1;
    g_cpu.R[3] = 0;
    ASSERT_TRUE(load_state_bytes(image.data(), image.size(), m.ctx(&reg), &error)) << error;
    EXPECT_EQ(mod.value, 0xC0FFEEu);
    EXPECT_EQ(g_cpu.R[3], 0x1234u);

    // A provider that refuses its payload stops the load before anything is
    // applied.
    mod.refuse = true;
    mod.value = 5;
    g_cpu.R[3] = 0x55;
    EXPECT_FALSE(load_state_bytes(image.data(), image.size(), m.ctx(&reg), &error));
    EXPECT_EQ(error, "counter: refused");
    EXPECT_EQ(mod.value, 5u);
    EXPECT_EQ(g_cpu.R[3], 0x55u);
}

TEST(ModsSection, ActiveCatalogNeedsTheSection) {
    Machine m;
    ModStateRegistry empty;
    std::vector<uint8_t> plain;
    std::string error;
    ASSERT_TRUE(save_state_bytes(&plain, m.ctx(&empty), &error));
    EXPECT_EQ(qmtest::rd32(plain, 48), 7u);  // no providers: no MODS, registration stays open
    EXPECT_FALSE(empty.closed);

    CounterMod mod;
    ModStateRegistry reg;
    ASSERT_TRUE(reg.register_provider(mod.provider("counter"), nullptr));
    // The image is well formed but says nothing about the registered counter. Loading it would
    // pair an old machine with the mod's present value, so it is refused.
    EXPECT_FALSE(load_state_bytes(plain.data(), plain.size(), m.ctx(&reg), &error));
    EXPECT_EQ(error, "snapshot: missing MODS section for active mod catalog");

    std::vector<uint8_t> legacy = plain;
    // Byte 4 selects the format version. Changing it alone sends the same sections down the legacy
    // path, which refuses with a message of its own.
    legacy[4] = 1;
    EXPECT_FALSE(load_state_bytes(legacy.data(), legacy.size(), m.ctx(&reg), &error));
    EXPECT_EQ(error, "snapshot: legacy v1 has no MODS migration for active mod catalog");
    // Without providers the same legacy image loads.
    EXPECT_TRUE(load_state_bytes(legacy.data(), legacy.size(), m.ctx(nullptr), &error)) << error;
}

TEST(ModsSection, CatalogWithoutRegistryIsCheckedAgainstNone) {
    Machine m;
    CounterMod mod;
    ModStateRegistry reg;
    ASSERT_TRUE(reg.register_provider(mod.provider("counter"), nullptr));
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(save_state_bytes(&image, m.ctx(&reg), &error));
    // A null registry counts as zero providers, so the catalog's count of 1 does not match and the
    // mod's data is not silently dropped.
    EXPECT_FALSE(load_state_bytes(image.data(), image.size(), m.ctx(nullptr), &error));
    EXPECT_EQ(error, "mod state: catalog format or provider count mismatch");

    // An empty catalog appended by hand passes and is skipped.
    ModStateRegistry none;
    std::vector<uint8_t> plain;
    ASSERT_TRUE(save_state_bytes(&plain, m.ctx(&none), &error));
    // Tag, a length of 8, then the empty catalog: format 1 and count 0.
    const uint8_t section[] = {'M', 'O', 'D', 'S', 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    plain.insert(plain.end(), section, section + sizeof section);
    // The section count goes from 7 to 8 to take in the appended section.
    plain[48] = 8;
    EXPECT_TRUE(load_state_bytes(plain.data(), plain.size(), m.ctx(nullptr), &error)) << error;
}

TEST(ModsSection, FailingSaveReportsTheRegistryMessage) {
    Machine m;
    ModStateRegistry reg;
    ModStateProvider p = CounterMod{}.provider("big");
    // Reports success with one byte too many, so the refusal has to come from the registry's size
    // check and not from the provider.
    p.save = [](void*, std::vector<uint8_t>* out, std::string*) {
        out->assign(tarnwick::debug::kMaxModStatePayloadBytes + 1, 0);
        return true;
    };
    ASSERT_TRUE(reg.register_provider(p, nullptr));
    std::vector<uint8_t> image = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(save_state_bytes(&image, m.ctx(&reg), &error));
    EXPECT_EQ(error, "mod state: provider payload too large");
    // A failed save leaves the caller's buffer as it was, with no partial image in it.
    EXPECT_EQ(image, (std::vector<uint8_t>{1, 2, 3}));
}
