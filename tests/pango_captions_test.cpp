// Captions laid out by Pango, on SDL's dummy driver: which captions go to it and which stay with
// SDL_ttf, where its picture lands in the window, how long captions wrap and shrink, and that a
// caption is laid out once for each text it shows. The fonts are the system's, as installed by
// the test group (Noto's CJK, colour emoji and other scripts).
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <time.h>

namespace {

class PangoCaptions : public testing::Test {
  protected:
    void SetUp() override {
        reset_seams();
        ASSERT_EQ(TTF_Init(), 0);
        font = TTF_OpenFont(DEMO_SAMPLE_FONT, 28);
        ASSERT_NE(font, nullptr);
        v_logo = SDL_CreateRGBSurface(SDL_SWSURFACE, 10, 200, 32, 0xff0000, 0xff00, 0xff, 0);
        screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 32, 0xff0000, 0xff00, 0xff, 0);
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override {
        drop_captions();
        for (SDL_Surface** s : {&message, &v_logo, &screen}) {
            SDL_FreeSurface(*s);
            *s = nullptr;
        }
        TTF_CloseFont(font);
        font = nullptr;
        TTF_Quit();
        logo_tget_y = 0;
        layout = stage();
    }
    void load(const std::string& text) {
        dir.write("captions.txt", text);
        ASSERT_EQ(load_captions(), "");
    }
    // The caption drawn into a black window: the pixels that are not black.
    std::vector<std::pair<int, int>> drawn() {
        SDL_FillRect(screen, nullptr, 0);
        draw_caption();
        std::vector<std::pair<int, int>> ink;
        for (int y = 0; y < screen->h; ++y)
            for (int x = 0; x < screen->w; ++x)
                if ((static_cast<Uint32*>(screen->pixels)[y * screen->pitch / 4 + x] & 0xffffff) !=
                    0)
                    ink.push_back({x, y});
        return ink;
    }
    // Pango's own drawing of the text, with the same fonts and at the same place.
    caption_art reference(const std::string& text, const std::string& sized_as = "") {
        typesetter t(dir.path("vcr.ttf"));
        EXPECT_TRUE(t.ready());
        const int baseline = caption_rect(0, TTF_FontHeight(font), layout).y + TTF_FontAscent(font);
        return t.set(text, layout, baseline,
                     t.size_for(sized_as.empty() ? text : sized_as, layout));
    }
    asset_dir dir;
};

struct script_case {
    const char* name;
    const char* text;
};

const script_case kScripts[] = {
    {"Japanese", "ただいま準備中です"},
    {"Korean", "잠시 후에 돌아옵니다"},
    {"Chinese", "马上回来"},
    {"Arabic with digits", "نعود بعد 5 دقائق"},
    {"Hebrew", "נחזור מיד"},
    {"Devanagari", "हम जल्द ही वापस आएंगे"},
    {"Thai", "กลับมาเร็วๆ นี้"},
    {"emoji", "\xF0\x9F\x98\x80 \xF0\x9F\x8E\x89"},
    {"mixed", "Back soon \xD9\x82\xD8\xB1\xD9\x8A\xD8\xA8\xD8\xA7 123"},
    {"long English", "We will be right back after this short break, grab a drink and stretch"},
    {"long Japanese",
     "ただいま配信の準備をしておりますので少々お待ちくださいませ本日もよろしくお願い"
     "いたします"},
};

} // namespace

