// demo-remote serve: the web remote's server. It listens on the address asked for (127.0.0.1
// unless another is given), hands every request to libmicrohttpd, which reads it, and to the
// answers (api.cpp), which decide it; this file keeps the X display side behind them
// (x_side), the token, the address to open with its QR code, and the run until Ctrl-C.
#include "display.h"
#include "remote.h"
#include "show.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <qrencode.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace {

std::string program_name = "demo-remote", display_label;

int lost_display(Display*) {
    fprintf(stderr, "%s: lost the X display %s\n", program_name.c_str(), display_label.c_str());
    _exit(1);
}

int64_t now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The world of the answers: the demo windows on the display, and the show's captions.txt.
// libmicrohttpd runs every request in its one thread, so the display is used from that one.
class x_side : public remote_side {
  public:
    explicit x_side(Display* d) : d_(d) {}

    // The demo windows, looked for again once the one known has gone.
    const std::vector<Window>& windows() {
        if (windows_.empty() || !is_demo_window(d_, windows_[0]))
            windows_ = find_demo_windows(d_);
        return windows_;
    }

    bool status(std::string& json) override {
        for (Window w : windows())
            if (status_line(d_, w, true, json))
                return true;
        return false;
    }

    bool folder(std::string& path) override {
        for (Window w : windows())
            if (text_property(d_, w, DEMO_PROPERTY_FOLDER, path) && !path.empty())
                return true;
        return false;
    }

    std::string press(int n) override {
        const std::vector<Window>& to = windows();
        if (to.empty())
            return "no demo window on this display";
        const KeyCode code = key_for_digit(d_, n);
        if (code == 0)
            return "the X display has no key for " + std::to_string(n);
        // SDL drops a release followed within 2 ms by a press of the same key.
        const int64_t since = now_ms() - last_press_;
        if (since < 3)
            usleep(useconds_t(3 - since) * 1000);
        const Time at = server_time(d_);
        for (Window w : to)
            send_key(d_, w, code, at);
        XSync(d_, False);
        last_press_ = now_ms();
        return "";
    }

    bool load(const std::string& folder, std::string& bytes, std::string& error) override {
        const std::string path = folder + "/captions.txt";
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
            return false;
        error = not_a_regular_file(path);
        if (!error.empty())
            return true;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            error = system_reason(errno);
            return true;
        }
        bytes.assign(CAPTION_FILE_MAX + 1, '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, &bytes[got], bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = system_reason(errno);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        close(fd);
        bytes.resize(got);
        if (error.empty() && got > CAPTION_FILE_MAX)
            error = "larger than 64 KiB";
        return true;
    }

    // As an editor saves: a new file beside the old one, written whole and synced, then renamed
    // over it, so that demo reads either the old file or the new one, never half of one. A
    // captions.txt that is a link keeps being one: the file it leads to is the one replaced.
    std::string save(const std::string& folder, const std::string& bytes) override {
        std::string target = folder + "/captions.txt";
        struct stat st;
        mode_t mode = 0666 & ~mask_;
        if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char* real = realpath(target.c_str(), nullptr);
            if (real == nullptr)
                return "captions.txt is a link that leads nowhere";
            target = real;
            free(real);
        }
        if (stat(target.c_str(), &st) == 0)
            mode = st.st_mode & 07777;
        const size_t slash = target.rfind('/');
        std::string temp = target.substr(0, slash + 1) + ".captions.txt.XXXXXX";
        const int fd = mkostemp(&temp[0], O_CLOEXEC);
        if (fd < 0)
            return system_reason(errno);
        int failed = fchmod(fd, mode) != 0 ? errno : 0;
        for (size_t done = 0; failed == 0 && done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno != EINTR)
                failed = errno;
            else if (n > 0)
                done += size_t(n);
        }
        if (failed == 0 && fsync(fd) != 0)
            failed = errno;
        if (close(fd) != 0 && failed == 0)
            failed = errno;
        if (failed == 0 && rename(temp.c_str(), target.c_str()) != 0)
            failed = errno;
        if (failed != 0) {
            unlink(temp.c_str());
            return system_reason(failed);
        }
        return "";
    }

    void log(const std::string& line) override {
        fprintf(stderr, "%s: %s\n", program_name.c_str(), line.c_str());
    }

    void set_mask(mode_t mask) { mask_ = mask; }

  private:
    Display* d_;
    std::vector<Window> windows_;
    int64_t last_press_ = -1000;
    mode_t mask_ = 022;
};

