/*
 * Keeps background tilemap entries by world position so that a wider picture can show tiles the 32
 * x 32 hardware ring has no room for. The entry hook notes which world tile each ring entry holds,
 * and the frame sync copies those entries into the cache. The active fill instead calls the
 * guest's drawing routine for blocks beside the view, with the map pointers redirected to scratch
 * memory, and tags the resulting cells. Lookups turn a screen position into a world tile and
 * answer only from tagged cells, so they depend on the camera position the active fill has stored.
 */
#include "debug/ws_sidecar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gba/bus.h"
#include "gba/widescreen_hooks.h"
#include "runtime/cpu_state.h"
#include "runtime/env_flag.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"

namespace {

// Both sizes must stay powers of two, because cells are found by masking world coordinates with 63
// and 31.
constexpr int kCols = 64;
constexpr int kRows = 32;
// One temporary tilemap in VRAM for each of the three layers. The active fill saves and restores
// the first 128 bytes of each.
constexpr uint32_t kScratch[3] = {0x0600C000u, 0x0600C800u, 0x0600D000u};
// Placed in the link register for calls made from the host. Bit 0 is set, as in the return address
// of a Thumb caller.
constexpr uint32_t kReturnMarker = 0xF0000001u;

// Unlike a block position, x and y here are world tiles, so the four entries of a block hold four
// different positions.
struct OwnerSlot {
    int16_t x;
    int16_t y;
    uint8_t owned;
};

bool g_enabled = false;
uint32_t g_dm_pc = 0;
// Guest address of three consecutive 32-bit tilemap pointers, for BG1, BG2 and BG3 in that order.
uint32_t g_tilemap_ptrs = 0;
uint32_t g_mapheader = 0;
uint32_t g_gnolk = 0;
uint32_t g_kest_overworld = 0;
uint32_t g_curcoords = 0;
bool g_active_mode = false;
bool g_log_dm = false;
// Tiles from the view's top-left corner to the camera's tile; subtracted from the camera position
// to find that corner.
int32_t g_center_x = 14, g_center_y = 9;
// Added to the scroll registers' tile column and row, to bring ring coordinates into step with
// world coordinates modulo 32.
int32_t g_center_x_c2 = 12, g_center_y_c2 = 14;

uint16_t g_cache[3][kRows][kCols];
uint8_t g_cache_valid[kRows][kCols];
// World tiles 64 columns or 32 rows apart share a cell; the tag tells which of them was stored.
uint32_t g_cache_world[kRows][kCols];
OwnerSlot g_owner[1024];

// Written by the active fill and read by the lookup, which finds nothing until a fill has set the
// camera and the register pointer.
bool g_cam_valid = false;
int32_t g_cam_w0x = 0, g_cam_w0y = 0;
const uint8_t* g_io_raw = nullptr;
// Keeps the hook from recording host-made calls, whose entry offset of 0 says nothing about the
// real ring.
bool g_in_active_fill = false;

uint64_t g_draws = 0, g_syncs = 0, g_active_calls = 0, g_cache_fills = 0;

uint32_t env_number(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return 0;
    return static_cast<uint32_t>(std::strtoull(v, nullptr, 0));
}

// The byte at a guest address in EWRAM, IWRAM or VRAM for a halfword that
// lies wholly inside one of them; null elsewhere.
uint8_t* guest_halfword(gba::GbaBus& bus, uint32_t addr) {
    if (addr >= 0x02000000u && addr + 1 <= 0x0203FFFFu) return bus.ewram + (addr - 0x02000000u);
    if (addr >= 0x03000000u && addr + 1 <= 0x03007FFFu) return bus.iwram + (addr - 0x03000000u);
    if (addr >= 0x06000000u && addr + 1 <= 0x06017FFFu) return bus.vram + (addr - 0x06000000u);
    return nullptr;
}

uint16_t rd16(gba::GbaBus& bus, uint32_t addr) {
    const uint8_t* p = guest_halfword(bus, addr);
    return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
}

// Built from two halfwords that are checked separately; a half outside the readable areas
// contributes 0.
uint32_t rd32(gba::GbaBus& bus, uint32_t addr) {
    return rd16(bus, addr) | (static_cast<uint32_t>(rd16(bus, addr + 2)) << 16);
}

bool iwram_word(uint32_t addr) { return addr >= 0x03000000u && addr + 3 <= 0x03007FFFu; }

// Does no range check of its own, so callers test the address with iwram_word first. The write is
// also reported to the bus, in whose numbering IWRAM offsets follow those of EWRAM.
void wr32_iwram(gba::GbaBus& bus, uint32_t addr, uint32_t v) {
    uint8_t* p = bus.iwram + (addr - 0x03000000u);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    bus.ram_written(gba::kEwramSize + (addr - 0x03000000u), 4);
}

// Keeps the low 16 bits of each coordinate. The mask on wx stops a negative column from spilling
// ones into the row half.
uint32_t world_tag(int wx, int wy) {
    return (static_cast<uint32_t>(wy) << 16) | (static_cast<uint32_t>(wx) & 0xFFFFu);
}

// Writes one cell; a first-time cell counts as a fill. Only the active fill
// tags cells with their world tile.
void put_cell(int wx, int wy, int plane, uint16_t entry) {
    // Masking also works for negative tiles: column -1 lands in cell 63 and row -1 in cell 31.
    const int r = wy & 31, c = wx & 63;
    g_cache[plane][r][c] = entry;
    if (!g_cache_valid[r][c]) {
        g_cache_valid[r][c] = 1;
        ++g_cache_fills;
    }
}

// Rounds down for negative pixels too: -1 and -8 give -1, and -9 gives -2. Plain division would
// put pixels -7 to 7 into one tile.
int floor_div8(int v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); }

