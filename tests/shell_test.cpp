// The application shell on SDL's dummy driver: start-up, its failures, the frame loop's events,
// glide and caption placement, and the shutdown, all through the program's own main.
#include "support.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

const char* const kTexts[5] = {
    " ",
    "Streaming is starting soon... :)",
    "Technical issues.. just a sec",
    "kolmia hour will start @ 11 AM GMT+2",
    "Thank you for watching",
};

class Shell : public testing::Test {
  protected:
    void SetUp() override { reset_seams(); }
    void TearDown() override { reset_seams(); }
    asset_dir dir;
};

// Random-looking bytes that no decoder takes for a font or an image.
std::string junk(size_t n) {
    std::string s(n, '\0');
    unsigned v = 12345;
    for (char& c : s) {
        v = v * 1103515245u + 12345u;
        c = char(v >> 16);
    }
    return s;
}

TEST_F(Shell, StartUpShowsTheBlankCaptionWithTheLogoAtRest) {
    write_standard_assets(dir);
    seams.fail_rotozoom = true; // leaves the logo and the letters out of the frame
    int checked = 0;
    const main_result r = run_main([&](int frame) {
        if (frame == 0) {
            EXPECT_EQ(logo_y, 240);
            EXPECT_EQ(logo_tget_y, 240);
            EXPECT_NE(message, nullptr);
            EXPECT_EQ(seams.last_render_text, " ");
            EXPECT_EQ(seams.renders, 1);
            // The blank caption shows nothing: all there is are the grey stars.
            for (int y = 0; y < SCREEN_HEIGHT; ++y)
                for (int x = 0; x < SCREEN_WIDTH; ++x)
                    if (!is_grey(rgb_at(screen, x, y)))
                        ADD_FAILURE() << "coloured pixel at " << x << "," << y;
            checked = 1;
            push_quit();
        }
        return true;
    });
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(seams.flips, 2);
}

// Checks that glyph i holds exactly the strip columns it covers, and the initial black where
// the strip (strip_w wide) has none.
void expect_glyphs_cut_from(int strip_w, int strip_h) {
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(lls[i], nullptr);
        EXPECT_EQ(lls[i]->w, lls_pos[i].width) << "glyph " << i;
        EXPECT_EQ(lls[i]->h, strip_h) << "glyph " << i;
        for (int y = 0; y < lls[i]->h; ++y)
            for (int x = 0; x < lls[i]->w; ++x) {
                const int column = lls_pos[i].offset + x;
                const Uint32 want = column < strip_w ? strip_colour(column) : 0;
                const Uint32 got = rgb_at(lls[i], x, y);
                if (got != want) {
                    ADD_FAILURE() << "glyph " << i << " pixel " << x << "," << y << " is "
                                  << std::hex << got << ", want " << want;
                    return;
                }
                EXPECT_NE(got, strip_colour(204));
            }
    }
}

