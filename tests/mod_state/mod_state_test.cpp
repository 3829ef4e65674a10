/*
 * Exercises the mod-state catalog end to end: providers register callbacks, the registry
 * serializes their payloads into one byte stream, preflight validates such a stream, and restore
 * hands each payload back. A scriptable fake provider records what it was asked to do and lets a
 * test choose where that sequence fails. Two helpers wrap the writer and the reader, so tests work
 * on plain byte vectors they can cut or alter. Registration has to come first, since serialize and
 * preflight both close it. Refusals are compared by exact text, so rewording a registry message
 * breaks these tests.
 */
#include "debug/mod_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tarnwick::debug::ModStateProvider;
using tarnwick::debug::ModStateRegistry;
using tarnwick::debug::SnapshotReader;
using tarnwick::debug::SnapshotWriter;

namespace {

// A provider whose payload, check and load behaviour a test sets.
struct FakeMod {
    std::vector<uint8_t> payload;
    bool save_ok = true;
    std::string save_message;
    size_t check_reads = SIZE_MAX;  // bytes check consumes; SIZE_MAX: all
    bool check_ok = true;
    std::string check_message;
    std::vector<uint8_t> loaded;
    int checks = 0;
    int loads = 0;

    // A refusal with an empty save_message leaves *error untouched; SaveFailures needs that to see
    // whether the registry adds text.
    static bool save(void* user, std::vector<uint8_t>* out, std::string* error) {
        auto* m = static_cast<FakeMod*>(user);
        if (!m->save_ok) {
            if (error && !m->save_message.empty()) *error = m->save_message;
            return false;
        }
        *out = m->payload;
        return true;
    }
    static bool check(void* user, SnapshotReader& r, std::string* error) {
        auto* m = static_cast<FakeMod*>(user);
        ++m->checks;
        // Clamped to what remains, so SIZE_MAX consumes the payload exactly. With three bytes and
        // check_reads at 2, n is 2 and one byte stays unread although the answer may still be yes.
        const size_t n = std::min(m->check_reads, r.remaining());
        std::vector<uint8_t> seen(n);
        r.bytes(seen.data(), n);
        if (!m->check_ok && error && !m->check_message.empty()) *error = m->check_message;
        return m->check_ok;
    }
    static void load(void* user, SnapshotReader& r) {
        auto* m = static_cast<FakeMod*>(user);
        ++m->loads;
        // The reader ends where this provider's payload ends, so remaining() is the payload
        // length. Were it to run on into the next record, loaded would no longer equal payload.
        m->loaded.assign(r.remaining(), 0);
        r.bytes(m->loaded.data(), m->loaded.size());
    }

    // The record points back at this object, so the fake must outlive the registry's calls. Fields
    // changed after registration take effect on the next callback.
    ModStateProvider provider(const char* id, uint32_t schema = 1) {
        ModStateProvider p;
        p.id = id;
        p.schema = schema;
        p.user = this;
        p.save = save;
        p.check = check;
        p.load = load;
        return p;
    }
};

// Closes registration even though the registry is const. A failed serialize is reported without
// ending the test, and whatever was written is still returned.
std::vector<uint8_t> serialized(const ModStateRegistry& reg) {
    SnapshotWriter w;
    std::string error;
    EXPECT_TRUE(reg.serialize(w, &error)) << error;
    return w.data();
}

// Each call reads from the first byte with a new reader, so one vector can be checked repeatedly.
bool preflight(const ModStateRegistry& reg, const std::vector<uint8_t>& bytes, std::string* error) {
    SnapshotReader r(bytes.data(), bytes.size());
    return reg.preflight(r, error);
}

}  // namespace

TEST(ModStateCatalog, ExampleBytes) {
    ModStateRegistry empty;
    // Two little-endian 32-bit words: format 1, then a provider count of 0.
    EXPECT_EQ(serialized(empty), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));

    ModStateRegistry reg;
    FakeMod a;
    a.payload = {0xAA, 0xBB, 0xCC};
    ASSERT_TRUE(reg.register_provider(a.provider("a1", 7), nullptr));
    // The header is followed by a 16-bit id length of 2, the id without a terminator, schema 7,
    // payload length 3 and the payload: 8 + 2 + 2 + 4 + 4 + 3 = 23 bytes.
    const std::vector<uint8_t> want = {1, 0, 0, 0, 1, 0, 0, 0, 2,    0,    'a', '1',
                                       7, 0, 0, 0, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(serialized(reg), want);
}

