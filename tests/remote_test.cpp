// The web remote's answers (tools/remote/api.cpp) against a world of the test's own, and the
// change to one caption of captions.txt (src/show/edit.cpp) that its PUT saves.
#include "remote.h"
#include "show.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Both sides of the token check use this one value: access_for expects it and req sends it. The
// cases that spoil it rely on its shape. The one that swaps the character at index 10 for an X is
// a wrong token because that character is a J, so a new token here must not have an X there.
const std::string kToken = "Q3JhbmJlcnJ5LXNhdWNlLW9uLXRvYXN0LTQ0MjE";

// A world that records what was asked of it.
struct fake_side : remote_side {
    // What status and folder return. False stands for no demo window, which the tests expect to
    // come back as 503.
    bool window = true;
    // What load returns: whether the show has a captions.txt of its own. When false, bytes is
    // still handed over but the answers are expected to use the built-in captions.
    bool file = true;
    // The file's contents as load gives them. Key 1 is the blank caption and has no line, so line
    // n belongs to key n + 1: these two lines are keys 2 and 3.
    std::string bytes = "Starting soon\nBack in a moment\n";
    // An empty string means no error. A non-empty save_error makes each save fail with save_kind,
    // whatever edited_between says.
    std::string load_error, save_error;
    saved save_kind = saved::failed;
    // How many of the coming saves find that the file changed since it was read; each such save
    // counts it down by one.
    int edited_between = 0;
    std::vector<int> pressed;
    std::vector<std::string> saved_files, logged;

    // The JSON is filled in whether or not there is a window, so a 503 has to come from the value
    // returned.
    bool status(std::string& json) override {
        json = "{\"key\": 1}";
        return window;
    }
    bool folder(std::string& path) override {
        path = "/show";
        return window;
    }
    std::string press(int n) override {
        pressed.push_back(n);
        return "";
    }
    // The order decides what a test sees: a set error comes first, then a race, then success. Only
    // a save that succeeds reaches saved_files, so its size counts the completed writes and not
    // the attempts.
    saved save(const std::string&, const std::string& b, std::string& why) override {
        if (!save_error.empty()) {
            why = save_error;
            return save_kind;
        }
        if (edited_between > 0) { // an editor saves between this save's read and its rename
            --edited_between;
            // The new line goes in front, so each caption moves up one key: what was key 2 is key
            // 3 at the next load. A caller that wrote its earlier result again would lose this
            // line.
            bytes = "Edited by hand\n" + bytes;
            return saved::raced;
        }
        this->saved_files.push_back(b);
        bytes = b;
        // Once saved, the show has a file of its own, even if it began without one.
        file = true;
        return saved::done;
    }
    bool load(const std::string&, std::string& b, std::string& error) override {
        b = bytes;
        error = load_error;
        return file;
    }
    void log(const std::string& line) override { logged.push_back(line); }
};

// The port and host names have to agree with the Host header that req writes, or the requests are
// refused with 403 before the part under test is reached.
remote_access access_for(int port = 8411) {
    remote_access a;
    a.token = kToken;
    a.port = port;
    a.hosts = {"localhost", "127.0.0.1"};
    return a;
}

// A request with a good token and a good host. Each test then spoils the one thing it is about, so
// that the status it gets can be put down to that.
web_request req(const std::string& method, const std::string& path, const std::string& body = "") {
    web_request r;
    r.method = method;
    r.path = path;
    r.host = "127.0.0.1:8411";
    r.authorization = "Bearer " + kToken;
    r.body = body;
    return r;
}

// Uses the default access, so a test that changes a remote_access of its own must call
// host_allowed directly. The last argument is the client's address, which begins each logged line.
web_reply ask(fake_side& side, const web_request& r) {
    return answer(r, access_for(), side, "192.0.2.7");
}

} // namespace