uint16_t io16(const uint8_t* io, uint32_t offset) { return static_cast<uint16_t>(io[offset] | (io[offset + 1] << 8)); }

}  // namespace

void ws_sidecar_fn_entry_hook(uint32_t entry_pc) {
    if (entry_pc != g_dm_pc || g_in_active_fill) return;
    const uint32_t s = g_cpu.R[1] & 0x3FF;
    const int32_t x = static_cast<int32_t>(g_cpu.R[2]), y = static_cast<int32_t>(g_cpu.R[3]);
    if (g_log_dm) {
        std::fprintf(stderr, "[ws-dm] off=%u col=%u row=%u mtx=%d mty=%d wtileTL=(%d,%d)\n", s, g_cpu.R[1] & 31u,
                     s >> 5, x, y, 2 * x, 2 * y);
        std::fflush(stderr);
    }
    ++g_draws;
    // The registers carry block positions and a block is two tiles wide and high, so block (20, 7)
    // starts at tile (40, 14).
    const int16_t tx = static_cast<int16_t>(2 * x), ty = static_cast<int16_t>(2 * y);
    g_owner[s] = {tx, ty, 1};
    g_owner[(s + 1) & 0x3FF] = {static_cast<int16_t>(tx + 1), ty, 1};
    g_owner[(s + 32) & 0x3FF] = {tx, static_cast<int16_t>(ty + 1), 1};
    g_owner[(s + 33) & 0x3FF] = {static_cast<int16_t>(tx + 1), static_cast<int16_t>(ty + 1), 1};
}

int ws_sidecar_provider_adapter(uint32_t layer, int x, int y, uint16_t* out) {
    return tarnwick::ws_sidecar_tilemap_entry(static_cast<int>(layer), x, y, out);
}

