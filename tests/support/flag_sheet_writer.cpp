// Writes the test flag sheets as PNG (stb_image_write, private to this file).
#include <cstdint>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Fills one cell of the sheet and leaves all other pixels alone; row and col count from 0, and the
// cell must lie inside px, as nothing here checks bounds.
void paint(std::vector<uint8_t>& px, int width, int cw, int ch, int row, int col, bool transparent_colour) {
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            // Four bytes per pixel, rows packed without padding. With width 260 and 10x10 cells,
            // row 20, col 18 starts at pixel 200 * 260 + 180 = 52180, byte 208720.
            uint8_t* p = px.data() + ((size_t(row * ch + y) * size_t(width)) + size_t(col * cw + x)) * 4;
            if (transparent_colour) {
                p[0] = p[1] = p[2] = 200;
                p[3] = 0;
            } else if (x < cw / 2) {
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
            } else {
                // Alpha 0 hides this green, so it shows up only where a reader ignores alpha.
                p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 0;
            }
        }
}

}  // namespace

void write_flag_sheet(const char* path, int width, int height) {
    std::vector<uint8_t> px(size_t(width) * size_t(height) * 4, 0);
    // Division rounds down: width 100 gives 3-pixel cells, and the last 22 columns keep their zero
    // fill.
    const int cw = width / 26, ch = height / 26;
    // First letter picks the row, second the column: U is 20, S is 18.
    paint(px, width, cw, ch, 'U' - 'A', 'S' - 'A', false);
    paint(px, width, cw, ch, 'F' - 'A', 'R' - 'A', false);
    paint(px, width, cw, ch, 'D' - 'A', 'E' - 'A', true);
    stbi_write_png_compression_level = 1;
    stbi_write_png(path, width, height, 4, px.data(), width * 4);
}
