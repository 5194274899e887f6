// update_text and draw_caption against a font opened by the test and logos of chosen sizes, and
// a show's own captions.txt: how it is read, and the keys it gives captions to.
#include "support.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <climits>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The surfaces, the font and the logo's target are globals of the program that update_text and
// draw_caption work on, so each test builds them in SetUp and hands them back empty in TearDown.
// With the 200-pixel logo set here, a caption with text gives a target of 140, the number the
// tests below look for.
class Captions : public testing::Test {
  protected:
    // A fatal failure here, in set_logo_height too, makes gtest skip the test's body, though
    // TearDown still runs.
    void SetUp() override {
        reset_seams();
        ASSERT_EQ(TTF_Init(), 0);
        font = TTF_OpenFont(DEMO_SAMPLE_FONT, 28);
        ASSERT_NE(font, nullptr);
        set_logo_height(200);
    }
    // The pointers are nulled because they outlive the test: the next SetUp frees v_logo through
    // set_logo_height, and a stale address there would be freed twice. The font has to be closed
    // before TTF_Quit takes the library down.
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
    // May be called again within a test. SDL_FreeSurface ignores null, so the first call, with no
    // logo yet, needs no case of its own.
    void set_logo_height(int h) {
        SDL_FreeSurface(v_logo);
        v_logo = SDL_CreateRGBSurface(SDL_SWSURFACE, 10, h, 32, 0xff0000, 0xff00, 0xff, 0);
        ASSERT_NE(v_logo, nullptr);
    }
};

// The built-in captions are 0 to 4, so -1 and 5 are the nearest misses, and the two extremes would
// show up an index used in arithmetic before it is checked.
TEST_F(Captions, IndicesOutsideZeroToFourChangeNothing) {
    update_text(2);
    SDL_Surface* shown = message;
    // The pointer alone proves little, as a new surface can be given the address of the one just
    // freed. The count of renders shows that nothing was drawn again.
    const int renders = seams.renders;
    for (int n : {-1, 5, 6, 7, 8, 9, 100, INT_MIN, INT_MAX}) {
        update_text(n);
        EXPECT_EQ(message, shown) << n;
        EXPECT_EQ(seams.renders, renders) << n;
        EXPECT_EQ(logo_tget_y, 140) << n;
    }
}

// Choosing the caption already shown is no shortcut: the count reaches 2, and the new surface has
// the size of the first.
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
    // With no logo at all, a read of its height would crash the test, so passing shows that the
    // blank caption's target of 240 is fixed.
    SDL_FreeSurface(v_logo);
    v_logo = nullptr;
    update_text(0);
    EXPECT_EQ(seams.last_render_text, " ");
    EXPECT_NE(message, nullptr);
    EXPECT_EQ(logo_tget_y, 240);
}

