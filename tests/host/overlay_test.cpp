// Overlay drawing on a software renderer over a plain surface: the mapping
// from view to drawable pixels, the segment counts of round shapes and what
// the shapes put on screen.
#include <gtest/gtest.h>

#include <cmath>

#include "host/sdl_overlay.h"

using namespace tarnwick;

namespace {

class Overlay : public ::testing::Test {
protected:
    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        backend.surface_w = 240;
        backend.surface_h = 160;
        backend.last_presentation.drawable_w = 1280;
        backend.last_presentation.drawable_h = 720;
        backend.last_presentation.layout = PresentLayout{160, 40, 960, 640, 4};
        backend.safe_insets[1] = 12;
    }
    void TearDown() override {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    uint32_t pixel(int x, int y) const {
        return static_cast<const uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x] & 0xFFFFFF;
    }
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    HostWindow::Backend backend;
};

constexpr OverlayColor kRed = overlay_rgba(255, 0, 0);
constexpr uint32_t kRedPixel = 0xFF0000;

}  // namespace

TEST_F(Overlay, GeometryQueriesAndViewMapping) {
    SdlOverlay o(renderer, &backend, 1234);
    EXPECT_EQ(o.drawable_width(), 1280);
    EXPECT_EQ(o.drawable_height(), 720);
    const OverlayGameRect r = o.game_rect();
    EXPECT_EQ(r.x, 160);
    EXPECT_EQ(r.w, 960);
    EXPECT_EQ(r.scale, 4);
    EXPECT_EQ(o.view_width(), 240);
    EXPECT_EQ(o.view_height(), 160);
    EXPECT_EQ(o.safe_insets().top, 12);
    EXPECT_EQ(o.host_ms(), 1234u);
    EXPECT_FALSE(o.text_supported());
    EXPECT_EQ(o.text_width("abc", 12, OverlaySpace::View), 0.f);

    float x = 0, y = 0;
    o.to_drawable(120, 80, OverlaySpace::View, &x, &y);
    EXPECT_FLOAT_EQ(x, 640);
    EXPECT_FLOAT_EQ(y, 360);
    o.to_drawable(120, 80, OverlaySpace::Drawable, &x, &y);
    EXPECT_FLOAT_EQ(x, 120);
    EXPECT_FLOAT_EQ(y, 80);
    o.to_drawable(0, 0, static_cast<OverlaySpace>(7), &x, nullptr);  // unknown spaces count as View
    EXPECT_FLOAT_EQ(x, 160);
    backend.last_presentation.layout = PresentLayout{};
    o.to_drawable(120, 80, OverlaySpace::View, &x, &y);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
}

TEST_F(Overlay, SegmentCountsOfRoundShapes) {
    EXPECT_EQ(fill_circle_triangles(5), 12);
    EXPECT_EQ(fill_circle_triangles(40), 32);
    EXPECT_EQ(fill_circle_triangles(100), 64);
    EXPECT_EQ(stroke_circle_segments(5), 8);
    EXPECT_EQ(stroke_circle_segments(50), 50);
    EXPECT_EQ(stroke_circle_segments(200), 96);
    EXPECT_EQ(arc_segments(40, 0.25f), 10);
}

TEST_F(Overlay, ViewThicknessScalesAndThinLinesStayVisible) {
    SdlOverlay o(renderer, &backend, 0);
    // A View line of thickness 1 at view y 80 is 4 drawable pixels thick.
    o.line(10, 80, 200, 80, 1, kRed, OverlaySpace::View);
    int rows = 0;
    for (int y = 350; y < 370; ++y) rows += pixel(640, y) == kRedPixel;
    EXPECT_EQ(rows, 4);
    // A thickness of 0.2 still draws a 1-pixel line.
    o.line(100, 10, 300, 10, 0.2f, kRed, OverlaySpace::Drawable);
    int thin = 0;
    for (int y = 5; y < 15; ++y) thin += pixel(200, y) == kRedPixel;
    EXPECT_EQ(thin, 1);
}

TEST_F(Overlay, RectanglesHaveSquareCornersAndStrokesLeaveCornerNotches) {
    SdlOverlay o(renderer, &backend, 0);
    o.fill_rect(20, 100, 100, 60, 10, kRed, OverlaySpace::Drawable);
    EXPECT_EQ(pixel(20, 100), kRedPixel) << "corner radius is not drawn";
    EXPECT_EQ(pixel(119, 159), kRedPixel);
    EXPECT_NE(pixel(120, 100), kRedPixel);

    o.stroke_rect(300, 100, 100, 60, 10, 8, kRed, OverlaySpace::Drawable);
    EXPECT_EQ(pixel(350, 100), kRedPixel);  // on the top edge
    EXPECT_EQ(pixel(350, 97), kRedPixel);   // half the thickness outside
    EXPECT_NE(pixel(350, 110), kRedPixel);  // inside stays clear
    EXPECT_NE(pixel(297, 97), kRedPixel) << "outer corner notch";
}

TEST_F(Overlay, CirclesArcsAndPolylines) {
    SdlOverlay o(renderer, &backend, 0);
    o.fill_circle(100, 400, 40, kRed, OverlaySpace::Drawable);
    EXPECT_EQ(pixel(100, 400), kRedPixel);
    EXPECT_EQ(pixel(130, 400), kRedPixel);
    EXPECT_NE(pixel(100 + 30, 400 + 30), kRedPixel);  // outside the radius

    o.stroke_circle(300, 400, 40, 4, kRed, OverlaySpace::Drawable);
    EXPECT_EQ(pixel(300, 360), kRedPixel);
    EXPECT_NE(pixel(300, 400), kRedPixel);

    // A quarter arc from the top to the right.
    o.arc(500, 400, 40, 4, 0.f, 0.25f, kRed, OverlaySpace::Drawable);
    EXPECT_EQ(pixel(500, 360), kRedPixel);
    EXPECT_EQ(pixel(539, 398), kRedPixel);
    EXPECT_NE(pixel(500, 439), kRedPixel);
    EXPECT_NE(pixel(461, 400), kRedPixel);

    // Interior points of a polyline get round joins; the ends do not.
    const OverlayPoint pts[3] = {{700, 400}, {800, 400}, {800, 500}};
    o.polyline(pts, 3, 10, kRed, OverlaySpace::Drawable);
    EXPECT_EQ(pixel(750, 400), kRedPixel);
    EXPECT_EQ(pixel(800, 450), kRedPixel);
    EXPECT_EQ(pixel(803, 397), kRedPixel) << "join fills the outer corner";
    o.polyline(pts, 1, 10, kRed, OverlaySpace::Drawable);  // fewer than two points draws nothing
}
