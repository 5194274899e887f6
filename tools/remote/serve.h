// What demo-remote serve is put together from (serve.cpp): the X side and the show's files
// (side.cpp), the token (token.cpp) and the QR code of the address (qr.cpp).
#pragma once

#include "display.h"
#include "remote.h"
#include "show.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The world of the answers: the demo windows on the display, and the show's captions.txt.
// libmicrohttpd runs every request in its one thread, so the display is used from that one.
class x_side : public remote_side {
  public:
    x_side(Display* d, const std::string& program, bool write_links, mode_t mask)
        : d_(d), program_(program), write_links_(write_links), mask_(mask) {}

    // The demo windows of this user's demo processes on the display, each with its process,
    // looked for at each call, so that a window opened since is switched too.
    std::vector<std::pair<Window, pid_t>> windows();
    bool status(std::string& json) override;
    // The folder of the demo process that owns the window: its working folder, where demo
    // runs its show from; never a property, which any client could set.
    bool folder(std::string& path) override;
    std::string press(int n) override;
    bool load(const std::string& folder, std::string& bytes, std::string& error) override;
    saved save(const std::string& folder, const std::string& bytes, std::string& why) override;
    void log(const std::string& line) override;
    // Called after each line of the log, so that the address can be shown again.
    std::function<void()> after_log;

  private:
    Display* d_;
    std::string program_;
    bool write_links_;
    mode_t mask_;
    file_stamp read_; // captions.txt as load last read it
    int64_t last_press_ = -1000;
};

// The process that made window w, as the X server knows it (the XRes extension), and whether
// it is a demo of this user's: 0 when it is not.
pid_t demo_process(Display* d, Window w);

// A token: 32 bytes of the system's generator, in base64url.
std::string new_token();
const size_t TOKEN_MIN = 22; // 132 bits in base64url
// The token kept in file, or a new one written there when it does not exist: "" when token
// holds it, else the line that says why not.
std::string token_from(const std::string& file, std::string& token);

// A password kept in file, its first line: refused, as a token file is, when another user owns
// the file or may read it. "" when secret holds it, else the line that says why not.
std::string secret_from(const std::string& file, std::string& secret);

// The QR code of text as a terminal shows it, a line for each two rows of modules.
std::string qr_lines(const std::string& text);
