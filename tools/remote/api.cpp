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

// The token a request gives: its Authorization header's bearer token, else its query's.
std::string given_token(const web_request& r) {
    const std::string& a = r.authorization;
    if (a.size() > 7 && lower(a.substr(0, 7)) == "bearer ") {
        const size_t from = a.find_first_not_of(' ', 7);
        return from == std::string::npos ? "" : a.substr(from);
    }
    return a.empty() ? r.query_token : "";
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
// captions.txt's lines, or the built-in captions where the show has none. Empty on a file that
// cannot be read, error then saying why.
std::vector<std::string> captions_of(remote_side& side, const std::string& folder,
                                     std::string& error, bool& present, std::string& bytes) {
    std::vector<std::string> texts = {""};
    present = side.load(folder, bytes, error);
    if (!error.empty())
        return {};
    if (!present) {
        texts.insert(texts.end(), msgs + 1, msgs + 5);
        return texts;
    }
    std::vector<std::string> lines;
    error = parse_captions(bytes, lines);
    if (!error.empty())
        return {};
    for (const std::string& line : lines)
        texts.push_back(blank_caption(line) ? "" : line);
    return texts;
}

const char* const kNoWindow = "no demo window on this display";

} // namespace

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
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
    std::string error, bytes;
    bool present = false;
    const std::vector<std::string> texts = captions_of(side, folder, error, present, bytes);
    if (!error.empty())
        return text_reply(409, "captions.txt: " + error);
    if (captions_path) {
        std::string body =
            "{\"own\": " + std::string(present ? "true" : "false") + ", \"captions\": [";
        for (size_t i = 0; i < texts.size(); ++i)
            body += std::string(i == 0 ? "" : ", ") + "{\"key\": " + std::to_string(i + 1) +
                    ", \"text\": " + json_string(texts[i]) + "}";
        return json_reply(body + "]}");
    }
    if (caption_path) {
        if (key > int(texts.size()))
            return text_reply(404, "key " + std::to_string(key) + " has no caption in this show");
        const std::string why = side.press(key);
        if (!why.empty())
            return text_reply(503, why);
        side.log(who + " switched to caption " + std::to_string(key));
        return json_reply("{\"key\": " + std::to_string(key) + "}");
    }
    // One line end after the text, as `echo text | curl --data-binary @-` sends it, is no part
    // of it.
    std::string text = r.body;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    std::string after;
    const std::string refused = set_caption(bytes, present, key, text, after);
    if (!refused.empty())
        return text_reply(key == 1 ? 409 : 400, refused);
    const std::string failed = side.save(folder, after);
    if (!failed.empty())
        return text_reply(500, "cannot save captions.txt: " + failed);
    side.log(who + " saved caption " + std::to_string(key));
    std::vector<std::string> lines;
    parse_captions(after, lines);
    const std::string now = size_t(key - 2) < lines.size() ? lines[size_t(key - 2)] : "";
    return json_reply("{\"key\": " + std::to_string(key) +
                      ", \"text\": " + json_string(blank_caption(now) ? "" : now) + "}");
}