TEST_F(PangoCaptions, EveryScriptIsDrawnWithItsGlyphsAsPangoDrawsItWithinTheWindow) {
    // Eight captions a file: the table in two.
    for (size_t from = 0; from < std::size(kScripts); from += 8) {
        const size_t n = std::min<size_t>(8, std::size(kScripts) - from);
        std::string file;
        for (size_t i = 0; i < n; ++i)
            file += std::string(kScripts[from + i].text) + "\n";
        load(file);
        for (size_t i = 0; i < n; ++i) {
            const script_case& c = kScripts[from + i];
            SCOPED_TRACE(c.name);
            const int draws = seams.pango_draws;
            ASSERT_TRUE(select_caption(int(i) + 1, caption_now()));
            EXPECT_EQ(seams.pango_draws, draws + 1);
            EXPECT_EQ(seams.utf8_renders, 0);
            EXPECT_EQ(seams.last_pango_text, c.text);
            const caption_art art = reference(c.text);
            EXPECT_EQ(art.unknown, 0) << "drawn as boxes";
            ASSERT_GT(art.w, 0);
            // Inside the window and clear of the logo's row, on three lines at most.
            EXPECT_GE(art.x, 0);
            EXPECT_LE(art.x + art.w, 640);
            EXPECT_LE(art.y + art.h, 450);
            EXPECT_GE(art.y, 300);
            EXPECT_LE(art.lines, 3);
            // The window holds Pango's picture over black, and nothing else.
            drawn();
            int differ = 0, inked = 0, coloured = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    const Uint32 got =
                        static_cast<Uint32*>(screen->pixels)[y * screen->pitch / 4 + x];
                    uint32_t want = 0;
                    if (x >= art.x && x < art.x + art.w && y >= art.y && y < art.y + art.h)
                        want = art.pixels[size_t((y - art.y) * art.w + (x - art.x))];
                    const uint32_t a = want >> 24;
                    for (int shift : {0, 8, 16}) {
                        const int w = int(((want >> shift) & 0xff) * a / 255);
                        differ += std::abs(int((got >> shift) & 0xff) - w) > 2;
                    }
                    inked += (got & 0xffffff) != 0;
                    coloured += ((got >> 16) & 0xff) != (got & 0xff);
                }
            EXPECT_EQ(differ, 0);
            EXPECT_GT(inked, 100);
            // Emoji in their colours; every other script in white.
            if (std::string(c.name) == "emoji")
                EXPECT_GT(coloured, 100);
            else
                EXPECT_EQ(coloured, 0);
        }
    }
}

TEST_F(PangoCaptions, WhatVcrTtfDrawsAsWrittenStaysWithSdlTtf) {
    // Latin, Cyrillic and Greek that the font has, and a line as wide as the window less its
    // margins at most (588 pixels: 34 x of 17 are 578, 35 are 595).
    const std::string fits = std::string(34, 'x'),
                      wider = std::string(17, 'x') + " " + std::string(17, 'x');
    load("Back in 5 minutes\nПривет, мир\nΓειά σου\n" + fits + "\n" + wider + "\n");
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(select_caption(n, caption_now()));
        EXPECT_EQ(seams.pango_draws, 0) << n;
        EXPECT_EQ(seams.utf8_renders, n) << n;
    }
    int w = 0, h = 0;
    TTF_SizeUTF8(font, fits.c_str(), &w, &h);
    ASSERT_LE(w, 588);
    // One character more goes past the margins, and to Pango, which wraps it.
    TTF_SizeUTF8(font, wider.c_str(), &w, &h);
    ASSERT_GT(w, 588);
    ASSERT_TRUE(select_caption(5, caption_now()));
    EXPECT_EQ(seams.pango_draws, 1);
    EXPECT_EQ(reference(wider).lines, 2);
}

TEST_F(PangoCaptions, LongCaptionsWrapOnThreeLinesAtMostTheLastOnTheCaptionsRow) {
    const std::string long_line =
        "We will be right back after this short break, grab a drink and stretch";
    const caption_art three = reference(long_line);
    EXPECT_EQ(three.lines, 3);
    // The last line's baseline where SDL_ttf's one line has it: the art's last row near row 439.
    const int baseline = caption_rect(0, TTF_FontHeight(font), layout).y + TTF_FontAscent(font);
    EXPECT_NEAR(three.y + three.h, baseline - TTF_FontDescent(font), 4);
    // A word too long for a line, and four lines' worth, are drawn smaller to fit on three.
    for (const std::string& text :
         {std::string(60, 'W'), long_line + " " + long_line + " " + long_line}) {
        typesetter t(dir.path("vcr.ttf"));
        const double px = t.size_for(text, layout);
        EXPECT_LT(px, 28);
        const caption_art art = reference(text);
        EXPECT_LE(art.lines, 3);
        EXPECT_GE(art.x, (640 - caption_wrap_width(layout)) / 2 - 2);
        EXPECT_LE(art.x + art.w, 640 - (640 - caption_wrap_width(layout)) / 2 + 2);
    }
    // What fits at no size (199 tabs, each to the next tab stop) is cut to three lines.
    EXPECT_LE(reference(std::string(199, '\t') + "x").lines, 3);
    EXPECT_EQ(caption_wrap_width(layout), 588);
    layout = stage{1920, 1080};
    EXPECT_EQ(caption_wrap_width(layout), 1766);
}

