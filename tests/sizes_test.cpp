// The window at other sizes than 640 x 480: --size and size.txt as sizes, the layout's distances
// scaled by height / 480, the stars' blocks, a show's images scaled once at start-up, and the
// program's own main starting at the size asked for or the show's.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

TEST(Size, HeightsFrom360To2160AndWidthsFromFourThirdsToTwelveFifths) {
    const struct {
        const char* text;
        int w, h;          // 0 when refused
        const char* wrong; // the start of what is said when refused
    } cases[] = {
        {"1920x1080", 1920, 1080, ""},
        {"1280X720", 1280, 720, ""},
        {"480x360", 480, 360, ""},
        {"479x360", 0, 0, "the width is not from 480 to 864"},
        {"640x359", 0, 0, "the height is not from 360 to 2160"},
        {"5184x2160", 5184, 2160, ""},
        {"5185x2160", 0, 0, "the width is not from 2880 to 5184, 4:3 to 12:5 of the height"},
        {"2881x2161", 0, 0, "the height is not"},
        {"1440x1080", 1440, 1080, ""},
        {"1439x1080", 0, 0, "the width is not from 1440 to 2592"},
        {"2592x1080", 2592, 1080, ""},
        {"2593x1080", 0, 0, "the width is not from 1440 to 2592"},
        // The ultrawide sizes in use.
        {"2560x1080", 2560, 1080, ""},
        {"3440x1440", 3440, 1440, ""},
        {"3840x1600", 3840, 1600, ""},
        {"5120x2160", 5120, 2160, ""},
        // 12:5 of 722 is 1732.8: the widest whole width is 1732, which a rounding up would
        // make 1733.
        {"1732x722", 1732, 722, ""},
        {"1733x722", 0, 0, "the width is not from 963 to 1732"},
        // 4:3 of 721 is 961.3: the narrowest whole width is 962.
        {"962x721", 962, 721, ""},
        {"961x721", 0, 0, "the width is not from 962"},
        {"1920", 0, 0, "not a size such as 1920x1080"},
        {"x1080", 0, 0, "not a size"},
        {"1920x", 0, 0, "not a size"},
        {"1920x1080x", 0, 0, "not a size"},
        {"1920x1080 ", 0, 0, "not a size"},
        {" 1920x1080", 0, 0, "not a size"},
        {"+1920x1080", 0, 0, "not a size"},
        {"1920x-1080", 0, 0, "not a size"},
        {"1920*1080", 0, 0, "not a size"},
        {"", 0, 0, "not a size"},
        // A number is the number its digits say, however many: out of range is out of range,
        // and no number of digits overflows into a size.
        {"4294968216x1080", 0, 0, "the width is not from 1440 to 2592"},
        {"100000x1080", 0, 0, "the width is not from 1440 to 2592"},
        {"1920x99999999999", 0, 0, "the height is not from 360 to 2160"},
        {"001920x1080", 1920, 1080, ""},
    };
    for (const auto& c : cases) {
        stage st{7, 9};
        const std::string why = parse_stage(c.text, st);
        if (c.w != 0) {
            EXPECT_EQ(why, "") << c.text;
            EXPECT_EQ(st.w, c.w) << c.text;
            EXPECT_EQ(st.h, c.h) << c.text;
        } else {
            EXPECT_EQ(why.rfind(c.wrong, 0), 0u) << c.text << ": " << why;
            EXPECT_EQ(st.w, 7) << c.text << " leaves the size as it was";
        }
    }
    EXPECT_EQ(stage_text(stage{2560, 1440}), "2560x1440");
}