// The target is 40 plus half the logo's height, the half rounded down: 151 gives 75 + 40 = 115,
// the same as 150, and a height of 1 gives 0 + 40 = 40. A logo taller than the room for it is not
// held back: 501 gives 290.
TEST_F(Captions, CaptionsWithTextAimTheLogoFortyPixelsBelowTheTop) {
    const struct {
        int height, target;
    } cases[] = {{151, 115}, {150, 115}, {200, 140}, {1, 40}, {2, 41}, {402, 241}, {501, 290}};
    for (const auto& c : cases) {
        set_logo_height(c.height);
        for (int n = 1; n <= 4; ++n) {
            // A value no case expects, so that a target left over from the caption before cannot
            // pass for a new one.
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
    // The one test here that draws. Elsewhere screen stays null, which TearDown frees without
    // harm.
    screen = make_screen();
    ASSERT_NE(screen, nullptr);
    update_text(1);
    // Caption 1 is showing by now, so the failure has something to replace: the old surface must
    // go rather than stay up under the new choice. The target is set all the same, to 140.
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
    // The caption's ink is looked for in rows 400 to 439. More than 100 white pixels tell text
    // from a stray dot without tying the test to the font's exact shapes.
    for (int y = 400; y < 440; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            lit += rgb_at(screen, x, y) == 0xffffffu;
    EXPECT_GT(lit, 100);
}

// One row of the table below: the file's bytes and what parsing them must give. An empty error
// means the text was accepted; where there is an error, no lines are expected, not even the good
// ones before it.
struct file_case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::string error;
};

std::string times(int n, const std::string& text) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += text;
    return s;
}

std::string lines_of(int n) {
    return times(n, "x\n");
}

// The text in UTF-16 with its byte-order mark, from a UTF-8 literal.
std::string utf16(const std::string& utf8, bool big) {
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    for (utf8proc_ssize_t i = 0, n = 0; i < utf8proc_ssize_t(utf8.size()); i += n) {
        utf8proc_int32_t cp = 0;
        // The text must be valid UTF-8: n is the number of bytes the character took, and utf8proc
        // gives a negative number for an error, which would move i backwards.
        n = utf8proc_iterate(p + i, utf8proc_ssize_t(utf8.size()) - i, &cp);
        std::vector<uint32_t> units = {uint32_t(cp)};
        // Past U+FFFF a character takes two units. U+1F600 less 0x10000 is 0xF600; its upper bits,
        // 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
        if (cp >= 0x10000)
            units = {0xD800 + ((uint32_t(cp) - 0x10000) >> 10),
                     0xDC00 + ((uint32_t(cp) - 0x10000) & 0x3FF)};
        for (uint32_t u : units) {
            const char hi = char(u >> 8), lo = char(u & 0xFF);
            // Built from a list of two chars, so that a zero byte, the high half of any ASCII
            // letter, is kept instead of ending the string.
            out += big ? std::string{hi, lo} : std::string{lo, hi};
        }
    }
    return out;
}

TEST(CaptionFile, ReadsCaptionsOrSaysWhatIsWrongAndWhere) {
    const std::string e_acute = "\xC3\xA9", dash = "\xE2\x80\x94", eszett = "\xC3\x9F";
    // The limits are tried from both sides. Length counts characters, not bytes: 200 two-byte
    // letters are 400 bytes and pass. Empty lines at the end are dropped before the captions are
    // counted, so eight lines and two empty ones pass, but a ninth line holding a space counts as
    // a caption and is refused.
    const file_case cases[] = {
        {"good",
         "Caf" + e_acute + " " + dash + " open\nStra" + eszett + "e\n",
         {"Caf" + e_acute + " " + dash + " open", "Stra" + eszett + "e"},
         ""},
        {"no final line feed", "one\ntwo", {"one", "two"}, ""},
        {"a byte-order mark", "\xEF\xBB\xBFone\n", {"one"}, ""},
        {"a mark inside a line is text", "one\xEF\xBB\xBF\n", {"one\xEF\xBB\xBF"}, ""},
        {"CR LF", "one\r\ntwo\r\n\r\n", {"one", "two"}, ""},
        {"a lone CR stays", "one\rtwo\n", {"one\rtwo"}, ""},
        // Only the mark itself goes: U+FEC0 shares its first two bytes.
        {"a first character like the mark", "\xEF\xBB\x80x\n", {"\xEF\xBB\x80x"}, ""},
        {"the mark, then that character", "\xEF\xBB\xBF\xEF\xBB\x80\n", {"\xEF\xBB\x80"}, ""},
        // One CR before the line feed goes, the one before it stays.
        {"two CRs before a line feed", "x\r\r\n", {"x\r"}, ""},
        {"blank lines between, trailing ones dropped",
         "one\n\n   \nfour\n\n\n\n",
         {"one", "", "   ", "four"},
         ""},
        {"empty", "", {}, ""},
        {"only line feeds", "\n\n\n", {}, ""},
        {"8 captions", lines_of(8), std::vector<std::string>(8, "x"), ""},
        {"8 captions and blank lines after", lines_of(8) + "\n\n", std::vector<std::string>(8, "x"),
         ""},
        {"9 captions", lines_of(9), {}, "line 9 is a ninth caption, and keys 2 to 9 take eight"},
        {"a blank ninth line",
         lines_of(8) + " \n",
         {},
         "line 9 is a ninth caption, and keys 2 to 9 take eight"},
        {"not UTF-8", "good\nLatin-1 caf\xE9\n", {}, "line 2 is not UTF-8 text"},
        {"a cut-off sequence", "caf\xC3", {}, "line 1 is not UTF-8 text"},
        {"an overlong slash", "a\xC0\xAF\n", {}, "line 1 is not UTF-8 text"},
        {"a surrogate", "\xED\xA0\x80\n", {}, "line 1 is not UTF-8 text"},
        {"a NUL byte", "one\ntw" + std::string(1, '\0') + "o\n", {}, "line 2 holds a NUL byte"},
        {"200 characters", times(200, "a"), {times(200, "a")}, ""},
        {"200 two-byte characters", times(200, e_acute) + "\n", {times(200, e_acute)}, ""},
        {"201 characters",
         "ok\n" + std::string(201, 'a'),
         {},
         "line 2 is longer than 200 characters"},
        // Spaces around a caption go, those inside stay; a line of spaces is still blank.
        {"padded captions", "  Back soon  \n   \n a  b \r\n", {"Back soon", "   ", "a  b"}, ""},
        // What Windows' editors save as Unicode: UTF-16 with its mark, either byte order.
        {"UTF-16, little-endian",
         utf16("Caf\u00e9\r\n\U0001F600 on\r\n", false),
         {"Caf" + e_acute, "\xF0\x9F\x98\x80 on"},
         ""},
        {"UTF-16, big-endian", utf16("one\ntwo\n", true), {"one", "two"}, ""},
        {"UTF-16 cut in the middle of a character",
         utf16("one\n", false) + "x",
         {},
         "UTF-16 text that does not decode whole: save it as UTF-8"},
        {"UTF-16 with a lone surrogate",
         utf16("a", false) + std::string("\x00\xD8", 2),
         {},
         "UTF-16 text that does not decode whole: save it as UTF-8"},
        {"UTF-16 with a lone low surrogate",
         utf16("a", false) + std::string("\x00\xDC", 2) + utf16("b", false).substr(2),
         {},
         "UTF-16 text that does not decode whole: save it as UTF-8"},
        // Long enough to be on the heap, where the sanitizer build sees a read past its end.
        {"UTF-16 ending in a high surrogate",
         utf16("a caption long enough", false) + std::string("\x00\xD8", 2),
         {},
         "UTF-16 text that does not decode whole: save it as UTF-8"},
        {"UTF-16 without its mark",
         utf16("Be right back\n", false).substr(2),
         {},
         "looks like UTF-16 text: save it as UTF-8"},
        // Three pairs in four holding a NUL are enough; NULs in both halves are no UTF-16.
        {"UTF-16 without its mark, one character in four beyond Latin-1",
         utf16("abc\u263a", false).substr(2),
         {},
         "looks like UTF-16 text: save it as UTF-8"},
        {"NULs in both bytes of every pair", std::string(8, '\0'), {}, "line 1 holds a NUL byte"},
    };
    for (const file_case& c : cases) {
        // Starts with something in it, to show that the parser clears what it is given, both for
        // an empty file and for one it refuses.
        std::vector<std::string> lines = {"stale"};
        EXPECT_EQ(parse_captions(c.bytes, lines), c.error) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(CaptionFile, WhatIsNotAReadableFileOfAtMost64KiB) {
    asset_dir dir;
    // An absent file is told apart by present being false, with no error needed. A link that leads
    // nowhere, below, counts as present and is an error.
    EXPECT_FALSE(read_captions(dir.path("captions.txt")).present) << "absent";
    // The limit is inclusive: one x and 65535 line feeds are 65536 bytes, exactly 64 KiB, and give
    // one caption; one more line feed is refused. The link to /dev/zero would never come to an end
    // if it were read, so it has to be turned down by its kind.
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string error;
        size_t lines;
    } cases[] = {
        {"64 KiB, most of it line feeds at the end",
         [](const std::string& p) { std::ofstream(p) << "x" << std::string(65535, '\n'); }, "", 1},
        {"a byte more",
         [](const std::string& p) { std::ofstream(p) << "x" << std::string(65536, '\n'); },
         "larger than 64 KiB", 0},
        {"endless", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "not a regular file", 0},
        {"a folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); },
         "a folder, not a file", 0},
        {"a link that leads nowhere",
         [&](const std::string& p) { ASSERT_EQ(symlink("gone.txt", p.c_str()), 0); },
         "a link that leads nowhere", 0},
    };
    for (const auto& c : cases) {
        const std::string p = dir.path("captions.txt");
        c.make(p);
        const caption_file f = read_captions(p);
        EXPECT_TRUE(f.present) << c.name;
        EXPECT_EQ(f.error, c.error) << c.name;
        EXPECT_EQ(f.lines.size(), c.lines) << c.name;
        // The rows share one name, so what this one made must be gone before symlink or mkdir can
        // make the next. Removing a link takes the link itself and leaves what it points to.
        if (remove(p.c_str()) != 0)
            rmdir(p.c_str());
    }
}

// Permissions bind only a user other than root, so the reading is done as nobody.
TEST(CaptionFile, AnUnreadableFileSaysPermissionDenied) {
    asset_dir dir;
    dir.write("captions.txt", "hello\n");
    ASSERT_EQ(chmod(dir.path("captions.txt").c_str(), 0), 0);
    // Opens the folder to other users, so that the refusal comes from the file's own mode and not
    // from a folder that user 65534 cannot enter.
    ASSERT_EQ(chmod(dir.path("").c_str(), 0755), 0);
    // Root that gives up its user id with setuid cannot take it back, so that is done in a child
    // and the test process keeps its rights.
    const pid_t child = fork();
    if (child == 0) {
        // Exit code 3 means the user could not be changed, 1 that the reading gave some other
        // answer, 0 that it was right.
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(3);
        // _exit ends the child at once, without the exit handlers and buffered output it copied
        // from the test process, which would otherwise run or be printed twice.
        _exit(read_captions(dir.path("captions.txt")).error == "permission denied" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The same set-up with a captions.txt on top. The captions loaded are the program's state, not the
// fixture's, so they are dropped after each test, or those that expect the built-in ones would
// find them replaced.
class OwnCaptions : public Captions {
  protected:
    void load(const std::string& text) {
        // The assertion below returns from this helper alone: after a failed load the test's body
        // carries on, already marked as failed.
        dir.write("captions.txt", text);
        ASSERT_EQ(load_captions(), "");
    }
    void TearDown() override {
        // This override replaces the base's TearDown, which therefore has to be called by hand to
        // free the surfaces and the font.
        drop_captions();
        Captions::TearDown();
    }
    asset_dir dir;
};

TEST_F(OwnCaptions, KeysTwoToNineTakeTheLinesAndKeyOneStaysBlank) {
    // The fourth text is split in two because a hex escape takes in every hex digit after it, and
    // the e would become part of the last byte.
    const std::string text[6] = {"Caf\xC3\xA9 \xE2\x80\x94 open",
                                 "",
                                 "  ",
                                 "Stra\xC3\x9F"
                                 "e",
                                 " x ",
                                 "sixth"};
    // The fourth line ends in CR LF among plain line feeds, so a file of mixed endings is covered
    // too.
    load(text[0] + "\n" + text[1] + "\n" + text[2] + "\n" + text[3] + "\r\n" + text[4] + "\n" +
         text[5] + "\n");
    for (int n = 1; n <= 6; ++n) {
        logo_tget_y = -1;
        // Taken afresh for each key, so that the differences below show which of the two renderers
        // that one call used: the UTF-8 one for a show's own text, the plain one for a blank.
        const int utf8 = seams.utf8_renders, plain = seams.renders;
        update_text(n);
        // The empty line and the one of two spaces both act as the blank caption: rendered as a
        // single space, with the target at 240.
        const bool blank = n == 2 || n == 3;
        SCOPED_TRACE("key " + std::to_string(n + 1));
        ASSERT_NE(message, nullptr);
        // The spaces around key 6's line are dropped, so that it stands centred as its text.
        EXPECT_EQ(seams.last_render_text, blank ? " " : n == 5 ? "x" : text[n - 1]);
        EXPECT_EQ(seams.utf8_renders - utf8, blank ? 0 : 1);
        EXPECT_EQ(seams.renders - plain, blank ? 1 : 0);
        EXPECT_EQ(logo_tget_y, blank ? 240 : 140);
    }
    update_text(0);
    EXPECT_EQ(seams.last_render_text, " ");
    EXPECT_EQ(logo_tget_y, 240);
    // Keys 8 and 9 have no line: nothing changes, as for any index out of range.
    update_text(1);
    SDL_Surface* shown = message;
    // Six lines make 1 to 6 valid, so 7 is the first index without a line.
    for (int n : {7, 8, 9, -1, INT_MAX}) {
        update_text(n);
        EXPECT_EQ(message, shown) << n;
        EXPECT_EQ(logo_tget_y, 140) << n;
    }
}

// The top of the range: index 8, out of range with the built-in captions, is valid once the file
// has eight lines.
TEST_F(OwnCaptions, EightLinesReachKeyNine) {
    load("2\n3\n4\n5\n6\n7\n8\nnine\n");
    update_text(8);
    EXPECT_EQ(seams.last_render_text, "nine");
    EXPECT_EQ(logo_tget_y, 140);
}

// An empty file is a valid choice of no captions, not a missing file: the built-in texts do not
// come back, so 1 to 4 are out of range as well.
TEST_F(OwnCaptions, AnEmptyFileLeavesOnlyTheBlankCaption) {
    load("");
    update_text(0);
    SDL_Surface* shown = message;
    for (int n = 1; n <= 8; ++n) {
        update_text(n);
        EXPECT_EQ(message, shown) << n;
    }
    EXPECT_EQ(logo_tget_y, 240);
}

TEST_F(OwnCaptions, ABadFileGivesTheStartUpLineAndLeavesTheBuiltInCaptions) {
    // The byte 0xFF occurs nowhere in UTF-8. The first line is good, yet it is not taken either: a
    // file is used whole or not at all.
    dir.write("captions.txt", "fine\n\xFF\n");
    EXPECT_EQ(load_captions(), "cannot read captions.txt: line 2 is not UTF-8 text");
    update_text(4);
    EXPECT_EQ(seams.last_render_text, "Thank you for watching");
    // With the file gone there is no error to report, and the built-in captions are still in use.
    dir.remove("captions.txt");
    EXPECT_EQ(load_captions(), "");
    update_text(2);
    EXPECT_EQ(seams.last_render_text, "Technical issues.. just a sec");
}

// What a line quoting a text shows of it: C0, DEL, C1 and bytes that are no UTF-8 written out,
// the rest as it is; C1's range is U+0080 to U+009F, and U+00A0 (a no-break space) is text.
TEST(Quoted, ControlCharactersAreWrittenOutAtTheirRangesEdges) {
    const struct {
        const char *text, *shown;
    } cases[] = {
        {"a\tb\r\n", "\"a\\tb\\r\\n\""},
        {"\x01\x1f \x7f~", "\"\\x01\\x1f \\x7f~\""},
        {"\u0080", "\"\\u0080\""},
        {"\u009f", "\"\\u009f\""},
        {"\u00a0", "\"\u00a0\""},
        {"\u007f", "\"\\x7f\""},
        {"caf\u00e9", "\"caf\u00e9\""},
        // Bytes that begin no character (a file that is not UTF-8) are written out too.
        {"1920x1080\xff", "\"1920x1080\\xff\""},
        {"\xc3", "\"\\xc3\""},
        {"\xe2\x82x", "\"\\xe2\\x82x\""},
        {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
        {"\xe2\x82\xac", "\"\xe2\x82\xac\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoted(c.text), c.shown) << c.text;
}

} // namespace

// White space as captions are laid out: trimmed at both ends in every script, each run inside
// one space; and what draws nothing is blank, whatever it is made of.
TEST(CaptionText, WhiteSpaceIsTrimmedAndRunsAreOneSpace) {
    // Makes a line of 8 + 180 + 4 = 192 characters, within the 200 a captions file allows, that
    // shrinks to 13 once spaced.
    const std::string tabs(180, '\t');
    // A run that starts with a tab or a CR becomes a plain space, while one that starts with
    // U+3000 keeps that wide space.
    const struct {
        std::string line, spaced;
    } cases[] = {
        {"Starting" + tabs + "soon", "Starting soon"},
        {"\t Back  soon \t", "Back soon"},
        {"準備中\u3000", "準備中"},                         // as a Japanese input method leaves it
        {"\u3000\u3000準備\u3000\u3000中", "準備\u3000中"}, // a run keeps its first space
        {"a\u00a0b", "a\u00a0b"},                           // one space of its own kind stays
        {"a\r\n\u2028b", "a b"},
        {"\u200f", "\u200f"}, // a direction mark is no white space
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caption_spacing(c.line), c.spaced) << c.line;
}

TEST(CaptionText, ACaptionThatDrawsNothingIsBlank) {
    // Not just white space: direction marks, joiners and variation selectors on their own leave no
    // ink either.
    for (const char* line :
         {"", " ", "\u3000\u3000", "\u00a0", "\u200f", "\u200d", "\t \u2060", "\ufe0f"})
        EXPECT_TRUE(blank_caption(line)) << line;
    // One character that draws is enough, whatever surrounds it. A control character and a byte
    // that is not UTF-8 count as drawing too.
    for (const char* line : {"x", "\u3000.", "\u200d\xF0\x9F\x98\x80", "\x01", "\xff"})
        EXPECT_FALSE(blank_caption(line)) << line;
    // The narrower question: U+3000 makes a blank caption, but it is not the plain space this one
    // asks about.
    EXPECT_TRUE(spaces_only("  "));
    EXPECT_FALSE(spaces_only("\u3000"));
}

TEST(CaptionText, TheLanguageIsTheEnvironmentsFirstNamed) {
    // The variables are asked in the order LANGUAGE, LC_ALL, LANG. One that is unset, empty, C or
    // POSIX names no language and is passed over. From a list the first entry is taken, and an
    // encoding or modifier is cut off: sr_RS.UTF-8@latin gives sr_RS.
    const struct {
        const char *language, *lc_all, *lang, *want;
    } cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", "zh_CN"},  {"zh_TW:en", "ja_JP.UTF-8", "ko_KR", "zh_TW"},
        {"", "sr_RS.UTF-8@latin", "en_US", "sr_RS"}, {nullptr, "C", "C.UTF-8", ""},
        {"POSIX", nullptr, "ko_KR.eucKR", "ko_KR"},  {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(language_of(c.language, c.lc_all, c.lang), c.want) << c.want;
    // The script in the text outranks the language: kana asks for the Japanese face and Hangul for
    // the Korean one even under zh_CN. Han characters alone leave it to the language, and one that
    // is neither Chinese nor Korean, such as en_US, gets the Japanese face.
    const struct {
        const char *text, *language, *face;
    } faces[] = {
        {"马上回来", "zh_CN", "Noto Sans CJK SC"},   {"马上回来", "zh", "Noto Sans CJK SC"},
        {"馬上回來", "zh_TW", "Noto Sans CJK TC"},   {"馬上回來", "zh_HK", "Noto Sans CJK HK"},
        {"準備中", "ko_KR", "Noto Sans CJK KR"},     {"準備中", "en_US", "Noto Sans CJK JP"},
        {"準備中です", "zh_CN", "Noto Sans CJK JP"}, {"잠시 後", "zh_CN", "Noto Sans CJK KR"},
    };
    for (const auto& f : faces)
        EXPECT_STREQ(han_face(f.text, f.language), f.face) << f.text << " " << f.language;
}

// Cairo's premultiplied colours as plain ones, to the nearest level, worked by hand:
// 0x40 * 255 / 0x80 = 127.5 rounds to 128; 1 * 255 / 3 = 85; 199 * 255 / 200 = 253.7 to 254;
// a colour past its opacity, which no premultiplied word should have, stays at 255.
TEST(CaptionText, PremultipliedColoursAreRoundedToTheNearestLevel) {
    // Opacity is the top byte and comes through as it was. With an opacity of 0 there is nothing
    // to divide by, and the whole word becomes 0 whatever its colours were. In 0x0a141414, 20 *
    // 255 / 10 = 510 is held at 255, so that it cannot spill into the channel above.
    const struct {
        uint32_t in, out;
    } cases[] = {
        {0x80404040, 0x80808080}, {0x03010203, 0x0355aaff}, {0xc8c7c7c7, 0xc8fefefe},
        {0x0a141414, 0x0affffff}, {0xff123456, 0xff123456}, {0x00ffffff, 0x00000000},
        {0x01000100, 0x0100ff00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unpremultiplied(c.in), c.out) << std::hex << c.in;
}