TEST(ModStateRegistry, ProviderIds) {
    struct Case {
        std::string id;
        bool accepted;
    };
    // The rows pin both length limits, with 64 characters accepted and 0 or 65 refused.
    // Punctuation that is fine inside an id is refused as its first character.
    const Case cases[] = {
        {"abc", true},
        {"0-x", true},
        {"a.b_c", true},
        {std::string(64, 'z'), true},
        {"", false},
        {"Abc", false},
        {"_a", false},
        {".a", false},
        {"a/b", false},
        {"a b", false},
        {std::string(65, 'z'), false},
    };
    for (const Case& c : cases) {
        ModStateRegistry reg;
        FakeMod m;
        std::string error;
        EXPECT_EQ(reg.register_provider(m.provider(c.id.c_str()), &error), c.accepted) << c.id;
        if (!c.accepted) {
            EXPECT_EQ(error, "mod state: invalid provider registration") << c.id;
        }
    }
    ModStateRegistry reg;
    FakeMod m;
    // A record without its load callback is refused at registration, with the same message as a
    // bad id, rather than at the first restore.
    ModStateProvider no_load = m.provider("abc");
    no_load.load = nullptr;
    std::string error;
    EXPECT_FALSE(reg.register_provider(no_load, &error));
    EXPECT_EQ(error, "mod state: invalid provider registration");
    // Null id pointer.
    EXPECT_FALSE(reg.register_provider(m.provider(nullptr), &error));
    EXPECT_EQ(error, "mod state: invalid provider registration");

    ASSERT_TRUE(reg.register_provider(m.provider("abc"), &error));
    EXPECT_FALSE(reg.register_provider(m.provider("abc"), &error));
    EXPECT_EQ(error, "mod state: duplicate provider id");
    // Refused records leave no entry behind: of the four attempts on this registry, one was
    // stored.
    EXPECT_EQ(reg.size(), 1u);
}

TEST(ModStateRegistry, IdTextIsCopied) {
    ModStateRegistry reg;
    FakeMod m;
    std::string id = "short-lived";
    ASSERT_TRUE(reg.register_provider(m.provider(id.c_str()), nullptr));
    // Both texts are 11 characters long, so the string can reuse its buffer and a kept pointer
    // would now show the new text.
    id.assign("overwritten");
    EXPECT_EQ(reg.entries[0].id, "short-lived");
    // The stored record's pointer is cleared, so nobody can follow it after the caller's text has
    // gone.
    EXPECT_EQ(reg.entries[0].provider.id, nullptr);
}

TEST(ModStateRegistry, LimitAndClosing) {
    ModStateRegistry reg;
    FakeMod m;
    std::vector<std::string> ids;
    for (int i = 0; i < 33; ++i) ids.push_back("p" + std::to_string(i));
    // All 32 records share one fake: ids must differ, user pointers need not.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(reg.register_provider(m.provider(ids[i].c_str()), nullptr));
    std::string error;
    // The limit is told before the record is looked at.
    EXPECT_FALSE(reg.register_provider(m.provider("BAD ID"), &error));
    EXPECT_EQ(error, "mod state: provider limit reached");

    ModStateRegistry saved;
    ASSERT_TRUE(saved.register_provider(m.provider("a"), nullptr));
    serialized(saved);
    EXPECT_FALSE(saved.register_provider(m.provider("b"), &error));
    EXPECT_EQ(error, "mod state: registration is closed after first snapshot");

    // A preflight closes registration even when it refuses the catalog.
    ModStateRegistry checked;
    // Two bytes cannot fill the eight-byte header, so this refusal comes before any record is
    // read.
    EXPECT_FALSE(preflight(checked, {9, 9}, &error));
    EXPECT_FALSE(checked.register_provider(m.provider("b"), &error));
    EXPECT_EQ(error, "mod state: registration is closed after first snapshot");
}

