// demo-remote's web remote: its answers (api.cpp), which turn a request into a reply without a
// socket or a display, the page built into it, and the server around them (serve.cpp). The X
// display side is display.h's; demo_remote.cpp holds main and the command line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The web remote's answers. A request as the server read it: its method, its path (without the
// query), its Host header, its Authorization header, the token given in its query, and its body
// (cut at REQUEST_BODY_MAX, body_over saying it was longer).
inline constexpr size_t REQUEST_BODY_MAX = 4096;
struct web_request {
    std::string method, path, host, authorization, query_token, content_type, body;
    bool body_over = false;
};
struct web_reply {
    int status = 200;
    std::string type, body;
    std::vector<std::pair<std::string, std::string>> headers;
};
// What the answers ask of the world: the demo window's state and its show's files.
struct remote_side {
    virtual ~remote_side() = default;
    // The status JSON of the demo window, as demo-remote status --json prints it; false when no
    // demo window is found.
    virtual bool status(std::string& json) = 0;
    // The show's folder, as the window says; false when no demo window is found.
    virtual bool folder(std::string& path) = 0;
    // Sends key n (1 to 9) to every demo window: "" when sent, else why not.
    virtual std::string press(int n) = 0;
    // Writes captions.txt into the folder as an editor saves, over the file as load last read
    // it: saved, or why not, and of what kind.
    enum class saved { done, raced, refused, failed };
    virtual saved save(const std::string& folder, const std::string& bytes, std::string& why) = 0;
    // The bytes of the show's captions.txt; false when it is absent, error set when it cannot
    // be read.
    virtual bool load(const std::string& folder, std::string& bytes, std::string& error) = 0;
    // A line for the server's log (an address and what it changed).
    virtual void log(const std::string& line) = 0;
    // The captions by key last read whole from good_folder's captions.txt: what demo keeps
    // showing while a hand edit has broken the file. The answers keep them.
    std::string good_folder;
    std::vector<std::string> good_texts;
};

// Who may ask: the token, and the names a Host header may give (with the port served).
struct remote_access {
    std::string token;
    std::vector<std::string> hosts; // lower case, IPv6 addresses without brackets
    int port = 0;
};
// s as a JSON string.
std::string json_string(const std::string& s);
// Whether given equals token, in time that depends on the token's length alone.
bool same_token(const std::string& given, const std::string& token);
// Whether a Host header names one of the hosts, at the port served or none.
bool host_allowed(const std::string& host, const remote_access& access);
// The reply to a request; who is the client's address, for the log.
web_reply answer(const web_request& r, const remote_access& access, remote_side& side,
                 const std::string& who);
// Whether the reply to a request with these headers is known before its body is read: a body
// declared over the limit, a request without the token. The server then answers at once.
bool answer_early(const web_request& r, const remote_access& access, uint64_t declared_length,
                  web_reply& reply);

// The page's files, built into the program (page.cpp, made from tools/remote/page).
struct page_file {
    const char* path;
    const char* type;
    const unsigned char* data;
    size_t size;
};
extern const page_file PAGE_FILES[];
extern const size_t PAGE_FILE_COUNT;

// Where to listen, as the command line gives it: "[ADDRESS:]PORT" ("8411", "0.0.0.0:8411",
// "[::1]:8411"), "" for 127.0.0.1 port 8411. "" when it is one, else why not.
std::string parse_where(const std::string& where, std::string& address, int& port);
// The server: serves the web remote of the demo window on d until SIGINT or SIGTERM, on the
// address and port of where ("[ADDRESS:]PORT"), with the token of token_file when named; a
// captions.txt that is a link is written through only with write_links. Returns the exit
// status.
int serve(const std::string& program, const std::string& display_name, const std::string& where,
          const std::string& token_file, bool write_links);
// demo-remote follow (follow.cpp): follows the streaming software's WebSocket server at url
// until Ctrl-C, with the password where has_password; the exit status.
int follow(const std::string& program, const std::string& display_name, const std::string& url,
           const std::string& password, bool has_password);