TEST(Size, TheLayoutsDistancesScaleWithTheHeightAboutTheMiddleColumn) {
    const struct {
        stage st;
        int margin;      // the logo's top below the window's top with a caption up
        int caption_gap; // rows below the caption's last
        int right, down; // the glyphs' offsets from the logo's centre
        int edges[7];    // the strip's column edges: 0, 33, 88, 145, 204, 205, 270 at 640 x 480
        int points, side, box;
    } cases[] = {
        {{640, 480}, 40, 40, 17, 13, {0, 33, 88, 145, 204, 205, 270}, 28, 2, 340},
        {{1920, 1080}, 90, 90, 38, 29, {0, 74, 198, 326, 459, 461, 608}, 63, 5, 765},
        {{1280, 720}, 60, 60, 26, 20, {0, 50, 132, 218, 306, 308, 405}, 42, 3, 510},
        {{2560, 1440}, 120, 120, 51, 39, {0, 99, 264, 435, 612, 615, 810}, 84, 6, 1020},
        // 64:27 at 1080: the same layout round a middle column 1280 across.
        {{2560, 1080}, 90, 90, 38, 29, {0, 74, 198, 326, 459, 461, 608}, 63, 5, 765},
    };
    for (const auto& c : cases) {
        const stage& st = c.st;
        const std::string at = stage_text(st);
        EXPECT_EQ(logo_target(true, 300, st), st.h / 2) << at;
        EXPECT_EQ(logo_target(false, 300, st), 150 + c.margin) << at;
        // Higher by a caption's rise, its top never above the window's.
        EXPECT_EQ(logo_target(false, 300, st, 0), 150 + c.margin) << at;
        EXPECT_EQ(logo_target(false, 300, st, c.margin - 1), 151) << at;
        EXPECT_EQ(logo_target(false, 300, st, c.margin + 1), 150) << at;
        EXPECT_EQ(logo_target(true, 300, st, 50), st.h / 2) << at;
        // Nor so high that its ink leaves the window as it turns: a reach of 160.2 pixels holds
        // its centre at row 161; one past the one line's rest leaves it there.
        EXPECT_EQ(logo_target(false, 300, st, c.margin - 5, 160.2), 161) << at;
        EXPECT_EQ(logo_target(false, 300, st, c.margin - 15, 160.2), 165) << at;
        EXPECT_EQ(logo_target(false, 300, st, 5, 150.0 + c.margin + 1), 150 + c.margin) << at;
        EXPECT_EQ(logo_target(false, 300, st, 0, 400), 150 + c.margin) << at;
        const SDL_Rect cap = caption_rect(101, 30, st);
        EXPECT_EQ(cap.x, st.w / 2 - 50) << at;
        EXPECT_EQ(cap.y + cap.h, st.h - c.caption_gap) << at;
        const int strip_w = c.edges[6];
        EXPECT_EQ(strip_width(st), strip_w) << at;
        for (int n = 0; n < 5; ++n) {
            const int first = c.edges[n < 4 ? n : 5], end = c.edges[n < 4 ? n + 1 : 6];
            const glyph_span g = glyph_columns(n, st);
            EXPECT_EQ(g.offset, first) << at << " glyph " << n;
            EXPECT_EQ(g.width, end - first) << at << " glyph " << n;
            // On screen glyph 4 closes up to where glyph 3 ends.
            const SDL_Rect r = letter_rect(st.w / 2, 500, n, strip_w, 10, 40, st);
            EXPECT_EQ(r.x, st.w / 2 - strip_w / 2 + c.edges[n] + c.right) << at << " glyph " << n;
            EXPECT_EQ(r.y, 500 - 20 + c.down) << at << " glyph " << n;
        }
        EXPECT_EQ(caption_points(st), c.points) << at;
        EXPECT_EQ(star_side(st), c.side) << at;
        EXPECT_EQ(logo_box(st), c.box) << at;
    }
}

class SizeFile : public testing::Test {
  protected:
    asset_dir dir;
    std::string read(stage& st) {
        frame_rate rate;
        return read_stage(dir.path("size.txt"), st, rate);
    }
};

