// Captions that change on air: a caption's placeholders ticking on a clock the test holds, new
// captions taken while one is shown, and captions.txt watched, as the frame loop drives them.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

class LiveCaptions : public testing::Test {
  protected:
    void SetUp() override {
        reset_seams();
        ASSERT_EQ(TTF_Init(), 0);
        font = TTF_OpenFont(DEMO_SAMPLE_FONT, 28);
        ASSERT_NE(font, nullptr);
        v_logo = SDL_CreateRGBSurface(SDL_SWSURFACE, 10, 200, 32, 0xff0000, 0xff00, 0xff, 0);
        ASSERT_NE(v_logo, nullptr);
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override {
        drop_captions();
        for (SDL_Surface** s : {&message, &v_logo}) {
            SDL_FreeSurface(*s);
            *s = nullptr;
        }
        TTF_CloseFont(font);
        font = nullptr;
        TTF_Quit();
        logo_tget_y = 0;
        unsetenv("TZ");
        tzset();
    }
    // The captions of a file, as start-up would read them from the folder.
    void load(const std::string& text) {
        dir.write("captions.txt", text);
        ASSERT_EQ(load_captions(), "");
    }
    static caption_file file_of(const std::vector<std::string>& lines) {
        caption_file f;
        f.present = true;
        f.lines = lines;
        return f;
    }
    // A moment t ms into the test, the system's clock at 18:00:00 UTC then.
    static caption_moment at(int64_t t) {
        return {100000 + t, 86400 + 18 * 3600 + time_t(t / 1000)};
    }
    asset_dir dir;
};

TEST_F(LiveCaptions, ACountdownIsRenderedAgainOnlyWhenItsTextChanges) {
    load("Back in {countdown 0:05}\nplain\n");
    select_caption(1, at(0));
    EXPECT_EQ(seams.last_render_text, "Back in 0:05");
    EXPECT_EQ(seams.utf8_renders, 1);
    EXPECT_EQ(logo_tget_y, 140);
    // Ticked every frame for 7 seconds: a render a second until 0:00, then none.
    std::vector<std::string> texts;
    for (int64_t t = 0; t <= 7000; t += 10) {
        const int before = seams.utf8_renders;
        tick_caption(at(t));
        if (seams.utf8_renders != before)
            texts.push_back(seams.last_render_text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Back in 0:04", "Back in 0:03", "Back in 0:02",
                                               "Back in 0:01", "Back in 0:00"}));
    // A caption without placeholders is rendered once, as ever.
    select_caption(2, at(8000));
    const int renders = seams.utf8_renders;
    for (int64_t t = 8000; t <= 12000; t += 10)
        tick_caption(at(t));
    EXPECT_EQ(seams.utf8_renders, renders);
    EXPECT_EQ(seams.last_render_text, "plain");
}

TEST_F(LiveCaptions, ATickAfterAStallCatchesUpAndTheClockChangesOnlyByTheMinute) {
    load("{countdown 1:00}\nit is {clock}\n");
    select_caption(1, at(0));
    tick_caption(at(10500)); // frames held up for ten seconds
    EXPECT_EQ(seams.last_render_text, "0:50");
    tick_caption(at(10900));
    EXPECT_EQ(seams.last_render_text, "0:50");
    tick_caption(at(11000));
    EXPECT_EQ(seams.last_render_text, "0:49");
    // Selecting it again starts it again.
    select_caption(1, at(20000));
    EXPECT_EQ(seams.last_render_text, "1:00");

    // Worked out on the second of its selection: a minute that turns just after it is shown
    // at the next whole second from it, not at the next frame.
    const caption_moment just_before = {200000, 86400 + 18 * 3600 + 59};
    select_caption(2, just_before);
    ASSERT_EQ(seams.last_render_text, "it is 18:00");
    tick_caption({just_before.ms + 10, just_before.wall + 1});
    EXPECT_EQ(seams.last_render_text, "it is 18:00");
    tick_caption({just_before.ms + 1000, just_before.wall + 1});
    EXPECT_EQ(seams.last_render_text, "it is 18:01");

    select_caption(2, at(30000));
    EXPECT_EQ(seams.last_render_text, "it is 18:00");
    const int renders = seams.utf8_renders;
    for (int64_t t = 30000; t <= 150000; t += 10)
        tick_caption(at(t));
    EXPECT_EQ(seams.utf8_renders - renders, 2); // 18:01 and 18:02
    EXPECT_EQ(seams.last_render_text, "it is 18:02");
}

