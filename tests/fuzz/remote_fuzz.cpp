// libFuzzer target: a request to demo-remote serve's answers as libmicrohttpd hands it on (its
// method, path, Host, Authorization, query token, content type and body, one a line, the body
// the rest), over
// a captions.txt of the input's too (after a line of "--"), and the file a PUT would save.
#include "remote.h"
#include "show.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <json-glib/json-glib.h>

namespace {

const char* const kToken = "fuzzfuzzfuzzfuzzfuzzfuzzfuzzfuzzfuzzfuzzfuz";

struct side : remote_side {
    std::string bytes;
    bool present = true;
    std::string saved;
    bool status(std::string& json) override {
        json = "{}";
        return true;
    }
    bool folder(std::string& path) override {
        path = "/show";
        return true;
    }
    std::string press(int n) override {
        if (n < 1 || n > 9)
            __builtin_trap();
        return "";
    }
    remote_side::saved save(const std::string&, const std::string& b, std::string&) override {
        saved = b;
        return remote_side::saved::done;
    }
    bool load(const std::string&, std::string& b, std::string& error) override {
        b = bytes;
        error.clear();
        return present;
    }
    void log(const std::string&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    side world;
    const size_t split = in.find("\n--\n");
    if (split != std::string::npos) {
        world.bytes = in.substr(split + 4);
        in.resize(split);
    } else {
        world.present = false;
    }
    web_request r;
    std::string* fields[] = {&r.method,        &r.path,        &r.host,
                             &r.authorization, &r.query_token, &r.content_type};
    size_t at = 0;
    for (std::string* f : fields) {
        const size_t nl = in.find('\n', at);
        *f = in.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? in.size() : nl + 1;
    }
    r.body = in.substr(at);
    if (r.body.size() > REQUEST_BODY_MAX) {
        r.body.resize(REQUEST_BODY_MAX);
        r.body_over = true;
    }
    remote_access access;
    access.token = kToken;
    access.port = 8411;
    access.hosts = {"localhost", "127.0.0.1"};
    web_reply early;
    answer_early(r, access, r.body.size(), early);
    const web_reply reply = answer(r, access, world, "fuzz");
    // Nothing past the gate without the token, and every refusal is one line.
    if (!world.saved.empty() && r.authorization.find(kToken) == std::string::npos &&
        r.query_token.find(kToken) == std::string::npos)
        __builtin_trap();
    // Every JSON answer is JSON, whatever bytes the file or the request held.
    if (reply.type == "application/json") {
        JsonParser* parser = json_parser_new();
        const bool parsed = json_parser_load_from_data(parser, reply.body.data(),
                                                       gssize(reply.body.size()), nullptr) != FALSE;
        g_object_unref(parser);
        if (!parsed)
            __builtin_trap();
    }
    if (reply.status >= 400 && std::count(reply.body.begin(), reply.body.end(), '\n') != 1)
        __builtin_trap();
    // What a PUT saves, the captions reader takes.
    if (!world.saved.empty()) {
        std::vector<std::string> lines;
        if (!parse_captions(world.saved, lines).empty())
            __builtin_trap();
    }
    return 0;
}