TEST_F(SizeFile, OneSizeOnALineOrNoFileAtAll) {
    stage st{7, 9};
    EXPECT_EQ(read(st), "") << "no file is no error";
    EXPECT_EQ(st.w, 7) << "and leaves the size as it was";
    const struct {
        const char* bytes;
        int w, h;
        const char* wrong;
    } cases[] = {
        {"1920x1080\n", 1920, 1080, ""},
        {"  1280x720\r\n\n", 1280, 720, ""},
        {"2560x1440", 2560, 1440, ""},
        {"\t1280x720\n", 1280, 720, ""},
        {"1920x1080@60\n", 1920, 1080, ""},
        {"1920x1080\n1280x720\n", 0, 0, "\"1920x1080\\n1280x720\": not a size such as 1920x1080"},
        {"1920x100\n", 0, 0, "\"1920x100\": the height is not from 360 to 2160"},
        {"", 0, 0, "\"\": not a size"},
        {"1920x1080@61.5\n", 0, 0, "\"1920x1080@61.5\": the rates with a fraction are"},
        {"1920x1080@\n", 0, 0, "\"1920x1080@\": not a rate such as 60"},
        // What it holds is quoted, its control characters written out, its start alone when
        // it is long.
        {"1920x1080 is the size I mean\n", 0, 0,
         "\"1920x1080 is the size I mean\": not a size such as 1920x1080"},
        {"19\x01x1080", 0, 0, "\"19\\x01x1080\": not a size such as 1920x1080"},
        {"1920x1080 and a great deal more text after it\n", 0, 0,
         "\"1920x1080 and a great deal more text aft\"...: not a size"},
        // Text after the first line is read too, however far it lies.
        {"640x480                                                         junk", 0, 0,
         "\"640x480     "},
        {"800x600\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
         "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n1920x1080 junk",
         0, 0, "\"800x600\\n\\n"},
        // As an editor saves it: Notepad's byte-order mark, UTF-16 with one.
        {"\xef\xbb\xbf"
         "1920x1080\n",
         1920, 1080, ""},
    };
    for (const auto& c : cases) {
        dir.write("size.txt", c.bytes);
        stage got{7, 9};
        const std::string why = read(got);
        EXPECT_EQ(why.rfind(c.wrong, 0), 0u) << c.bytes << ": " << why;
        if (c.w != 0) {
            EXPECT_EQ(got, (stage{c.w, c.h})) << c.bytes;
        }
    }
}