TEST_F(LiveCaptions, NewCaptionsChangeTheShownOneOnlyWhereItsLineChanged) {
    load("one\ntwo\n   \nfour {countdown 1:00}\n");
    select_caption(2, at(0));
    ASSERT_EQ(seams.last_render_text, "two");
    const int renders = seams.utf8_renders + seams.renders;
    // Another line changes: what is shown stays, unrendered.
    take_captions(file_of({"ONE", "two", "   ", "four {countdown 1:00}"}), at(100));
    EXPECT_EQ(seams.utf8_renders + seams.renders, renders);
    // Its own line changes: the new text at once.
    take_captions(file_of({"ONE", "two, now", "   ", "four {countdown 1:00}"}), at(200));
    EXPECT_EQ(seams.last_render_text, "two, now");
    EXPECT_EQ(logo_tget_y, 140);
    // It becomes blank: the logo glides to the middle, as key 1 makes it.
    take_captions(file_of({"ONE", "", "   ", "four {countdown 1:00}"}), at(300));
    EXPECT_EQ(seams.last_render_text, " ");
    EXPECT_EQ(logo_tget_y, 240);
    // And back.
    take_captions(file_of({"ONE", "back", "   ", "four {countdown 1:00}"}), at(400));
    EXPECT_EQ(seams.last_render_text, "back");
    EXPECT_EQ(logo_tget_y, 140);
    // Its line is gone: blank.
    take_captions(file_of({"ONE"}), at(500));
    EXPECT_EQ(seams.last_render_text, " ");
    EXPECT_EQ(logo_tget_y, 240);
    // The keys take the new lines.
    update_text(1);
    EXPECT_EQ(seams.last_render_text, "ONE");
    const int shown = seams.utf8_renders;
    update_text(2);
    EXPECT_EQ(seams.utf8_renders, shown);
}

TEST_F(LiveCaptions, ACountdownGoesOnThroughOtherEditsAndStartsAgainWhenItsLineChanges) {
    load("x\n{countdown 1:00}\n");
    select_caption(2, at(0));
    tick_caption(at(5000));
    ASSERT_EQ(seams.last_render_text, "0:55");
    take_captions(file_of({"y", "{countdown 1:00}"}), at(5100));
    tick_caption(at(6000));
    EXPECT_EQ(seams.last_render_text, "0:54");
    take_captions(file_of({"y", "{countdown 2:00}"}), at(6500));
    EXPECT_EQ(seams.last_render_text, "2:00");
    tick_caption(at(7500));
    EXPECT_EQ(seams.last_render_text, "1:59");
}

TEST_F(LiveCaptions, AFileThatAppearsTakesTheKeysFromTheBuiltInCaptions) {
    ASSERT_EQ(load_captions(), ""); // none at start-up
    update_text(2);
    ASSERT_EQ(seams.last_render_text, "Technical issues.. just a sec");
    take_captions(file_of({"mine", "also mine"}), at(0));
    EXPECT_EQ(seams.last_render_text, "also mine");
    update_text(4); // key 5 has no line now
    EXPECT_EQ(seams.last_render_text, "also mine");
    // And an empty one: the shown caption's line is gone, so it is blank.
    take_captions(file_of({}), at(100));
    EXPECT_EQ(seams.last_render_text, " ");
}

// "Clear, then write", as scripts and some editors save: while the file is empty the caption is
// blank and the logo in the middle, and the key stays selected, so its line shows again when it
// comes back, and the logo glides up as the key would make it.
TEST_F(LiveCaptions, AClearedFileKeepsTheKeySelectedAndItsLineShowsWhenItComesBack) {
    load("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n");
    for (int key : {3, 9}) {
        select_caption(key - 1, at(0));
        ASSERT_NE(seams.last_render_text, " ");
        take_captions(file_of({}), at(100));
        EXPECT_EQ(seams.last_render_text, " ") << "key " << key;
        EXPECT_EQ(logo_tget_y, 240) << "key " << key;
        // Written again in pieces: a line before its own changes nothing.
        take_captions(file_of({"one"}), at(150));
        EXPECT_EQ(seams.last_render_text, " ") << "key " << key;
        take_captions(file_of({"one", "two", "three", "four", "five", "six", "seven", "eight"}),
                      at(200));
        EXPECT_EQ(seams.last_render_text, key == 3 ? "two" : "eight") << "key " << key;
        EXPECT_EQ(logo_tget_y, 140) << "key " << key;
    }
    // The blank caption stays blank, its key too.
    select_caption(0, at(300));
    take_captions(file_of({}), at(400));
    take_captions(file_of({"back"}), at(500));
    EXPECT_EQ(seams.last_render_text, " ");
    EXPECT_EQ(logo_tget_y, 240);
}

// The watcher, driven with the steady clock the test holds, in a folder of its own.
class Watching : public LiveCaptions {
  protected:
    void SetUp() override {
        LiveCaptions::SetUp();
        testing::internal::CaptureStderr();
    }
    std::string said() { return testing::internal::GetCapturedStderr(); }
    // Every frame of 10 ms from `from` to `to`.
    void run(int64_t from, int64_t to) {
        for (int64_t t = from; t <= to; t += 10)
            watch_captions(at(t));
    }
    // Writes the captions so that the file's time stamp moves on too.
    void edit(const std::string& text) {
        usleep(2000);
        dir.write("captions.txt", text);
    }
};

