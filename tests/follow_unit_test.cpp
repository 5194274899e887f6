// demo-remote follow's pieces without a socket: obs-websocket's protocol 5 as obs_session speaks
// it, message by message, and scenes.txt as the show library reads it.
#include "obs.h"
#include "show.h"

#include <gtest/gtest.h>

#include <json-glib/json-glib.h>

namespace {

// A message of ours, parsed apart from our code's writing of it: its op and its "d".
struct sent {
    // Stays -1 when the text does not parse, so a check of the op fails instead of matching by
    // chance.
    long op = -1;
    // Borrowed from the parser's tree: good only while this object lives, and null when the text
    // did not parse.
    JsonObject* d = nullptr;
    JsonParser* parser = nullptr;
    explicit sent(const std::string& text) : parser(json_parser_new()) {
        if (!json_parser_load_from_data(parser, text.c_str(), -1, nullptr))
            return;
        JsonObject* o = json_node_get_object(json_parser_get_root(parser));
        op = long(json_object_get_int_member(o, "op"));
        d = json_object_get_object_member(o, "d");
    }
    // Frees the tree that d points into. The one reference is given up here, so a sent is not to
    // be copied.
    ~sent() { g_object_unref(parser); }
    std::string text(const char* name) const {
        // A member that is absent reads as "", the same as one that is there and empty; the check
        // that no authentication is sent relies on the first.
        return json_object_has_member(d, name) ? json_object_get_string_member(d, name) : "";
    }
};

// A Hello that asks for a password. It serves three ways: answered by a session that has one,
// broken when it comes a second time, and fatal to a session without a password.
const char* const kHello =
    R"({"op":0,"d":{"obsWebSocketVersion":"5.1.0","rpcVersion":1,)"
    R"("authentication":{"challenge":"+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=",)"
    R"("salt":"lM1GncleQOaCu9lT1yeUZhFYnMjBn3wYn4QeDP1X7g"}}})";

} // namespace

// The authentication string, as Python's hashlib and base64 work it out.
TEST(ObsProtocol, TheAuthenticationStringIsProtocol5s) {
    // The salt and challenge are those of kHello, so the session's answer to it further down must
    // carry this same string.
    EXPECT_EQ(obs_authentication("supersecretpassword",
                                 "lM1GncleQOaCu9lT1yeUZhFYnMjBn3wYn4QeDP1X7g",
                                 "+IjA3WkBkcbW3oC8kfiGowNllIb8VcJiYuSFR7JSctI="),
              "LL8QFnTY7UNaVtD8XrqWvO4B1zPtnTdnadWL2hVJ+KU=");
    // A password outside ASCII goes into the hash as its UTF-8 bytes.
    EXPECT_EQ(obs_authentication("日本 pass", "salt", "challenge"),
              "B4zjqBOD44ZtxOls93AinMHaugk5/OyN8x1tSinitO0=");
}

