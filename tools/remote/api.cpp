// The web remote's answers: a request, as the server (serve.cpp) read it, turned into its reply,
// with the token and the Host header checked before anything else is looked at. The world it
// acts on (the demo window, the show's captions.txt) comes in through remote_side, so that the
// tests and the fuzz target drive these answers without a socket or a display.
#include "remote.h"
#include "show.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <json-glib/json-glib.h>
#include <utf8proc.h>

namespace {

const char* const kJson = "application/json";
const char* const kText = "text/plain; charset=utf-8";

web_reply text_reply(int status, const std::string& line) {
    web_reply r;
    r.status = status;
    r.type = kText;
    r.body = line + "\n";
    return r;
}

web_reply json_reply(const std::string& body) {
    web_reply r;
    r.type = kJson;
    r.body = body + "\n";
    return r;
}

web_reply not_allowed(const char* allow) {
    web_reply r = text_reply(405, std::string("this path takes ") + allow + " only");
    r.headers.push_back({"Allow", allow});
    return r;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(tolower(c)); });
    return s;
}

const page_file* page_file_at(const std::string& path) {
    const std::string file = path == "/" ? "/index.html" : path;
    for (size_t i = 0; i < PAGE_FILE_COUNT; ++i)
        if (file == PAGE_FILES[i].path)
            return &PAGE_FILES[i];
    return nullptr;
}

// The length of the UTF-8 character at i, or 0 where none begins.
size_t utf8_length(const std::string& s, size_t i) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()) + i,
                         utf8proc_ssize_t(s.size() - i), &cp);
    return n > 0 ? size_t(n) : 0;
}

// s without the spaces and tabs around it, as a token pasted with them arrives.
std::string trimmed(const std::string& s) {
    const size_t from = s.find_first_not_of(" \t");
    return from == std::string::npos ? "" : s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

// The token a request gives: its Authorization header's bearer token, else its query's.
std::string given_token(const web_request& r) {
    const std::string& a = r.authorization;
    if (a.size() > 7 && lower(a.substr(0, 7)) == "bearer ")
        return trimmed(a.substr(7));
    return a.empty() ? trimmed(r.query_token) : "";
}

// The captions reader's "line N ..." in the words of the page and the keys: line 1 is key 2.
std::string in_keys(const std::string& why) {
    size_t at = why.find("line ");
    if (at == std::string::npos)
        return why;
    size_t end = at + 5;
    while (end < why.size() && isdigit(static_cast<unsigned char>(why[end])))
        ++end;
    if (end == at + 5 || end - at > 9)
        return why;
    return why.substr(0, at) + "key " + std::to_string(std::stoi(why.substr(at + 5)) + 1) +
           why.substr(end);
}

// Whether the request reaches past the page's own files, and so needs the token.
bool needs_token(const web_request& r) {
    return !((r.method == "GET" || r.method == "HEAD") && page_file_at(r.path) != nullptr);
}

// The reply that the token, the Host header and the declared size decide alone; false for none.
bool gatekeeper(const web_request& r, const remote_access& access, uint64_t declared,
                web_reply& reply) {
    if (needs_token(r) && !same_token(given_token(r), access.token)) {
        reply = text_reply(401, "this needs the token that demo-remote serve printed at start");
        reply.headers.push_back({"WWW-Authenticate", "Bearer"});
        return true;
    }
    if (!host_allowed(r.host, access)) {
        reply = text_reply(403, "the Host header names another host than this server");
        return true;
    }
    if (r.body_over || declared > REQUEST_BODY_MAX) {
        reply = text_reply(413, "the body is larger than 4 KiB");
        return true;
    }
    return false;
}

// The key a path's part names, 1 to 9, or 0 for none.
int key_of(const std::string& part) {
    return part.size() == 1 && part[0] >= '1' && part[0] <= '9' ? part[0] - '0' : 0;
}

// The show's captions by key, as the page labels its buttons: the blank caption on key 1, then
// captions.txt's lines, or the built-in captions where the show has none. A file that cannot be
// read leaves them empty, error saying why; one that reads but does not parse (a hand edit gone
// wrong) gives the texts last read whole, as demo keeps showing them, broken saying what is
// wrong, by key.
std::vector<std::string> captions_of(remote_side& side, const std::string& folder,
                                     std::string& error, std::string& broken, bool& present,
                                     std::string& bytes) {
    std::vector<std::string> texts = {""};
    broken.clear();
    bytes.clear();
    present = side.load(folder, bytes, error);
    if (!error.empty())
        return {};
    if (!present) {
        texts.insert(texts.end(), msgs + 1, msgs + 5);
    } else {
        std::vector<std::string> lines;
        broken = parse_captions(bytes, lines);
        if (!broken.empty()) {
            broken = in_keys(broken);
            return side.good_folder == folder ? side.good_texts : std::vector<std::string>();
        }
        for (const std::string& line : lines)
            texts.push_back(blank_caption(line) ? "" : line);
    }
    side.good_folder = folder;
    side.good_texts = texts;
    return texts;
}

// The text of a PUT: a JSON body's "text" string, as stream decks send it, or the body as it
// is. "" when there is one, else why not.
std::string put_text(const web_request& r, std::string& text) {
    std::string type = lower(r.content_type.substr(0, r.content_type.find(';')));
    type = trimmed(type);
    if (type != "application/json") {
        // One line end after the text, as `echo text | curl --data-binary @-` sends it, is no
        // part of it.
        text = r.body;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        return "";
    }
    JsonParser* parser = json_parser_new();
    GError* error = nullptr;
    std::string why;
    if (!json_parser_load_from_data(parser, r.body.data(), gssize(r.body.size()), &error)) {
        why = "the body is not JSON";
        g_clear_error(&error);
    } else {
        JsonNode* root = json_parser_get_root(parser);
        JsonObject* object =
            root != nullptr && JSON_NODE_HOLDS_OBJECT(root) ? json_node_get_object(root) : nullptr;
        JsonNode* member = object != nullptr ? json_object_get_member(object, "text") : nullptr;
        if (member == nullptr || json_node_get_value_type(member) != G_TYPE_STRING)
            why = "a JSON body gives the caption as a \"text\" string: {\"text\": \"Back soon\"}";
        else
            text = json_node_get_string(member);
    }
    g_object_unref(parser);
    return why;
}

const char* const kNoWindow = "no demo window on this display";

} // namespace