// UTF-16 with its byte-order mark, as Windows' editors save "Unicode"; UTF-32 is named; a file
// longer than a line is refused at its limit and not before.
TEST_F(SizeFile, TextAsEditorsSaveIt) {
    const auto utf16 = [](const std::string& ascii, bool big) {
        std::string out = big ? "\xfe\xff" : "\xff\xfe";
        for (char c : ascii)
            out += big ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    const std::string at_limit = "1920x1080" + std::string(STAGE_FILE_MAX - 10, ' ') + "\n";
    const struct {
        std::string bytes;
        const char* wrong;
    } cases[] = {
        {utf16("1920x1080\r\n", false), ""},
        {utf16("1920x1080@59.94\n", true), ""},
        {std::string("\xff\xfe\0\0"
                     "1\0\0\0",
                     8),
         "UTF-32 text: save it as UTF-8"},
        {at_limit, ""},
        {at_limit + " ", "longer than 256 bytes, and it holds one line: a size such as 1920x1080"},
    };
    for (const auto& c : cases) {
        dir.write("size.txt", c.bytes);
        stage got;
        frame_rate rate;
        EXPECT_EQ(read_stage(dir.path("size.txt"), got, rate), c.wrong) << c.bytes;
        if (*c.wrong == '\0') {
            EXPECT_EQ(got, (stage{1920, 1080})) << c.bytes;
        }
    }
}

// UTF-32 without a byte-order mark is told by three characters in four at least being a byte
// and three NULs: at that share exactly, and one character short of it.
TEST(Text, Utf32IsToldAtThreeQuartersOfItsCharactersAndNotBelow) {
    const auto text = [](int ascii, int other) {
        std::string out;
        for (int i = 0; i < ascii; ++i)
            out += std::string("x\0\0\0", 4);
        for (int i = 0; i < other; ++i)
            out += "AB\x01\x02";
        return out;
    };
    std::string at = text(6, 2), below = text(5, 3);
    EXPECT_EQ(decode_text(at), "UTF-32 text: save it as UTF-8");
    EXPECT_NE(decode_text(below), "UTF-32 text: save it as UTF-8");
}

// A long line is quoted by its start, cut between characters: the quote is UTF-8 whatever the
// line holds.
TEST_F(SizeFile, ALongLineIsQuotedByItsStartCutBetweenCharacters) {
    std::string line = "x";
    for (int i = 0; i < 30; ++i)
        line += "\xc3\xa9"; // é, two bytes: the 40th byte is inside one
    dir.write("size.txt", line + "\n");
    stage st;
    std::string shown = "x";
    for (int i = 0; i < 19; ++i)
        shown += "\xc3\xa9";
    EXPECT_EQ(read(st), "\"" + shown + "\"...: not a size such as 1920x1080");
}

TEST_F(SizeFile, WhatIsNoReadableFile) {
    stage st;
    ASSERT_EQ(mkdir(dir.path("size.txt").c_str(), 0755), 0);
    EXPECT_EQ(read(st), "a folder, not a file");
    ASSERT_EQ(rmdir(dir.path("size.txt").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.path("size.txt").c_str()), 0);
    EXPECT_EQ(read(st), "a link that leads nowhere");
}

// The colour of every pixel of a 32-bit surface, 0xRRGGBB.
std::vector<Uint32> pixels_of(const SDL_Surface* s) {
    std::vector<Uint32> all;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            all.push_back(rgb_at(s, x, y));
    return all;
}

class Resize : public testing::Test {
  protected:
    void SetUp() override {
        reset_seams();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_NE(SDL_SetVideoMode(64, 48, 32, SDL_SWSURFACE), nullptr);
    }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(Resize, BlackStaysSeeThroughAndInkKeepsItsColourAndEdge) {
    // A 20 x 20 image: white square 6..13, a square of (1, 1, 1) ink at 2..3, the rest black.
    SDL_Surface* img = solid_surface(20, 20, 0);
    for (int y = 6; y < 14; ++y)
        for (int x = 6; x < 14; ++x)
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(img->pixels) + y * img->pitch)[x] =
                0xffffff;
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(img->pixels) + y * img->pitch)[x] =
                0x010101;
    SDL_Surface* big = resize_image(img, 45, 45); // 2.25 times, as 640 x 480 to 1920 x 1080
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->w, 45);
    EXPECT_EQ(big->h, 45);
    EXPECT_EQ(big->format->BitsPerPixel, 32);
    const std::vector<Uint32> px = pixels_of(big);
    const auto at = [&](int x, int y) { return px[size_t(y) * 45 + size_t(x)]; };
    // The square covers 13.5 to 31.5: beyond the filter's reach of its edges (3 source pixels,
    // 6.75 here) it is white inside, and black outside, with no faint ringing.
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 45; ++x) {
            const bool inside = x >= 21 && x <= 24 && y >= 21 && y <= 24;
            const bool near = x >= 6 && x <= 38 && y >= 6 && y <= 38;
            const bool dark_ink = x <= 15 && y <= 15;
            if (inside) {
                EXPECT_EQ(at(x, y), 0xffffffu) << x << "," << y;
            } else if (!near && !dark_ink) {
                EXPECT_EQ(at(x, y), 0u) << x << "," << y << " is see-through";
            }
        }
    // The edge is soft: a grey between, drawn as it would show over black.
    const Uint32 edge = at(13, 22);
    EXPECT_GT(edge & 0xff, 0x20u);
    EXPECT_LT(edge & 0xff, 0xe0u);
    // The nearly black ink stays ink: not one pixel of it turns see-through in the middle.
    EXPECT_NE(at(6, 6), 0u);
    SDL_FreeSurface(big);
}

TEST_F(Resize, ShrinkingToOnePixelEachWayWorks) {
    SDL_Surface* small = resize_image(solid_surface(30, 3, 0x336699), 1, 1);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(rgb_at(small, 0, 0), 0x336699u);
    SDL_FreeSurface(small);
}

class Sized : public testing::Test {
  protected:
    void SetUp() override { reset_seams(); }
    void TearDown() override { reset_seams(); }
    asset_dir dir;
};

