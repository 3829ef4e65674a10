/*
 * Swaps emoji clusters in text for private code points drawn as glyphs, and swaps them back. A
 * sprite's index in g_emoji_sprites is also its code point minus kSpriteBase, so entries are only
 * appended until a full reset. emoji_display creates sprites on demand and marks the atlas dirty.
 * The font build then sets the size, registers the glyphs, builds the atlas and copies the pixels
 * in, in that order. Clusters without a ready sprite stay in the text as they are.
 */
#include "launcher/periphery/flags_widget.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "launcher/emoji.h"

std::vector<EmojiSprite> g_emoji_sprites;
int32_t g_emoji_px = 0;
int64_t g_emoji_sprite_bytes = 0;
bool g_emoji_atlas_dirty = false;

namespace {

// Maps a cluster to its index in g_emoji_sprites. A cluster that failed to render is entered too,
// with a sprite whose ready is false.
std::map<std::string, int> g_emoji_lookup;  // -1: rendering failed

constexpr size_t kMaxSprites = 1024;
// Tested before a sprite is rendered, so the one that crosses the limit is still kept.
constexpr int64_t kMaxSpriteBytes = 8388607;

// Sprites take private code points. Debian's Dear ImGui is built with 16-bit
// glyph codes, which cannot reach U+F0000; there the sprites use the private
// area of the basic plane (U+E000 on, 1,024 of its 6,400 code points).
constexpr uint32_t kSpriteBase = sizeof(ImWchar) >= 4 ? 0xF0000u : 0xE000u;

// Writes the 3- or 4-byte form without a terminator; code points below U+0800 would need shorter
// forms. U+1F1E6 becomes F0 9F 87 A6.
size_t put_utf8(uint32_t cp, char* out) {
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The pointer leads into the vector and is good only until the next sprite is added.
const EmojiSprite* sprite_for(const std::string& cluster) {
    auto it = g_emoji_lookup.find(cluster);
    if (it != g_emoji_lookup.end())
        return it->second >= 0 ? &g_emoji_sprites[static_cast<size_t>(it->second)] : nullptr;
    // A cluster refused here is not recorded, so it is tried again on a later call.
    if (g_emoji_sprites.size() >= kMaxSprites || g_emoji_sprite_bytes > kMaxSpriteBytes) return nullptr;
    const int n = static_cast<int>(g_emoji_sprites.size());
    EmojiSprite sprite{cluster, static_cast<int32_t>(kSpriteBase) + n, 0, 0, {}, false, -1};
    RecompLauncherCEmojiImage image{};
    if (recomp_emoji_render(cluster.data(), cluster.size(), g_emoji_px, &image)) {
        sprite.width = image.width;
        sprite.height = image.height;
        sprite.pixels.assign(image.pixels, image.pixels + size_t(image.width) * size_t(image.height) * 4);
        sprite.ready = true;
        g_emoji_atlas_dirty = true;
        g_emoji_sprite_bytes += static_cast<int64_t>(sprite.pixels.size());
        recomp_emoji_free(&image);
    }
    // Stored even when rendering failed, which avoids a new attempt on every call;
    // emoji_sprites_set_size tries it again at the next size.
    g_emoji_sprites.push_back(std::move(sprite));
    g_emoji_lookup[cluster] = n;
    return &g_emoji_sprites.back();
}

}  // namespace

const PeripheryTheme& periphery_default_theme() {
    static const PeripheryTheme theme{};
    return theme;
}

// Walks from cluster to cluster, copying the plain text between them, and stops at the first piece
// that does not fit whole. The output is terminated after every step.
char* emoji_display(const char* text, char* out, size_t size) {
    if (!out || size == 0) return out;
    size_t w = 0;
    out[0] = '\0';
    if (!text) return out;
    const size_t n = std::strlen(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    auto copy = [&](size_t from, size_t count) {
        // Whole UTF-8 sequences only, as many as fit.
        size_t end = from + std::min(count, size - 1 - w);
        // When the cut falls inside a sequence, backs up to its lead byte: with 2 bytes left, a
        // 3-byte character is dropped entirely.
        if (end < from + count)
            while (end > from && (bytes[end] & 0xC0) == 0x80) --end;
        std::memcpy(out + w, text + from, end - from);
        w += end - from;
        out[w] = '\0';
        return end == from + count;
    };
    size_t pos = 0;
    while (pos < n && w + 1 < size) {
        size_t start = 0, len = 0;
        if (!recomp_emoji_scan(bytes, n, pos, &start, &len)) {
            copy(pos, n - pos);
            break;
        }
        if (!copy(pos, start - pos)) break;
        // Before the first font build there is no pixel size to render at, so clusters stay plain.
        const EmojiSprite* sprite = g_emoji_px > 0 ? sprite_for(std::string(text + start, len)) : nullptr;
        if (sprite && sprite->ready) {
            char code[4];
            const size_t cn = put_utf8(static_cast<uint32_t>(sprite->codepoint), code);
            if (w + cn + 1 > size) break;
            std::memcpy(out + w, code, cn);
            w += cn;
            out[w] = '\0';
        } else if (!copy(start, len)) {
            break;
        }
        pos = start + len;
    }
    return out + w;
}

// Decodes one UTF-8 sequence at a time and replaces code points that belong to an existing sprite.
// A stray byte or a sequence cut off by the end is copied as single bytes.
void emoji_restore(const char* text, char* out) {
    size_t w = 0;
    out[0] = '\0';
    if (!text) return;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const size_t n = std::strlen(text);
    size_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        size_t len = 1;
        if (b >= 0xC0 && b < 0xE0 && i + 2 <= n)
            len = 2;
        else if (b >= 0xE0 && b < 0xF0 && i + 3 <= n)
            len = 3;
        else if (b >= 0xF0 && b < 0xF8 && i + 4 <= n)
            len = 4;
        std::string piece(text + i, len);
        uint32_t cp = 0;
        if (len == 4)
            cp = (uint32_t(b & 0x07) << 18) | (uint32_t(p[i + 1] & 0x3F) << 12) |
                 (uint32_t(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
        else if (len == 3)
            cp = (uint32_t(b & 0x0F) << 12) | (uint32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
        // The upper bound follows the current sprite count, so other private code points pass
        // through and the index stays in range. Shorter sequences leave cp at 0 and cannot match.
        if (cp >= kSpriteBase && cp < kSpriteBase + g_emoji_sprites.size())
            piece = g_emoji_sprites[cp - kSpriteBase].text;
        // A cluster can be longer than its code point, so the text may grow. A piece that would
        // pass 1023 bytes ends the output rather than being split.
        if (len == 1 ? w >= 1023 : w + piece.size() > 1023) break;
        std::memcpy(out + w, piece.data(), piece.size());
        w += piece.size();
        i += len;
    }
    out[w] = '\0';
}

int emoji_input_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    char plain[1024], shown[1024];
    // Going through the plain form first handles mixed text: earlier sprites return to their
    // clusters, then old and newly typed emoji are converted together.
    emoji_restore(data->Buf, plain);
    emoji_display(plain, shown, sizeof shown);
    const size_t len = std::strlen(shown);
    // Unchanged text is left alone, and so is a result the editor's buffer cannot hold.
    if (!std::strcmp(shown, data->Buf) || len >= static_cast<size_t>(data->BufSize)) return 0;
    const int cursor = std::max(0, std::min(data->CursorPos, data->BufTextLen));
    // Converts the text before the cursor separately to find its new byte position. With 3-byte
    // sprite codes, a cursor at 5 after "a" and a 4-byte emoji moves to 4.
    char head[1024], head_plain[1024], head_shown[1024];
    const size_t hn = std::min<size_t>(static_cast<size_t>(cursor), 1023);
    std::memcpy(head, data->Buf, hn);
    head[hn] = '\0';
    emoji_restore(head, head_plain);
    emoji_display(head_plain, head_shown, sizeof head_shown);
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, shown);
    // Set last, because DeleteChars and InsertChars move the cursor themselves.
    data->CursorPos = data->SelectionStart = data->SelectionEnd = static_cast<int>(std::strlen(head_shown));
    return 0;
}

void np_draw_country_flag(const char* code, const PeripheryTheme& theme) {
    if (!code) return;
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    // The second character is read only if the first is not the terminator. Further characters are
    // ignored, so "usa" counts as US.
    const char a = upper(code[0]), b = a ? upper(code[1]) : 0;
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return;
    // Any backend but directwrite is taken to draw flags; with directwrite or none, the pair must
    // be known to recomp_emoji_flags_has.
    const bool backend =
        recomp_emoji_backend_available() && std::strcmp(recomp_emoji_backend_name(), "directwrite");
    if (!backend && !recomp_emoji_flags_has(a, b)) {
        ImGui::TextColored(theme.text_dim, "[%c%c]", a, b);
        ImGui::SameLine(0, 6);
        return;
    }
    // Two 4-byte regional indicators and a terminator. "DE" becomes U+1F1E9 U+1F1EA, which then
    // takes the same sprite path as other emoji.
    char pair[9];
    put_utf8(0x1F1E6 + static_cast<uint32_t>(a - 'A'), pair);
    put_utf8(0x1F1E6 + static_cast<uint32_t>(b - 'A'), pair + 4);
    pair[8] = '\0';
    char shown[32];
    emoji_display(pair, shown, sizeof shown);
    ImGui::TextUnformatted(shown);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
    ImGui::SameLine(0, 6);
}

// Renders again in place, keeping text and code point, so strings already in display form stay
// valid.
void emoji_sprites_set_size(int32_t px) {
    if (px == g_emoji_px) return;
    g_emoji_px = px;
    g_emoji_sprite_bytes = 0;
    for (EmojiSprite& s : g_emoji_sprites) {
        s.pixels.clear();
        s.ready = false;
        // Continues instead of stopping, so the later sprites also lose their pixels of the old
        // size.
        if (g_emoji_sprite_bytes > kMaxSpriteBytes) continue;
        RecompLauncherCEmojiImage image{};
        if (!recomp_emoji_render(s.text.data(), s.text.size(), px, &image)) continue;
        s.width = image.width;
        s.height = image.height;
        s.pixels.assign(image.pixels, image.pixels + size_t(image.width) * size_t(image.height) * 4);
        s.ready = true;
        g_emoji_sprite_bytes += static_cast<int64_t>(s.pixels.size());
        recomp_emoji_free(&image);
    }
}

void emoji_register_glyphs(ImFontAtlas* atlas, ImFont* font, float size) {
    for (EmojiSprite& s : g_emoji_sprites) {
        // Rectangle indexes belong to one atlas build, so the old one is dropped even for sprites
        // that are skipped.
        s.atlas_rect = -1;
        if (!s.ready || !font) continue;
        // The advance leaves one pixel after the image. Half the height difference centres it:
        // size 20 and height 16 give an offset of 2, and a taller image gets a negative one.
        s.atlas_rect = atlas->AddCustomRectFontGlyph(
            font, static_cast<ImWchar>(s.codepoint), s.width, s.height, static_cast<float>(s.width) + 1.0f,
            ImVec2(0.0f, (size - static_cast<float>(s.height)) * 0.5f));
    }
}

// Needs the built atlas, since rectangles have no position before packing.
void emoji_copy_glyph_pixels(ImFontAtlas* atlas) {
    bool any = false;
    for (const EmojiSprite& s : g_emoji_sprites) any = any || (s.ready && s.atlas_rect >= 0);
    // Returns before asking for the RGBA texture when there is nothing to copy.
    if (!any) return;
    unsigned char* tex = nullptr;
    int tw = 0, th = 0;
    atlas->GetTexDataAsRGBA32(&tex, &tw, &th);
    if (!tex) return;
    for (const EmojiSprite& s : g_emoji_sprites) {
        if (!s.ready || s.atlas_rect < 0) continue;
        const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(s.atlas_rect);
        if (!r->IsPacked()) continue;
        // Clipped to the smaller of image and rectangle, so neither buffer is overrun if their
        // sizes differ.
        const int rows = std::min<int>(s.height, r->Height);
        const size_t row_bytes = size_t(std::min<int>(s.width, r->Width)) * 4;
        // Copied row by row because the strides differ: tw pixels in the texture, the sprite's own
        // width in the source.
        for (int y = 0; y < rows; ++y)
            std::memcpy(tex + (size_t(r->Y + y) * size_t(tw) + r->X) * 4,
                        s.pixels.data() + size_t(y) * size_t(s.width) * 4, row_bytes);
    }
}

// The list and the lookup must be emptied together, as the lookup holds indexes into the list.
// With the size back at 0, text stays plain until emoji_sprites_set_size is called again.
void emoji_sprites_reset() {
    g_emoji_sprites.clear();
    g_emoji_lookup.clear();
    g_emoji_px = 0;
    g_emoji_sprite_bytes = 0;
    g_emoji_atlas_dirty = false;
}
