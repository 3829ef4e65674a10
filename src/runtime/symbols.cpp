// Guest symbol maps: names for code and data addresses in diagnostics.
// Tables are registered sorted by address and are not copied.
#include "runtime/runtime.h"

namespace {

// A table's pointer and count are set together at registration. The rows must stay valid and
// sorted while lookups can run, and until registration the null pointer makes a lookup find no
// name.
const GbaSymbol* g_cart = nullptr;
uint32_t g_cart_n = 0;
const GbaSymbol* g_bios = nullptr;
uint32_t g_bios_n = 0;
const GbaDataSymbol* g_data = nullptr;
uint32_t g_data_n = 0;

// Index + 1 of the last row whose address is at or below addr (0 = none).
template <typename Row, typename Key>
uint32_t last_at_or_below(const Row* rows, uint32_t n, uint32_t addr, Key key) {
    // Rows before lo are at or below addr and rows from hi on are above it. With rows at 0x100,
    // 0x200 and 0x300, addr 0x250 moves lo to 2, then hi to 2, giving row index 1. Among equal
    // addresses the last row wins.
    uint32_t lo = 0;
    uint32_t hi = n;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (key(rows[mid]) <= addr) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

const char* lookup_code(const GbaSymbol* rows, uint32_t n, uint32_t addr, int32_t* offset) {
    if (rows == nullptr || n == 0) return nullptr;
    const uint32_t i = last_at_or_below(rows, n, addr, [](const GbaSymbol& r) { return r.addr; });
    if (i == 0) return nullptr;
    // Code rows have no size check, so an address far past the last symbol still gets its name,
    // with a large offset.
    if (offset != nullptr) *offset = static_cast<int32_t>(addr - rows[i - 1].addr);
    return rows[i - 1].name;
}

}  // namespace

extern "C" {

void gba_symbol_register_cart(const GbaSymbol* rows, uint32_t count) {
    g_cart = rows;
    g_cart_n = count;
}

void gba_symbol_register_bios(const GbaSymbol* rows, uint32_t count) {
    g_bios = rows;
    g_bios_n = count;
}

void gba_data_symbol_register_cart(const GbaDataSymbol* rows, uint32_t count) {
    g_data = rows;
    g_data_n = count;
}

const char* gba_symbol_lookup(uint32_t addr, int32_t* offset) {
    if (offset != nullptr) *offset = 0;
    if (addr <= 0x3FFF && g_bios != nullptr) {
        // A miss here leaves offset at 0 and falls through to the cartridge table.
        if (const char* name = lookup_code(g_bios, g_bios_n, addr, offset)) return name;
    }
    return lookup_code(g_cart, g_cart_n, addr, offset);
}

const char* gba_data_symbol_lookup(uint32_t addr, uint32_t* offset) {
    if (offset != nullptr) *offset = 0;
    if (g_data == nullptr || g_data_n == 0) return nullptr;
    const uint32_t i = last_at_or_below(g_data, g_data_n, addr, [](const GbaDataSymbol& r) { return r.start; });
    if (i == 0) return nullptr;
    const GbaDataSymbol& row = g_data[i - 1];
    // A row of size 0 covers 32 bytes: offset 31 matches, offset 32 does not.
    const uint32_t size = row.size != 0 ? row.size : 32u;
    // The search guarantees start <= addr, so the subtraction cannot wrap, and start + size, which
    // could overflow, is never formed.
    if (addr - row.start >= size) return nullptr;
    if (offset != nullptr) *offset = addr - row.start;
    return row.name;
}

}  // extern "C"