// One session is carried through the whole exchange, and the order matters: Hello is answered with
// Identify, Identified with a question for the current scene, and only then do the replies and
// events of the table count as they do here.
TEST(ObsProtocol, HelloIdentifiedAndTheSceneOnAir) {
    obs_session s("supersecretpassword", true);
    std::vector<std::string> out;
    // The Hello itself is no news to the caller; what it causes is the message put in out.
    EXPECT_EQ(s.take(kHello, out).what, obs_news::nothing);
    ASSERT_EQ(out.size(), 1u);
    const sent identify(out[0]);
    EXPECT_EQ(identify.op, 1);
    EXPECT_EQ(identify.text("authentication"), "LL8QFnTY7UNaVtD8XrqWvO4B1zPtnTdnadWL2hVJ+KU=");
    EXPECT_EQ(json_object_get_int_member(identify.d, "rpcVersion"), 1);
    // A mask with one bit set, 1 << 2, the one for scene events.
    EXPECT_EQ(json_object_get_int_member(identify.d, "eventSubscriptions"), 4) << "scenes alone";
    // Emptied so that the count below is of the answer to the next message alone.
    out.clear();
    EXPECT_EQ(s.take(R"({"op":2,"d":{"negotiatedRpcVersion":1}})", out).what, obs_news::identified);
    ASSERT_EQ(out.size(), 1u);
    const sent ask(out[0]);
    EXPECT_EQ(ask.op, 6);
    EXPECT_EQ(ask.text("requestType"), "GetCurrentProgramScene");
    out.clear();
    const obs_news current =
        s.take(R"({"op":7,"d":{"requestType":"GetCurrentProgramScene","requestId":"scene-1",)"
               R"("requestStatus":{"result":true,"code":100},)"
               R"("responseData":{"currentProgramSceneName":"休憩中"}}})",
               out);
    // The reply to the session's own question gives the same news as an event does, so a caller
    // learns of the first scene and of later ones in one way.
    EXPECT_EQ(current.what, obs_news::on_air);
    EXPECT_EQ(current.scene, "休憩中");
    // The event that ends a transition; others, and op codes of later versions, are nothing.
    const struct {
        const char* message;
        obs_news::kind what;
        // For a refused request this holds the request's type, not a scene.
        const char* scene;
    } cases[] = {
        {R"({"op":5,"d":{"eventType":"CurrentProgramSceneChanged","eventIntent":4,)"
         R"("eventData":{"sceneName":"Be  Right Back"}}})",
         obs_news::on_air, "Be  Right Back"},
        {R"({"op":5,"d":{"eventType":"CurrentPreviewSceneChanged","eventData":{"sceneName":"X"}}})",
         obs_news::nothing, ""},
        {R"({"op":5,"d":{"eventType":"CurrentProgramSceneChanged","eventData":{"sceneName":5}}})",
         obs_news::nothing, ""},
        {R"({"op":42,"d":{}})", obs_news::nothing, ""},
        {R"({"op":7,"d":{"requestType":"GetCurrentProgramScene","requestStatus":)"
         R"({"result":false,"code":207}}})",
         obs_news::refused, "GetCurrentProgramScene"},
        {R"({"op":7,"d":{"requestType":"SetCurrentProgramScene","requestStatus":{"result":true}}})",
         obs_news::switched, ""},
        {"[1, 2]", obs_news::broken, ""},
        {R"({"op":5,"d":{"eventType":"CurrentProgramSceneChanged")", obs_news::broken, ""},
        {R"({"op":"5","d":{}})", obs_news::broken, ""},
        {kHello, obs_news::broken, ""}, // a second Hello
    };
    // The rows go to the session already identified above, in turn, so each is read in the state
    // the ones before it left. All the broken ones stand last: a row added after them would also
    // test whether a session reads on after a broken message.
    for (const auto& c : cases) {
        const obs_news n = s.take(c.message, out);
        EXPECT_EQ(n.what, c.what) << c.message;
        EXPECT_EQ(n.scene, c.scene) << c.message;
    }
    // No row drew an answer; out was last emptied before the scene's reply, so that drew none
    // either.
    EXPECT_TRUE(out.empty());
    // A switch asked for: SetCurrentProgramScene with the scene's name as it is.
    const sent change(s.switch_to("Live \"now\""));
    EXPECT_EQ(change.text("requestType"), "SetCurrentProgramScene");
    // The quotes in the name must be escaped when written: parsed back, they are there again,
    // unchanged.
    EXPECT_EQ(json_object_get_string_member(json_object_get_object_member(change.d, "requestData"),
                                            "sceneName"),
              std::string("Live \"now\""));
}

TEST(ObsProtocol, WhatNoReconnectionMendsAndWhatIsNoHello) {
    const struct {
        const char* hello;
        // The password "pw" is passed in either case; this flag alone says whether there is one to
        // use.
        bool has_password;
        obs_news::kind what;
        const char* why;
    } cases[] = {
        // A server without a password is identified without one.
        {R"({"op":0,"d":{"obsWebSocketVersion":"5.4.2","rpcVersion":1}})", false, obs_news::nothing,
         ""},
        {kHello, false, obs_news::fatal,
         "it asks for a password: give it in a file with --password-file, or in "
         "OBS_WEBSOCKET_PASSWORD"},
        {R"({"op":0,"d":{"obsWebSocketVersion":"4.9.1","rpcVersion":1}})", true, obs_news::fatal,
         "it speaks obs-websocket 4.9.1, not version 5"},
        {R"({"op":0,"d":{"rpcVersion":1}})", true, obs_news::fatal,
         "it speaks another protocol, not version 5"},
        {R"({"op":2,"d":{}})", true, obs_news::broken, "no Hello first"},
        {R"({"op":0,"d":{"obsWebSocketVersion":"5.1.0","rpcVersion":1,"authentication":{}}})", true,
         obs_news::broken, "a Hello that asks for a password without its challenge"},
    };
    for (const auto& c : cases) {
        // A new session for each row, since a Hello counts only as the first message.
        obs_session s("pw", c.has_password);
        std::vector<std::string> out;
        const obs_news n = s.take(c.hello, out);
        EXPECT_EQ(n.what, c.what) << c.hello;
        EXPECT_EQ(n.why, c.why) << c.hello;
        // Only the row that is accepted has an answer to look at.
        if (c.what == obs_news::nothing) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(sent(out[0]).text("authentication"), "") << "none asked for";
        }
    }
    // The largest message taken, and one byte past it.
    obs_session s("pw", true);
    std::vector<std::string> out;
    std::string big = R"({"op":0,"d":{"obsWebSocketVersion":"5.1.0","rpcVersion":1,"x":")";
    // The 3 is for the closing quote and two braces added after the filling, which brings the
    // whole to OBS_MESSAGE_MAX exactly.
    big += std::string(OBS_MESSAGE_MAX - big.size() - 3, 'a') + "\"}}";
    ASSERT_EQ(big.size(), OBS_MESSAGE_MAX);
    // The added space leaves the JSON valid, so length alone refuses it. It goes first: the same
    // session must then still accept the shorter one as its first Hello.
    EXPECT_EQ(s.take(big + " ", out).what, obs_news::broken);
    EXPECT_EQ(s.take(big, out).what, obs_news::nothing);
    EXPECT_EQ(out.size(), 1u);
}