TEST_F(PangoCaptions, ALiveCaptionIsLaidOutOnceForEachTextItShowsAndKeepsItsSize) {
    load("あと {countdown 0:03}\nただいま準備中です\n");
    const caption_moment start = caption_now();
    ASSERT_TRUE(select_caption(1, start));
    EXPECT_EQ(seams.pango_draws, 1);
    EXPECT_EQ(seams.last_pango_text, "あと 0:03");
    std::vector<std::string> texts;
    const int width = message->w;
    for (int64_t t = 0; t <= 5000; t += 10) {
        const int before = seams.pango_draws;
        tick_caption({start.ms + t, start.wall + time_t(t / 1000)});
        draw_caption();
        if (seams.pango_draws != before) {
            texts.push_back(seams.last_pango_text);
            // Its figures all of one width: the line neither grows nor shifts.
            EXPECT_EQ(message->w, width) << seams.last_pango_text;
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"あと 0:02", "あと 0:01", "あと 0:00"}));
    // A caption without placeholders: once, however many frames draw it.
    ASSERT_TRUE(select_caption(2, caption_now()));
    for (int i = 0; i < 100; ++i)
        draw_caption();
    EXPECT_EQ(seams.pango_draws, 5);
    // An edit of the file that changes the shown line lays it out again, once.
    take_captions(read_captions("captions.txt"), caption_now());
    EXPECT_EQ(seams.pango_draws, 5);
    caption_file edited;
    edited.present = true;
    edited.lines = {"あと {countdown 0:03}", "準備中"};
    take_captions(edited, caption_now());
    EXPECT_EQ(seams.pango_draws, 6);
    EXPECT_EQ(seams.last_pango_text, "準備中");
}

// A vcr.ttf whose figures are of many widths unless asked for tabular ones (Cantarell's: its 1
// is 423 units to its 0's 614), as a user's font may be: a countdown still keeps its width, in
// Latin letters as in any (SDL_ttf, which has no tabular figures, leaves it to Pango).
TEST_F(PangoCaptions, ACountdownInAFontOfProportionalFiguresKeepsItsWidth) {
    std::ifstream in;
    for (const char* name : {"/usr/share/fonts/opentype/cantarell/Cantarell-VF.otf", // 13 on
                             "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf"})
        if (!in.is_open())
            in.open(name, std::ios::binary);
    ASSERT_TRUE(in.is_open()) << "fonts-cantarell";
    dir.write("vcr.ttf", std::string(std::istreambuf_iterator<char>(in), {}));
    // The caption font demo opens, and the fixture tells: FreeType, apart from our code,
    // measures its 0 and 1 apart.
    TTF_CloseFont(font);
    font = TTF_OpenFont(dir.path("vcr.ttf").c_str(), 28);
    ASSERT_NE(font, nullptr);
    int zero = 0, one = 0, h = 0;
    ASSERT_EQ(TTF_SizeUTF8(font, "0000", &zero, &h), 0);
    ASSERT_EQ(TTF_SizeUTF8(font, "1111", &one, &h), 0);
    ASSERT_GE(zero - one, 15);

    load("あと {countdown 0:11}\nBack in {countdown 0:11}\nBack in 0:11\n");
    for (const auto& [key, zero] : {std::pair{1, "あと 0:00"}, {2, "Back in 0:00"}}) {
        const caption_moment start = caption_now();
        ASSERT_TRUE(select_caption(key, start));
        std::map<std::string, int> widths;
        for (int64_t t = 0; t <= 12000; t += 100) {
            tick_caption({start.ms + t, start.wall + time_t(t / 1000)});
            draw_caption();
            widths[caption_shown()] = message->w;
        }
        ASSERT_EQ(widths.size(), 12u) << key;
        for (const auto& [text, w] : widths)
            EXPECT_EQ(w, widths[zero]) << text;
    }
    // What does not tick stays with SDL_ttf, in its own figures.
    const int before = seams.pango_draws;
    ASSERT_TRUE(select_caption(3, caption_now()));
    EXPECT_EQ(seams.pango_draws, before);
}