TEST(ModStateRegistry, PreflightRefusals) {
    std::string error;
    ModStateRegistry none;
    // The count of 1 is refused against an empty registry from the header alone; no record follows
    // it.
    EXPECT_FALSE(preflight(none, {1, 0, 0, 0, 1, 0, 0, 0}, &error));
    EXPECT_EQ(error, "mod state: catalog format or provider count mismatch");
    EXPECT_TRUE(preflight(none, {1, 0, 0, 0, 0, 0, 0, 0}, &error));
    EXPECT_FALSE(preflight(none, {1, 0, 0, 0, 0, 0, 0, 0, 0}, &error));
    EXPECT_EQ(error, "mod state: trailing data in MODS section");
    EXPECT_FALSE(preflight(none, {2, 0, 0, 0, 0, 0, 0, 0}, &error));
    EXPECT_EQ(error, "mod state: catalog format or provider count mismatch");

    // Catalog of y then x against providers registered x then y; and the
    // right order with a different schema.
    FakeMod x, y;
    // Both written catalogs hold two providers, as the reader does, so the header passes and the
    // refusal comes from comparing records. Order matters, not just the set of ids.
    ModStateRegistry writer_yx, writer_schema2, reader;
    ASSERT_TRUE(writer_yx.register_provider(y.provider("y"), nullptr));
    ASSERT_TRUE(writer_yx.register_provider(x.provider("x"), nullptr));
    ASSERT_TRUE(writer_schema2.register_provider(x.provider("x", 2), nullptr));
    ASSERT_TRUE(writer_schema2.register_provider(y.provider("y"), nullptr));
    ASSERT_TRUE(reader.register_provider(x.provider("x"), nullptr));
    ASSERT_TRUE(reader.register_provider(y.provider("y"), nullptr));
    for (const ModStateRegistry* w : {&writer_yx, &writer_schema2}) {
        // Both rounds expect the same text, so a leftover from the first could hide a missing
        // message in the second.
        error.clear();
        EXPECT_FALSE(preflight(reader, serialized(*w), &error));
        EXPECT_EQ(error, "mod state: provider catalog/schema mismatch");
    }
}