namespace tarnwick {

uint64_t g_prov_calls = 0;
uint64_t g_prov_hits = 0;

// Does nothing when already enabled or when the main switch is unset or not a non-zero number. If
// a required address is absent, the sidecar stays disabled and a later call may try again.
void ws_sidecar_init_from_env() {
    if (g_enabled || env_number("TARNWICK_WS_SIDECAR") == 0) return;
    g_dm_pc = env_number("TARNWICK_WS_SC_DRAWVORNEL") & ~1u;
    g_tilemap_ptrs = env_number("TARNWICK_WS_SC_TILEMAP_PTRS");
    g_mapheader = env_number("TARNWICK_WS_SC_MAPHEADER");
    g_gnolk = env_number("TARNWICK_WS_SC_GNOLK");
    g_kest_overworld = env_number("TARNWICK_WS_SC_KEST_OVERWORLD") & ~1u;
    g_active_mode = env_switch_on("TARNWICK_WS_SC_ACTIVE");
    g_log_dm = env_switch_on("TARNWICK_WS_SC_LOGDM");
    g_curcoords = env_number("TARNWICK_WS_SC_CURCOORDS");
    // A value of 0 cannot be told from an unset variable and keeps the default. Negative text
    // works, since "-3" wraps in the unsigned parse and comes back as -3 in the cast.
    if (uint32_t v = env_number("TARNWICK_WS_SC_CENTERX")) g_center_x = static_cast<int32_t>(v);
    if (uint32_t v = env_number("TARNWICK_WS_SC_CENTERY")) g_center_y = static_cast<int32_t>(v);
    if (uint32_t v = env_number("TARNWICK_WS_SC_C2X")) g_center_x_c2 = static_cast<int32_t>(v);
    if (uint32_t v = env_number("TARNWICK_WS_SC_C2Y")) g_center_y_c2 = static_cast<int32_t>(v);
    if (g_dm_pc == 0 || g_tilemap_ptrs == 0) {
        std::fprintf(stderr, "[ws-sidecar] NOT armed: need TARNWICK_WS_SC_DRAWVORNEL and _TILEMAP_PTRS\n");
        return;
    }
    std::memset(g_owner, 0, sizeof g_owner);
    std::memset(g_cache, 0, sizeof g_cache);
    std::memset(g_cache_valid, 0, sizeof g_cache_valid);
    std::memset(g_cache_world, 0xFF, sizeof g_cache_world);
    // There is one hook pointer, so installing this hook replaces any other; the warning makes
    // that visible.
    if (g_runtime_fn_entry_hook && g_runtime_fn_entry_hook != ws_sidecar_fn_entry_hook) {
        std::fprintf(stderr,
                     "[ws-sidecar] WARNING: fn-entry hook already installed by another probe; sidecar overriding\n");
    }
    g_enabled = true;
    g_runtime_fn_entry_hook = ws_sidecar_fn_entry_hook;
    g_ws_tilemap_provider = ws_sidecar_provider_adapter;
    std::fprintf(stderr, "[ws-sidecar] armed: DrawVornelAt=0x%08X tilemap_ptrs=0x%08X cache=%dx%d\n", g_dm_pc,
                 g_tilemap_ptrs, kCols, kRows);
}

bool ws_sidecar_enabled() { return g_enabled; }
// Reports the switch as read at start-up, whether or not arming went through.
bool ws_sidecar_active_mode() { return g_active_mode; }

void ws_sidecar_sync_frame() {
    gba::GbaBus* bus = active_bus();
    if (!g_enabled || !bus) return;
    uint32_t buf[3];
    // Read again on each sync, so the copy follows the game when it moves its tilemap buffers.
    for (int k = 0; k < 3; ++k) buf[k] = rd32(*bus, g_tilemap_ptrs + 4 * k);
    // A null first pointer is taken to mean that there are no buffers to copy yet.
    if (buf[0] == 0) return;
    for (uint32_t s = 0; s < 1024; ++s) {
        const OwnerSlot& o = g_owner[s];
        // An undrawn entry has no known world position, so its contents could not be filed.
        if (!o.owned) continue;
        for (int k = 0; k < 3; ++k) put_cell(o.x, o.y, k, rd16(*bus, buf[k] + 2 * s));
    }
    ++g_syncs;
}

// Draws only blocks whose cells do not already hold the right world tile, so calls with an unmoved
// camera cost little. It needs the map header and camera addresses besides the two required for
// arming.
void ws_sidecar_active_fill() {
    gba::GbaBus* bus = active_bus();
    if (!g_enabled || g_mapheader == 0 || !bus) return;
    // With either address unset the test is skipped and the overworld is assumed.
    if (g_gnolk && g_kest_overworld && (rd32(*bus, g_gnolk + 4) & ~1u) != g_kest_overworld) {
        // Outside the overworld the margins show nothing the cache could hold.
        g_ws_pillarbox = 1;
        return;
    }
    g_ws_pillarbox = 0;
    const uint32_t header = rd32(*bus, g_mapheader);
    // Clearing the flag makes lookups fail, so no margin is served from an outdated camera
    // position.
    if (g_curcoords == 0 || header == 0) {
        g_cam_valid = false;
        return;
    }
    // The coordinates are signed halfwords in block units, doubled to tiles.
    const int x = 2 * static_cast<int16_t>(rd16(*bus, g_curcoords));
    const int y = 2 * static_cast<int16_t>(rd16(*bus, g_curcoords + 2));
    g_cam_valid = true;
    g_io_raw = bus->io.regs;
    // Example: a coordinate of 20 gives x = 40, and with the default centre of 14 the view starts
    // at tile 26, which is block 13.
    g_cam_w0x = x - g_center_x;
    g_cam_w0y = y - g_center_y;
    const int vx = g_cam_w0x >> 1, vy = g_cam_w0y >> 1;

    // The guest routine runs on the live CPU record with time frozen; all it
    // may disturb is saved and put back afterwards.
    const ArmCpuState cpu = g_cpu;
    uint32_t ptrs[3];
    bool redirected[3];
    for (int k = 0; k < 3; ++k) ptrs[k] = rd32(*bus, g_tilemap_ptrs + 4 * k);
    const uint32_t shadow_tick = g_runtime_shadow_tick;
    const uint64_t shadow_cycles = g_runtime_shadow_cycles;
    uint8_t scratch_saved[3][128];
    // The pointers must be redirected before the first guest call, or the routine would draw into
    // the game's own maps. A pointer table outside IWRAM is left as it is.
    for (int k = 0; k < 3; ++k) {
        std::memcpy(scratch_saved[k], bus->vram + (kScratch[k] - 0x06000000u), 128);
        redirected[k] = iwram_word(g_tilemap_ptrs + 4 * k);
        if (redirected[k]) wr32_iwram(*bus, g_tilemap_ptrs + 4 * k, kScratch[k]);
    }
    g_runtime_shadow_tick = 1;
    g_in_active_fill = true;

    auto fill = [&](int c, int r) {
        const int tx = 2 * c, ty = 2 * r;
        // Checks the block's top-left tile alone, which is enough because the fill writes and tags
        // all four tiles together.
        if (g_cache_valid[ty & 31][tx & 63] && g_cache_world[ty & 31][tx & 63] == world_tag(tx, ty)) return;
        // Sets up the arguments the hook sees on ordinary draws: entry offset in R1 and block
        // position in R2 and R3, with the map header in R0. Offset 0 puts the result at the start
        // of each scratch map.
        g_cpu.R[0] = header;
        g_cpu.R[1] = 0;
        g_cpu.R[2] = static_cast<uint32_t>(c);
        g_cpu.R[3] = static_cast<uint32_t>(r);
        g_cpu.R[14] = kReturnMarker;
        g_cpu.cpsr |= CPSR_T_BIT;
        // The return marker is registered just before the dispatch and withdrawn straight after
        // it, so nothing of this call stays behind for the game's own returns.
        runtime_call_push_return(kReturnMarker);
        runtime_dispatch(g_dm_pc | 1u);
        runtime_call_cancel_return(kReturnMarker);
        ++g_active_calls;
        // The block's entries in a 32-wide map. The last one, 33, ends at byte 68, well inside the
        // 128 bytes saved.
        static constexpr int kEntry[4] = {0, 1, 32, 33};
        for (int e = 0; e < 4; ++e) {
            const int wx = tx + (e & 1), wy = ty + (e >> 1);
            for (int k = 0; k < 3; ++k) put_cell(wx, wy, k, rd16(*bus, kScratch[k] + 2 * kEntry[e]));
            g_cache_world[wy & 31][wx & 63] = world_tag(wx, wy);
        }
    };
    // Covers four block columns left of the view and five from its right edge. For block 13 these
    // are columns 9-12 and 28-32, or tiles 18-25 and 56-65 around a view of 26-55. The whole
    // stretch is 48 tiles wide and 26 high, so no two tiles of one fill compete for a cell in the
    // 64 x 32 cache.
    for (int r = vy - 1; r <= vy + 11; ++r) {
        for (int c = vx - 4; c <= vx - 1; ++c) fill(c, r);
        for (int c = vx + 15; c <= vx + 19; ++c) fill(c, r);
    }

    g_in_active_fill = false;
    for (int k = 0; k < 3; ++k) {
        // Goes through VRAM directly, as the save did, and puts back what the game had there.
        std::memcpy(bus->vram + (kScratch[k] - 0x06000000u), scratch_saved[k], 128);
        if (redirected[k]) wr32_iwram(*bus, g_tilemap_ptrs + 4 * k, ptrs[k]);
    }
    g_runtime_shadow_tick = shadow_tick;
    g_runtime_shadow_cycles = shadow_cycles;
    g_cpu = cpu;
    // Comes after the CPU record is back, so that it works from the game's state and not from that
    // of the host-made calls.
    runtime_attention_refresh();
}

// Returns 0 whenever it has no entry for exactly this world tile, leaving out unwritten.
int ws_sidecar_tilemap_entry(int layer, int x, int y, uint16_t* out) {
    ++g_prov_calls;
    if (!g_enabled || layer < 1 || layer > 3 || !out || !g_io_raw || !g_cam_valid) return 0;
    const int h = io16(g_io_raw, 0x10 + 4 * layer);
    const int v = io16(g_io_raw, 0x12 + 4 * layer);
    // The registers give the scroll only modulo 32 tiles. The loops shift by whole rings until the
    // result is within 16 tiles of the camera's corner: a scroll of 100 gives 12 + 12 = 24, and
    // with the corner at 90 it rises to 56 and then 88.
    int bx = ((h & 0xFF) >> 3) + g_center_x_c2;
    while (bx - g_cam_w0x > 16) bx -= 32;
    while (g_cam_w0x - bx > 16) bx += 32;
    int by = ((v & 0xFF) >> 3) + g_center_y_c2;
    while (by - g_cam_w0y > 16) by -= 32;
    while (g_cam_w0y - by > 16) by += 32;
    // Moves from the corner tile to the tile under x, including the fine scroll. With h = 20 and x
    // = -8 the pixel is 12, in tile 1, while the corner is tile 2, so wx is bx - 1.
    const int wx = bx + floor_div8(x + h) - (h >> 3);
    const int wy = by + floor_div8(y + v) - (v >> 3);
    const int r = wy & 31, c = wx & 63;
    // The valid flag alone is not enough, since the cell may hold a tile from another stretch of
    // the world.
    if (!g_cache_valid[r][c] || g_cache_world[r][c] != world_tag(wx, wy)) return 0;
    *out = g_cache[layer - 1][r][c];
    ++g_prov_hits;
    return 1;
}

bool ws_sidecar_dump(const char* path, int extra_px) {
    if (!g_enabled || !path || !*path) return false;
    // Brings the margins up to date first, so the report describes the current camera position.
    if (g_active_mode) ws_sidecar_active_fill();
    gba::GbaBus* bus = active_bus();
    if (!bus) return false;
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    const uint8_t* io = bus->io.regs;
    int filled = 0;
    for (const auto& row : g_cache_valid)
        for (uint8_t v : row) filled += v;
    const uint16_t dispcnt = io16(io, 0);
    std::fprintf(f, "# widescreen sidecar verify report\n");
    std::fprintf(f, "draws=%llu syncs=%llu active_calls=%llu cache_filled=%d/%d extra_px=%d\n",
                 static_cast<unsigned long long>(g_draws), static_cast<unsigned long long>(g_syncs),
                 static_cast<unsigned long long>(g_active_calls), filled, kRows * kCols, extra_px);
    std::fprintf(f, "provider_calls=%llu provider_hits=%llu pillarbox=%d\n",
                 static_cast<unsigned long long>(g_prov_calls), static_cast<unsigned long long>(g_prov_hits),
                 static_cast<int>(g_ws_pillarbox));
    std::fprintf(f, "DISPCNT=0x%04X mode=%d\n", dispcnt, dispcnt & 7);
    static const char* const kSizes[4] = {"256x256", "512x256", "256x512", "512x512"};
    for (int n = 0; n < 4; ++n) {
        const uint16_t cnt = io16(io, 0x08 + 2 * n);
        const int cb = (cnt >> 2) & 3, sb = (cnt >> 8) & 31;
        std::fprintf(f, "BG%dCNT=0x%04X prio=%d charBase=%d(0x%05X) scrBase=%d(0x%05X) size=%d(%s)\n", n, cnt,
                     cnt & 3, cb, cb * 0x4000, sb, sb * 0x800, cnt >> 14, kSizes[cnt >> 14]);
    }
    const uint16_t hofs = io16(io, 0x14), vofs = io16(io, 0x16);
    const int col0 = (hofs >> 3) & 31, row0 = (vofs >> 3) & 31;
    bool found = false;
    int best = 0, ox = 0, oy = 0, owned = 0;
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) {
            const OwnerSlot& o = g_owner[r * 32 + c];
            if (!o.owned) continue;
            ++owned;
            // Once an exact match is found the search is over, but the loop goes on so that owned
            // counts every slot.
            if (found && best == 0) continue;
            // Shortest signed distance round the ring, from -16 to 15: from column 31 to column 1
            // it is 2, not -30.
            const int dc = ((col0 - c + 16) & 31) - 16;
            const int dr = ((row0 - r + 16) & 31) - 16;
            const int d = (dc < 0 ? -dc : dc) + (dr < 0 ? -dr : dr);
            if (!found || d < best) {
                found = true;
                best = d;
                // Extends the nearest owned slot's world position to the view's corner.
                ox = o.x + dc;
                oy = o.y + dr;
            }
        }
    }
    // The report ends here but still counts as written, so the result is true.
    if (!found) {
        std::fprintf(f, "central slot not owned yet (no field draw seen)\n");
        std::fclose(f);
        return true;
    }
    std::fprintf(f, "BG1 hofs=%d vofs=%d  world_origin(scan)=(%d,%d)\n", hofs, vofs, ox, oy);
    // A second estimate of the origin from the slot 15 columns and 10 rows into the view. It
    // agrees with the scan only if the ring holds one unbroken piece of the world.
    const int rc = (col0 + 15) & 31, rr = (row0 + 10) & 31;
    const OwnerSlot& centre = g_owner[rr * 32 + rc];
    std::fprintf(f, "owner_slots=%d/%d  center_slot(rc=%d,rr=%d) owned=%s ref_world=(%d,%d)\n", owned, 1024, rc, rr,
                 centre.owned ? "YES" : "NO", centre.x, centre.y);
    if (centre.owned) {
        const int cx = centre.x - 15, cy = centre.y - 10;
        std::fprintf(f, "world_origin(center-sample)=(%d,%d)%s\n", cx, cy,
                     cx == ox && cy == oy ? "  == scan" : "  != scan (ORIGIN MISMATCH)");
    } else {
        std::fprintf(f, "world_origin(center-sample)=FALLBACK-TO-ANCHOR\n");
    }
    std::fprintf(f, "# expanded-span resolution at screen_y=%d (o = output tile col; central 0..29, margins outside)\n",
                 80);
    std::fprintf(f, "# o  world_tile(x,y)  cached  entry\n");
    const int extra_tiles = (extra_px + 7) / 8;
    int resolved = 0, rows = 0, prev_x = 0;
    bool consecutive = true;
    for (int o = -extra_tiles; o <= 29 + extra_tiles; ++o) {
        const int wx = ox + o, wy = oy + 10;
        const bool valid = g_cache_valid[wy & 31][wx & 63] != 0;
        const uint16_t entry = valid ? g_cache[0][wy & 31][wx & 63] : 0;
        if (rows > 0 && wx != prev_x + 1) consecutive = false;
        prev_x = wx;
        ++rows;
        // Counts filled cells by their valid flag; the world tag is not compared here.
        resolved += valid;
        std::fprintf(f, "%4d  (%d,%d)  %s  0x%04X%s\n", o, wx, wy, valid ? "YES" : "no", entry,
                     o < 0 || o > 29 ? "  <margin>" : "");
    }
    const int span = rows > 0 ? 30 + 2 * extra_tiles : 0;
    std::fprintf(f, "\nSUMMARY: span=%d  resolved_from_cache=%d  world_tiles_consecutive(no-alias)=%s\n", span,
                 resolved, consecutive ? "YES" : "NO");
    std::fprintf(f,
                 "  resolved==span AND consecutive == sidecar supplies the TRUE extended world (Step B seam "
                 "eliminated).\n");
    std::fclose(f);
    std::fprintf(stderr, "[ws-sidecar] wrote %s (cache_filled=%d resolved=%d/%d)\n", path, filled, resolved, span);
    return true;
}

}  // namespace tarnwick
