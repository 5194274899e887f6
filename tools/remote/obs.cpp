// The streaming software's WebSocket protocol, version 5 (obs.h): the server's messages read
// with json-glib, every one of them as hostile bytes, and ours written with it; SHA-256 and
// base64 are GLib's. demo-remote follow (follow.cpp) calls it.
#include "obs.h"

#include <json-glib/json-glib.h>

#include <memory>

namespace {

// Protocol 5's op codes, and the events follow asks for (the scenes' alone).
enum op { HELLO = 0, IDENTIFY = 1, IDENTIFIED = 2, EVENT = 5, REQUEST = 6, RESPONSE = 7 };
// A shift, so the value sent as eventSubscriptions is the single bit 4; further kinds of event
// would be ORed in here.
constexpr int SCENE_EVENTS = 1 << 2;
constexpr int NOT_READY = 207;

// The answer is the base64 text of the digest: 32 bytes become 44 characters, so it is never
// empty, which the Identify message below relies on.
std::string sha256_base64(const std::string& text) {
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()), gssize(text.size()));
    guint8 digest[32];
    // n goes in as the room in digest and comes back as the number of bytes written, which is the
    // length then encoded.
    gsize n = sizeof digest;
    g_checksum_get_digest(sum, digest, &n);
    g_checksum_free(sum);
    gchar* b64 = g_base64_encode(digest, n);
    std::string out = b64;
    g_free(b64);
    return out;
}

// The member of an object, as a string, an integer or an object: empty, -1 or null when it is
// not there or of another type.
std::string text_of(JsonObject* o, const char* name) {
    // A null object is let through, so lookups can be chained: text_of(object_of(d, "eventData"),
    // "sceneName") is empty when eventData is missing.
    JsonNode* n = o != nullptr ? json_object_get_member(o, name) : nullptr;
    if (n == nullptr || !JSON_NODE_HOLDS_VALUE(n) || json_node_get_value_type(n) != G_TYPE_STRING)
        return "";
    // The characters belong to the node; returning a std::string copies them, so the result
    // outlives the parser.
    const char* s = json_node_get_string(n);
    return s != nullptr ? s : "";
}

long number_of(JsonObject* o, const char* name) {
    JsonNode* n = o != nullptr ? json_object_get_member(o, name) : nullptr;
    // JSON's 5.0 is held as a double and "5" as a string, so both give -1; only a plain integer
    // passes.
    if (n == nullptr || !JSON_NODE_HOLDS_VALUE(n) || json_node_get_value_type(n) != G_TYPE_INT64)
        return -1;
    const gint64 v = json_node_get_int(n);
    // The shift binds before the comparison: 0 to 1073741824 passes, which fits a long of 32 bits
    // too. Since negatives also become -1, callers need test only for a value below 0.
    return v >= 0 && v <= 1 << 30 ? long(v) : -1;
}

JsonObject* object_of(JsonObject* o, const char* name) {
    JsonNode* n = o != nullptr ? json_object_get_member(o, name) : nullptr;
    // The object is borrowed from the parsed tree: no reference is taken, so it must not be
    // released, nor used once the parser is gone.
    return n != nullptr && JSON_NODE_HOLDS_OBJECT(n) ? json_node_get_object(n) : nullptr;
}

// Missing, null or of another type all read as false, so a response without a requestStatus counts
// as refused.
bool flag_of(JsonObject* o, const char* name) {
    JsonNode* n = o != nullptr ? json_object_get_member(o, name) : nullptr;
    return n != nullptr && JSON_NODE_HOLDS_VALUE(n) &&
           json_node_get_value_type(n) == G_TYPE_BOOLEAN && json_node_get_boolean(n);
}

// A message of ours: {"op": op, "d": {...}} with the builder's members for "d".
template <typename F> std::string message(int op, F members) {
    // members runs while "d" is open, and must close whatever it opens itself, or the two ends
    // after it would close the wrong objects.
    JsonBuilder* b = json_builder_new();
    json_builder_begin_object(b);
    json_builder_set_member_name(b, "op");
    json_builder_add_int_value(b, op);
    json_builder_set_member_name(b, "d");
    json_builder_begin_object(b);
    members(b);
    json_builder_end_object(b);
    json_builder_end_object(b);
    JsonGenerator* g = json_generator_new();
    // get_root hands over a reference of its own, hence the unref below besides those of the
    // generator and the builder.
    JsonNode* root = json_builder_get_root(b);
    json_generator_set_root(g, root);
    gchar* text = json_generator_to_data(g, nullptr);
    std::string out = text;
    g_free(text);
    json_node_unref(root);
    g_object_unref(g);
    g_object_unref(b);
    return out;
}

void member(JsonBuilder* b, const char* name, const std::string& value) {
    json_builder_set_member_name(b, name);
    json_builder_add_string_value(b, value.c_str());
}

} // namespace

std::string obs_authentication(const std::string& password, const std::string& salt,
                               const std::string& challenge) {
    // The inner result is joined to the challenge as its 44 characters of base64, not as the 32
    // raw bytes.
    return sha256_base64(sha256_base64(password + salt) + challenge);
}

std::string obs_session::switch_to(const std::string& scene) {
    // Both kinds of request draw on one counter, so no two ids of a session are alike: scene-1,
    // then switch-2. take tells the responses apart by requestType, not by id.
    const std::string id = "switch-" + std::to_string(++next_id_);
    return message(REQUEST, [&](JsonBuilder* b) {
        member(b, "requestType", "SetCurrentProgramScene");
        member(b, "requestId", id);
        json_builder_set_member_name(b, "requestData");
        json_builder_begin_object(b);
        member(b, "sceneName", scene);
        json_builder_end_object(b);
    });
}