TEST(Scenes, RulesAsTheStreamingSoftwareNamesItsScenes) {
    std::vector<scene_rule> rules;
    ASSERT_EQ(parse_scenes("\xEF\xBB\xBF"
                           "Starting Soon = 2 then Live\r\n"
                           "# a note\n"
                           "\n"
                           "  Be Right Back=3  \n"
                           "休憩中 = 4\n"
                           "a = b = 5 then x = y\n"
                           "Break  Time\t=\t9\n",
                           rules),
              "");
    const struct {
        const char *scene, *then;
        int key, line;
    } want[] = {{"Starting Soon", "Live", 2, 1},
                {"Be Right Back", "", 3, 4},
                {"休憩中", "", 4, 5},
                {"a = b", "x = y", 5, 6},
                {"Break  Time", "", 9, 7}};
    // Stops the test on a mismatch, as the loop indexes both lists by the one count.
    ASSERT_EQ(rules.size(), std::size(want));
    for (size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].scene, want[i].scene);
        EXPECT_EQ(rules[i].then, want[i].then);
        EXPECT_EQ(rules[i].key, want[i].key);
        EXPECT_EQ(rules[i].line, want[i].line);
    }
    // The two inner spaces are part of the name; only the space around it was dropped.
    EXPECT_EQ(rule_for(rules, "Break  Time")->key, 9);
    EXPECT_EQ(rule_for(rules, "Break Time"), nullptr) << "matched exactly";
    EXPECT_EQ(rule_for(rules, "be right back"), nullptr);
    // UTF-16 as Notepad saves it.
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("X\0=\0 \0"
                                                                       "3\0",
                                                                       8);
    // The input has no newline at its end, and its one rule replaces the five from before. Its
    // literal is in two pieces because "\0" followed directly by "3" would be read as one octal
    // escape.
    ASSERT_EQ(parse_scenes(utf16, rules), "");
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].scene, "X");
    // Exactly at the limit, which is still accepted; the next test has one character more.
    const std::string longest(SCENE_NAME_MAX, 'n');
    EXPECT_EQ(parse_scenes(longest + " = 1\n", rules), "");
    EXPECT_EQ(rules[0].scene, longest);
}

TEST(Scenes, WhatIsWrongIsSaidWithItsLine) {
    std::string hundred;
    // Each name differs, as a scene named twice is refused, while the key may be shared: s0 to s99
    // all have key 1.
    for (size_t i = 0; i < SCENES_MAX; ++i)
        hundred += "s" + std::to_string(i) + " = 1\n";
    std::vector<scene_rule> rules;
    EXPECT_EQ(parse_scenes(hundred, rules), "");
    EXPECT_EQ(rules.size(), SCENES_MAX);
    const struct {
        std::string text, why;
    } cases[] = {
        {"Live = 0\n", "line 1 is not SCENE = KEY or SCENE = KEY then SCENE, such as \"Be Right "
                       "Back = 3\""},
        {"ok = 1\nLive\n", "line 2 is not SCENE = KEY or SCENE = KEY then SCENE, such as \"Be "
                           "Right Back = 3\""},
        {" = 3\n", "line 1 is not SCENE = KEY or SCENE = KEY then SCENE, such as \"Be Right "
                   "Back = 3\""},
        {"A = 3 then\n", "line 1 is not SCENE = KEY or SCENE = KEY then SCENE, such as \"Be "
                         "Right Back = 3\""},
        {"A = 34\n", "line 1 is not SCENE = KEY or SCENE = KEY then SCENE, such as \"Be Right "
                     "Back = 3\""},
        {"A = 3\nB = 4\nA = 5\n", "line 3 names the scene \"A\" again, after line 1"},
        {"A\xff = 3\n", "line 1 is not UTF-8 text"},
        {std::string("A\0 = 3\n", 7), "line 1 holds a NUL byte"},
        {std::string(SCENE_NAME_MAX + 1, 'n') + " = 1\n",
         "line 1 names a scene longer than 256 characters"},
        {hundred + "one more = 2\n", "line 101 is a rule past the 100 a file may hold"},
    };
    // The first row starts with the hundred rules still in the list, so its refusal must empty it.
    // The row naming "A" twice shows the same for good lines read ahead of the bad one.
    for (const auto& c : cases) {
        // The text is cut to 40 bytes in the failure's message, as some rows are hundreds of bytes
        // long.
        EXPECT_EQ(parse_scenes(c.text, rules), c.why) << c.text.substr(0, 40);
        EXPECT_TRUE(rules.empty());
    }
}

TEST(Scenes, NamesAlikeButForCaseAndSpaces) {
    // Case is ignored and a run of spaces counts as one, with U+3000, the ideographic space,
    // counted as a space too.
    EXPECT_EQ(scene_likeness("Be Right Back"), scene_likeness("be  right\u3000back"));
    // Lower case alone would leave "strasse" and "straße" apart; they meet only when ß is folded
    // to "ss".
    EXPECT_EQ(scene_likeness("STRASSE"), scene_likeness("straße"));
    EXPECT_NE(scene_likeness("Live"), scene_likeness("Love"));
}