TEST_F(PangoCaptions, AnOverrideLeftOpenReachesNoFurtherThanItsCaption) {
    // Right-to-left override and isolate opened and never closed, and a chain of joiners.
    const std::string rlo = "\xE2\x80\xAE"
                            "abc",
                      rli = "\xE2\x81\xA7"
                            "abc";
    std::string joiners;
    for (int i = 0; i < 199; ++i)
        joiners += "\xE2\x80\x8D";
    load(rlo + "\n" + rli + "\n" + joiners + "x\nabc def \xD7\x90\n");
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(select_caption(n, caption_now()));
    ASSERT_TRUE(select_caption(4, caption_now()));
    const auto after = drawn();
    // The same caption drawn alone, with nothing before it.
    drop_captions();
    load("abc def \xD7\x90\n");
    ASSERT_TRUE(select_caption(1, caption_now()));
    EXPECT_EQ(drawn(), after);
}

TEST_F(PangoCaptions, AControlCharacterStaysWithSdlTtfAsCheckSays) {
    // A tab shows as its box in SDL_ttf, as demo-assets check warns; it is no cause for Pango.
    load("tab\there\n");
    ASSERT_TRUE(select_caption(1, caption_now()));
    EXPECT_EQ(seams.pango_draws, 0);
    EXPECT_EQ(seams.utf8_renders, 1);
}

// Judged by the window's own pixels against hand-worked numbers, not against the typesetter:
// a short caption's ink centred on column 320, every line of a wrapped one centred and within
// the margins (26 to 614, 4 % of 640 a side), a caption whose first line fits but whose second
// does not drawn smaller, and what goes to Pango at all.
TEST_F(PangoCaptions, TheInkIsCentredAndWithinTheMarginsInTheWindowsOwnPixels) {
    load("日本\nWe will be right back after this short break, grab a drink and stretch\nHi " +
         std::string(60, 'W') +
         "\nWe will be right back after a short nap\n"
         "ただいま配信の準備をしておりますので少々お待ちくださいませ本日もよろしくお願いいたします"
         "\n");
    const auto rows_of = [](const std::vector<std::pair<int, int>>& ink) {
        std::map<int, std::pair<int, int>> rows; // y: leftmost, rightmost
        for (const auto& [x, y] : ink) {
            auto& r = rows.try_emplace(y, x, x).first->second;
            r.first = std::min(r.first, x);
            r.second = std::max(r.second, x);
        }
        return rows;
    };
    for (int key = 1; key <= 5; ++key) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(select_caption(key, caption_now()));
        const auto ink = drawn();
        ASSERT_GT(ink.size(), 50u);
        int left = 640, right = 0;
        for (const auto& [x, y] : ink) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
        EXPECT_GE(left, 26);
        EXPECT_LE(right, 614);
        if (key == 1) {
            EXPECT_NEAR((left + right) / 2.0, 320, 2);
        }
        // Each line's ink, as bands of rows with ink and a gap between: centred.
        std::vector<std::pair<int, int>> bands; // leftmost and rightmost of each line
        int last_y = -10;
        for (const auto& [y, r] : rows_of(ink)) {
            if (y > last_y + 3)
                bands.push_back(r);
            bands.back().first = std::min(bands.back().first, r.first);
            bands.back().second = std::max(bands.back().second, r.second);
            last_y = y;
        }
        if (key == 2 || key >= 4) {
            ASSERT_GE(bands.size(), 2u);
            int shortest = 640, longest = 0;
            for (const auto& [l, r] : bands) {
                EXPECT_NEAR((l + r) / 2.0, 320, 3);
                shortest = std::min(shortest, r - l + 1);
                longest = std::max(longest, r - l + 1);
            }
            // Balanced: no word or two left alone on a line.
            EXPECT_GE(shortest, 0.4 * longest) << shortest << " of " << longest;
        }
    }
    typesetter t(dir.path("vcr.ttf"));
    EXPECT_LT(t.size_for("Hi " + std::string(60, 'W'), layout), 28);
}

// Which captions go to Pango: a right-to-left one though its font has every glyph, and one as
// wide as the window less its margins stays with SDL_ttf while one a pixel wider does not.
TEST(CaptionChoice, RightToLeftNeedsShapingAndTheWindowsWidthIsTheLimit) {
    EXPECT_TRUE(needs_shaping("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D")); // שלום
    EXPECT_FALSE(needs_shaping("Back soon"));
    const auto every = [](uint32_t) { return true; };
    // At the width the margins leave, and one pixel past it.
    const stage wide{646, 480};
    const int room = caption_wrap_width(wide);
    EXPECT_TRUE(drawn_as_written(std::string(38, 'x'), every, room, wide));
    EXPECT_FALSE(drawn_as_written(std::string(38, 'x'), every, room + 1, wide));
}