// Starts the program with args, shows caption 2, and reports what start-up made and where the
// caption shows, gap rows above the bottom.
struct started {
    int status = -1;
    std::string out, err;
    int screen_w = 0, screen_h = 0, logo_w = 0, logo_h = 0, strip_w = 0, strip_h = 0;
    int glyph_w[5] = {};
    int target = 0, blank_target = 0, caption_h = 0, caption_ink = 0, caption_misplaced = 0;
    bool video_set = false;
};
started start(const std::vector<std::string>& args, int gap = 40) {
    started s;
    int frame = 0; // of this run
    const main_result r = run_main(
        [&](int) {
            if (frame == 0) {
                s.video_set = true;
                s.screen_w = screen->w;
                s.screen_h = screen->h;
                s.logo_w = v_logo->w;
                s.logo_h = v_logo->h;
                s.strip_w = letters->w;
                s.strip_h = letters->h;
                for (int n = 0; n < 5; ++n)
                    s.glyph_w[n] = lls[n]->w;
                s.blank_target = logo_tget_y;
                push_key(SDL_KEYUP, SDLK_2);
            } else if (frame == 1) {
                s.target = logo_tget_y;
                // Where the caption's ink shows white: each column and row of its surface tried
                // at the place expected, its last row gap rows above the bottom.
                s.caption_h = message->h;
                const int x0 = screen->w / 2 - message->w / 2, y0 = screen->h - gap - message->h;
                for (int y = 0; y < message->h; ++y)
                    for (int x = 0; x < message->w; ++x) {
                        const Uint8 index =
                            static_cast<const Uint8*>(message->pixels)[y * message->pitch + x];
                        if (index == message->format->colorkey)
                            continue;
                        ++s.caption_ink;
                        s.caption_misplaced += rgb_at(screen, x0 + x, y0 + y) != 0xffffff;
                    }
                s.caption_h = message->h;
                push_quit();
            }
            ++frame;
            return true;
        },
        args);
    s.status = r.status;
    s.out = r.out;
    s.err = r.err;
    return s;
}

int font_height(int points) {
    TTF_Init();
    TTF_Font* f = TTF_OpenFont(DEMO_SAMPLE_FONT, points);
    const int h = f != nullptr ? TTF_FontHeight(f) : -1;
    if (f != nullptr)
        TTF_CloseFont(f);
    TTF_Quit();
    return h;
}

TEST_F(Sized, AShowForTheDefaultOpensAtTheSizeAskedWithItsImagesScaledOnce) {
    write_standard_assets(dir); // a 100 x 200 logo, a 270 x 48 strip
    seams.fail_rotozoom = true; // the caption alone in the frame
    const struct {
        std::vector<std::string> args;
        int w, h, logo_w, logo_h, strip_w, strip_h;
        int glyphs[5];
        int margin, gap, points;
    } cases[] = {
        {{}, 640, 480, 100, 200, 270, 48, {33, 55, 57, 59, 65}, 40, 40, 28},
        {{"--size", "1920x1080"},
         1920,
         1080,
         225,
         450,
         608,
         108,
         {74, 124, 128, 133, 147},
         90,
         90,
         63},
        {{"--size=1280x720"}, 1280, 720, 150, 300, 405, 72, {50, 82, 86, 88, 97}, 60, 60, 42},
    };
    for (const auto& c : cases) {
        const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
        const int loads = seams.image_loads;
        const started s = start(c.args, c.gap);
        ASSERT_EQ(s.status, 0) << at << ": " << s.out << s.err;
        EXPECT_EQ(seams.image_loads - loads, 2) << at << ": each image read once";
        EXPECT_EQ(s.screen_w, c.w);
        EXPECT_EQ(s.screen_h, c.h);
        EXPECT_EQ(s.logo_w, c.logo_w) << at;
        EXPECT_EQ(s.logo_h, c.logo_h) << at;
        EXPECT_EQ(s.strip_w, c.strip_w) << at;
        EXPECT_EQ(s.strip_h, c.strip_h) << at;
        for (int n = 0; n < 5; ++n)
            EXPECT_EQ(s.glyph_w[n], c.glyphs[n]) << at << " glyph " << n;
        EXPECT_EQ(s.blank_target, c.h / 2) << at;
        EXPECT_EQ(s.target, c.logo_h / 2 + c.margin) << at;
        EXPECT_EQ(s.caption_h, font_height(c.points)) << at << ": the font at " << c.points;
        EXPECT_GT(s.caption_ink, 300) << at;
        EXPECT_EQ(s.caption_misplaced, 0)
            << at << ": centred, its last row " << c.gap << " above the bottom";
    }
}

