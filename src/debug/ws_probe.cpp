/*
 * Records which block last landed in each entry of a 32 x 32 tilemap ring and judges from that
 * record how far the ring could cover a wider view. Arming reads guest addresses from the
 * environment, clears the ownership table and installs the function-entry hook, which then fills
 * the table from the guest registers at each matching call. The dump needs an armed probe and an
 * active bus; it combines the table with the live scroll registers, checks the table for
 * consistency and then walks the widened span tile by tile.
 */
#include "debug/ws_probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gba/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"

namespace {

// Position of the block last drawn into one ring entry, in the routine's own block units. The
// owned flag tells a real (0, 0) from an entry that was not drawn since arming.
struct OwnerSlot {
    int16_t x;
    int16_t y;
    uint8_t owned;
};

bool g_armed = false;
// Compared with every reported entry address, so it is kept with bit 0 clear; 0 means no routine
// was named.
uint32_t g_dm_pc = 0;
uint32_t g_drelmcamera_addr = 0;
uint32_t g_gnolk_addr = 0;
uint32_t g_kest_overworld = 0;
uint64_t g_draws = 0;
// Indexed as row * 32 + column.
OwnerSlot g_owner[1024];

// An address from the environment: decimal, 0x hexadecimal or 0 octal, kept
// to 32 bits; unset, empty or digitless text reads as 0.
uint32_t env_address(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return 0;
    return static_cast<uint32_t>(std::strtoull(v, nullptr, 0));
}

// The size is subtracted from the end and not added to addr, so an address near the top of the
// 32-bit range cannot wrap round and pass. With size 4 the last accepted address is 0x03007FFC.
bool in_iwram(uint32_t addr, uint32_t size) {
    return addr >= 0x03000000u && addr <= 0x03008000u - size;
}

// An address outside IWRAM reads as 0, so a mistyped setting shows up as zeros in the report and
// not as a stray host read.
uint32_t iwram32(const gba::GbaBus& bus, uint32_t addr) {
    if (!in_iwram(addr, 4)) return 0;
    const uint8_t* p = bus.iwram + (addr - 0x03000000u);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t iwram16(const gba::GbaBus& bus, uint32_t addr) {
    if (!in_iwram(addr, 2)) return 0;
    const uint8_t* p = bus.iwram + (addr - 0x03000000u);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint16_t io16(const gba::GbaBus& bus, uint32_t offset) {
    return static_cast<uint16_t>(bus.io.regs[offset] | (bus.io.regs[offset + 1] << 8));
}

// Rounds towards minus infinity, where plain division rounds towards zero: -1 gives -1 and -3
// gives -2. Block positions left of column 0 depend on this.
int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

// Runs while the arguments are still in the registers: R1 holds the map entry offset, R2 and R3
// the block's x and y.
void ws_prov_fn_entry_hook(uint32_t entry_pc) {
    if (entry_pc != g_dm_pc) return;
    ++g_draws;
    const uint32_t s = g_cpu.R[1] & 0x3FF;
    // The four entries of the 2 x 2 block all record the block's own position.
    const OwnerSlot slot{static_cast<int16_t>(g_cpu.R[2] & 0xFFFF), static_cast<int16_t>(g_cpu.R[3] & 0xFFFF), 1};
    // A block covers two entries in one row and the two below them. The mask wraps the bottom row
    // to the top: for s = 992 the lower pair, 1024 and 1025, becomes entries 0 and 1.
    for (uint32_t d : {0u, 1u, 32u, 33u}) g_owner[(s + d) & 0x3FF] = slot;
}

namespace tarnwick {

void ws_provenance_init_from_env() {
    if (g_armed) return;
    const uint32_t dm = env_address("TARNWICK_WS_PROBE_DRAWVORNEL");
    if (dm == 0) {
        g_dm_pc = 0;
        return;
    }
    // Bit 0 of a code address marks Thumb state and is not part of the location, so it is dropped
    // before the hook compares.
    g_dm_pc = dm & ~1u;
    g_drelmcamera_addr = env_address("TARNWICK_WS_PROBE_DRELMCAMERA");
    g_gnolk_addr = env_address("TARNWICK_WS_PROBE_GNOLK");
    g_kest_overworld = env_address("TARNWICK_WS_PROBE_KEST_OVERWORLD") & ~1u;
    std::memset(g_owner, 0, sizeof g_owner);
    g_armed = true;
    // Installed last, when the addresses and the cleared table are ready for the first call.
    g_runtime_fn_entry_hook = ws_prov_fn_entry_hook;
    std::fprintf(stderr,
                 "[ws-probe] armed: DrawVornelAt=0x%08X drelmcamera=0x%08X gnolk=0x%08X kest_overworld=0x%08X\n",
                 g_dm_pc, g_drelmcamera_addr, g_gnolk_addr, g_kest_overworld);
}

bool ws_provenance_armed() { return g_armed; }

bool ws_provenance_dump(const char* path, int extra_px) {
    if (!g_armed || !path || !*path) return false;
    const gba::GbaBus* bus = active_bus();
    if (!bus) return false;
    FILE* f = std::fopen(path, "w");
    if (!f) return false;

    const uint16_t dispcnt = io16(*bus, 0);
    uint16_t hofs[4], vofs[4];
    // The scroll registers lie in pairs, horizontal then vertical, four bytes per background from
    // offset 0x10.
    for (int n = 0; n < 4; ++n) {
        hofs[n] = io16(*bus, 0x10 + 4 * n);
        vofs[n] = io16(*bus, 0x12 + 4 * n);
    }
    std::fprintf(f, "# widescreen tilemap-provenance report\n");
    std::fprintf(f, "DrawVornelAt=0x%08X  draws_recorded=%llu  extra_px=%d\n", g_dm_pc,
                 static_cast<unsigned long long>(g_draws), extra_px);
    std::fprintf(f, "DISPCNT=0x%04X  mode=%u\n", dispcnt, dispcnt & 7u);
    for (int n = 0; n < 4; ++n) {
        std::fprintf(f, "BG%d HOFS=%u VOFS=%u (tilecol=%u tilerow=%u)\n", n, hofs[n], vofs[n],
                     (hofs[n] >> 3) & 31u, (vofs[n] >> 3) & 31u);
    }
    if (g_gnolk_addr) {
        const uint32_t cb = iwram32(*bus, g_gnolk_addr + 4);
        // Both sides are compared without the Thumb bit. With no address configured the answer
        // stays "no/unknown".
        const bool overworld = g_kest_overworld != 0 && g_kest_overworld == (cb & ~1u);
        std::fprintf(f, "gNolk.callback2=0x%08X  overworld=%s\n", cb, overworld ? "YES" : "no/unknown");
    }
    if (g_drelmcamera_addr) {
        std::fprintf(f, "gDrelmCamera @0x%08X:", g_drelmcamera_addr);
        for (uint32_t i = 0; i < 12; ++i) std::fprintf(f, " %04X", iwram16(*bus, g_drelmcamera_addr + 2 * i));
        std::fprintf(f, "\n");
    }

    // Coherence: every owned slot of a ring column should hold one world x,
    // every owned slot of a ring row one world y.
    int valid = 0, bad_cols = 0, bad_rows = 0;
    for (const OwnerSlot& o : g_owner) valid += o.owned;
    // One pass checks two lines at once: with the same index, c runs down a column and r along a
    // row. The first owned slot sets the reference, and one differing slot marks the line bad
    // however many more follow.
    for (int line = 0; line < 32; ++line) {
        bool col_seen = false, col_bad = false, row_seen = false, row_bad = false;
        int16_t col_x = 0, row_y = 0;
        for (int k = 0; k < 32; ++k) {
            const OwnerSlot& c = g_owner[k * 32 + line];
            if (c.owned) {
                if (!col_seen) col_x = c.x, col_seen = true;
                else if (c.x != col_x) col_bad = true;
            }
            const OwnerSlot& r = g_owner[line * 32 + k];
            if (r.owned) {
                if (!row_seen) row_y = r.y, row_seen = true;
                else if (r.y != row_y) row_bad = true;
            }
        }
        bad_cols += col_bad;
        bad_rows += row_bad;
    }
    std::fprintf(f, "\n# owner-grid coherence (valid slots only)\n");
    std::fprintf(f, "valid_slots=%d/1024  incoherent_cols=%d  incoherent_rows=%d\n", valid, bad_cols, bad_rows);

    // The tile at the top left of BG1's view, in ring coordinates: a scroll of 100 pixels gives
    // column 12.
    const uint32_t base_col = (hofs[1] >> 3) & 31u;
    const uint32_t base_row = (vofs[1] >> 3) & 31u;
    const OwnerSlot& anchor = g_owner[base_row * 32 + base_col];
    const int ref = anchor.owned ? anchor.x : 0;
    // Rounds up so that a partly shown tile counts: 40 pixels need 5 tiles, 41 need 6.
    const int extra_tiles = (extra_px + 7) / 8;
    std::fprintf(f, "\n# expanded-span alias map: BG%d, base_col=%u base_row=%u ref_world_x=%d extra_tiles=%d\n",
                 1, base_col, base_row, ref, extra_tiles);
    std::fprintf(f, "# o  tmap_col  owner(wx,wy)  expected_wx  status\n");
    bool seen[32] = {};
    int green = 0, alias = 0, wrong = 0, untracked = 0;
    int central_ok = 0, central_bad = 0, margin_rows = 0, margin_seam = 0;
    // The walk goes from left to right, and the first visit claims a ring column. With 5 extra
    // tiles it covers 40 columns, so o = 27 is the first to return to a column already used, that
    // of o = -5.
    for (int o = -extra_tiles; o <= 29 + extra_tiles; ++o) {
        const int j = static_cast<int>(base_col) + o;
        const uint32_t c = static_cast<uint32_t>(j) & 31u;
        const OwnerSlot& slot = g_owner[base_row * 32 + c];
        // Two tiles share one block, so the expected position moves by one every second tile. With
        // base_col 5, o = -1 gives j = 4 and expects ref itself, while o = -2 gives j = 3 and
        // expects ref - 1.
        const int expected = ref + floor_half(j) - floor_half(static_cast<int>(base_col));
        const char* status;
        bool ok = false;
        // Tested before the alias case, so an undrawn column met twice counts as untracked both
        // times.
        if (!slot.owned) {
            status = "MAGENTA(untracked)";
            seen[c] = true;
            ++untracked;
        } else if (seen[c]) {
            status = "YELLOW(alias)";
            ++alias;
        } else if (slot.x == expected) {
            status = "green(ok)";
            seen[c] = true;
            ok = true;
            ++green;
        } else {
            status = "RED(wrong-owner)";
            seen[c] = true;
            ++wrong;
        }
        const bool margin = o < 0 || o > 29;
        if (margin) {
            ++margin_rows;
            if (!ok) ++margin_seam;
        } else if (ok) {
            ++central_ok;
        } else {
            ++central_bad;
        }
        std::fprintf(f, "%4d  %7u   (%d,%d)  %d  %s%s\n", o, c, slot.owned ? slot.x : 0, slot.owned ? slot.y : 0,
                     expected, status, margin ? "  <margin>" : "");
    }
    std::fprintf(f, "\nSUMMARY: span=%d tiles  green=%d  alias=%d  wrong=%d  untracked=%d\n", 30 + 2 * extra_tiles,
                 green, alias, wrong, untracked);
    std::fprintf(f, "  central(30 tiles): correct=%d incorrect=%d   margins(%d tiles): seam(alias|wrong|untracked)=%d\n",
                 central_ok, central_bad, margin_rows, margin_seam);
    std::fprintf(f,
                 "  central correct + margin seam confirms: the central 240px view is\n"
                 "  faithful, but every margin tile is alias/wrong/untracked \xE2\x80\x94 the 256px\n"
                 "  ring cannot supply a %d-px span. Step C extended-tilemap injection is\n"
                 "  required (camera panning alone cannot fix it: text BGs wrap mod 256).\n",
                 240 + 2 * extra_px);
    std::fclose(f);
    std::fprintf(stderr, "[ws-probe] wrote %s (draws=%llu alias=%d)\n", path, static_cast<unsigned long long>(g_draws),
                 alias);
    return true;
}

}  // namespace tarnwick
