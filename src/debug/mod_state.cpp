/*
 * Packs the state of registered providers into one catalog of bytes and hands it back to them on
 * loading. The catalog is a version and a count, then per provider an id, a schema, a length and
 * the payload. Records carry no index: writer and reader both walk entries in registration order,
 * so that order is part of the format. Loading runs the same parser twice over the same bytes,
 * first to check and then to apply, and each pass needs a reader placed at the start of the
 * catalog.
 */
#include "debug/mod_state.h"

#include <cstdlib>
#include <cstring>

namespace tarnwick::debug {

namespace {

// Returns false in every case, so a caller can report and leave in one statement. A null error
// drops the message.
bool fail(std::string* error, const char* message) {
    if (error) *error = message;
    return false;
}

// Accepts "a.b-1" but refuses ".a" and "Ab". The null test also protects register_provider, which
// later builds a std::string from the id.
bool valid_id(const char* id) {
    if (!id) return false;
    const size_t n = std::strlen(id);
    if (n == 0 || n > kMaxModStateIdLength) return false;
    auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!lower_or_digit(id[0])) return false;
    for (size_t i = 1; i < n; ++i) {
        const char c = id[i];
        if (!lower_or_digit(c) && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

// The one catalog reader behind preflight (apply false: the providers check
// their payloads) and restore (apply true: the providers load them).
bool parse_catalog(const ModStateRegistry& registry, SnapshotReader& r, bool apply, std::string* error) {
    const uint32_t version = r.u32();
    const uint32_t count = r.u32();
    // The count must match exactly: a snapshot of two providers is refused when three are
    // registered, and so is the reverse.
    if (version != kModCatalogVersion || count != registry.entries.size() || !r.ok) {
        return fail(error, "mod state: catalog format or provider count mismatch");
    }
    for (const ModStateRegistry::Entry& entry : registry.entries) {
        const uint16_t id_length = r.u16();
        if (!r.ok || id_length > kMaxModStateIdLength || r.remaining() < id_length) {
            return fail(error, "mod state: invalid provider id in snapshot");
        }
        std::string id(id_length, '\0');
        r.bytes(id.data(), id_length);
        const uint32_t schema = r.u32();
        const uint32_t length = r.u32();
        // Both limits are tested before the payload buffer is allocated, so a damaged length
        // cannot ask for more memory than the snapshot has bytes left.
        if (!r.ok || length > kMaxModStatePayloadBytes || r.remaining() < length) {
            return fail(error, "mod state: invalid provider payload length");
        }
        // The comparison is by position, so the same providers registered in another order fail
        // here. Schemas must be equal; an older one is not converted.
        if (id != entry.id || schema != entry.provider.schema) {
            return fail(error, "mod state: provider catalog/schema mismatch");
        }
        // The provider reads a private copy, so nothing it does can reach
        // past its own payload into the rest of the image.
        std::vector<uint8_t> payload(length);
        r.bytes(payload.data(), length);
        // An empty vector's data() may be null, so a zero-length payload gets a default-built
        // reader.
        SnapshotReader pr = length ? SnapshotReader(payload.data(), payload.size()) : SnapshotReader{};
        bool passed = false;
        if (apply) {
            entry.provider.load(entry.provider.user, pr);
            // load returns nothing, so the reader is the only evidence: a provider that takes 8
            // bytes of a 10-byte payload has failed.
            passed = pr.ok && pr.at_end();
        } else {
            passed = entry.provider.check(entry.provider.user, pr, error) && pr.ok && pr.at_end();
        }
        if (!passed) {
            // Text already in the string, normally the provider's own reason, is kept.
            if (error && error->empty()) *error = "mod state: provider payload rejected";
            // The device sections are already applied: a provider that
            // refuses bytes its own check accepted leaves a half-restored
            // machine nobody can trust.
            if (apply) std::abort();
            return false;
        }
    }
    if (!r.ok || !r.at_end()) return fail(error, "mod state: trailing data in MODS section");
    return true;
}

}  // namespace

bool ModStateRegistry::register_provider(const ModStateProvider& provider, std::string* error) {
    // A provider added later would change the count and make snapshots already taken unloadable.
    if (closed) return fail(error, "mod state: registration is closed after first snapshot");
    if (entries.size() >= kMaxModStateProviders) return fail(error, "mod state: provider limit reached");
    if (!valid_id(provider.id) || !provider.save || !provider.check || !provider.load) {
        return fail(error, "mod state: invalid provider registration");
    }
    for (const Entry& e : entries) {
        if (e.id == provider.id) return fail(error, "mod state: duplicate provider id");
    }
    Entry entry{provider, provider.id};
    // The text was copied into the entry, so the caller's id buffer may go away after this call.
    // The user pointer is only copied as a pointer, and what it refers to must outlive the
    // registry's use of it.
    entry.provider.id = nullptr;
    entries.push_back(std::move(entry));
    return true;
}

// On failure the writer may already hold the header and earlier records, so its content must be
// discarded.
bool ModStateRegistry::serialize(SnapshotWriter& w, std::string* error) const {
    closed = true;
    w.u32(kModCatalogVersion);
    w.u32(static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        std::vector<uint8_t> payload;
        // The provider's own message, if any, is the error text.
        if (!e.provider.save(e.provider.user, &payload, error)) return false;
        if (payload.size() > kMaxModStatePayloadBytes)
            return fail(error, "mod state: provider payload too large");
        // The cast loses nothing, as valid_id limits registered ids to 64 characters.
        w.u16(static_cast<uint16_t>(e.id.size()));
        w.bytes(e.id.data(), e.id.size());
        w.u32(e.provider.schema);
        w.u32(static_cast<uint32_t>(payload.size()));
        w.bytes(payload.data(), payload.size());
    }
    return true;
}

bool ModStateRegistry::preflight(SnapshotReader& r, std::string* error) const {
    closed = true;
    return parse_catalog(*this, r, false, error);
}

bool ModStateRegistry::restore(SnapshotReader& r, std::string* error) const {
    return parse_catalog(*this, r, true, error);
}

ModStateRegistry& global_mod_state_registry() {
    // Built on the first call, so providers can register even from static initialisers in other
    // source files.
    static ModStateRegistry registry;
    return registry;
}

bool register_mod_state_provider(const ModStateProvider& provider, std::string* error) {
    return global_mod_state_registry().register_provider(provider, error);
}

}  // namespace tarnwick::debug