// A caption on two lines reaches above the one line's place, and the logo rests higher by as
// much; on one line, Pango's or SDL_ttf's, it rests where it always has.
TEST_F(PangoCaptions, TheLogoRestsAboveACaptionOnMoreLinesThanOne) {
    load("We will be right back after a short nap\n日本\nBack soon\n");
    const int one_line = logo_target(false, v_logo->h, layout);
    ASSERT_TRUE(select_caption(1, caption_now()));
    ASSERT_EQ(reference("We will be right back after a short nap").lines, 2);
    const int top = caption_rect(0, TTF_FontHeight(font), layout).y;
    const caption_art art = reference("We will be right back after a short nap");
    EXPECT_EQ(logo_tget_y, one_line - (top - art.y));
    EXPECT_LT(logo_tget_y, one_line);
    EXPECT_EQ(logo_floor, art.y - 4);
    for (int key : {2, 3}) {
        ASSERT_TRUE(select_caption(key, caption_now()));
        EXPECT_EQ(logo_tget_y, one_line) << key;
        EXPECT_EQ(logo_floor, INT_MAX) << key;
    }
}

// 199 characters in nine scripts, emoji among them: the longest layout a show is likely to ask
// for, with the most fallback fonts to load.
const char* const kMixed =
    "Back soon!!! 準備中です、まもなくお届けします。 نعود بعد قليل مع المزيد "
    "हम जल्द ही वापस आएंगे, बने रहिए กลับมาเร็วๆ นี้ รอสักครู่ 잠시 후에 "
    "돌아옵니다 😀🎉 Вернёмся очень скоро — חוזרים מיד אחרי ההפסקה "
    "Tiếp tục sau ít phút nữa.";

// On air the caption is laid out beside the frame loop: the frames keep coming while Pango
// lays out and draws a long caption in nine scripts at 1920 x 1080, cold (its fonts not yet
// loaded in this process), and the caption, and the logo's rest above its lines, come up as soon
// as it is ready.
TEST(CaptionsOnAir, ALongCaptionIsLaidOutBesideTheFrameLoopAndShownWhenReady) {
    reset_seams();
    asset_dir dir;
    write_standard_assets(dir);
    dir.write("captions.txt", std::string(kMixed) + "\n");
    size_t chars = 0;
    for (unsigned char c : std::string(kMixed))
        chars += (c & 0xc0) != 0x80;
    ASSERT_EQ(chars, 199u);
    std::vector<double> at;
    int pressed = -1, shown = -1, risen = -1;
    const main_result r = run_main(
        [&](int frame) {
            timespec t;
            clock_gettime(CLOCK_MONOTONIC, &t);
            at.push_back(double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6);
            if (frame == 30) {
                pressed = frame;
                push_key(SDL_KEYDOWN, SDLK_2, 0, '2');
                push_key(SDL_KEYUP, SDLK_2);
            }
            if (shown < 0 && caption_shown() == kMixed) {
                shown = frame;
                EXPECT_NE(message, nullptr);
                EXPECT_LT(logo_tget_y, logo_target(false, v_logo->h, layout)) << "risen";
            }
            if (risen < 0 && shown >= 0 && logo_y == logo_tget_y)
                risen = frame;
            if ((risen >= 0 && frame > risen + 10) || frame > 60 * 60)
                push_quit();
            return true;
        },
        {"--size", "1920x1080", "--fps", "60"});
    ASSERT_EQ(r.status, 0);
    ASSERT_GE(shown, 0) << "the caption never came up";
    ASSERT_GE(risen, 0);
    EXPECT_EQ(seams.pango_draws, 0) << "drawn in the frame loop's thread";
    EXPECT_GE(pango_draws_beside(), 1);
    // From the press until the logo has come to rest above the caption's lines; a machine
    // loaded by other work may stall a frame for a reason of its own, as the frames before the
    // press then show.
    double longest = 0, before = 0;
    for (int i = pressed + 1; i <= risen; ++i)
        longest = std::max(longest, at[size_t(i)] - at[size_t(i - 1)]);
    for (int i = 2; i <= pressed; ++i)
        before = std::max(before, at[size_t(i)] - at[size_t(i - 1)]);
    RecordProperty("longest_interval_ms", std::to_string(longest));
    EXPECT_LT(longest, std::max(50.0, 1.5 * before)) << "frames " << pressed << " to " << risen;
}

