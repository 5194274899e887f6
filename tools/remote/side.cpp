// The web remote's world (serve.h's x_side): the demo windows of this user's demo processes,
// the keys sent to them, and their show's captions.txt, read and saved as an editor saves it.
// serve.cpp hands it to the answers (api.cpp).
#include "serve.h"

#include <X11/extensions/XRes.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

int64_t now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// What a link in /proc leads to, "" when it cannot be read.
std::string proc_link(pid_t pid, const char* what) {
    char target[PATH_MAX + 1];
    const std::string link = "/proc/" + std::to_string(pid) + "/" + what;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : "";
}

} // namespace

pid_t demo_process(Display* d, Window w) {
    XResClientIdSpec owner = {w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    pid_t pid = 0;
    if (XResQueryClientIds(d, 1, &owner, &count, &ids) == Success) {
        for (long i = 0; i < count && pid <= 0; ++i)
            pid = XResGetClientPid(&ids[i]);
        XResClientIdsDestroy(count, ids);
    }
    if (pid <= 0)
        return 0;
    // This user's, and a demo: its program is one of demo's names.
    struct stat st;
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 || st.st_uid != geteuid())
        return 0;
    const std::string exe = proc_link(pid, "exe");
    const std::string name = exe.substr(exe.rfind('/') + 1);
    return name == "demo" || name == "demo_debug" || name == "kolmia-demo" ? pid : 0;
}

std::vector<std::pair<Window, pid_t>> x_side::windows() {
    std::vector<std::pair<Window, pid_t>> ours;
    for (Window w : find_demo_windows(d_))
        if (const pid_t pid = demo_process(d_, w); pid != 0)
            ours.push_back({w, pid});
    return ours;
}

bool x_side::status(std::string& json) {
    for (const auto& [w, pid] : windows())
        if (status_line(d_, w, true, json))
            return true;
    return false;
}

bool x_side::folder(std::string& path) {
    for (const auto& [w, pid] : windows()) {
        path = proc_link(pid, "cwd");
        if (!path.empty() && path[0] == '/')
            return true;
    }
    return false;
}

std::string x_side::press(int n) {
    const std::vector<std::pair<Window, pid_t>> to = windows();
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
    for (const auto& [w, pid] : to)
        send_key(d_, w, code, at);
    XSync(d_, False);
    last_press_ = now_ms();
    return "";
}

bool x_side::load(const std::string& folder, std::string& bytes, std::string& error) {
    const std::string path = folder + "/captions.txt";
    struct stat st;
    read_ = file_stamp();
    const bool found = lstat(path.c_str(), &st) == 0;
    if (!found && errno == ENOENT)
        return false;
    // Another failure (a folder it may not search) is told below, not taken for no file.
    const bool link = found && S_ISLNK(st.st_mode);
    if (link && stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        error = "a link that leads nowhere";
        return true;
    }
    error = not_a_regular_file(path);
    if (!error.empty())
        return true;
    // What a save will replace: the file itself, or where the link leads with --write-links.
    read_ = stamp_of(path);
    if (link)
        if (char* target = realpath(path.c_str(), nullptr)) {
            read_ = stamp_of(target);
            free(target);
        }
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

remote_side::saved x_side::save(const std::string& folder, const std::string& bytes,
                                std::string& why) {
    std::string target = folder + "/captions.txt";
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link may lead anywhere: out of the show, to a script. Written through only when
        // the user said so.
        if (!write_links_) {
            why = "captions.txt is a symbolic link, which serve writes through only with "
                  "--write-links";
            return saved::refused;
        }
        char* real = realpath(target.c_str(), nullptr);
        if (real == nullptr) {
            why = "captions.txt is a link that leads nowhere";
            return saved::refused;
        }
        target = real;
        free(real);
    }
    switch (replace_file(target, bytes, &read_, 0666 & ~mask_, why)) {
    case replaced::done:
        read_ = stamp_of(target);
        return saved::done;
    case replaced::raced:
        return saved::raced;
    case replaced::refused:
        why = "captions.txt: " + why;
        return saved::refused;
    case replaced::failed:
        break;
    }
    return saved::failed;
}

void x_side::log(const std::string& line) {
    fprintf(stderr, "%s: %s\n", program_.c_str(), line.c_str());
    if (after_log)
        after_log();
}