// Each case switches to caption 2, a key the default file has. The press recorded by the side then
// shows whether the request was really let in, beside what the status says.
TEST(RemoteToken, OnlyTheWholeTokenInEitherPlaceLetsARequestIn) {
    struct {
        std::string authorization, query;
        int status;
    } cases[] = {
        {"Bearer " + kToken, "", 200},
        {"bearer   " + kToken, "", 200},
        {"", kToken, 200},
        {"", "", 401},
        {"Bearer", "", 401},
        {"Bearer ", "", 401},
        {"Bearer " + kToken.substr(0, kToken.size() - 1), "", 401},
        {"Bearer " + kToken + "x", "", 401},
        {"Bearer " + kToken.substr(0, 10) + "X" + kToken.substr(11), "", 401},
        {"Basic " + kToken, "", 401},
        {kToken, "", 401},
        // A header that is there decides; the query does not mend a wrong one.
        {"Bearer wrong", kToken, 401},
        {"Basic abc", kToken, 401},
        // Pasted with the white space around it.
        {"Bearer " + kToken + " ", "", 200},
        {"Bearer \t" + kToken + "\t", "", 200},
        {"", " " + kToken + " ", 200},
    };
    for (const auto& c : cases) {
        // A new side for each case, so that the count of presses is 0 or 1 and not a running
        // total.
        fake_side side;
        web_request r = req("POST", "/api/caption/2");
        r.authorization = c.authorization;
        r.query_token = c.query;
        const web_reply reply = ask(side, r);
        EXPECT_EQ(reply.status, c.status) << c.authorization << " / " << c.query;
        EXPECT_EQ(side.pressed.size(), c.status == 200 ? 1u : 0u);
    }
    // Two empty tokens are equal as strings and still do not match, so an unset token does not let
    // in a request that brings none.
    EXPECT_FALSE(same_token("", ""));
    EXPECT_TRUE(same_token(kToken, kToken));
}

// Each request here is wrong in several ways at once: no token, a foreign host, a body over the
// limit and, for some, a path that is not there. Those would give 403, 413 and 404; getting 401
// each time shows that the token is looked at first.
TEST(RemoteToken, ComesBeforeTheHostThePathAndTheBody) {
    fake_side side;
    for (const char* path : {"/api/status", "/nowhere", "/api/caption/0", "/index.html.bak"}) {
        web_request r = req("GET", path);
        r.authorization.clear();
        r.host = "evil.example";
        r.body_over = true;
        const web_reply reply = ask(side, r);
        EXPECT_EQ(reply.status, 401) << path;
        // The header asking for the token is the sole one in the reply.
        ASSERT_EQ(reply.headers.size(), 1u);
        EXPECT_EQ(reply.headers[0].first, "WWW-Authenticate");
    }
    // The page's own files need none, and say nothing of the show.
    for (const char* path : {"/", "/index.html", "/remote.js", "/remote.css", "/icon.svg"}) {
        web_request r = req("GET", path);
        r.authorization.clear();
        const web_reply reply = ask(side, r);
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_FALSE(reply.body.empty());
    }
    // answer_early decides from the request's head and the body's announced length. It returns
    // true when it has filled in the reply, so the body need not be read. The 100 bytes are within
    // the limit, so the refusal is due to the token alone.
    web_request early = req("PUT", "/api/caption/2/text");
    early.authorization.clear();
    web_reply reply;
    ASSERT_TRUE(answer_early(early, access_for(), 100, reply));
    EXPECT_EQ(reply.status, 401);
    // HEAD of the page's files needs none either.
    web_request head = req("HEAD", "/");
    head.authorization.clear();
    EXPECT_EQ(ask(side, head).status, 200);
}