// Every subsystem is brought up, and the timer's again stopped: classic SDL's wakes a thread
// every millisecond while it is up, and demo sets no timer.
TEST_F(Shell, TheTimerIsStoppedOnceSDLIsUp) {
    write_standard_assets(dir);
    Uint32 up = 0;
    const main_result r = run_main([&](int) {
        up = SDL_WasInit(SDL_INIT_EVERYTHING);
        push_quit();
        return true;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(up & SDL_INIT_TIMER, 0u);
    EXPECT_EQ(up & SDL_INIT_VIDEO, Uint32(SDL_INIT_VIDEO));
    EXPECT_EQ(up & SDL_INIT_AUDIO, Uint32(SDL_INIT_AUDIO)) << "the dummy driver's";
}

TEST_F(Shell, GlyphsAreCutColumnForColumnAndSkipColumn204) {
    write_standard_assets(dir);
    run_main([&](int frame) {
        if (frame == 0) {
            expect_glyphs_cut_from(270, 48);
            push_quit();
        }
        return true;
    });
}

TEST_F(Shell, AStripNarrowerThan270CopiesOnlyItsOwnColumns) {
    write_standard_assets(dir);
    dir.write_png("letters.png", column_strip(250, 31));
    const main_result r = run_main([&](int frame) {
        if (frame == 0) {
            expect_glyphs_cut_from(250, 31);
            push_quit();
        }
        return true;
    });
    EXPECT_EQ(r.status, 0);
}

TEST(Glide, UpwardReachesTheTargetExactly) {
    const int first[] = {230, 221, 212, 204, 197, 191, 185, 180, 176, 172, 168,
                         165, 162, 159, 157, 155, 153, 151, 149, 148, 147};
    int y = 240;
    for (int f = 1; f <= 40; ++f) {
        const int next = glide_step(y, 140);
        EXPECT_EQ(next, 140 + 9 * (y - 140) / 10) << "frame " << f;
        if (f <= 21) {
            EXPECT_EQ(next, first[f - 1]) << "frame " << f;
        }
        EXPECT_EQ(next == 140, f >= 28) << "frame " << f;
        y = next;
    }
}

TEST(Glide, DownwardComesToRestNinePixelsShort) {
    const int first[] = {150, 159, 167, 174, 180, 186, 191, 195, 199, 203,
                         206, 209, 212, 214, 216, 218, 220, 222, 223};
    int y = 140;
    for (int f = 1; f <= 60; ++f) {
        const int next = glide_step(y, 240);
        EXPECT_EQ(next, y + (240 - y) / 10) << "frame " << f;
        if (f <= 19) {
            EXPECT_EQ(next, first[f - 1]) << "frame " << f;
        }
        EXPECT_EQ(next == 231, f >= 27) << "frame " << f;
        y = next;
    }
    EXPECT_EQ(glide_step(235, 240), 235); // a gap of 9 or less does not move
    EXPECT_EQ(glide_step(240, 240), 240);
}

// The glide as the loop runs it: the logo follows the caption's target frame by frame.
TEST_F(Shell, TheLoopGlidesTheLogoUpAndBackWithTheCaption) {
    write_standard_assets(dir, 100, 200);
    std::vector<int> heights;
    const main_result r = run_main([&](int frame) {
        heights.push_back(logo_y);
        if (frame == 0)
            push_key(SDL_KEYUP, SDLK_2);
        if (frame == 1) {
            EXPECT_EQ(seams.last_render_text, kTexts[1]);
        }
        if (frame == 40)
            push_key(SDL_KEYUP, SDLK_1);
        if (frame == 90)
            push_quit();
        return true;
    });
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(heights.size(), 92u);
    int y = 240;
    for (int f = 1; f <= 40; ++f) {
        y = 140 + 9 * (y - 140) / 10;
        EXPECT_EQ(heights[size_t(f)], y) << "frame " << f;
    }
    EXPECT_EQ(heights[27], 141);
    EXPECT_EQ(heights[28], 140);
    for (int f = 41; f <= 91; ++f) {
        y = y + (240 - y) / 10;
        EXPECT_EQ(heights[size_t(f)], y) << "frame " << f;
    }
    EXPECT_EQ(heights[66], 230);
    EXPECT_EQ(heights[67], 231);
    EXPECT_EQ(heights[91], 231);
}

TEST_F(Shell, ATallLogoGlidesDownwardForACaption) {
    write_standard_assets(dir, 60, 500); // target 290, below the middle
    std::vector<int> heights;
    run_main([&](int frame) {
        heights.push_back(logo_y);
        if (frame == 0)
            push_key(SDL_KEYUP, SDLK_3);
        if (frame == 60)
            push_quit();
        return true;
    });
    ASSERT_GE(heights.size(), 61u);
    EXPECT_EQ(heights[1], 245);
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));
    EXPECT_EQ(heights.back(), 281);
}

struct key_case {
    SDLKey key;
    int caption; // -1: nothing changes
};

void PrintTo(const key_case& c, std::ostream* os) {
    *os << "key " << int(c.key);
}

class Keys : public Shell, public testing::WithParamInterface<key_case> {};

TEST_P(Keys, ReleasesSelectOnlyCaptionsOneToFive) {
    write_standard_assets(dir, 100, 200);
    const key_case c = GetParam();
    SDL_Surface* before = nullptr;
    run_main([&](int frame) {
        if (frame == 0) {
            before = message;
            push_key(SDL_KEYDOWN, c.key);
        }
        if (frame == 1) {
            EXPECT_EQ(seams.renders, 1) << "a press changes nothing";
            push_key(SDL_KEYUP, c.key);
        }
        if (frame == 2) {
            if (c.caption < 0) {
                EXPECT_EQ(seams.renders, 1);
                EXPECT_EQ(message, before);
                EXPECT_EQ(logo_tget_y, 240);
            } else {
                EXPECT_EQ(seams.renders, 2);
                EXPECT_EQ(seams.last_render_text, kTexts[c.caption]);
                EXPECT_EQ(logo_tget_y, c.caption == 0 ? 240 : 140);
            }
            push_quit();
        }
        return true;
    });
    EXPECT_EQ(seams.flips, 4);
}

INSTANTIATE_TEST_SUITE_P(Table, Keys,
                         testing::Values(key_case{SDLK_1, 0}, key_case{SDLK_2, 1},
                                         key_case{SDLK_3, 2}, key_case{SDLK_4, 3},
                                         key_case{SDLK_5, 4}, key_case{SDLK_6, -1},
                                         key_case{SDLK_7, -1}, key_case{SDLK_8, -1},
                                         key_case{SDLK_9, -1}, key_case{SDLK_0, -1},
                                         key_case{SDLK_KP0, -1}, key_case{SDLK_KP1, -1},
                                         key_case{SDLK_KP3, -1}, key_case{SDLK_KP9, -1},
                                         key_case{SDLK_a, -1}, key_case{SDLK_SPACE, -1}),
                         [](const testing::TestParamInfo<key_case>& i) {
                             return "key" + std::to_string(int(i.param.key));
                         });

