// TARNWICK_FORCE_DRAWABLE is read once per process, on the first drawable-size
// query: this test runs in a binary of its own that sets it first.
#include <gtest/gtest.h>

#include "host/host_window.h"
#include "host/host_window_backend.h"
#include "sdl_test_support.h"

using namespace tarnwick;

class ForceDrawable : public HeadlessSdl {};

TEST_F(ForceDrawable, ForcedSizeAnswersEveryQuery) {
    setenv("TARNWICK_FORCE_DRAWABLE", "800x600", 1);
    HostWindow w;
    int dw = 0, dh = 0;
    EXPECT_FALSE(w.drawable_size(&dw, &dh)) << "closed windows answer nothing";
    ASSERT_TRUE(w.open(2, 240, 160, "t", nullptr, false, false, true, false));
    EXPECT_FALSE(w.drawable_size(&dw, nullptr));
    ASSERT_TRUE(w.drawable_size(&dw, &dh));
    EXPECT_EQ(dw, 800);
    EXPECT_EQ(dh, 600);
    SDL_SetWindowSize(w.backend()->window, 1000, 700);
    setenv("TARNWICK_FORCE_DRAWABLE", "0x600", 1);  // read once: no effect now
    ASSERT_TRUE(w.drawable_size(&dw, &dh));
    EXPECT_EQ(dw, 800);
    EXPECT_EQ(dh, 600);
}
