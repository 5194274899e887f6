// demo-remote serve: the web remote's server. It listens on the address asked for (127.0.0.1
// unless another is given), hands every request to libmicrohttpd, which reads it, and to the
// answers (api.cpp), which decide it over the X side (side.cpp); this file keeps the daemon,
// its limits on slow clients, the address to open and the run until Ctrl-C.
#include "serve.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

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

// Connections from one address at once: a phone's browser opens a few, a stream deck one.
const unsigned PER_ADDRESS = 8;
// A request must be whole this many seconds after its connection is ready for it, however
// slowly its bytes trickle in; a connection idle this long between requests is closed.
const int64_t REQUEST_MS = 5000;
const unsigned IDLE_SECONDS = 5;

// The connections under way, each with the time its request began: a watchdog thread shuts
// the socket of one whose request is not whole by its deadline (libmicrohttpd's own timeout
// restarts at every byte). libmicrohttpd tells of a connection's end before it closes the
// socket, under the same lock, so no socket is shut once its number is another's.
std::mutex open_lock;
std::map<MHD_Connection*, std::pair<int, int64_t>> open_connections; // socket, since

void on_connection(void*, MHD_Connection* c, void** socket_state,
                   MHD_ConnectionNotificationCode code) {
    std::lock_guard<std::mutex> hold(open_lock);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        open_connections[c] = {info != nullptr ? info->connect_fd : -1, now_ms()};
        *socket_state = c;
    } else {
        open_connections.erase(c);
    }
}

// A request answered: the connection's next one has its own deadline.
void request_done(MHD_Connection* c) {
    std::lock_guard<std::mutex> hold(open_lock);
    auto at = open_connections.find(c);
    if (at != open_connections.end())
        at->second.second = now_ms();
}

void watch_deadlines(const std::atomic<bool>& stop) {
    while (!stop) {
        usleep(200 * 1000);
        std::lock_guard<std::mutex> hold(open_lock);
        const int64_t now = now_ms();
        for (auto& [c, open] : open_connections)
            if (open.first >= 0 && open.second != INT64_MAX && now - open.second > REQUEST_MS) {
                shutdown(open.first, SHUT_RDWR);
                open.second = INT64_MAX;
            }
    }
}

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
        r.content_type = header(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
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

void on_completed(void*, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
    delete static_cast<in_progress*>(*state);
    *state = nullptr;
    request_done(c);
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
    // An IPv6 address in brackets alone is served on the default port.
    if (!where.empty() && where.front() == '[' && where.find(']') == std::string::npos)
        return "\"" + where + "\" is not an IPv6 address in brackets";
    if (where.size() >= 2 && where.front() == '[' && where.back() == ']') {
        address = where.substr(1, where.size() - 2);
        return address.empty() || address.find(':') == std::string::npos
                   ? "\"" + where + "\" is not an IPv6 address in brackets"
                   : "";
    }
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
          const std::string& token_file, bool write_links) {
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
    const mode_t mask = umask(022);
    umask(mask);
    x_side side(d, program, write_links, mask);
    if (find_demo_windows(d).empty()) {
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
    // middle of one, holds none of the others up. A few connections an address, so that no
    // one device fills the 1000; a request whole within its deadline (the watchdog), and a
    // connection idle between requests let go soon.
    MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | (v6 ? MHD_USE_IPv6 : 0), 0, nullptr,
        nullptr, &on_request, &s, MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_TIMEOUT,
        IDLE_SECONDS, MHD_OPTION_CONNECTION_LIMIT, 1000u, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        PER_ADDRESS, MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(32 * 1024),
        MHD_OPTION_NOTIFY_COMPLETED, &on_completed, nullptr, MHD_OPTION_NOTIFY_CONNECTION,
        &on_connection, nullptr, MHD_OPTION_END);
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
    // The address, with its QR code on a terminal; shown again once the log's lines would
    // have scrolled it off the terminal's screen.
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    const std::string banner = url + "\n" + (terminal ? qr_lines(url) : "");
    const int banner_lines = int(std::count(banner.begin(), banner.end(), '\n'));
    int logged = 0;
    fputs(banner.c_str(), stdout);
    fflush(stdout);
    if (terminal)
        side.after_log = [&] {
            winsize size = {};
            const int rows =
                ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 24;
            // Once the lines since would have scrolled it off; where it is taller than the
            // screen, once they fill half of it.
            if (++logged < std::max(rows - banner_lines, rows / 2))
                return;
            logged = 0;
            fputs(banner.c_str(), stdout);
            fflush(stdout);
        };

    std::atomic<bool> stop{false};
    std::thread watchdog(watch_deadlines, std::cref(stop));
    int sig = 0;
    sigwait(&stops, &sig);
    stop = true;
    watchdog.join();
    MHD_stop_daemon(daemon); // which closes the listening socket
    XCloseDisplay(d);
    return 0;
}