// The header must give a known name and exactly the port served. Names match in any letter case
// and with a final dot. An IPv6 host is listed without brackets, but in the header it needs both
// of them, followed directly by the colon and port.
TEST(RemoteHost, OnlyTheAddressServedOrLocalhostAtThePortServed) {
    remote_access a = access_for();
    a.hosts.push_back("192.168.1.20");
    a.hosts.push_back("fe80::1");
    struct {
        const char* host;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:8411", true},
        {"localhost:8411", true},
        {"LOCALHOST:8411", true},
        {"localhost.:8411", true},
        {"192.168.1.20:8411", true},
        {"[fe80::1]:8411", true},
        {"127.0.0.1:8412", false},
        {"127.0.0.1", false}, // no port is port 80
        {"127.0.0.1:", false},
        {"127.0.0.1:08411x", false},
        {"127.0.0.1:999999", false},
        {"127.0.0.1:99999999999", false}, // past any int: refused, not thrown
        {"127.0.0.1:65535", false},
        {"evil.example:8411", false},
        {"localhost.evil.example:8411", false},
        {"127.0.0.1.nip.io:8411", false},
        {"[fe80::1]", false},
        {"[fe80::1:8411", false},
        {"[fe80::1]x:8411", false},
        {"", false},
        {":8411", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host_allowed(c.host, a), c.allowed) << c.host;
    // A header without a port means port 80, so the form refused above at 8411 is right once 80 is
    // the port served.
    a.port = 80;
    EXPECT_TRUE(host_allowed("localhost", a));
    fake_side side;
    web_request r = req("POST", "/api/caption/2");
    // The token is still good here, so 403 comes from the host check, and the empty list of
    // presses shows that it runs before the key is acted on.
    r.host = "attacker.example:8411";
    EXPECT_EQ(ask(side, r).status, 403);
    EXPECT_TRUE(side.pressed.empty());
}

// A path that does not exist, or a key without a caption, gives 404; a known path with the wrong
// method gives 405; text that cannot be a caption gives 400. Key 1 exists but has no text to set,
// hence 409. An escaped digit in the path is not decoded, so it is no key. The text with a zero
// byte is built with its length, 8, since it would otherwise end after three characters.
TEST(RemoteInterface, RefusesWhatIsOutsideItAndChangesNothing) {
    struct {
        std::string method, path, body;
        int status;
    } cases[] = {
        {"GET", "/api", "", 404},
        {"GET", "/api/", "", 404},
        {"GET", "/api/status/", "", 404},
        {"GET", "/api/../api/status", "", 404},
        {"GET", "/etc/passwd", "", 404},
        {"POST", "/api/caption/0", "", 404},
        {"POST", "/api/caption/10", "", 404},
        {"POST", "/api/caption/a", "", 404},
        {"POST", "/api/caption/", "", 404},
        {"POST", "/api/caption/%32", "", 404},
        {"POST", "/api/caption/4", "", 404}, // the show's file has keys 1 to 3
        {"GET", "/api/caption/2", "", 405},
        {"PUT", "/api/caption/2", "", 405},
        {"POST", "/api/status", "", 405},
        {"POST", "/api/caption/2/text", "x", 405},
        {"DELETE", "/api/caption/2/text", "", 405},
        {"POST", "/", "", 405},
        {"PUT", "/api/caption/1/text", "x", 409},
        {"PUT", "/api/caption/0/text", "x", 404},
        {"PUT", "/api/caption/2/text", "caf\xe9", 400},
        {"PUT", "/api/caption/2/text", "two\nlines", 400},
        {"PUT", "/api/caption/2/text", std::string("nul\0byte", 8), 400},
        {"PUT", "/api/caption/2/text", std::string(201, 'x'), 400},
    };
    for (const auto& c : cases) {
        fake_side side;
        const web_reply reply = ask(side, req(c.method, c.path, c.body));
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
        // One line that says why.
        EXPECT_EQ(std::count(reply.body.begin(), reply.body.end(), '\n'), 1) << reply.body;
        EXPECT_TRUE(side.pressed.empty() && side.saved_files.empty() && side.logged.empty());
    }
    fake_side side;
    web_request r = req("PUT", "/api/caption/2/text", "x");
    // The flag alone brings the 413: the body held in the request is a single character.
    r.body_over = true;
    EXPECT_EQ(ask(side, r).status, 413);
    web_reply reply;
    EXPECT_TRUE(
        answer_early(req("PUT", "/api/caption/2/text"), access_for(), REQUEST_BODY_MAX + 1, reply));
    EXPECT_EQ(reply.status, 413);
    // The limit itself is allowed: false means there is no early answer and the request goes on to
    // be read in full.
    EXPECT_FALSE(
        answer_early(req("PUT", "/api/caption/2/text"), access_for(), REQUEST_BODY_MAX, reply));
    EXPECT_TRUE(side.saved_files.empty());
}

// The steps share one side and build on each other: the file saved by one PUT is what the next
// request reads, so their order matters.
TEST(RemoteInterface, SwitchesSavesAndTellsTheCaptions) {
    fake_side side;
    web_reply reply = ask(side, req("GET", "/api/captions"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"own\": true, \"captions\": [{\"key\": 1, \"text\": \"\"}, "
                          "{\"key\": 2, \"text\": \"Starting soon\"}, "
                          "{\"key\": 3, \"text\": \"Back in a moment\"}]}\n");
    EXPECT_EQ(ask(side, req("POST", "/api/caption/3")).status, 200);
    EXPECT_EQ(side.pressed, std::vector<int>{3});
    reply = ask(side, req("PUT", "/api/caption/5/text", "  Back at \"5\"  "));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"key\": 5, \"text\": \"Back at \\\"5\\\"\"}\n");
    EXPECT_EQ(side.bytes, "Starting soon\nBack in a moment\n\n  Back at \"5\"  \n");
    // Two entries after four requests: the reads of the captions leave nothing in the log.
    EXPECT_EQ(side.logged, (std::vector<std::string>{"192.0.2.7 switched to caption 3",
                                                     "192.0.2.7 saved caption 5"}));
    // A blank text at the end keeps its key.
    reply = ask(side, req("PUT", "/api/caption/5/text", ""));
    EXPECT_EQ(reply.body, "{\"key\": 5, \"text\": \"\"}\n");
    // A line end after the text, as a pipe sends it, is dropped; a second line is refused.
    reply = ask(side, req("PUT", "/api/caption/3/text", "Piped\r\n"));
    EXPECT_EQ(reply.body, "{\"key\": 3, \"text\": \"Piped\"}\n");
    // One line end is dropped and no more. The second one here still stands in the text, which
    // makes it two lines.
    EXPECT_EQ(ask(side, req("PUT", "/api/caption/3/text", "Piped\n\n")).status, 400);
    // The new key is one to switch to now.
    EXPECT_EQ(ask(side, req("POST", "/api/caption/5")).status, 200);
    // The full body is taken.
    const std::string longest = std::string(200, 'x');
    // 200 characters is the longest caption taken; 201 is among the refused cases above.
    EXPECT_EQ(ask(side, req("PUT", "/api/caption/2/text", longest)).status, 200);

    // Without a file of its own the show has the built-in captions on keys 2 to 5.
    fake_side builtin;
    // bytes still holds its two lines, which would give keys 1 to 3. Finding key 5 shows that the
    // built-in captions were used instead.
    builtin.file = false;
    reply = ask(builtin, req("GET", "/api/captions"));
    EXPECT_NE(reply.body.find("{\"key\": 5, \"text\": \"Thank you for watching\"}"),
              std::string::npos);
    EXPECT_EQ(ask(builtin, req("POST", "/api/caption/6")).status, 404);
    EXPECT_EQ(ask(builtin, req("POST", "/api/caption/5")).status, 200);
}

TEST(RemoteInterface, AnswersUnavailableWhileNoDemoWindowIsThere) {
    for (const char* path : {"/api/status", "/api/captions", "/api/caption/2"}) {
        fake_side side;
        side.window = false;
        // The method has to be the right one for each path. A GET of the caption path would be
        // answered 405 and would say nothing of the missing window.
        const std::string method = std::string(path) == "/api/caption/2" ? "POST" : "GET";
        EXPECT_EQ(ask(side, req(method, path)).status, 503) << path;
        EXPECT_TRUE(side.pressed.empty());
    }
    fake_side side;
    side.window = false;
    EXPECT_EQ(ask(side, req("PUT", "/api/caption/2/text", "x")).status, 503);
    EXPECT_TRUE(side.saved_files.empty());
    // The page itself still loads, and says so.
    EXPECT_EQ(ask(side, req("GET", "/")).status, 200);
}

TEST(RemoteInterface, AFileThatCannotBeReadOrSavedIsSaid) {
    fake_side unreadable;
    unreadable.load_error = "permission denied";
    web_reply reply = ask(unreadable, req("GET", "/api/captions"));
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.body, "captions.txt: permission denied\n");
    fake_side refused;
    // The bad byte is in key 3's line while the PUT is for key 2. It is refused all the same,
    // since the file as a whole would still be unreadable.
    refused.bytes = "ok\n\xff\n";
    EXPECT_EQ(ask(refused, req("PUT", "/api/caption/2/text", "x")).status, 409);
    fake_side locked;
    locked.save_error = "captions.txt: it is read-only";
    // The kind of failure picks the status: refused gives 409, and the default, failed, gives 500
    // further down. The side's reason is put after a fixed prefix unchanged, which is why the
    // file's name appears twice in this reply.
    locked.save_kind = remote_side::saved::refused;
    reply = ask(locked, req("PUT", "/api/caption/2/text", "x"));
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.body, "cannot save captions.txt: captions.txt: it is read-only\n");
    fake_side full;
    full.save_error = "no space left on device";
    reply = ask(full, req("PUT", "/api/caption/2/text", "x"));
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "cannot save captions.txt: no space left on device\n");
    // The log tells of changes made, so a failed save leaves no line in it.
    EXPECT_TRUE(full.logged.empty());
}

