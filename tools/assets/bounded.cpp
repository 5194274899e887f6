// The user's logo decoded in a child process of its own, held to a limit of memory and of the
// processor, for `make` (make.cpp): a decoder may take without end on a file made for it (a
// JPEG of endless scans, an SVG of chained blurs), and only a process can be stopped whatever it
// does. The child runs decode_logo (decode.cpp) and sends back its answer and the pixels.
#include "assets.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool read_all(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool write_text(int fd, const std::string& s) {
    const uint32_t n = uint32_t(s.size());
    return write_all(fd, &n, sizeof n) && write_all(fd, s.data(), s.size());
}

bool read_text(int fd, std::string& s) {
    uint32_t n = 0;
    if (!read_all(fd, &n, sizeof n) || n > 65536)
        return false;
    s.resize(n);
    return read_all(fd, &s[0], n);
}

// The child: the limits, the decoding, and its answer on fd: the reason, the note, the size
// and the pixels.
[[noreturn]] void decode_in_child(int fd, const std::string& path, int box) {
    // A sanitizer's shadow memory is address space of its own; its builds keep the time limit.
#if defined(__SANITIZE_ADDRESS__)
#define DEMO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEMO_SANITIZED 1
#endif
#endif
#ifndef DEMO_SANITIZED
    // The limit is on address space, which glibc reserves 64 MB of for each thread's own heap:
    // a few of GLib's and glycin's threads, more where the machine is busy, would reach it with
    // nothing decoded. One heap for every thread, here and in the loaders it starts, keeps the
    // limit one on memory used.
    mallopt(M_ARENA_MAX, 1);
    setenv("MALLOC_ARENA_MAX", "1", 1);
    const rlim_t bytes = rlim_t(DECODE_MEMORY_MB) << 20;
    const rlimit memory = {bytes, bytes};
    setrlimit(RLIMIT_AS, &memory);
#endif
    const rlimit cpu = {rlim_t(DECODE_SECONDS), rlim_t(DECODE_SECONDS) + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    // Waiting counts too: a decoder blocked on nothing is stopped as one that computes. The
    // limits' signals end the child whatever the parent made of them (SDL 1.2 takes SIGALRM
    // for its timers).
    sigset_t limits;
    sigemptyset(&limits);
    for (int sig : {SIGALRM, SIGXCPU}) {
        signal(sig, SIG_DFL);
        sigaddset(&limits, sig);
    }
    sigprocmask(SIG_UNBLOCK, &limits, nullptr);
    alarm(unsigned(DECODE_SECONDS) + 2);
    rgba_image logo;
    std::string note, why;
    try {
        why = decode_logo(path, box, logo, note);
    } catch (const std::bad_alloc&) {
        _exit(3);
    }
    const int32_t size[2] = {logo.w, logo.h};
    const bool sent = write_text(fd, why) && write_text(fd, note) &&
                      write_all(fd, size, sizeof size) &&
                      write_all(fd, logo.px.data(), logo.px.size());
    _exit(sent ? 0 : 4);
}

} // namespace

std::string read_logo(const std::string& path, int box, rgba_image& logo, std::string& note) {
    logo = rgba_image();
    note.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return reason(errno);
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        return reason(error);
    }
    if (child == 0) {
        close(fds[0]);
        decode_in_child(fds[1], path, box);
    }
    close(fds[1]);
    timespec began;
    clock_gettime(CLOCK_MONOTONIC, &began);
    std::string why;
    int32_t size[2] = {0, 0};
    bool whole = read_text(fds[0], why) && read_text(fds[0], note) &&
                 read_all(fds[0], size, sizeof size) && size[0] >= 0 && size[1] >= 0 &&
                 int64_t(size[0]) * size[1] <= IMAGE_PIXELS_MAX;
    if (whole && size[0] > 0 && size[1] > 0) {
        logo = rgba_image(size[0], size[1]);
        whole = read_all(fds[0], logo.px.data(), logo.px.size());
    }
    close(fds[0]);
    int status = 0;
    rusage used = {};
    while (wait4(child, &status, 0, &used) < 0 && errno == EINTR) {
    }
    timespec ended;
    clock_gettime(CLOCK_MONOTONIC, &ended);
    // The time it took, and the processor's, its loaders' processes included (GdkPixbuf's
    // newest loaders decode in processes of their own, which the limits stop as well, and then
    // say only that they were lost).
    const double wall =
        double(ended.tv_sec - began.tv_sec) + double(ended.tv_nsec - began.tv_nsec) / 1e9;
    const double cpu = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                       double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    const bool out_of_time = wall >= DECODE_SECONDS || cpu >= DECODE_SECONDS - 0.5;
    if (whole && WIFEXITED(status) && WEXITSTATUS(status) == 0 && (why.empty() || !out_of_time))
        return why;
    logo = rgba_image();
    note.clear();
    // Each way the child can end, told as it is: the processor's limit sends SIGXCPU and at
    // its hard value SIGKILL, the alarm SIGALRM; the memory limit makes an allocation fail,
    // which our code answers with status 3 and GLib's with abort(). A SIGKILL before the
    // processor's limit came from outside, as the kernel's out-of-memory killer sends it.
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (signal == SIGXCPU || signal == SIGALRM || out_of_time)
        return "took more than " + std::to_string(DECODE_SECONDS) +
               " seconds to decode, far more than any logo needs; save it as PNG at the size it "
               "is shown";
    if (signal == SIGABRT || (WIFEXITED(status) && WEXITSTATUS(status) == 3))
        return "needs more than " + std::to_string(DECODE_MEMORY_MB / 1024) +
               " GB to decode, far more than any logo needs; save it as PNG at the size it is "
               "shown";
    if (signal == SIGKILL)
        return "its decoder was killed from outside (SIGKILL), as the system does when it runs "
               "short of memory; try again, or save it as PNG at the size it is shown";
    if (signal != 0) {
        const char* name = sigabbrev_np(signal);
        return "its decoder crashed on it (" +
               (name ? "SIG" + std::string(name) : "signal " + std::to_string(signal)) + ": " +
               strsignal(signal) + "); save it as PNG";
    }
    return "its decoder stopped on it; save it as PNG";
}
