/*
 * Finds emoji clusters in UTF-8 text and turns them into RGBA images. The scan decodes one
 * character at a time, measures a single element with scan_element and then chains elements across
 * zero-width joiners. Rendering tries the loaded flag sheet first and falls back on the text
 * backend, which is probed once and remembered. The sheet, its cell size and the table of filled
 * cells are shared statics that a successful recomp_emoji_flags_load replaces together. Pixels
 * handed out come from malloc and go back through recomp_emoji_free.
 */
#include "launcher/emoji.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/host_files.h"
#include "runtime/regular_file.h"

namespace {

// Both ends are inclusive, so a single character has lo == hi.
struct Range {
    uint32_t lo, hi;
};

// The library's own classification; it differs from the Unicode emoji data
// in places (U+26C9 and U+26EB count here) and must stay as it is.
constexpr Range kPresentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}};

// Characters that are plain text by default. scan_element accepts them only when U+FE0F follows,
// and looks here only after kPresentation has failed.
constexpr Range kTextDefault[] = {
    {0x00A9, 0x00A9},  {0x00AE, 0x00AE}, {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},  {0x2194, 0x2199}, {0x21A9, 0x21AA},   {0x2328, 0x2328},   {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},  {0x23F1, 0x23F2}, {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},  {0x25C0, 0x25C0}, {0x25FB, 0x25FC},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},  {0x2618, 0x2618}, {0x261D, 0x261D},   {0x2620, 0x2620},   {0x2622, 0x2623},
    {0x2626, 0x2626},  {0x262A, 0x262A}, {0x262E, 0x262F},   {0x2638, 0x263A},   {0x2640, 0x2640},
    {0x2642, 0x2642},  {0x265F, 0x2660}, {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},
    {0x267B, 0x267B},  {0x267E, 0x267E}, {0x2692, 0x2692},   {0x2694, 0x2697},   {0x2699, 0x2699},
    {0x269B, 0x269C},  {0x26A0, 0x26A0}, {0x26A2, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},  {0x26D1, 0x26D1}, {0x26D3, 0x26D3},   {0x26E9, 0x26E9},   {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},  {0x26F7, 0x26F9}, {0x2702, 0x2704},   {0x2708, 0x2709},   {0x270C, 0x270D},
    {0x270F, 0x270F},  {0x2712, 0x2712}, {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},
    {0x2721, 0x2721},  {0x2733, 0x2734}, {0x2744, 0x2744},   {0x2747, 0x2747},   {0x2763, 0x2764},
    {0x27A1, 0x27A1},  {0x2934, 0x2935}, {0x2B05, 0x2B07},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},  {0x3299, 0x3299}, {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237}};

// Linear search, so the ranges need no particular order.
template <size_t N>
bool in_set(const Range (&set)[N], uint32_t c) {
    for (const Range& r : set)
        if (c >= r.lo && c <= r.hi) return true;
    return false;
}

// Variation selector 16 asks for the emoji form of the character before it.
constexpr uint32_t kVs16 = 0xFE0F;
constexpr uint32_t kKeycap = 0x20E3;
constexpr uint32_t kZwj = 0x200D;
constexpr uint32_t kCancelTag = 0xE007F;