struct server {
    remote_access access;
    x_side* side = nullptr;
};

// What a request has brought so far, kept by libmicrohttpd between the calls for it.
struct in_progress {
    web_request request;
    bool replied = false;
};

std::string header(MHD_Connection* c, MHD_ValueKind kind, const char* name) {
    const char* v = MHD_lookup_connection_value(c, kind, name);
    return v != nullptr ? v : "";
}

std::string client_of(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    char text[INET6_ADDRSTRLEN] = "?";
    if (info != nullptr && info->client_addr != nullptr) {
        const sockaddr* sa = info->client_addr;
        if (sa->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text,
                      sizeof text);
        else if (sa->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text,
                      sizeof text);
    }
    return text;
}

MHD_Result send_reply(MHD_Connection* c, const web_reply& r) {
    MHD_Response* response = MHD_create_response_from_buffer(
        r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return MHD_NO;
    MHD_add_response_header(response, "Content-Type", r.type.c_str());
    for (const auto& h : r.headers)
        MHD_add_response_header(response, h.first.c_str(), h.second.c_str());
    // Nothing cached, nothing sniffed, no frame around the page, no script or style but the
    // page's own, and no address of it handed on.
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'none'; script-src 'self'; style-src 'self'; "
                            "connect-src 'self'; img-src 'self'; base-uri 'none'; "
                            "form-action 'none'; frame-ancestors 'none'");
    const MHD_Result queued = MHD_queue_response(c, unsigned(r.status), response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result on_request(void* cls, MHD_Connection* c, const char* url, const char* method,
                      const char*, const char* upload, size_t* upload_size, void** state) {
    server& s = *static_cast<server*>(cls);
    auto* p = static_cast<in_progress*>(*state);
    if (p == nullptr) {
        p = new in_progress;
        *state = p;
        web_request& r = p->request;
        r.method = method;
        r.path = url;
        r.host = header(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
        r.authorization = header(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
        r.query_token = header(c, MHD_GET_ARGUMENT_KIND, "token");
        const std::string length = header(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        uint64_t declared = 0;
        if (!length.empty()) {
            errno = 0;
            char* end = nullptr;
            const unsigned long long n = strtoull(length.c_str(), &end, 10);
            declared = errno != 0 || *end != '\0' ? UINT64_MAX : n;
        }
        web_reply early;
        if (answer_early(r, s.access, declared, early)) {
            p->replied = true;
            return send_reply(c, early);
        }
        return MHD_YES;
    }
    if (*upload_size != 0) {
        // The body up to the limit and a byte past it; the rest is read and dropped.
        web_request& r = p->request;
        if (!p->replied && !r.body_over) {
            const size_t room = REQUEST_BODY_MAX - r.body.size();
            r.body.append(upload, std::min(*upload_size, room));
            r.body_over = *upload_size > room;
        }
        *upload_size = 0;
        return MHD_YES;
    }
    if (p->replied)
        return MHD_YES;
    p->replied = true;
    return send_reply(c, answer(p->request, s.access, *s.side, client_of(c)));
}

void on_completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    delete static_cast<in_progress*>(*state);
    *state = nullptr;
}

// A token: 32 bytes of the system's generator, in base64url.
std::string new_token() {
    unsigned char raw[32];
    for (size_t got = 0; got < sizeof raw;) {
        const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("cannot read the system's random generator: " +
                                     system_reason(errno));
        got += size_t(n);
    }
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned bits = 0, have = 0;
    for (unsigned char b : raw) {
        bits = (bits << 8) | b;
        have += 8;
        while (have >= 6) {
            out += digits[(bits >> (have - 6)) & 63];
            have -= 6;
        }
    }
    if (have > 0)
        out += digits[(bits << (6 - have)) & 63];
    return out;
}

const size_t TOKEN_MIN = 22; // 132 bits in base64url

// The token kept in file, or a new one written there when it does not exist: "" when token
// holds it, else the line that says why not.
std::string token_from(const std::string& file, std::string& token) {
    struct stat st;
    if (lstat(file.c_str(), &st) != 0 && errno == ENOENT) {
        token = new_token();
        const int fd =
            open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return file + ": " + system_reason(errno);
        const std::string line = token + "\n";
        const bool whole = write(fd, line.data(), line.size()) == ssize_t(line.size());
        const int err = errno;
        if (close(fd) != 0 || !whole) {
            unlink(file.c_str());
            return file + ": " + system_reason(whole ? errno : err);
        }
        return "";
    }
    const std::string why = not_a_regular_file(file);
    if (!why.empty())
        return file + ": " + why;
    if (stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        return file + ": other users may read it (chmod 600 it)";
    FILE* in = fopen(file.c_str(), "rb");
    if (in == nullptr)
        return file + ": " + system_reason(errno);
    char buf[256] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, in);
    fclose(in);
    std::string text(buf, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const bool shaped =
        text.size() >= TOKEN_MIN && text.size() < 200 &&
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                               "0123456789-_") == std::string::npos;
    if (!shaped)
        return file + ": not a token (one line of " + std::to_string(TOKEN_MIN) +
               " or more letters, digits, - and _)";
    token = text;
    return "";
}

// The QR code of text as a terminal shows it: two rows of modules a line, light ones drawn, as
// on a terminal's dark background, with a margin of two modules.
std::string qr_lines(const std::string& text) {
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (code == nullptr)
        return "";
    const int margin = 2, side = code->width + 2 * margin;
    auto light = [&](int x, int y) {
        x -= margin;
        y -= margin;
        if (x < 0 || y < 0 || x >= code->width || y >= code->width)
            return true;
        return (code->data[y * code->width + x] & 1) == 0;
    };
    std::string out;
    for (int y = 0; y < side; y += 2) {
        for (int x = 0; x < side; ++x) {
            const bool top = light(x, y), bottom = y + 1 >= side || light(x, y + 1);
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += "\n";
    }
    QRcode_free(code);
    return out;
}

// The names of this machine a Host header may give when it listens on every address: each of
// its addresses, and its host name.
void every_name(std::vector<std::string>& hosts) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
            if (i->ifa_addr == nullptr)
                continue;
            char text[NI_MAXHOST];
            const int family = i->ifa_addr->sa_family;
            if ((family == AF_INET || family == AF_INET6) &&
                getnameinfo(i->ifa_addr,
                            family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6), text,
                            sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
                std::string name = text;
                name = name.substr(0, name.find('%')); // a link-local address's zone
                hosts.push_back(name);
            }
        }
        freeifaddrs(list);
    }
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) == 0 && *name != '\0') {
        std::string lowered = name;
        for (char& ch : lowered)
            ch = char(tolower(static_cast<unsigned char>(ch)));
        hosts.push_back(lowered);
        hosts.push_back(lowered + ".local");
    }
}