TEST_F(Watching, NothingIsReadWhileTheFileStaysTheSame) {
    load("steady\n");
    start_watching(at(0).ms);
    seams.captions_opens = 0;
    run(0, 60000);
    EXPECT_EQ(seams.captions_opens, 0);
    EXPECT_EQ(said(), "");
}

TEST_F(Watching, AnEditIsTakenOnceItHasSettledAndWithinASecond) {
    load("before\n");
    start_watching(at(0).ms);
    update_text(1);
    seams.captions_opens = 0;
    edit("after\n");
    // Looked at every 250 ms: seen at 250, still so at 500 and 750 (300 ms settled): taken
    // there, not a look later.
    run(0, 740);
    EXPECT_EQ(seams.last_render_text, "before");
    EXPECT_EQ(seams.captions_opens, 0);
    run(750, 760);
    EXPECT_EQ(seams.last_render_text, "after");
    EXPECT_EQ(seams.captions_opens, 1);
    EXPECT_EQ(said(), "");
}

TEST_F(Watching, AFileStillBeingWrittenIsNotReadUntilItStops) {
    load("whole\n");
    start_watching(at(0).ms);
    update_text(1);
    seams.captions_opens = 0;
    // Written a piece at each look, then left alone.
    const std::string pieces[] = {"Caf", "\xC3", "\xA9 open\n"};
    std::string so_far;
    int64_t t = 0;
    for (const std::string& piece : pieces) {
        so_far += piece;
        edit(so_far);
        run(t, t + 250);
        t += 260;
        EXPECT_EQ(seams.captions_opens, 0) << "read while written, at " << so_far.size();
    }
    run(t, t + 1000);
    EXPECT_EQ(seams.captions_opens, 1);
    EXPECT_EQ(seams.last_render_text, "Caf\xC3\xA9 open");
    EXPECT_EQ(said(), "");
}

TEST_F(Watching, ABadEditKeepsTheCaptionsAndIsToldOnce) {
    load("good\nalso good\n");
    start_watching(at(0).ms);
    update_text(2);
    edit("good\n\xFF\n");
    run(0, 5000);
    EXPECT_EQ(seams.last_render_text, "also good");
    update_text(1);
    EXPECT_EQ(seams.last_render_text, "good");
    edit(std::string(CAPTION_FILE_MAX + 1, 'x'));
    run(5010, 10000);
    // A good version again is taken.
    edit("mended\nagain\n");
    run(10010, 12000);
    EXPECT_EQ(seams.last_render_text, "mended");
    EXPECT_EQ(said(), "captions.txt: line 2 is not UTF-8 text; keeping the captions in use\n"
                      "captions.txt: larger than 64 KiB; keeping the captions in use\n");
}

TEST_F(Watching, RemovalKeepsTheCaptionsAndARenameOverTheFileIsAnEdit) {
    load("first\nsecond\n");
    start_watching(at(0).ms);
    update_text(1);
    dir.remove("captions.txt");
    run(0, 3000);
    EXPECT_EQ(seams.last_render_text, "first");
    update_text(2);
    EXPECT_EQ(seams.last_render_text, "second");
    // An editor's save: a new file renamed over the name.
    dir.write("captions.txt.new", "new first\nnew second\n");
    ASSERT_EQ(rename(dir.path("captions.txt.new").c_str(), dir.path("captions.txt").c_str()), 0);
    run(3010, 4000);
    EXPECT_EQ(seams.last_render_text, "new second");
    // The same with contents of the same size and time: the file is another one.
    dir.write("captions.txt.new", "old first\nold second\n");
    ASSERT_EQ(rename(dir.path("captions.txt.new").c_str(), dir.path("captions.txt").c_str()), 0);
    run(4010, 5000);
    EXPECT_EQ(seams.last_render_text, "old second");
    EXPECT_EQ(said(), "captions.txt: removed; keeping the captions in use\n");
}

// A file that comes and goes before it settles leaves nothing to tell: there was none before.
// A link that leads nowhere in its place is something there, and told as such.
TEST_F(Watching, AFileGoneBeforeItSettledIsNoRemovalAndADanglingLinkIsTold) {
    ASSERT_EQ(load_captions(), "");
    start_watching(at(0).ms);
    dir.write("captions.txt", "briefly\n");
    run(0, 260); // seen
    dir.remove("captions.txt");
    run(270, 2000); // nothing said of it
    ASSERT_EQ(symlink("nowhere", dir.path("captions.txt").c_str()), 0);
    run(2010, 4000);
    EXPECT_EQ(said(), "captions.txt: a link that leads nowhere; keeping the captions in use\n");
}

TEST_F(Watching, ACaptionsFileCreatedWhileRunningIsTakenAsAtStartUp) {
    ASSERT_EQ(load_captions(), "");
    start_watching(at(0).ms);
    update_text(1);
    ASSERT_EQ(seams.last_render_text, "Streaming is starting soon... :)");
    run(0, 2000);
    edit("\xEF\xBB\xBFnow mine\r\n");
    run(2010, 3000);
    EXPECT_EQ(seams.last_render_text, "now mine");
    EXPECT_EQ(said(), "");
}

} // namespace