// A countdown's next second is laid out a second ahead, beside the frame loop, and is up in the
// first frame of its second.
TEST(CaptionsOnAir, ACountdownsNextSecondIsReadyWhenItIsDue) {
    reset_seams();
    asset_dir dir;
    write_standard_assets(dir);
    dir.write("captions.txt", "あと {countdown 0:05}\n");
    std::vector<std::pair<double, std::string>> changes;
    const main_result r = run_main(
        [&](int frame) {
            timespec t;
            clock_gettime(CLOCK_MONOTONIC, &t);
            const double ms = double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
            if (frame >= 10 && (changes.empty() || changes.back().second != caption_shown()))
                changes.push_back({ms, caption_shown()});
            if (frame == 10) {
                push_key(SDL_KEYDOWN, SDLK_2, 0, '2');
                push_key(SDL_KEYUP, SDLK_2);
            }
            if (changes.size() == 4)
                push_quit();
            return true;
        },
        {"--size", "1920x1080", "--fps", "60"});
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].second, " ");
    EXPECT_EQ(changes[1].second, "あと 0:05");
    EXPECT_EQ(changes[2].second, "あと 0:04");
    EXPECT_EQ(changes[3].second, "あと 0:03");
    // A second apart, to within two frames at 60 and the machine's own delays.
    for (int i : {2, 3})
        EXPECT_NEAR(changes[size_t(i)].first - changes[size_t(i - 1)].first, 1000.0, 40.0) << i;
    EXPECT_EQ(seams.pango_draws, 0) << "drawn in the frame loop's thread";
}

// White space never widens a caption past the window, and what draws nothing is the blank
// caption: the logo goes to the middle.
TEST_F(PangoCaptions, TabsAreOneSpaceAndWhatDrawsNothingIsBlank) {
    const std::string tabs(180, '\t'), wide = "\xEF\xB7\xBD"; // U+FDFD, the widest of glyphs
    std::string fdfd;
    for (int i = 0; i < 50; ++i)
        fdfd += wide;
    load("Starting" + tabs + "soon\n" + fdfd + std::string(150, '\t') + "\n\u3000\u3000\n" +
         "\u2800\u2800\u2800\n準備中\u3000\n準備中\n");
    const int middle = logo_target(true, 0, layout), one_line = logo_target(false, v_logo->h);
    // The tabs as one space: SDL_ttf's one line at the caption's own size.
    ASSERT_TRUE(select_caption(1, caption_now()));
    EXPECT_EQ(caption_shown(), "Starting soon");
    EXPECT_EQ(seams.pango_draws, 0);
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeUTF8(font, "Starting soon", &w, &h), 0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->w, w);
    // 200 characters of the widest glyphs: drawn, and within the window's margins.
    ASSERT_TRUE(select_caption(2, caption_now()));
    const std::vector<std::pair<int, int>> ink = drawn();
    ASSERT_FALSE(ink.empty()) << "drawn";
    const int margin = (640 - caption_wrap_width(layout)) / 2;
    for (const auto& [x, y] : ink) {
        ASSERT_GE(x, margin);
        ASSERT_LT(x, 640 - margin);
    }
    // What fits at no size it tries is at the smallest it tried: 28 x 0.9^17.
    typesetter t(dir.path("vcr.ttf"));
    EXPECT_NEAR(t.size_for(fdfd + fdfd + fdfd + fdfd, layout), 4.6696, 0.001);
    // Ideographic spaces, and characters that have no ink: blank.
    for (int key : {3, 4}) {
        ASSERT_TRUE(select_caption(key, caption_now()));
        EXPECT_EQ(logo_tget_y, middle) << key;
        EXPECT_TRUE(drawn().empty()) << key;
    }
    // A trailing ideographic space leaves the caption where it is without one.
    ASSERT_TRUE(select_caption(6, caption_now()));
    const std::vector<std::pair<int, int>> plain = drawn();
    ASSERT_TRUE(select_caption(5, caption_now()));
    EXPECT_EQ(drawn(), plain);
    EXPECT_EQ(logo_tget_y, one_line);
}