// An address of this machine that another on its network reaches: its first IPv4 one that is
// not loopback, else 127.0.0.1.
std::string outward_address() {
    ifaddrs* list = nullptr;
    std::string found = "127.0.0.1";
    if (getifaddrs(&list) != 0)
        return found;
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text,
                  sizeof text);
        if (strncmp(text, "127.", 4) != 0) {
            found = text;
            break;
        }
    }
    freeifaddrs(list);
    return found;
}

} // namespace

std::string parse_where(const std::string& where, std::string& address, int& port) {
    address = "127.0.0.1";
    port = 8411;
    if (where.empty())
        return "";
    std::string port_text = where;
    const size_t colon = where.rfind(':');
    if (colon != std::string::npos) {
        address = where.substr(0, colon);
        port_text = where.substr(colon + 1);
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
        else if (address.find(':') != std::string::npos)
            return "an IPv6 address is written in brackets: [" + address + "]:PORT";
        if (address.empty())
            return "no address before the colon";
    }
    if (port_text.empty() || port_text.size() > 5 ||
        port_text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port_text) < 1 || std::stoi(port_text) > 65535)
        return "\"" + port_text + "\" is not a port from 1 to 65535";
    port = std::stoi(port_text);
    return "";
}

int serve(const std::string& program, const std::string& display_name, const std::string& where,
          const std::string& token_file) {
    program_name = program;
    display_label = display_name;
    std::string address;
    int port = 0;
    parse_where(where, address, port); // the command line has checked it

    // The address as this machine's own, by number alone.
    addrinfo hints = {};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port_text = std::to_string(port);
    const int looked = getaddrinfo(address == "localhost" ? "127.0.0.1" : address.c_str(),
                                   port_text.c_str(), &hints, &found);
    if (looked != 0) {
        fprintf(stderr, "%s: cannot listen on %s: not an IP address of this machine\n",
                program.c_str(), address.c_str());
        return 1;
    }
    char numeric[NI_MAXHOST] = {};
    getnameinfo(found->ai_addr, found->ai_addrlen, numeric, sizeof numeric, nullptr, 0,
                NI_NUMERICHOST);
    const bool v6 = found->ai_family == AF_INET6;
    const bool wildcard = strcmp(numeric, "0.0.0.0") == 0 || strcmp(numeric, "::") == 0;
    const bool loopback = strncmp(numeric, "127.", 4) == 0 || strcmp(numeric, "::1") == 0;
    const std::string shown = v6 ? "[" + std::string(numeric) + "]" : numeric;

    std::string token;
    if (!token_file.empty()) {
        const std::string why = token_from(token_file, token);
        if (!why.empty()) {
            freeaddrinfo(found);
            fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
            return 1;
        }
    } else {
        token = new_token();
    }

    Display* d = XOpenDisplay(display_name.c_str());
    if (d == nullptr) {
        freeaddrinfo(found);
        fprintf(stderr, "%s: cannot open the X display DISPLAY=%s\n", program.c_str(),
                display_name.c_str());
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);
    XSetIOErrorHandler(lost_display);
    x_side side(d);
    const mode_t mask = umask(022);
    umask(mask);
    side.set_mask(mask);
    if (side.windows().empty()) {
        freeaddrinfo(found);
        fprintf(stderr, "%s: no window titled \"%s\" on %s\n", program.c_str(), DEMO_TITLE,
                display_name.c_str());
        XCloseDisplay(d);
        return 1;
    }

    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int failed = fd < 0 ? errno : 0;
    if (failed == 0) {
        const int on = 1, off = 0;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (v6)
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 128) != 0)
            failed = errno;
    }
    freeaddrinfo(found);
    if (failed != 0) {
        fprintf(stderr, "%s: cannot listen on %s:%d: %s\n", program.c_str(), shown.c_str(), port,
                system_reason(failed).c_str());
        if (fd >= 0)
            close(fd);
        XCloseDisplay(d);
        return 1;
    }

    server s;
    s.side = &side;
    s.access.token = token;
    s.access.port = port;
    s.access.hosts = {"localhost", numeric};
    if (wildcard)
        every_name(s.access.hosts);

    // Ctrl-C and SIGTERM are waited for here; the server's thread is started without them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // One thread polls every connection: a client slow to send its request, or gone in the
    // middle of one, holds none of the others up, and is let go after 10 s.
    MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | (v6 ? MHD_USE_IPv6 : 0), 0, nullptr,
        nullptr, &on_request, &s, MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_TIMEOUT, 10u,
        MHD_OPTION_CONNECTION_LIMIT, 1000u, MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(32 * 1024),
        MHD_OPTION_NOTIFY_COMPLETED, &on_completed, nullptr, MHD_OPTION_END);
    if (daemon == nullptr) {
        fprintf(stderr, "%s: cannot serve on %s:%d\n", program.c_str(), shown.c_str(), port);
        close(fd);
        XCloseDisplay(d);
        return 1;
    }

    const std::string host = wildcard ? outward_address() : shown;
    const std::string url = "http://" + host + ":" + port_text + "/#token=" + token;
    if (!loopback)
        fprintf(stderr,
                "%s: serving on %s, %s: everyone on that network who has the address with "
                "its token can change the caption\n",
                program.c_str(), shown.c_str(),
                wildcard ? "every address of this machine" : "an address others reach");
    printf("%s\n", url.c_str());
    if (isatty(STDOUT_FILENO))
        fputs(qr_lines(url).c_str(), stdout);
    fflush(stdout);

    int sig = 0;
    sigwait(&stops, &sig);
    MHD_stop_daemon(daemon);
    close(fd);
    XCloseDisplay(d);
    return 0;
}