TEST(CaptionEdit, KeepsTheOtherLinesTheirEndsAndTheEncoding) {
    // The lengths are given because UTF-16 text is full of zero bytes, at which a plain literal
    // would be cut off. Here two bytes of byte order mark are followed by six units of two bytes,
    // 12 in all.
    const std::string le = std::string("\xFF\xFE", 2) + std::string("a\0\r\0\n\0b\0\r\0\n\0", 12);
    const std::string be = std::string("\xFE\xFF", 2) + std::string("\0a\0\n\0b\0\n", 8);
    struct {
        std::string before;
        int key;
        std::string text, after;
    } cases[] = {
        {"one\ntwo\nthree\n", 3, "zwei", "one\nzwei\nthree\n"},
        {"one\r\ntwo\r\n", 2, "eins", "eins\r\ntwo\r\n"},
        {"one\ntwo", 3, "zwei", "one\nzwei"},
        // Lines up to a key past the last, ending as the first line does.
        {"one\r\ntwo", 5, "five", "one\r\ntwo\r\n\r\nfive\r\n"},
        {"", 2, "x", "x\n"},
        {"\xEF\xBB\xBFone\n  two  \n# three\n", 2, "\xC3\xA9t\xC3\xA9",
         "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\n  two  \n# three\n"},
        {le, 3, "\xF0\x9F\x98\x80",
         std::string("\xFF\xFE", 2) + std::string("a\0\r\0\n\0\x3D\xD8\x00\xDE\r\0\n\0", 14)},
        {be, 2, "\xC3\xA9", std::string("\xFE\xFF", 2) + std::string("\0\xE9\0\n\0b\0\n", 8)},
        {"one\n\n\n", 4, "x", "one\n\nx\n"},
        // A blank text on the last line keeps the key as a blank caption.
        {"one\ntwo\n", 3, "", "one\n \n"},
        // A file that starts with an empty line.
        {"\n" + std::string(30, 'a') + "\n", 2, "x", "x\n" + std::string(30, 'a') + "\n"},
        // At the file's limit, exactly 64 KiB after the change, it is taken.
        {"a\n" + std::string(CAPTION_FILE_MAX - 2, '\n'), 2, "x",
         "x\n" + std::string(CAPTION_FILE_MAX - 2, '\n')},
    };
    for (const auto& c : cases) {
        std::string after;
        EXPECT_EQ(set_caption(c.before, true, c.key, c.text, after), "") << c.before;
        EXPECT_EQ(after, c.after) << c.before;
    }
    std::string after;
    // The false says there is no file, so the change is made to the built-in captions and all four
    // are written out. An empty file that does exist, as in the table, gives just the new line.
    EXPECT_EQ(set_caption("", false, 3, "Back soon", after), "");
    EXPECT_EQ(after, "Streaming is starting soon... :)\nBack soon\n"
                     "kolmia hour will start @ 11 AM GMT+2\nThank you for watching\n");
}