// A released key is a digit by its symbol, or when its symbol is no digit, by its place in the
// digit row (X keycodes 10 to 18 as SDL hands them on): AZERTY's row reads & é " ' ( - è _ ç.
TEST(KeyLayouts, AReleaseIsADigitByItsSymbolOrByItsPlaceInTheRow) {
    const struct {
        SDLKey sym;
        Uint8 scancode;
        int digit;
    } cases[] = {
        {SDLK_1, 10, 1},         {SDLK_2, 11, 2},        {SDLK_9, 18, 9},
        {SDLK_1, 0, 1},          {SDLK_5, 87, 5},        // a digit anywhere is that digit
        {SDLK_9, 0, 9},          {SDLK_9, 10, 9},        // 9, the symbols' last, by itself
        {SDLK_0, 19, 0},         {SDLK_0, 10, 0},        // 0 selects nothing
        {SDLK_7, 10, 7},                                 // a digit on another place is itself
        {SDLK_AMPERSAND, 10, 1}, {SDLK_WORLD_73, 11, 2}, // & and é
        {SDLK_QUOTEDBL, 12, 3},  {SDLK_WORLD_71, 18, 9}, // " and ç
        {SDLK_UNKNOWN, 14, 5},   {SDLK_a, 17, 8},        // no symbol, or a letter, on the row
        {SDLK_UNKNOWN, 19, 0},   {SDLK_MINUS, 20, 0},    // the row's 0 and the key after it
        {SDLK_ESCAPE, 9, 0},     {SDLK_KP1, 87, 0},      // before the row, and the keypad
        {SDLK_KP9, 81, 0},       {SDLK_UNKNOWN, 0, 0},   {SDLK_a, 38, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(released_digit(c.sym, c.scancode), c.digit)
            << "symbol " << int(c.sym) << ", scancode " << int(c.scancode);
}

// What a press typed comes first: Programmer Dvorak types 2 with Shift on the row's 7th key,
// whose symbol is *, and left-handed Dvorak types 4 on the row's 9th key, which SDL 2 names 9.
TEST(KeyLayouts, AKeyIsTheDigitItTypedThenItsSymbolThenItsPlace) {
    const struct {
        SDLKey sym;
        Uint8 scancode;
        Uint16 unicode; // what the press typed
        int digit;
    } cases[] = {
        {SDLK_ASTERISK, 16, '2', 2},    {SDLK_ASTERISK, 16, '*', 7},  // dvp with Shift, without
        {SDLK_7, 16, '2', 2},           {SDLK_9, 18, '4', 4},         // SDL 2's names of the row
        {SDLK_2, 11, '@', 2},           {SDLK_2, 11, 0, 2},           // us with Shift; nothing
        {SDLK_WORLD_73, 11, '2', 2},    {SDLK_WORLD_73, 11, 0xe9, 2}, // AZERTY, Shift or not
        {SDLK_a, 38, '3', 3},           {SDLK_5, 14, '0', 0},         // a digit anywhere; 0
        {SDLK_KP2, 88, '2', 0},         {SDLK_KP9, 81, '9', 0},       // the keypad: nothing
        {SDLK_KP_MULTIPLY, 63, '*', 0}, {SDLK_9, 18, '9', 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_digit(typed_digit(c.sym, c.unicode), c.sym, c.scancode), c.digit)
            << "symbol " << int(c.sym) << ", scancode " << int(c.scancode) << ", typed "
            << c.unicode;
}

TEST_F(Shell, AReleaseTakesTheDigitItsPressTyped) {
    write_standard_assets(dir, 100, 200);
    run_main([&](int frame) {
        if (frame == 0) {
            // dvp: Shift and the row's 7th key type 2; its release carries no character.
            push_key(SDL_KEYDOWN, SDLK_ASTERISK, 16, '2');
            push_key(SDL_KEYUP, SDLK_ASTERISK, 16);
        }
        if (frame == 1) {
            EXPECT_EQ(seams.last_render_text, kTexts[1]);
            // The same key without Shift types *: its place, 7, which has no caption.
            push_key(SDL_KEYDOWN, SDLK_ASTERISK, 16, '*');
            push_key(SDL_KEYUP, SDLK_ASTERISK, 16);
            // A release with no press seen is taken by its symbol and place, as before.
            push_key(SDL_KEYUP, SDLK_4, 13);
        }
        if (frame == 2) {
            EXPECT_EQ(seams.last_render_text, kTexts[3]);
            // A key off the row that types 5, then 1 from the row.
            push_key(SDL_KEYDOWN, SDLK_a, 38, '5');
            push_key(SDL_KEYUP, SDLK_a, 38);
            push_key(SDL_KEYUP, SDLK_1, 10);
        }
        if (frame == 3) {
            EXPECT_EQ(seams.last_render_text, kTexts[0]);
            // What the press typed went with its release: a lone release of that key is a,
            // no digit, and caption 1 stays.
            push_key(SDL_KEYUP, SDLK_a, 38);
        }
        if (frame == 4) {
            EXPECT_EQ(seams.last_render_text, kTexts[0]);
            push_quit();
        }
        return true;
    });
}

TEST_F(Shell, TheDigitRowSelectsCaptionsOnALayoutWithoutDigitsOnIt) {
    write_standard_assets(dir, 100, 200);
    run_main([&](int frame) {
        if (frame == 0)
            push_key(SDL_KEYUP, SDLK_WORLD_73, 11); // AZERTY's 2 key: é unshifted
        if (frame == 1) {
            EXPECT_EQ(seams.last_render_text, kTexts[1]);
            push_key(SDL_KEYUP, SDLK_KP2, 88); // the keypad does nothing
        }
        if (frame == 2) {
            EXPECT_EQ(seams.renders, 2);
            push_quit();
        }
        return true;
    });
}

TEST_F(Shell, EscapePressStopsAfterOneMoreFrame) {
    write_standard_assets(dir);
    const main_result r = run_main([&](int frame) {
        if (frame == 1)
            push_key(SDL_KEYUP, SDLK_ESCAPE); // a release alone does nothing
        if (frame == 3)
            push_key(SDL_KEYDOWN, SDLK_ESCAPE);
        return frame < 10;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(seams.flips, 5);
    EXPECT_EQ(seams.delays, 5);
}

TEST_F(Shell, WindowCloseStopsWithStatusZero) {
    write_standard_assets(dir);
    const main_result r = run_main([&](int frame) {
        if (frame == 2)
            push_quit();
        return frame < 10;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(seams.flips, 4);
}

// Where the caption's top left corner belongs: centred on column 320, last row 439.
SDL_Rect caption_place() {
    return {Sint16(320 - message->w / 2), Sint16(440 - message->h), Uint16(message->w),
            Uint16(message->h)};
}

// Whether every opaque pixel of the caption surface shows white on screen at its place.
void expect_caption_on_screen() {
    ASSERT_NE(message, nullptr);
    const SDL_Rect at = caption_place();
    ASSERT_EQ(message->format->BitsPerPixel, 8);
    int lit = 0;
    for (int y = 0; y < message->h; ++y)
        for (int x = 0; x < message->w; ++x) {
            const Uint8 index = static_cast<const Uint8*>(message->pixels)[y * message->pitch + x];
            const bool ink = index != message->format->colorkey;
            const Uint32 shown = rgb_at(screen, at.x + x, at.y + y);
            if (ink)
                EXPECT_EQ(shown, 0xffffffu) << "caption pixel " << x << "," << y;
            else
                EXPECT_TRUE(is_grey(shown)) << "behind the caption only stars show";
            lit += ink;
        }
    EXPECT_GT(lit, 100);
}

TEST_F(Shell, EscapeAndACaptionInOneDrainShowTheCaptionInTheLastFrame) {
    write_standard_assets(dir);
    const main_result r = run_main([&](int frame) {
        if (frame == 2) {
            push_key(SDL_KEYDOWN, SDLK_ESCAPE);
            push_key(SDL_KEYUP, SDLK_3);
        }
        if (frame == 3) {
            EXPECT_EQ(seams.last_render_text, kTexts[2]);
            expect_caption_on_screen();
        }
        return frame < 10;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(seams.flips, 4);
}

TEST(CaptionPlacement, CentredWithItsLastRowAt439) {
    const struct {
        int w, h, x, y;
    } cases[] = {{101, 30, 270, 410}, {100, 30, 270, 410}, {1, 1, 320, 439},
                 {0, 33, 320, 407},   {640, 40, 0, 400},   {517, 33, 62, 407}};
    for (const auto& c : cases) {
        const SDL_Rect r = caption_rect(c.w, c.h);
        EXPECT_EQ(r.x, c.x) << c.w << " wide";
        EXPECT_EQ(r.y, c.y) << c.h << " tall";
        EXPECT_EQ(r.w, c.w);
        EXPECT_EQ(r.h, c.h);
    }
}

TEST_F(Shell, EachFrameClearsTheWholeWindowAndDrawsTheCaption) {
    write_standard_assets(dir);
    seams.fail_rotozoom = true;
    run_main([&](int frame) {
        if (frame == 0) {
            // A value nothing in the frame has, in all four bytes of every pixel.
            memset(screen->pixels, 0x12, size_t(screen->pitch) * size_t(screen->h));
            push_key(SDL_KEYUP, SDLK_4);
        }
        if (frame == 1) {
            const SDL_Rect at = caption_place();
            expect_caption_on_screen();
            for (int y = 0; y < SCREEN_HEIGHT; ++y)
                for (int x = 0; x < SCREEN_WIDTH; ++x) {
                    const bool in_caption =
                        x >= at.x && x < at.x + at.w && y >= at.y && y < at.y + at.h;
                    const Uint32 raw =
                        static_cast<const Uint32*>(screen->pixels)[y * (screen->pitch / 4) + x];
                    if (!in_caption && (!is_grey(raw) || raw >> 24 != 0)) {
                        ADD_FAILURE() << "left over at " << x << "," << y;
                        return false;
                    }
                }
            push_quit();
        }
        return true;
    });
}

struct failure_case {
    const char* name;
    std::function<void(asset_dir&)> arrange;
    const char* line;
    bool sdl_started;
    // Where SDL or the window could not be had: the start of the line on standard error that
    // names the video driver tried ("" where nothing is said there).
    const char* why = "";
};

void PrintTo(const failure_case& c, std::ostream* os) {
    *os << c.name;
}

class StartUpFailure : public Shell, public testing::WithParamInterface<failure_case> {};

TEST_P(StartUpFailure, PrintsOneLineAndEndsWithStatusOne) {
    write_standard_assets(dir);
    const failure_case& c = GetParam();
    c.arrange(dir);
    const main_result r = run_main([](int) {
        ADD_FAILURE() << "a frame was shown";
        return false;
    });
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(c.line) + "\n");
    if (*c.why == '\0')
        EXPECT_EQ(r.err.find("video driver"), std::string::npos) << r.err;
    else
        EXPECT_EQ(r.err.rfind(c.why, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), *c.why == '\0' ? 0 : 1) << r.err;
    EXPECT_EQ(seams.flips, 0);
    EXPECT_EQ(seams.sdl_quit_called, c.sdl_started);
    // The scene is left as it was before start-up.
    EXPECT_EQ(screen, nullptr);
    EXPECT_EQ(v_logo, nullptr);
    EXPECT_EQ(letters, nullptr);
    EXPECT_EQ(font, nullptr);
    for (SDL_Surface* g : lls)
        EXPECT_EQ(g, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartUpFailure,
    testing::Values(
        failure_case{"NoVideoDriver",
                     [](asset_dir&) { setenv("SDL_VIDEODRIVER", "no_such_driver", 1); },
                     "Cannot init SDL", false, "demo: video driver no_such_driver: "},
        failure_case{"ImageLibrary", [](asset_dir&) { seams.fail_img_init = true; },
                     "Cannot init SDL_image (PNG)", true},
        failure_case{"FontLibrary", [](asset_dir&) { seams.fail_ttf_init = true; },
                     "Cannot init SDL_ttf", true},
        failure_case{"Screen", [](asset_dir&) { seams.fail_set_video_mode = true; },
                     "Cannot init screen", true, "demo: video driver dummy: "},
        failure_case{"MissingFont", [](asset_dir& d) { d.remove("vcr.ttf"); },
                     "cannot open vcr.ttf", true},
        failure_case{"CorruptFont", [](asset_dir& d) { d.write("vcr.ttf", junk(5000)); },
                     "cannot open vcr.ttf", true},
        failure_case{"MissingLogo", [](asset_dir& d) { d.remove("v.png"); }, "cannot open v.png",
                     true},
        failure_case{"CorruptLogo", [](asset_dir& d) { d.write("v.png", junk(3000)); },
                     "cannot open v.png", true},
        failure_case{"MissingStrip", [](asset_dir& d) { d.remove("letters.png"); },
                     "cannot open letters.png", true},
        failure_case{"CorruptStrip", [](asset_dir& d) { d.write("letters.png", junk(3000)); },
                     "cannot open letters.png", true},
        failure_case{"GlyphSurface", [](asset_dir&) { seams.fail_create_surface_call = 2; },
                     "cannot make the glyph surfaces from letters.png", true},
        failure_case{"NinthCaption",
                     [](asset_dir& d) { d.write("captions.txt", std::string(9, '\n') + "nine"); },
                     "cannot read captions.txt: line 9 is a ninth caption, and keys 2 to 9 take "
                     "eight",
                     true},
        failure_case{
            "CaptionsFolder",
            [](asset_dir& d) { ASSERT_EQ(mkdir(d.path("captions.txt").c_str(), 0755), 0); },
            "cannot read captions.txt: a folder, not a file", true}),
    [](const testing::TestParamInfo<failure_case>& i) { return i.param.name; });

TEST_F(Shell, AMissingFontStopsBeforeAnyImageIsLoaded) {
    write_standard_assets(dir);
    dir.remove("vcr.ttf");
    run_main([](int) { return false; });
    EXPECT_EQ(seams.image_loads, 0);
    EXPECT_TRUE(seams.wm_captions.empty()) << "no title without the font";
}

// The title is set once, with no icon name, once the font is open and before either image.
TEST_F(Shell, TheWindowIsTitledAfterTheFontOpensAndBeforeTheImagesLoad) {
    write_standard_assets(dir);
    run_main([](int) { return false; });
    ASSERT_EQ(seams.wm_captions.size(), 1u);
    const auto& call = seams.wm_captions[0];
    EXPECT_EQ(call.title, "kolmia demo");
    EXPECT_TRUE(call.no_icon);
    EXPECT_TRUE(call.font_open);
    EXPECT_EQ(call.image_loads, 0);
    EXPECT_EQ(seams.image_loads, 2);
}

// By the time the window is made, SDL 2 (under sdl12-compat) is told to present through its
// software renderer onto a plain framebuffer, not OpenGL; what the user set is kept.
TEST_F(Shell, TheWindowIsPresentedWithoutOpenGLUnlessTheUserChoseOtherwise) {
    write_standard_assets(dir);
    struct {
        const char *driver, *acceleration; // in the environment before start-up; null: unset
        const char *driver_seen, *acceleration_seen;
    } cases[] = {
        {nullptr, nullptr, "software", "0"},
        {"opengl", nullptr, "opengl", "0"},
        {"opengl", "1", "opengl", "1"},
    };
    for (const auto& c : cases) {
        reset_seams();
        for (auto [name, value] : {std::pair{"SDL_RENDER_DRIVER", c.driver},
                                   std::pair{"SDL_FRAMEBUFFER_ACCELERATION", c.acceleration}})
            value ? setenv(name, value, 1) : unsetenv(name);
        run_main([](int) { return false; });
        EXPECT_EQ(seams.render_driver_at_video_mode, c.driver_seen);
        EXPECT_EQ(seams.acceleration_at_video_mode, c.acceleration_seen);
    }
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
}

// The video driver asked for: a choice in either variable (SDL_VIDEODRIVER first), else X11
// where there is an X display, else SDL's own; and a framebuffer only where the driver has one
// (Wayland has none).
TEST(Video, TheDriverIsTheUsersChoiceElseX11WhereThereIsADisplay) {
    struct {
        const char *videodriver, *video_driver, *display;
        const char* driver;
        bool framebuffer;
    } cases[] = {
        {nullptr, nullptr, ":0", "x11", true},
        {nullptr, nullptr, "localhost:10.0", "x11", true},
        {nullptr, nullptr, nullptr, "", false}, // a Wayland session without X: SDL's own
        {nullptr, nullptr, "", "", false},
        {"", "", ":0", "x11", true},
        {"wayland", nullptr, ":0", "wayland", false},
        {nullptr, "wayland", ":0", "wayland", false},
        {"x11", "wayland", nullptr, "x11", true},
        {"dummy", nullptr, nullptr, "dummy", true},
        {"offscreen", nullptr, ":0", "offscreen", true},
        {"wayland,x11", nullptr, ":0", "wayland,x11", false},
        {"x11,wayland", nullptr, ":0", "x11,wayland", true},
        {"kmsdrm", nullptr, nullptr, "kmsdrm", false},
    };
    for (const auto& c : cases) {
        const video_choice v = choose_video(c.videodriver, c.video_driver, c.display);
        SCOPED_TRACE(std::string(c.videodriver ? c.videodriver : "-") + " " +
                     (c.video_driver ? c.video_driver : "-") + " " + (c.display ? c.display : "-"));
        EXPECT_EQ(v.driver, c.driver);
        EXPECT_EQ(v.framebuffer, c.framebuffer);
    }
}

// demo shows its frames itself where it can, unless DEMO_X11_SHM is 0; on the dummy driver it
// cannot, and SDL_Flip shows them.
TEST(Present, TheOwnImageIsTakenUnlessTurnedOff) {
    const struct {
        const char *setting, *render, *acceleration;
        bool wanted;
    } cases[] = {
        {nullptr, nullptr, nullptr, true},
        {"", "software", "0", true},
        {"1", "", "", true},
        {"0", "software", "0", false},
        {nullptr, "opengl", "1", false},
        {nullptr, "opengl", nullptr, false},
        {nullptr, "software", "1", false},
        {nullptr, "software", "software", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(own_presentation_wanted(c.setting, c.render, c.acceleration), c.wanted)
            << (c.setting ? c.setting : "-") << " " << (c.render ? c.render : "-") << " "
            << (c.acceleration ? c.acceleration : "-");
}

TEST_F(Shell, OnTheDummyDriverSDLFlipShowsTheFrames) {
    write_standard_assets(dir);
    SDL_Surface* window = nullptr;
    const main_result r = run_main([&](int frame) {
        window = SDL_GetVideoSurface();
        EXPECT_EQ(screen, window) << "frame " << frame;
        if (frame == 2)
            push_quit();
        return true;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(seams.flips, 4);
}

// What SDL_Init finds in the environment: both driver variables, each keeping a choice already
// made, and the framebuffer asked for only on a driver that has one. SDL reads them as it starts,
// so set any later they would change nothing.
TEST_F(Shell, SDLStartsWithTheChosenDriverInBothVariables) {
    write_standard_assets(dir);
    struct {
        const char *videodriver, *video_driver, *display;
        const char *videodriver_seen, *video_driver_seen, *render_seen, *acceleration_seen;
    } cases[] = {
        {nullptr, nullptr, ":65000", "x11", "x11", "software", "0"},
        {nullptr, "wayland", ":65000", "wayland", "wayland", "-", "-"},
        {"wayland", "x11", ":65000", "wayland", "x11", "-", "-"},
        {nullptr, nullptr, nullptr, "-", "-", "-", "-"},
        {"dummy", nullptr, nullptr, "dummy", "dummy", "software", "0"},
    };
    const char* saved = getenv("DISPLAY");
    const std::string display = saved != nullptr ? saved : "";
    for (const auto& c : cases) {
        reset_seams();
        unsetenv("SDL_RENDER_DRIVER");
        unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
        for (auto [name, value] :
             {std::pair{"SDL_VIDEODRIVER", c.videodriver},
              std::pair{"SDL_VIDEO_DRIVER", c.video_driver}, std::pair{"DISPLAY", c.display}})
            value ? setenv(name, value, 1) : unsetenv(name);
        // Nothing is started that these tests cannot have: SDL stops at a driver it lacks, or
        // at a display that is not there (no X server takes a number as high as 65000, where
        // one of the parallel tests' own might be :9), and dummy runs no frame.
        run_main([](int) { return false; });
        SCOPED_TRACE(std::string(c.videodriver ? c.videodriver : "-") + " " +
                     (c.video_driver ? c.video_driver : "-") + " " + (c.display ? c.display : "-"));
        EXPECT_EQ(seams.videodriver_at_init, c.videodriver_seen);
        EXPECT_EQ(seams.video_driver_at_init, c.video_driver_seen);
        EXPECT_EQ(seams.render_driver_at_init, c.render_seen);
        EXPECT_EQ(seams.acceleration_at_init, c.acceleration_seen);
    }
    saved != nullptr ? setenv("DISPLAY", display.c_str(), 1) : unsetenv("DISPLAY");
    unsetenv("SDL_VIDEO_DRIVER");
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

// An empty variable is no choice: x11 and the software renderer are asked for as if unset.
TEST_F(Shell, AnEmptyChoiceIsNone) {
    write_standard_assets(dir);
    const char* saved = getenv("DISPLAY");
    const std::string display = saved != nullptr ? saved : "";
    reset_seams();
    for (const char* name : {"SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER", "SDL_RENDER_DRIVER",
                             "SDL_FRAMEBUFFER_ACCELERATION", "SDL_AUDIODRIVER"})
        setenv(name, "", 1);
    setenv("DISPLAY", ":65000", 1);
    run_main([](int) { return false; });
    EXPECT_EQ(seams.videodriver_at_init, "x11");
    EXPECT_EQ(seams.video_driver_at_init, "x11");
    EXPECT_EQ(seams.render_driver_at_init, "software");
    EXPECT_EQ(seams.acceleration_at_init, "0");
    EXPECT_EQ(seams.audiodriver_at_init, "dummy");
    saved != nullptr ? setenv("DISPLAY", display.c_str(), 1) : unsetenv("DISPLAY");
    for (const char* name : {"SDL_VIDEO_DRIVER", "SDL_RENDER_DRIVER",
                             "SDL_FRAMEBUFFER_ACCELERATION", "SDL_AUDIO_DRIVER"})
        unsetenv(name);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// demo plays no sound: SDL's dummy audio driver unless the user chose one, in either variable,
// handed to the other. The choices are names of no driver, so that no sound library is started
// (SDL 3's ALSA keeps a buffer of its own, which the sanitizer build would report).
TEST_F(Shell, SDLStartsWithNoSoundUnlessADriverIsChosen) {
    write_standard_assets(dir);
    struct {
        const char *audiodriver, *audio_driver, *seen, *seen3;
    } cases[] = {
        {nullptr, nullptr, "dummy", "dummy"},
        {"", nullptr, "dummy", "dummy"},
        {"nosound-a", nullptr, "nosound-a", "nosound-a"},
        {nullptr, "nosound-b", "nosound-b", "nosound-b"},
        {"nosound-c", "nosound-a", "nosound-c", "nosound-a"},
    };
    for (const auto& c : cases) {
        reset_seams();
        c.audiodriver ? setenv("SDL_AUDIODRIVER", c.audiodriver, 1) : unsetenv("SDL_AUDIODRIVER");
        c.audio_driver ? setenv("SDL_AUDIO_DRIVER", c.audio_driver, 1)
                       : unsetenv("SDL_AUDIO_DRIVER");
        run_main([](int) { return false; });
        EXPECT_EQ(seams.audiodriver_at_init, c.seen);
        EXPECT_EQ(seams.audio_driver_at_init, c.seen3);
        EXPECT_EQ(choose_audio(c.audiodriver, c.audio_driver), c.seen);
    }
    unsetenv("SDL_AUDIO_DRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Each shown frame is followed by one pause of 10 ms, before the next frame's flip.
TEST_F(Shell, EveryFlipIsFollowedByATenMillisecondPause) {
    write_standard_assets(dir);
    const main_result r = run_main([](int frame) {
        if (frame == 6)
            push_quit();
        return true;
    });
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(seams.flips, 8);
    std::vector<std::pair<int, Uint32>> expected;
    for (int f = 1; f <= 8; ++f)
        expected.emplace_back(f, 10u);
    EXPECT_EQ(seams.delay_calls, expected);
}

// Where the logo and the glyphs land on the screen, frame by frame while they glide: at the
// height the frame's own glide step gives, not the one before. The rotated images are blocks
// of their own colours (the logo 100 x 100, each glyph 20 x 40), read back at each flip.
TEST_F(Shell, TheLogoAndTheLettersAreDrawnAtEachFramesGlidedHeight) {
    write_standard_assets(dir, 100, 200);
    const Uint32 logo_colour = 0xf000f0, glyph_colour = 0x00f0f0;
    seams.fake_rotozoom = [&](const seam_state::rotozoom_call& c) {
        return c.src == v_logo ? solid_surface(100, 100, logo_colour)
                               : solid_surface(20, 40, glyph_colour);
    };
    // The top row of a colour in one column, or -1.
    auto top = [](int x, Uint32 colour) {
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            if (rgb_at(screen, x, y) == colour)
                return y;
        return -1;
    };
    std::vector<int> heights, logo_tops, glyph_tops;
    run_main([&](int frame) {
        heights.push_back(logo_y);
        logo_tops.push_back(top(320, logo_colour));
        glyph_tops.push_back(top(210, glyph_colour)); // glyph 0 spans columns 202 to 221
        if (frame == 0)
            push_key(SDL_KEYUP, SDLK_2);
        if (frame == 30)
            push_key(SDL_KEYUP, SDLK_1);
        if (frame == 60)
            push_quit();
        return true;
    });
    ASSERT_EQ(heights.size(), 62u);
    EXPECT_EQ(heights[1], 230) << "the glide is under way";
    EXPECT_GT(heights[32], heights[31]) << "and back";
    for (size_t f = 0; f < heights.size(); ++f) {
        EXPECT_EQ(logo_tops[f], heights[f] - 50) << "frame " << f;
        EXPECT_EQ(glyph_tops[f], heights[f] + 13 - 20) << "frame " << f;
    }
}

TEST_F(Shell, ANormalStopReleasesLogoStripGlyphsThenClosesSdl) {
    write_standard_assets(dir);
    std::vector<std::string> expected;
    auto name = [](SDL_Surface* s) {
        return "free " + std::to_string(reinterpret_cast<uintptr_t>(s));
    };
    const main_result r = run_main([&](int frame) {
        if (frame == 0) {
            expected = {name(v_logo), name(letters)};
            for (SDL_Surface* g : lls)
                expected.push_back(name(g));
            expected.push_back(name(message));
            push_quit();
        }
        if (frame == 1) // the last frame's own surfaces are freed by now
            seams.log_releases = true;
        return true;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The seven scene images and the caption, then the font, then each library, SDL last.
    expected.insert(expected.end(), {"close font", "ttf quit", "img quit", "quit"});
    EXPECT_EQ(seams.releases, expected);
}

TEST_F(Shell, AFailedFlipEndsWithStatusOneAndNoOutput) {
    write_standard_assets(dir);
    const main_result r = run_main([](int frame) { return frame != 3; });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(seams.flips, 4);
    EXPECT_EQ(seams.delays, 3);
}

TEST_F(Shell, FastMathBuildsRunWithFlushToZeroAndDenormalsAreZero) {
    write_standard_assets(dir);
    const unsigned bits = _MM_FLUSH_ZERO_ON | 0x0040; // 0x0040: denormals are zero
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved & ~bits);
    unsigned seen = 0;
    run_main([&](int frame) {
        seen = _mm_getcsr();
        if (frame == 0)
            push_quit();
        return true;
    });
    _mm_setcsr(saved);
#ifdef __FAST_MATH__
    EXPECT_EQ(seen & bits, bits);
#else
    EXPECT_EQ(seen & bits, 0u) << "the debug build keeps IEEE denormals";
#endif
}

} // namespace
