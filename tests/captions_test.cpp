// update_text and draw_caption against a font opened by the test and logos of chosen sizes.
#include "support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class Captions : public testing::Test {
  protected:
    void SetUp() override {
        reset_seams();
        ASSERT_EQ(TTF_Init(), 0);
        font = TTF_OpenFont(DEMO_SAMPLE_FONT, 28);
        ASSERT_NE(font, nullptr);
        set_logo_height(200);
    }
    void TearDown() override {
        SDL_FreeSurface(message);
        message = nullptr;
        SDL_FreeSurface(v_logo);
        v_logo = nullptr;
        SDL_FreeSurface(screen);
        screen = nullptr;
        TTF_CloseFont(font);
        font = nullptr;
        TTF_Quit();
        logo_tget_y = 0;
    }
    void set_logo_height(int h) {
        SDL_FreeSurface(v_logo);
        v_logo = SDL_CreateRGBSurface(SDL_SWSURFACE, 10, h, 32, 0xff0000, 0xff00, 0xff, 0);
        ASSERT_NE(v_logo, nullptr);
    }
};

TEST_F(Captions, IndicesOutsideZeroToFourChangeNothing) {
    update_text(2);
    SDL_Surface* shown = message;
    const int renders = seams.renders;
    for (int n : {-1, 5, 6, 7, 8, 9, 100, INT_MIN, INT_MAX}) {
        update_text(n);
        EXPECT_EQ(message, shown) << n;
        EXPECT_EQ(seams.renders, renders) << n;
        EXPECT_EQ(logo_tget_y, 140) << n;
    }
}

TEST_F(Captions, SelectingTheShownCaptionRendersItAnew) {
    update_text(3);
    const int w = message->w, h = message->h;
    update_text(3);
    EXPECT_EQ(seams.renders, 2);
    EXPECT_EQ(seams.last_render_text, "kolmia hour will start @ 11 AM GMT+2");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->w, w);
    EXPECT_EQ(message->h, h);
    EXPECT_EQ(logo_tget_y, 140);
}

TEST_F(Captions, TheBlankCaptionIsASurfaceAndNeverReadsTheLogo) {
    SDL_FreeSurface(v_logo);
    v_logo = nullptr;
    update_text(0);
    EXPECT_EQ(seams.last_render_text, " ");
    EXPECT_NE(message, nullptr);
    EXPECT_EQ(logo_tget_y, 240);
}

TEST_F(Captions, CaptionsWithTextAimTheLogoFortyPixelsBelowTheTop) {
    const struct {
        int height, target;
    } cases[] = {{151, 115}, {150, 115}, {200, 140}, {1, 40}, {2, 41}, {402, 241}, {501, 290}};
    for (const auto& c : cases) {
        set_logo_height(c.height);
        for (int n = 1; n <= 4; ++n) {
            logo_tget_y = -1;
            update_text(n);
            EXPECT_EQ(logo_tget_y, c.target) << "height " << c.height << ", caption " << n;
        }
        update_text(0);
        EXPECT_EQ(logo_tget_y, 240) << "height " << c.height;
    }
}

TEST_F(Captions, SwitchingBetweenTextsKeepsTheTarget) {
    update_text(1);
    update_text(3);
    EXPECT_EQ(seams.last_render_text, "kolmia hour will start @ 11 AM GMT+2");
    EXPECT_EQ(logo_tget_y, 140);
}

TEST_F(Captions, AFailedRenderLeavesNoCaptionUntilTheNextOneRenders) {
    screen = make_screen();
    ASSERT_NE(screen, nullptr);
    update_text(1);
    seams.fail_render = true;
    update_text(4);
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(logo_tget_y, 140);
    draw_caption(); // must not touch a missing surface
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            ASSERT_EQ(rgb_at(screen, x, y), 0u);
    seams.fail_render = false;
    update_text(4);
    ASSERT_NE(message, nullptr);
    draw_caption();
    int lit = 0;
    for (int y = 400; y < 440; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            lit += rgb_at(screen, x, y) == 0xffffffu;
    EXPECT_GT(lit, 100);
}

} // namespace
