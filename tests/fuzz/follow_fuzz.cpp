// libFuzzer target: what demo-remote follow reads from outside. The input's first part, up to
// a line of "--", is a scenes.txt; each part after it, split at NUL bytes, a message of the
// streaming software's server, in turn, to one session of the protocol, with a password and
// without.
#include "obs.h"
#include "show.h"

#include <json-glib/json-glib.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find("\n--\n");
    std::vector<scene_rule> rules;
    const std::string wrong = parse_scenes(input.substr(0, cut), rules);
    // A refusal has no rules; each rule has a scene, a key of 1 to 9 and its line.
    if (!wrong.empty() && !rules.empty())
        __builtin_trap();
    for (const scene_rule& r : rules) {
        if (r.scene.empty() || r.key < 1 || r.key > 9 || r.line < 1 ||
            rule_for(rules, r.scene) != &r)
            __builtin_trap();
        scene_likeness(r.scene);
    }
    if (cut == std::string::npos)
        return 0;
    for (bool has_password : {true, false}) {
        obs_session s("pw", has_password);
        std::vector<std::string> out;
        for (size_t at = cut + 4; at <= input.size();) {
            const size_t end = std::min(input.find('\0', at), input.size());
            const obs_news n = s.take(input.substr(at, end - at), out);
            if ((n.what == obs_news::fatal || n.what == obs_news::broken) && n.why.empty())
                __builtin_trap();
            at = end + 1;
        }
        // What it answers is JSON.
        for (const std::string& m : out) {
            JsonParser* p = json_parser_new();
            if (!json_parser_load_from_data(p, m.c_str(), gssize(m.size()), nullptr))
                __builtin_trap();
            g_object_unref(p);
        }
    }
    return 0;
}