TEST(ModStateRegistry, TruncatedRecords) {
    FakeMod m;
    m.payload = {1, 2, 3, 4};
    ModStateRegistry reg;
    ASSERT_TRUE(reg.register_provider(m.provider("abc"), nullptr));
    const std::vector<uint8_t> full = serialized(reg);
    struct Case {
        // The full catalog is 25 bytes. Keeping 9 halves the id length, 12 leaves two of three id
        // bytes, 15 cuts into the schema, 20 cuts into the payload length, and 24 leaves three of
        // four payload bytes.
        size_t keep;
        const char* message;
    };
    // header 8, id length 2, id 3, schema 4, length 4, payload 4
    const Case cases[] = {
        {9, "mod state: invalid provider id in snapshot"},
        {12, "mod state: invalid provider id in snapshot"},
        {15, "mod state: invalid provider payload length"},
        {20, "mod state: invalid provider payload length"},
        {24, "mod state: invalid provider payload length"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(preflight(reg, {full.begin(), full.begin() + c.keep}, &error)) << c.keep;
        EXPECT_EQ(error, c.message) << c.keep;
    }
    std::vector<uint8_t> long_id = full;
    // Byte 8 is the low byte of the id length. 65 exceeds both the id limit and the 15 bytes that
    // follow the length field.
    long_id[8] = 65;
    std::string error;
    EXPECT_FALSE(preflight(reg, long_id, &error));
    EXPECT_EQ(error, "mod state: invalid provider id in snapshot");
    std::vector<uint8_t> trailing = full;
    trailing.push_back(0);
    EXPECT_FALSE(preflight(reg, trailing, &error));
    EXPECT_EQ(error, "mod state: trailing data in MODS section");
    EXPECT_TRUE(preflight(reg, full, &error));
}

TEST(ModStateRegistry, ProviderRefusals) {
    FakeMod first, second;
    first.payload = {1, 2, 3};
    second.payload = {4};
    ModStateRegistry reg;
    ASSERT_TRUE(reg.register_provider(first.provider("first"), nullptr));
    ASSERT_TRUE(reg.register_provider(second.provider("second"), nullptr));
    const std::vector<uint8_t> bytes = serialized(reg);

    std::string error;
    first.check_reads = 2;  // says yes but leaves a byte
    EXPECT_FALSE(preflight(reg, bytes, &error));
    EXPECT_EQ(error, "mod state: provider payload rejected");
    EXPECT_EQ(second.checks, 0);  // the pass stops at the first refusal

    first.check_reads = SIZE_MAX;
    first.check_ok = false;
    first.check_message = "first: version 3 unknown";
    error.clear();
    EXPECT_FALSE(preflight(reg, bytes, &error));
    // A message from the provider takes the place of the registry's general "payload rejected"
    // text.
    EXPECT_EQ(error, "first: version 3 unknown");

    first.check_ok = true;
    EXPECT_TRUE(preflight(reg, bytes, &error));
    EXPECT_EQ(first.loads + second.loads, 0);  // preflight applies nothing
    // restore parses the catalog from its header again, so it gets a reader at byte 0.
    SnapshotReader r(bytes.data(), bytes.size());
    EXPECT_TRUE(reg.restore(r, &error));
    EXPECT_EQ(first.loaded, first.payload);
    EXPECT_EQ(second.loaded, second.payload);
}

TEST(ModStateRegistry, SaveFailures) {
    FakeMod m;
    m.save_ok = false;
    m.save_message = "mine: nothing to save";
    ModStateRegistry reg;
    ASSERT_TRUE(reg.register_provider(m.provider("m"), nullptr));
    SnapshotWriter w;
    std::string error;
    EXPECT_FALSE(reg.serialize(w, &error));
    EXPECT_EQ(error, "mine: nothing to save");

    // A refusal without a message of its own adds none.
    m.save_message.clear();
    // Callers have to go by the return value, because after a silent refusal the error string may
    // hold text from an earlier call.
    error = "earlier text";
    EXPECT_FALSE(reg.serialize(w, &error));
    EXPECT_EQ(error, "earlier text");
}

TEST(ModStateRegistry, PayloadSizeLimitAndEmptyPayload) {
    FakeMod big, empty;
    // Exactly the limit must pass; the byte pushed further down takes it one over.
    big.payload.assign(tarnwick::debug::kMaxModStatePayloadBytes, 0x5A);
    ModStateRegistry reg;
    ASSERT_TRUE(reg.register_provider(big.provider("big"), nullptr));
    ASSERT_TRUE(reg.register_provider(empty.provider("empty"), nullptr));
    const std::vector<uint8_t> bytes = serialized(reg);
    // Each record has 10 fixed bytes (2 + 4 + 4) besides its id and payload: 3 id bytes for "big",
    // 5 for "empty".
    EXPECT_EQ(bytes.size(), 8u + 10 + 3 + big.payload.size() + 10 + 5);
    std::string error;
    EXPECT_TRUE(preflight(reg, bytes, &error)) << error;
    SnapshotReader r(bytes.data(), bytes.size());
    EXPECT_TRUE(reg.restore(r, &error));
    EXPECT_EQ(big.loaded.size(), big.payload.size());
    // A payload of zero bytes still brings a load call, so load has to cope with an empty reader.
    EXPECT_EQ(empty.loads, 1);
    EXPECT_TRUE(empty.loaded.empty());

    big.payload.push_back(0);
    SnapshotWriter w;
    EXPECT_FALSE(reg.serialize(w, &error));
    EXPECT_EQ(error, "mod state: provider payload too large");
}

TEST(ModStateRegistryDeathTest, LoadThatBreaksItsCheckAborts) {
    FakeMod m;
    m.payload = {1, 2};
    ModStateRegistry reg;
    ASSERT_TRUE(reg.register_provider(m.provider("m"), nullptr));
    const std::vector<uint8_t> bytes = serialized(reg);
    // Id, schema and check match the catalog, so the load callback is the one thing out of step:
    // it wants four bytes where the payload has two.
    ModStateProvider greedy = m.provider("m");
    greedy.load = [](void*, SnapshotReader& r) { r.u32(); };  // reads past its payload
    ModStateRegistry broken;
    ASSERT_TRUE(broken.register_provider(greedy, nullptr));
    // The statement runs in a child process, so the abort does not end the test program.
    EXPECT_DEATH(
        {
            SnapshotReader r(bytes.data(), bytes.size());
            broken.restore(r, nullptr);
        },
        "");
}

// Different objects per call would lose providers registered through another call.
TEST(ModStateRegistry, GlobalRegistryIsOneObject) {
    EXPECT_EQ(&tarnwick::debug::global_mod_state_registry(), &tarnwick::debug::global_mod_state_registry());
}
