// demo-remote serve's token: a new one from the system's generator, or the one a token file
// keeps, held to the rules a secret's file must keep. serve.cpp calls it.
#include "serve.h"
#include "show.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A file holding a secret (what it holds: "token", "password"), read from the one descriptor
// its checks were made on, so that no file put in its place between them is read instead: a
// regular file of this user's that no one else may read. At most limit bytes, more set when it
// holds more; "" or a line naming the file and why not.
static std::string read_secret(const std::string& file, const std::string& what, size_t limit,
                               std::string& text, bool& more) {
    struct stat st;
    std::string why;
    const int fd = open_regular_file(file, st, why);
    if (fd < 0)
        return file + ": " + why;
    if (st.st_uid != geteuid())
        why = "it belongs to another user, who would know the " + what;
    else if ((st.st_mode & 077) != 0)
        why = "other users may read it (chmod 600 it)";
    text.assign(limit + 1, '\0');
    size_t got = 0;
    while (why.empty() && got < text.size()) {
        const ssize_t n = read(fd, &text[got], text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            why = system_reason(errno);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    if (!why.empty())
        return file + ": " + why;
    more = got > limit;
    text.resize(std::min(got, limit));
    return "";
}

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
    std::string text;
    bool more = false;
    const std::string unread = read_secret(file, "token", 255, text, more);
    if (!unread.empty())
        return unread;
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

std::string secret_from(const std::string& file, std::string& secret) {
    std::string text;
    bool more = false;
    const std::string unread = read_secret(file, "password", 1024, text, more);
    if (!unread.empty())
        return unread;
    // Its first line; a line end after it is no part of the password.
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (more || text.size() > 512 || text.find('\0') != std::string::npos)
        return file + ": not a password (one line of at most 512 bytes)";
    secret = text;
    return "";
}