TEST(CaptionEdit, RefusesWhatTheCaptionsReaderWouldAndLeavesNothing) {
    struct {
        std::string before;
        int key;
        std::string text, reason;
    } cases[] = {
        {"a\n", 1, "x", "key 1 is the blank caption, which has no text"},
        {"a\n", 10, "x", "there is no key 10: the keys are 1 to 9"},
        {"a\n", 0, "x", "there is no key 0: the keys are 1 to 9"},
        {"a\n", 2, "\xC3", "the text is not UTF-8"},
        {"a\n", 2, "x\ry", "a caption is one line"},
        {"a\n", 2, std::string(201, 'x'),
         "captions.txt would be refused: line 1 is longer than 200 characters"},
        {"a\nb\xff\n", 2, "x", "captions.txt would be refused: line 2 is not UTF-8 text"},
        {"\xFF\xFE"
         "a",
         2, "x", "captions.txt is UTF-16 text that does not decode whole: save it as UTF-8"},
        {"a\n" + std::string(CAPTION_FILE_MAX, '\n'), 2, "x",
         "captions.txt would be larger than 64 KiB"},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that the check below proves the result is cleared on refusal, and
        // not merely left untouched.
        std::string after = "left over";
        EXPECT_EQ(set_caption(c.before, true, c.key, c.text, after), c.reason) << c.text;
        EXPECT_EQ(after, "");
    }
    // At the line's limit, the text is taken.
    std::string after;
    EXPECT_EQ(set_caption("a\n", true, 9, std::string(200, 'x'), after), "");
}