std::string obs_session::ask_scene() {
    const std::string id = "scene-" + std::to_string(++next_id_);
    return message(REQUEST, [&](JsonBuilder* b) {
        member(b, "requestType", "GetCurrentProgramScene");
        member(b, "requestId", id);
    });
}

obs_news obs_session::take(const std::string& text, std::vector<std::string>& out) {
    obs_news news;
    auto broken = [&](const std::string& why) {
        news.what = obs_news::broken;
        news.why = why;
        return news;
    };
    // Checked before parsing, so the parser's work is bounded; exactly 262144 bytes still pass.
    if (text.size() > OBS_MESSAGE_MAX)
        return broken("a message larger than 256 KiB");
    // Frees the parser on every return below. The JsonObject pointers all lead into its tree, so
    // what goes into news is copied out as strings.
    std::unique_ptr<JsonParser, decltype(&g_object_unref)> parser(json_parser_new(),
                                                                  g_object_unref);
    if (!json_parser_load_from_data(parser.get(), text.data(), gssize(text.size()), nullptr))
        return broken("a message that is not JSON");
    JsonNode* root = json_parser_get_root(parser.get());
    JsonObject* o =
        root != nullptr && JSON_NODE_HOLDS_OBJECT(root) ? json_node_get_object(root) : nullptr;
    JsonObject* d = object_of(o, "d");
    const long code = number_of(o, "op");
    // One test for several faults: a root that is an array or absent leaves o null, and through it
    // d; an op that is missing, negative or no integer is -1.
    if (o == nullptr || d == nullptr || code < 0)
        return broken("a message that is no message of obs-websocket's");
    if (!hello_ && code != HELLO)
        return broken("no Hello first");
    switch (code) {
    case HELLO: {
        if (hello_)
            return broken("a second Hello");
        hello_ = true;
        const std::string version = text_of(d, "obsWebSocketVersion");
        // Compares the first two characters: "5.1.0" passes, while "4.9.1", "50.0" and an empty
        // version do not.
        if (version.compare(0, 2, "5.") != 0 || number_of(d, "rpcVersion") < 1) {
            news.what = obs_news::fatal;
            news.why = "it speaks " +
                       (version.empty() ? std::string("another protocol")
                                        : "obs-websocket " + version.substr(0, 32)) +
                       ", not version 5";
            return news;
        }
        JsonObject* auth = object_of(d, "authentication");
        std::string answer;
        if (auth != nullptr) {
            // Asks whether a password was given, not whether it is empty: an empty one that was
            // given is still hashed and sent.
            if (!has_password_) {
                news.what = obs_news::fatal;
                news.why = "it asks for a password: give it in a file with --password-file, "
                           "or in OBS_WEBSOCKET_PASSWORD";
                return news;
            }
            const std::string challenge = text_of(auth, "challenge"), salt = text_of(auth, "salt");
            if (challenge.empty() || salt.empty())
                return broken("a Hello that asks for a password without its challenge");
            answer = obs_authentication(password_, salt, challenge);
        }
        out.push_back(message(IDENTIFY, [&](JsonBuilder* b) {
            json_builder_set_member_name(b, "rpcVersion");
            json_builder_add_int_value(b, 1);
            // Empty here means that the server asked for no authentication; a password given
            // anyway is then not used.
            if (!answer.empty())
                member(b, "authentication", answer);
            json_builder_set_member_name(b, "eventSubscriptions");
            json_builder_add_int_value(b, SCENE_EVENTS);
        }));
        return news;
    }
    case IDENTIFIED:
        // A repeated Identified is ignored, so the scene is asked for once, where a second Hello
        // breaks the session.
        if (identified_)
            return news;
        identified_ = true;
        out.push_back(ask_scene());
        news.what = obs_news::identified;
        return news;
    case EVENT:
        // A change without a scene name stays nothing, so on_air always comes with a name.
        if (identified_ && text_of(d, "eventType") == "CurrentProgramSceneChanged") {
            news.scene = text_of(object_of(d, "eventData"), "sceneName");
            if (!news.scene.empty())
                news.what = obs_news::on_air;
        }
        return news;
    case RESPONSE: {
        if (!identified_)
            return news;
        const std::string type = text_of(d, "requestType");
        JsonObject* status = object_of(d, "requestStatus");
        if (!flag_of(status, "result")) {
            news.what = obs_news::refused;
            news.why = number_of(status, "code") == NOT_READY
                           ? "not ready yet"
                           : text_of(status, "comment").substr(0, 200);
            if (news.why.empty())
                news.why = "refused";
            // In a refusal scene holds the request's type, not a scene, so the caller can tell a
            // refused switch from a refused question.
            news.scene = type;
            return news;
        }
        JsonObject* data = object_of(d, "responseData");
        if (type == "GetCurrentProgramScene") {
            news.scene = text_of(data, "currentProgramSceneName");
            // The second name is tried only when the first is missing, empty or no string; with
            // neither, the news stays nothing.
            if (news.scene.empty())
                news.scene = text_of(data, "sceneName");
            if (!news.scene.empty())
                news.what = obs_news::on_air;
        } else if (type == "SetCurrentProgramScene") {
            news.what = obs_news::switched;
        }
        return news;
    }
    default:
        return news; // an op code of a later version: nothing of ours
    }
}