TEST_F(Sized, AShowMadeForASizeOpensAtItAndSizeOverridesIt) {
    // Made for 1920 x 1080: a logo 2.25 times 100 x 200, a strip 2.25 times 270 x 48.
    dir.write_png("v.png", solid_image(225, 450, 200, 40, 40));
    dir.write_png("letters.png", column_strip(608, 108));
    dir.write("size.txt", "1920x1080\n");
    seams.fail_rotozoom = true;
    started s = start({});
    ASSERT_EQ(s.status, 0) << s.out << s.err;
    EXPECT_EQ(s.screen_w, 1920);
    EXPECT_EQ(s.screen_h, 1080);
    EXPECT_EQ(s.logo_w, 225) << "its own size: nothing scaled";
    EXPECT_EQ(s.strip_w, 608);
    EXPECT_EQ(s.glyph_w[4], 147);
    EXPECT_EQ(s.target, 225 + 90);
    s = start({"--size", "1280x720"});
    ASSERT_EQ(s.status, 0) << s.out << s.err;
    EXPECT_EQ(s.screen_w, 1280);
    EXPECT_EQ(s.logo_w, 150) << "two thirds of its own";
    EXPECT_EQ(s.logo_h, 300);
    EXPECT_EQ(s.strip_w, 405);
    EXPECT_EQ(s.glyph_w[1], 82);
    EXPECT_EQ(s.target, 150 + 60);
    // The scale is the heights': at the same width and 4:3, 960 / 1080 of its own.
    s = start({"--size", "1280x960"});
    ASSERT_EQ(s.status, 0) << s.out << s.err;
    EXPECT_EQ(s.logo_w, 200);
    EXPECT_EQ(s.logo_h, 400);
    // Made for 1280 x 720 and opened at 1280 x 960: the same width, four thirds of the height.
    dir.write("size.txt", "1280x720\n");
    s = start({"--size", "1280x960"});
    ASSERT_EQ(s.status, 0) << s.out << s.err;
    EXPECT_EQ(s.logo_w, 300) << "4/3 of 225";
    EXPECT_EQ(s.logo_h, 600);
}

TEST_F(Sized, AWrongSizeFileStopsStartUpWithItsLine) {
    write_standard_assets(dir);
    dir.write("size.txt", "1920x1080p\n");
    const started s = start({});
    EXPECT_EQ(s.status, 1);
    EXPECT_FALSE(s.video_set);
    EXPECT_EQ(s.out, "cannot read size.txt: \"1920x1080p\": not a size such as 1920x1080\n");
}