// The 26 regional indicators stand for A to Z; two in a row form a flag.
bool is_regional(uint32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}
bool is_skin_tone(uint32_t c) {
    return c >= 0x1F3FB && c <= 0x1F3FF;
}
// The range stops just before kCancelTag, so a run of tags ends on the cancel tag instead of
// swallowing it.
bool is_tag(uint32_t c) {
    return c >= 0xE0020 && c <= 0xE007E;
}
bool is_cont(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// One character; overlong forms and surrogates are taken as they come. A
// malformed sequence is U+FFFD of one byte.
uint32_t utf8_decode(const uint8_t* p, size_t n, size_t* used) {
    // This is the one case that reports zero bytes used; a loop that advances by the result has to
    // guard against it.
    if (n == 0) {
        *used = 0;
        return 0xFFFD;
    }
    const uint8_t b = p[0];
    if (b < 0x80) {
        *used = 1;
        return b;
    }
    // The length test comes before the continuation bytes are read, so a sequence cut off by the
    // end of the text falls through to U+FFFD. Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if ((b & 0xE0) == 0xC0 && n >= 2 && is_cont(p[1])) {
        *used = 2;
        return (uint32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
    }
    if ((b & 0xF0) == 0xE0 && n >= 3 && is_cont(p[1]) && is_cont(p[2])) {
        *used = 3;
        return (uint32_t(b & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    if ((b & 0xF8) == 0xF0 && n >= 4 && is_cont(p[1]) && is_cont(p[2]) && is_cont(p[3])) {
        *used = 4;
        return (uint32_t(b & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) | (uint32_t(p[2] & 0x3F) << 6) |
               (p[3] & 0x3F);
    }
    *used = 1;
    // Consuming a single byte lets the caller pick up again at the very next one, which may start
    // a valid character.
    return 0xFFFD;
}

// The character at p + at, or 0xFFFFFFFF at the end of the text.
uint32_t peek(const uint8_t* p, size_t n, size_t at, size_t* used) {
    if (at >= n) {
        *used = 0;
        // This value lies in none of the ranges or constants tested here, so lookahead at the end
        // of the text simply fails to match.
        return 0xFFFFFFFFu;
    }
    return utf8_decode(p + at, n - at, used);
}

// Returns the byte length of the one emoji element at the start of p, or 0 when there is none.
// Joiners are left to recomp_emoji_scan.
size_t scan_element(const uint8_t* p, size_t n) {
    size_t len = 0;
    const uint32_t c = utf8_decode(p, n, &len);
    size_t u = 0;
    // A digit, # or * counts only with the keycap mark; the selector between them is optional. "1"
    // U+FE0F U+20E3 is 1 + 3 + 3 = 7 bytes, while a bare "1" gives 0.
    if (c == '#' || c == '*' || (c >= '0' && c <= '9')) {
        size_t at = len;
        if (peek(p, n, at, &u) == kVs16) at += u;
        if (peek(p, n, at, &u) == kKeycap) return at + u;
        return 0;
    }
    // A pair is one flag of 8 bytes. A lone indicator is still an element of 4 bytes, so three in
    // a row give a flag and a single.
    if (is_regional(c)) {
        if (is_regional(peek(p, n, len, &u))) return len + u;
        return len;
    }
    if (in_set(kPresentation, c)) {
        size_t at = len;
        if (peek(p, n, at, &u) == kVs16) at += u;
        // Skin tones lie inside the range 0x1F300 to 0x1F64F and so reach this branch themselves;
        // one standing alone does not take a second tone.
        if (is_skin_tone(c)) return at;
        if (is_skin_tone(peek(p, n, at, &u))) at += u;
        // A tag run belongs to the element only if the cancel tag closes it. Otherwise at stays
        // before the tags and the element ends there.
        if (is_tag(peek(p, n, at, &u))) {
            size_t run = at + u;
            uint32_t t;
            while (is_tag(t = peek(p, n, run, &u))) run += u;
            if (t == kCancelTag) at = run + u;
        }
        return at;
    }
    if (in_set(kTextDefault, c)) {
        // U+2764 followed by U+FE0F gives 3 + 3 = 6 bytes; without the selector it stays text and
        // gives 0.
        if (peek(p, n, len, &u) != kVs16) return 0;
        size_t at = len + u;
        if (is_skin_tone(peek(p, n, at, &u))) at += u;
        return at;
    }
    return 0;
}

// Backend probe: once per process.
int s_probed = 0;
int s_backend_works = 0;

// Tries to draw U+1F600 at 16 pixels and keeps the answer for the life of the process. The probe
// image is freed whatever the outcome.
bool backend_works() {
    if (!s_probed) {
        s_probed = 1;
        RecompLauncherCEmojiImage probe{};
        s_backend_works = recomp_emoji_render_freetype("\xF0\x9F\x98\x80", 4, 16, &probe) ? 1 : 0;
        recomp_emoji_free(&probe);
    }
    return s_backend_works != 0;
}

// Flag sheet.
uint8_t* s_sheet = nullptr;
int32_t s_sheet_width = 0;
// The cell size is the sheet size divided by 26 and has meaning only while s_sheet is set.
int32_t s_cell_w = 0;
int32_t s_cell_h = 0;
// Nonzero where a cell has at least one pixel that is not fully transparent. The index is first
// letter * 26 + second, so D and E give 3 * 26 + 4 = 82.
uint8_t s_present[26 * 26];

// Accepts ASCII letters of either case and gives 0 to 25, or -1 for anything else.
int letter_index(int c) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

}  // namespace

// stb_image decodes the sheet; kept private to this file so it never meets
// the window platform's own copy.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wduplicated-branches"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Reports the first cluster at or after from as an offset and a byte length. To walk a text, call
// again with from set to start plus length; a return of 0 leaves both outputs untouched.
int recomp_emoji_scan(const uint8_t* text, size_t length, size_t from, size_t* start,
                      size_t* cluster_length) {
    if (!text || !start || !cluster_length) return 0;
    size_t pos = from;
    while (pos < length) {
        const size_t e = scan_element(text + pos, length - pos);
        if (e > 0) {
            size_t end = pos + e;
            while (end < length) {
                size_t u = 0;
                if (peek(text, length, end, &u) != kZwj) break;
                const size_t next = scan_element(text + end + u, length - end - u);
                // A joiner without an emoji behind it stays outside the cluster. Two 4-byte emoji
                // with a joiner between them give 4 + 3 + 4 = 11 bytes.
                if (next == 0) break;
                end += u + next;
            }
            *start = pos;
            *cluster_length = end - pos;
            return 1;
        }
        // Steps over a whole character, so the bytes inside a multi-byte character are not tried
        // as starting points.
        size_t u = 0;
        utf8_decode(text + pos, length - pos, &u);
        pos += u ? u : 1;
    }
    return 0;
}

// Clearing the struct after the free makes a second call harmless, since free accepts null.
void recomp_emoji_free(RecompLauncherCEmojiImage* image) {
    if (!image) return;
    std::free(image->pixels);
    *image = RecompLauncherCEmojiImage{};
}

int recomp_emoji_render_freetype(const char* cluster, size_t length, int pixel_size,
                                 RecompLauncherCEmojiImage* out) {
    (void)cluster, (void)length, (void)pixel_size;
    if (out) *out = RecompLauncherCEmojiImage{};
    return 0;
}

const char* recomp_emoji_freetype_name() {
    return "none";
}

const char* recomp_emoji_backend_name() {
    return backend_works() ? "freetype" : "none";
}

int recomp_emoji_backend_available() {
    return backend_works() ? 1 : 0;
}

// The output is cleared before anything can fail, so after a failed render it holds no pixels. A
// flag whose cell is missing or blank goes on to the text backend.
int recomp_emoji_render(const char* cluster, size_t length, int pixel_size, RecompLauncherCEmojiImage* out) {
    if (!cluster || length == 0 || pixel_size <= 0 || !out) return 0;
    *out = RecompLauncherCEmojiImage{};
    char a = 0, b = 0;
    if (recomp_emoji_flags_code(cluster, length, &a, &b) && recomp_emoji_flags_has(a, b))
        return recomp_emoji_flags_render(a, b, pixel_size, out);
    if (!backend_works()) return 0;
    return recomp_emoji_render_freetype(cluster, length, pixel_size, out);
}

// The new sheet replaces the old one only after it has been decoded and its size accepted, so a
// failed load leaves the previous flags in use.
int recomp_emoji_flags_load(const char* path) {
    if (!path || !*path) return 0;
    // Through the launcher's reader: a regular file of an asset's size,
    // never waited on.
    std::string bytes;
    if (!tarnwick::read_regular_file(path, kLmMaxAssetBytes, &bytes).ok() || bytes.empty()) return 0;
    int w = 0, h = 0, channels = 0;
    // The final 4 forces RGBA whatever the file holds; the alpha offset of 3 used below depends on
    // it.
    uint8_t* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) return 0;
    // Both sides must divide evenly into 26 cells of at least one pixel, or the cell arithmetic
    // would drift across the sheet.
    if (w <= 25 || h <= 25 || w % 26 != 0 || h % 26 != 0) {
        stbi_image_free(pixels);
        return 0;
    }
    stbi_image_free(s_sheet);
    s_sheet = pixels;
    s_sheet_width = w;
    s_cell_w = w / 26;
    s_cell_h = h / 26;
    for (int r = 0; r < 26; ++r)
        for (int c = 0; c < 26; ++c) {
            uint8_t present = 0;
            // Both loops stop at the first pixel with any alpha, so only blank cells are read in
            // full.
            for (int y = 0; y < s_cell_h && !present; ++y)
                for (int x = 0; x < s_cell_w && !present; ++x) {
                    const size_t at = (size_t(r * s_cell_h + y) * size_t(w) + size_t(c * s_cell_w + x)) * 4;
                    present = s_sheet[at + 3] != 0;
                }
            s_present[r * 26 + c] = present;
        }
    return 1;
}

int recomp_emoji_flags_available() {
    return s_sheet ? 1 : 0;
}

int recomp_emoji_flags_has(int first, int second) {
    const int a = letter_index(first), b = letter_index(second);
    if (!s_sheet || a < 0 || b < 0) return 0;
    return s_present[a * 26 + b];
}

// Recognises exactly two regional indicators of 4 bytes each. Their first three bytes are fixed
// and the last runs from A6 for A, so A9 and AA give D and E. Either output may be null.
int recomp_emoji_flags_code(const char* text, size_t length, char* first, char* second) {
    if (!text || length != 8) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    for (int half = 0; half < 2; ++half) {
        const uint8_t* q = p + half * 4;
        if (q[0] != 0xF0 || q[1] != 0x9F || q[2] != 0x87 || q[3] < 0xA6 || q[3] > 0xA6 + 25) return 0;
    }
    if (first) *first = static_cast<char>('A' + (p[3] - 0xA6));
    if (second) *second = static_cast<char>('A' + (p[7] - 0xA6));
    return 1;
}

// Scales one cell to the requested height by averaging the source pixels under each output pixel.
// The caller owns the resulting pixels.
int recomp_emoji_flags_render(int first, int second, int pixel_height, RecompLauncherCEmojiImage* out) {
    if (!out) return 0;
    *out = RecompLauncherCEmojiImage{};
    const int a = letter_index(first), b = letter_index(second);
    if (a < 0 || b < 0 || !s_sheet || !s_present[a * 26 + b] || pixel_height <= 0) return 0;
    const int H = pixel_height;
    // The width keeps the cell's proportions, rounded to the nearest pixel: a 40 x 30 cell at
    // height 16 gives 21.33, so 21.
    const int W = static_cast<int>(std::floor(
        static_cast<float>(s_cell_w) * static_cast<float>(H) / static_cast<float>(s_cell_h) + 0.5f));
    if (W <= 0) return 0;
    auto* pixels = static_cast<uint8_t*>(std::malloc(size_t(W) * size_t(H) * 4));
    if (!pixels) return 0;
    const int x0 = b * s_cell_w, y0 = a * s_cell_h;
    for (int y = 0; y < H; ++y) {
        const int r0 = static_cast<int>(int64_t(y) * s_cell_h / H);
        // Each output row covers at least one source row, even when enlarging. With 30 source rows
        // and H = 16, row 1 covers source rows 1 and 2.
        int r1 = std::max(static_cast<int>(int64_t(y + 1) * s_cell_h / H), r0 + 1);
        r1 = std::min(r1, s_cell_h);
        for (int x = 0; x < W; ++x) {
            const int c0 = static_cast<int>(int64_t(x) * s_cell_w / W);
            int c1 = std::max(static_cast<int>(int64_t(x + 1) * s_cell_w / W), c0 + 1);
            c1 = std::min(c1, s_cell_w);
            double sa = 0, sr = 0, sg = 0, sb = 0;
            int count = 0;
            for (int sy = r0; sy < r1; ++sy)
                for (int sx = c0; sx < c1; ++sx) {
                    const uint8_t* px =
                        s_sheet + (size_t(y0 + sy) * size_t(s_sheet_width) + size_t(x0 + sx)) * 4;
                    // Colours are weighted by alpha so that the hidden colour of transparent
                    // pixels does not bleed into the edges.
                    const double al = px[3] / 255.0;
                    sa += al;
                    sr += px[0] * al;
                    sg += px[1] * al;
                    sb += px[2] * al;
                    ++count;
                }
            uint8_t* o = pixels + (size_t(y) * size_t(W) + size_t(x)) * 4;
            // Also keeps the divisions below away from a zero alpha sum.
            if (count == 0 || sa <= 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            // Dividing by the alpha sum restores straight alpha. A red of 200 at full alpha beside
            // a clear pixel stays 200, with alpha 128.
            o[0] = static_cast<uint8_t>(std::floor(sr / sa + 0.5));
            o[1] = static_cast<uint8_t>(std::floor(sg / sa + 0.5));
            o[2] = static_cast<uint8_t>(std::floor(sb / sa + 0.5));
            o[3] = static_cast<uint8_t>(std::floor(sa / count * 255 + 0.5));
        }
    }
    out->width = W;
    out->height = H;
    out->pixels = pixels;
    return 1;
}
