// The placeholders of a show's own captions, as values: a caption, the moment it was selected and
// a moment now give its text. The clocks are fixed here; the time zone is set by each test.
#include "show.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Seconds since the epoch of a time of day on 2 January 1970, in UTC.
time_t at(int h, int m, int s) {
    return 86400 + (h * 60 + m) * 60 + s;
}

class Placeholders : public testing::Test {
  protected:
    void SetUp() override {
        const char* tz = getenv("TZ");
        had_tz_ = tz != nullptr;
        old_tz_ = had_tz_ ? tz : "";
        zone("UTC0");
    }
    void TearDown() override {
        if (had_tz_)
            setenv("TZ", old_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    // The caption selected at `wall` (steady clock 5000 ms), read `later_ms` afterwards.
    static std::string shown(const std::string& text, time_t wall, int64_t later_ms) {
        const caption_moment selected = {5000, wall};
        const caption_moment now = {5000 + later_ms, wall + time_t(later_ms / 1000)};
        return expand_placeholders(text, selected, now);
    }

  private:
    bool had_tz_ = false;
    std::string old_tz_;
};

TEST_F(Placeholders, CountdownsCountWholeSecondsFromTheSelectionAndStopAtZero) {
    const struct {
        const char* text;
        int64_t later_ms;
        const char* shown;
    } cases[] = {
        {"{countdown 5:00}", 0, "5:00"},
        {"{countdown 5:00}", 999, "5:00"},
        {"{countdown 5:00}", 1000, "4:59"},
        {"{countdown 5:00}", 60000, "4:00"},
        {"{countdown 5:00}", 60001, "4:00"},
        {"{countdown 5:00}", 61000, "3:59"},
        {"{countdown 5:00}", 299999, "0:01"},
        {"{countdown 5:00}", 300000, "0:00"},
        {"{countdown 5:00}", 86400000, "0:00"},
        {"{countdown 0:03}", 2500, "0:01"},
        {"{countdown 0:00}", 0, "0:00"},
        {"{countdown 05:07}", 0, "5:07"},
        // The hour: H:MM:SS from an hour up, M:SS below.
        {"{countdown 1:00:00}", 0, "1:00:00"},
        {"{countdown 1:00:00}", 1000, "59:59"},
        {"{countdown 60:00}", 0, "1:00:00"},
        {"{countdown 59:59}", 0, "59:59"},
        // Longer than 99 minutes, written either way.
        {"{countdown 150:00}", 0, "2:30:00"},
        {"{countdown 150:00}", 1000, "2:29:59"},
        {"{countdown 2:05:09}", 3600000, "1:05:09"},
        {"{countdown 999:59}", 0, "16:39:59"},
        {"{countdown 100:00:00}", 0, "100:00:00"},
        // A steady clock that went back, as no steady clock should: the full time, no more.
        {"{countdown 1:00}", -5000, "1:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(c.text, at(12, 0, 0), c.later_ms), c.shown)
            << c.text << " after " << c.later_ms << " ms";
}

TEST_F(Placeholders, UntilCountsToTheNextSuchTimeOfDay) {
    const struct {
        const char* text;
        time_t selected;
        int64_t later_ms;
        const char* shown;
    } cases[] = {
        {"{until 20:00}", at(19, 58, 30), 0, "1:30"},
        {"{until 20:00}", at(19, 58, 30), 30000, "1:00"},
        {"{until 20:00}", at(19, 58, 30), 89999, "0:01"},
        {"{until 20:00}", at(19, 58, 30), 90000, "0:00"},
        {"{until 20:00}", at(19, 58, 30), 3600000, "0:00"}, // passed: it stays at 0:00
        {"{until 20:00}", at(18, 0, 0), 0, "2:00:00"},
        {"{until 20:00}", at(18, 0, 0), 1000, "1:59:59"},
        {"{until 20:00}", at(19, 0, 0), 1000, "59:59"},
        {"{until 20:00}", at(20, 0, 0), 0, "0:00"},        // now is the time
        {"{until 20:00}", at(20, 0, 1), 0, "23:59:59"},    // just passed: tomorrow's
        {"{until 00:10}", at(23, 50, 0), 0, "20:00"},      // over midnight
        {"{until 00:10}", at(23, 50, 0), 1200000, "0:00"}, // and reached after it
        {"{until 0:00}", at(23, 59, 59), 0, "0:01"},
        {"{until 8:05}", at(8, 0, 0), 0, "5:00"},
        {"{until 23:59}", at(0, 0, 0), 0, "23:59:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(c.text, c.selected, c.later_ms), c.shown)
            << c.text << " selected at " << c.selected << ", " << c.later_ms << " ms later";
}

// Across a change of summer time the target is read as the zone has it on its own day, not
// as it was at the selection: Central Europe's clocks go from 02:00 to 03:00 on 29 March 2026
// and back from 03:00 to 02:00 on 25 October.
TEST_F(Placeholders, UntilCountsTheRealTimeLeftAcrossAChangeOfSummerTime) {
    zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const time_t spring = 1774744200; // 29 March 2026, 01:30 CET (00:30 UTC)
    const time_t autumn = 1792888200; // 25 October 2026, 02:30 CEST (00:30 UTC)
    EXPECT_EQ(shown("{until 04:00}", spring, 0), "1:30:00"); // 02:00 to 03:00 never comes
    EXPECT_EQ(shown("{until 04:00}", autumn, 0), "2:30:00"); // 02:00 to 03:00 comes twice
    EXPECT_EQ(shown("{until 01:45}", spring, 0), "15:00");   // before the change: as ever
}

TEST_F(Placeholders, TheClockIsTheLocalTimeNow) {
    EXPECT_EQ(shown("{clock}", at(9, 5, 59), 0), "09:05");
    EXPECT_EQ(shown("{clock}", at(9, 5, 59), 1000), "09:06");
    EXPECT_EQ(shown("{clock}", at(23, 59, 59), 1000), "00:00");
    zone("CET-1");
    EXPECT_EQ(shown("{clock}", at(23, 30, 0), 0), "00:30");
    // {until} reads the same zone: 20:00 there is 19:00 here.
    EXPECT_EQ(shown("{until 20:00}", at(18, 0, 0), 0), "1:00:00");
}

TEST_F(Placeholders, TextAroundSeveralPlaceholdersAndEveryOtherBraceStaysAsWritten) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Starting in {countdown 5:00}, at {until 20:00}", "Starting in 5:00, at 2:00:00"},
        {"{clock} {clock}", "18:00 18:00"},
        {"{{clock}}", "{18:00}"},
        {"{clock", "{clock"},
        {"}{clock}{", "}18:00{"},
        {"{}", "{}"},
        {"{name}", "{name}"},
        {"{Clock}", "{Clock}"},
        {"{ clock }", "{ clock }"},
        {"{countdown 5}", "{countdown 5}"},
        {"{countdown 5:0}", "{countdown 5:0}"},
        {"{countdown 5:60}", "{countdown 5:60}"},
        {"{countdown 1:60:00}", "{countdown 1:60:00}"},
        {"{countdown 1000:00}", "{countdown 1000:00}"},
        {"{countdown  5:00}", "{countdown  5:00}"},
        {"{countdown -5:00}", "{countdown -5:00}"},
        {"{until 24:00}", "{until 24:00}"},
        {"{until 20:60}", "{until 20:60}"},
        {"{until 20}", "{until 20}"},
        {"{until 123:00}", "{until 123:00}"},
        {"Caf\xC3\xA9 {clock} \xE2\x80\x94", "Caf\xC3\xA9 18:00 \xE2\x80\x94"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(c.text, at(18, 0, 0), 0), c.shown) << c.text;
        EXPECT_EQ(has_placeholders(c.text), std::string(c.text) != c.shown) << c.text;
    }
}

TEST_F(Placeholders, AtTheirWidestEachShowsItsLargestValue) {
    EXPECT_EQ(widest_placeholders("Starting in {countdown 59:59}"), "Starting in 59:59");
    EXPECT_EQ(widest_placeholders("{countdown 2:00:00} left"), "2:00:00 left");
    EXPECT_EQ(widest_placeholders("at {clock}"), "at 23:59");
    EXPECT_EQ(widest_placeholders("{until 20:00}"), "23:59:59");
    EXPECT_EQ(widest_placeholders("no {braces} here"), "no {braces} here");
}

TEST_F(Placeholders, NearMissesAreNamedWithTheFormMeant) {
    using list = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(near_placeholders("Back in {countdown 5}"),
              (list{{"{countdown 5}", "{countdown 5:00}"}}));
    EXPECT_EQ(near_placeholders("{countdown five}"),
              (list{{"{countdown five}", "{countdown M:SS}"}}));
    EXPECT_EQ(near_placeholders("{Countdown 10}"), (list{{"{Countdown 10}", "{countdown 10:00}"}}));
    EXPECT_EQ(near_placeholders("{ clock }, {CLOCK}"),
              (list{{"{ clock }", "{clock}"}, {"{CLOCK}", "{clock}"}}));
    EXPECT_EQ(near_placeholders("{until 20}"), (list{{"{until 20}", "{until 20:00}"}}));
    EXPECT_EQ(near_placeholders("{until 8}"), (list{{"{until 8}", "{until 08:00}"}}));
    EXPECT_EQ(near_placeholders("{until 25}"), (list{{"{until 25}", "{until HH:MM}"}}));
    // The hours' last and the first past them, and countdown numbers of three digits and four.
    EXPECT_EQ(near_placeholders("{until 23}"), (list{{"{until 23}", "{until 23:00}"}}));
    EXPECT_EQ(near_placeholders("{until 24}"), (list{{"{until 24}", "{until HH:MM}"}}));
    EXPECT_EQ(near_placeholders("{countdown 120}"),
              (list{{"{countdown 120}", "{countdown 120:00}"}}));
    EXPECT_EQ(near_placeholders("{countdown 1200}"),
              (list{{"{countdown 1200}", "{countdown M:SS}"}}));
    // A time with text after it is none.
    EXPECT_EQ(near_placeholders("{countdown 1:00:00x}"),
              (list{{"{countdown 1:00:00x}", "{countdown M:SS}"}}));
    EXPECT_EQ(near_placeholders("{until noon}"), (list{{"{until noon}", "{until HH:MM}"}}));
    // Real placeholders and other braces are no near miss.
    EXPECT_EQ(near_placeholders("{clock} {countdown 5:00} {until 20:00} {name} {} {clockwork}"),
              list{});
}

} // namespace