TEST_F(Sized, AWrongSizeIsAWrongCallBeforeSDLStarts) {
    write_standard_assets(dir);
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"--size", "640x359"}, "--size 640x359: the height is not from 360 to 2160"},
        {{"--size=2593x1080"},
         "--size 2593x1080: the width is not from 1440 to 2592, 4:3 to "
         "12:5 of the height"},
        {{"--size", "big"}, "--size big: not a size such as 1920x1080"},
        {{"--size"}, "--size needs a size, such as 1920x1080"},
        {{"--size", "--fps", "60"}, "--size needs a size, such as 1920x1080"},
        {{"--size", "1280x720", "--help"}, "--help goes alone"},
        // The rate at its limits and one past them.
        {{"--fps", "23"}, "--fps 23: the rate is not from 24 to 240 frames a second"},
        {{"--fps=241"}, "--fps 241: the rate is not from 24 to 240 frames a second"},
        {{"--fps", "59.95"}, "--fps 59.95: the rates with a fraction are 23.976, 29.97 and 59.94"},
        {{"--fps", "sixty"}, "--fps sixty: not a rate such as 60 or 59.94"},
        {{"--fps", "-60"}, "--fps needs a rate, such as 60"},
        {{"--fps"}, "--fps needs a rate, such as 60"},
        // The seed at its limit and one past it.
        {{"--seed", "4294967296"}, "--seed 4294967296: the seed is larger than 4294967295"},
        {{"--seed=-1"}, "--seed -1: the seed is not a whole number"},
        {{"--seed", "7x"}, "--seed 7x: the seed is not a whole number"},
        {{"--seed"}, "--seed needs a number, such as 7"},
        {{"--background", "pink"},
         "--background pink: not a colour such as #00b140, 00ff00 or green"},
        {{"--background=#12345"},
         "--background #12345: not a colour such as #00b140, 00ff00 or green"},
        {{"--background", "none"},
         "--background none: a window cannot be see-through to the stream; give a colour for a "
         "colour key, or record a video with demo-record --background none"},
        {{"--background"}, "--background needs a colour, such as #00b140"},
    };
    for (const auto& c : cases) {
        const started s = start(c.args);
        EXPECT_EQ(s.status, 2) << c.line;
        EXPECT_FALSE(s.video_set) << c.line;
        EXPECT_EQ(s.out, "");
        EXPECT_EQ(s.err, std::string("demo: ") + c.line +
                             "\nusage: demo [--size WxH] [--fps RATE] [--seed N] [--background "
                             "COLOUR] [--no-stars] [FOLDER]\n");
    }
}

// Away from 640 x 480 frames keep a clock, not a pause: no 10 ms pause, and each frame is shown
// when due, 10.8 ms after the one before, whatever it cost; on a clock that is never late, every
// deadline is exactly that far from the first. A late frame is followed by the next on its own
// deadline, so on the real clock gaps may be short, but never the run as a whole.
TEST_F(Sized, EachFrameIsDue10Point8MillisecondsAfterTheLastAwayFrom640x480) {
    write_standard_assets(dir);
    for (bool real : {false, true}) {
        reset_seams();
        seams.virtual_clock = !real;
        std::vector<double> at;
        const main_result r = run_main(
            [&](int) {
                timespec t;
                clock_gettime(CLOCK_MONOTONIC, &t);
                at.push_back(double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6);
                if (at.size() == 12)
                    push_quit();
                return true;
            },
            {"--size", "1280x720"});
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(at.size(), 13u);
        EXPECT_EQ(seams.delays, 0);
        ASSERT_EQ(seams.sleeps.size(), 13u);
        if (!real) {
            for (size_t i = 1; i < seams.sleeps.size(); ++i)
                EXPECT_EQ(seams.sleeps[i] - seams.sleeps[i - 1], int64_t(STEP_US) * 1000)
                    << "deadlines " << i - 1 << " and " << i;
        } else {
            // From the second flip: the first frame is the slowest, with its start-up behind it.
            // The median interval, which one frame late on a loaded machine (a long interval,
            // then a short one) leaves as it is.
            std::vector<double> gaps;
            for (size_t i = 2; i < at.size(); ++i)
                gaps.push_back(at[i] - at[i - 1]);
            std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
            EXPECT_GE(gaps[gaps.size() / 2], 10.3);
        }
    }
}

TEST(Size, AWindowLargerThanTheScreenIsToldAtItsLimit) {
    const stage hd{1920, 1080};
    EXPECT_EQ(larger_than_screen(hd, 1920, 1080), "");
    EXPECT_EQ(larger_than_screen(hd, 0, 0), "") << "a screen SDL does not know";
    EXPECT_EQ(larger_than_screen(hd, 1919, 1200),
              "the window, 1920x1080, is larger than the screen, 1919x1200, and part of it is "
              "off the screen; give --size a size that fits, or capture it as it is, which may "
              "still take it whole");
    EXPECT_NE(larger_than_screen(hd, 2560, 1079), "");
}