// JSON strings: every control character escaped, C1 included, and bytes that are no UTF-8
// written out as the show's quoting writes them, so that the JSON is always valid UTF-8.
TEST(RemoteJson, EveryControlAndEveryByteThatIsNoUtf8IsEscaped) {
    // The cases sit at the edges of the ranges: 0x1f is escaped and 0x20 is not, U+009B is escaped
    // and U+00A0 is not. A byte that is not UTF-8 becomes a backslash, an x and two hex digits.
    // That backslash is itself escaped for JSON, so a reader of the JSON gets the four characters
    // back. A character cut short is written byte by byte.
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\x1f"
         "b",
         "\"a\\u001fb\""},
        {"a\x20"
         "b",
         "\"a b\""},
        {"\x7f", "\"\\u007f\""},
        {"\xc2\x9b"
         "31m",
         "\"\\u009b31m\""},           // CSI
        {"\xc2\xa0", "\"\xc2\xa0\""}, // no-break space, no control
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"\xff"
         "x",
         "\"\\\\xffx\""},
        {"\xe6\x97", "\"\\\\xe6\\\\x97\""}, // a character cut short
        {"\"\\", "\"\\\"\\\\\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json_string(c.in), c.out) << c.in;
}

// A hand edit that breaks captions.txt: the keys still switch, the captions shown stay those
// last read whole, the page is told which key is broken, and a PUT of that key mends it.
TEST(RemoteInterface, ABrokenCaptionsFileNeitherStopsSwitchingNorMending) {
    fake_side side;
    side.bytes = "Starting soon\nBack in a moment\nThank you\n";
    // This read of the whole file has to come first: it is what the later replies fall back on
    // when they still show "Thank you" for key 4.
    EXPECT_EQ(ask(side, req("GET", "/api/captions")).status, 200);
    side.bytes = "Starting soon\nBack in a moment\nThank \xff you\n";
    web_reply reply = ask(side, req("POST", "/api/caption/4"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(side.pressed, std::vector<int>{4});
    reply = ask(side, req("GET", "/api/captions"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("{\"key\": 4, \"text\": \"Thank you\"}"), std::string::npos)
        << reply.body;
    EXPECT_NE(reply.body.find("\"broken\": \"captions.txt: key 4 is not UTF-8 text\""),
              std::string::npos)
        << reply.body;
    // Changing key 2 would leave key 4 broken, so nothing is saved. The remote's user sees keys
    // and not lines, so the reason must name the key, unlike the line number that set_caption
    // reports.
    reply = ask(side, req("PUT", "/api/caption/2/text", "Soon"));
    EXPECT_EQ(reply.status, 409);
    EXPECT_NE(reply.body.find("key 4"), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find("line"), std::string::npos) << reply.body;
    reply = ask(side, req("PUT", "/api/caption/4/text", "Thanks"));
    EXPECT_EQ(reply.status, 200);
    // One save after two PUTs: the refused one wrote nothing.
    ASSERT_EQ(side.saved_files.size(), 1u);
    EXPECT_EQ(side.saved_files[0], "Starting soon\nBack in a moment\nThanks\n");
    // Never read whole since serve began: no texts to show, yet the keys switch.
    fake_side fresh;
    fresh.bytes = "\xff\n";
    reply = ask(fresh, req("GET", "/api/captions"));
    EXPECT_EQ(reply.body, "{\"own\": true, \"captions\": [], \"broken\": \"captions.txt: key 2 "
                          "is not UTF-8 text\"}\n");
    // With a file read whole, a key past its last line gives 404. Here no set of keys is known to
    // check against, so even key 9 is let through.
    EXPECT_EQ(ask(fresh, req("POST", "/api/caption/9")).status, 200);
}

// A stream deck's JSON body gives its "text"; any other body is the text as it is.
TEST(RemoteInterface, AJsonBodyGivesItsTextField) {
    // The content type decides, in any letter case and with parameters after it; a body that
    // merely looks like JSON stays text. Escapes are decoded before the text is checked, so an
    // escaped line break is refused like a real one. Where 400 is expected, saved_line is not
    // looked at.
    const struct {
        const char* type;
        std::string body;
        int status;
        std::string saved_line;
    } cases[] = {
        {"application/json", "{\"text\": \"Back soon\"}", 200, "Back soon"},
        {"Application/JSON; charset=utf-8", "{\"text\": \"\\u00e9t\\u00e9\", \"x\": 1}", 200,
         "\xc3\xa9t\xc3\xa9"},
        {"text/plain", "{\"text\": \"Back soon\"}", 200, "{\"text\": \"Back soon\"}"},
        {"", "Back soon\n", 200, "Back soon"},
        {"application/json", "{\"text\": 5}", 400, ""},
        {"application/json", "[\"Back soon\"]", 400, ""},
        {"application/json", "{\"text\": \"Back", 400, ""},
        {"application/json", "{\"text\": \"two\\nlines\"}", 400, ""},
    };
    for (const auto& c : cases) {
        fake_side side;
        web_request r = req("PUT", "/api/caption/2/text", c.body);
        r.content_type = c.type;
        const web_reply reply = ask(side, r);
        EXPECT_EQ(reply.status, c.status) << c.body << reply.body;
        if (c.status == 200) {
            ASSERT_EQ(side.saved_files.size(), 1u);
            EXPECT_EQ(side.saved_files[0], c.saved_line + "\nBack in a moment\n");
        }
    }
}

// An editor's save between a PUT's read and its rename: read again, and the PUT's change
// made over it, so that neither is lost.
TEST(RemoteInterface, ASaveMadeMeanwhileIsReadAgainNotUndone) {
    fake_side side;
    side.edited_between = 2;
    const web_reply reply = ask(side, req("PUT", "/api/caption/3/text", "Later"));
    EXPECT_EQ(reply.status, 200) << reply.body;
    ASSERT_EQ(side.saved_files.size(), 1u);
    EXPECT_EQ(side.saved_files[0], "Edited by hand\nLater\nStarting soon\nBack in a moment\n");
    fake_side busy;
    // More races than the PUT has tries for: it gives up with 409 instead of going on for ever or
    // writing over the other edit.
    busy.edited_between = 100;
    EXPECT_EQ(ask(busy, req("PUT", "/api/caption/3/text", "Later")).status, 409);
    EXPECT_TRUE(busy.saved_files.empty());
}