std::string json_string(const std::string& s) {
    // Every control character escaped, C1 (U+0080 to U+009F) included, which a terminal may act
    // on; a byte that begins no UTF-8 character written out as the show's quoting writes it
    // ("\\xff"), so that the JSON is always valid UTF-8.
    std::string out = "\"";
    char esc[8];
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else if (c == 0xc2 && next >= 0x80 && next < 0xa0) {
            snprintf(esc, sizeof esc, "\\u%04x", next);
            out += esc;
            ++i;
        } else if (c >= 0x80) {
            const size_t n = utf8_length(s, i);
            if (n == 0) {
                snprintf(esc, sizeof esc, "\\\\x%02x", c);
                out += esc;
            } else {
                out.append(s, i, n);
                i += n - 1;
            }
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

bool same_token(const std::string& given, const std::string& token) {
    // Every byte of the token is looked at whatever the given one holds: no early way out.
    volatile unsigned char diff = given.size() == token.size() ? 0 : 1;
    for (size_t i = 0; i < token.size(); ++i)
        diff = diff | (static_cast<unsigned char>(token[i]) ^
                       static_cast<unsigned char>(i < given.size() ? given[i] : 0));
    return diff == 0 && !token.empty();
}

bool host_allowed(const std::string& header, const remote_access& access) {
    std::string host = lower(header), port;
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos)
            return false;
        const std::string rest = host.substr(close + 1);
        if (!rest.empty() && rest[0] != ':')
            return false;
        port = rest.empty() ? "" : rest.substr(1);
        host = host.substr(1, close - 1);
        if (rest == ":")
            return false;
    } else {
        const size_t colon = host.find(':');
        if (colon != std::string::npos) {
            port = host.substr(colon + 1);
            host.resize(colon);
            if (port.empty())
                return false;
        }
    }
    if (!port.empty()) {
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(port) != access.port)
            return false;
    } else if (access.port != 80) {
        return false;
    }
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host.empty())
        return false;
    return std::find(access.hosts.begin(), access.hosts.end(), host) != access.hosts.end();
}

bool answer_early(const web_request& r, const remote_access& access, uint64_t declared,
                  web_reply& reply) {
    return gatekeeper(r, access, declared, reply);
}