TEST(SizedStars, ABlockIsTheScaledSideSquare) {
    const struct {
        stage st;
        int side;
    } cases[] = {{{1920, 1080}, 5}, {{1280, 720}, 3}, {{2560, 1080}, 5}};
    for (const auto& c : cases) {
        screen = solid_surface(c.st.w, c.st.h, 0);
        layout = c.st;
        draw_star(0, 0, 2.0f);
        int lit = 0, x0 = c.st.w, y0 = c.st.h;
        for (int y = 0; y < c.st.h; ++y)
            for (int x = 0; x < c.st.w; ++x)
                if (rgb_at(screen, x, y) != 0) {
                    ++lit;
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                }
        EXPECT_EQ(lit, c.side * c.side) << stage_text(c.st);
        EXPECT_EQ(x0, c.st.w / 2) << "from the centre, as at 640 x 480";
        EXPECT_EQ(y0, c.st.h / 2);
        // Stars reach the whole width: one at 0.9 at depth 2 lands 0.95 of the way across.
        memset(screen->pixels, 0, size_t(screen->pitch) * size_t(screen->h));
        draw_star(0.9f, 0, 2.0f);
        EXPECT_NE(rgb_at(screen, int(0.95f * float(c.st.w)), c.st.h / 2), 0u) << stage_text(c.st);
        SDL_FreeSurface(screen);
        screen = nullptr;
        layout = stage();
    }
}

// Away from 640 x 480 the clear zeroes what the last frame marked: spans and rectangles cut to
// the window, lone pixels inside it. A window new to the marks, or one after forget_marks, is
// cleared whole, and at 640 x 480 every clear is whole.
TEST(Marks, TheClearZeroesWhatWasMarkedAndAllOfANewWindow) {
    auto noise = [](int x, int y) {
        reinterpret_cast<Uint32*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch)[x] =
            0xff123456u;
    };
    auto left = [] {
        int n = 0;
        for (int y = 0; y < screen->h; ++y)
            for (int x = 0; x < screen->w; ++x)
                n += reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(screen->pixels) +
                                                     y * screen->pitch)[x] != 0;
        return n;
    };
    layout = stage{1280, 720};
    screen = solid_surface(1280, 720, 0x010101);
    clear_screen();
    EXPECT_EQ(left(), 0) << "a window new to the marks";
    // Marked: a span cut at both sides, a rectangle reaching past the bottom right, and lone
    // pixels at the corners; marks outside the window are dropped.
    for (int x = 0; x < 1280; ++x)
        noise(x, 0);
    mark_span(0, -5, 1300);
    for (int y = 700; y < 720; ++y)
        for (int x = 1270; x < 1280; ++x)
            noise(x, y);
    mark_rect(SDL_Rect{1270, 700, 40, 40});
    noise(0, 719);
    noise(1279, 1);
    mark_point(0, 719);
    mark_point(1279, 1);
    mark_span(-1, 0, 10);
    mark_span(720, 0, 10);
    mark_point(1280, 5);
    mark_point(5, -1);
    // One past the last column of the last row: its offset would be one past the window's
    // pixels, which the sanitizer build would catch being cleared.
    mark_point(1280, 719);
    clear_screen();
    EXPECT_EQ(left(), 0);
    // Unmarked ink stays (nothing but the frame writes there), until the marks are forgotten.
    noise(640, 360);
    clear_screen();
    EXPECT_EQ(left(), 1);
    forget_marks();
    clear_screen();
    EXPECT_EQ(left(), 0);
    // Another window surface, unasked: cleared whole, its marks being none of the last one's.
    SDL_Surface* other = solid_surface(1280, 720, 0x123456);
    std::swap(screen, other);
    SDL_FreeSurface(other);
    clear_screen();
    EXPECT_EQ(left(), 0) << "a window the marks are not for";
    SDL_FreeSurface(screen);
    // At 640 x 480 the whole window, every time.
    layout = stage();
    screen = solid_surface(640, 480, 0);
    clear_screen();
    noise(320, 240);
    clear_screen();
    EXPECT_EQ(left(), 0);
    SDL_FreeSurface(screen);
    screen = nullptr;
    forget_marks();
}

} // namespace