web_reply answer(const web_request& r, const remote_access& access, remote_side& side,
                 const std::string& who) {
    web_reply reply;
    if (gatekeeper(r, access, 0, reply))
        return reply;
    if (const page_file* f = page_file_at(r.path)) {
        if (r.method != "GET" && r.method != "HEAD")
            return not_allowed("GET");
        reply.type = f->type;
        reply.body.assign(reinterpret_cast<const char*>(f->data), f->size);
        return reply;
    }
    // /api/status, /api/captions, /api/caption/N, /api/caption/N/text
    std::vector<std::string> parts;
    for (size_t from = 1; from <= r.path.size();) {
        const size_t slash = std::min(r.path.find('/', from), r.path.size());
        parts.push_back(r.path.substr(from, slash - from));
        from = slash + 1;
    }
    const bool status_path = parts == std::vector<std::string>{"api", "status"};
    const bool captions_path = parts == std::vector<std::string>{"api", "captions"};
    const bool caption_path = parts.size() == 3 && parts[0] == "api" && parts[1] == "caption";
    const bool text_path =
        parts.size() == 4 && parts[0] == "api" && parts[1] == "caption" && parts[3] == "text";
    if (!status_path && !captions_path && !caption_path && !text_path)
        return text_reply(404, "no such path: the interface is /api/status, /api/captions, "
                               "/api/caption/N and /api/caption/N/text");
    const char* method = status_path || captions_path ? "GET" : caption_path ? "POST" : "PUT";
    if (r.method != method)
        return not_allowed(method);
    const int key = status_path || captions_path ? 0 : key_of(parts[2]);
    if ((caption_path || text_path) && key == 0)
        return text_reply(404, "no such key: the keys are 1 to 9");

    if (status_path) {
        std::string json;
        if (!side.status(json))
            return text_reply(503, kNoWindow);
        return json_reply(json);
    }
    std::string folder;
    if (!side.folder(folder))
        return text_reply(503, kNoWindow);
    std::string error, broken, bytes;
    bool present = false;
    std::vector<std::string> texts = captions_of(side, folder, error, broken, present, bytes);
    if (captions_path) {
        if (!error.empty())
            return text_reply(409, "captions.txt: " + error);
        std::string body =
            "{\"own\": " + std::string(present ? "true" : "false") + ", \"captions\": [";
        for (size_t i = 0; i < texts.size(); ++i)
            body += std::string(i == 0 ? "" : ", ") + "{\"key\": " + std::to_string(i + 1) +
                    ", \"text\": " + json_string(texts[i]) + "}";
        body += "]";
        if (!broken.empty())
            body += ", \"broken\": " + json_string("captions.txt: " + broken);
        return json_reply(body + "}");
    }
    if (caption_path) {
        // A switch is a key, as demo-remote N sends it, whatever captions.txt holds now.
        if (error.empty() && broken.empty() && key > int(texts.size()))
            return text_reply(404, "key " + std::to_string(key) + " has no caption in this show");
        const std::string why = side.press(key);
        if (!why.empty())
            return text_reply(503, why);
        side.log(who + " switched to caption " + std::to_string(key));
        return json_reply("{\"key\": " + std::to_string(key) + "}");
    }
    std::string text;
    const std::string unread = put_text(r, text);
    if (!unread.empty())
        return text_reply(400, unread);
    // Saved over the file as it was read; where it changed in between (an editor's save), read
    // again and the change made over that, so that no other save is undone.
    for (int attempt = 0;; ++attempt) {
        if (!error.empty())
            return text_reply(409, "captions.txt: " + error);
        std::string after;
        const std::string refused = set_caption(bytes, present, key, text, after);
        if (!refused.empty())
            return text_reply(key == 1 || !broken.empty() ? 409 : 400, in_keys(refused));
        std::string why;
        const remote_side::saved done = side.save(folder, after, why);
        if (done == remote_side::saved::raced && attempt < 5) {
            texts = captions_of(side, folder, error, broken, present, bytes);
            continue;
        }
        if (done == remote_side::saved::raced)
            return text_reply(409, "captions.txt keeps changing under the save: try again");
        if (done != remote_side::saved::done)
            return text_reply(done == remote_side::saved::refused ? 409 : 500,
                              "cannot save captions.txt: " + why);
        side.log(who + " saved caption " + std::to_string(key));
        std::vector<std::string> lines;
        parse_captions(after, lines);
        const std::string now = size_t(key - 2) < lines.size() ? lines[size_t(key - 2)] : "";
        return json_reply("{\"key\": " + std::to_string(key) +
                          ", \"text\": " + json_string(blank_caption(now) ? "" : now) + "}");
    }
}
