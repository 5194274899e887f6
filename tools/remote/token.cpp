// demo-remote serve's token: a new one from the system's generator, or the one a token file
// keeps, held to the rules a secret's file must keep. serve.cpp calls it.
#include "serve.h"
#include "show.h"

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

// Why a file holding a secret (what it holds: "token", "password") may be known to others, as a
// line naming it, or "": it must be a regular file of this user's that no one else may read.
static std::string kept_to_ourselves(const std::string& file, const char* what) {
    const std::string why = not_a_regular_file(file);
    if (!why.empty())
        return file + ": " + why;
    struct stat st;
    if (stat(file.c_str(), &st) != 0)
        return file + ": " + system_reason(errno);
    if (st.st_uid != geteuid())
        return file + ": it belongs to another user, who would know the " + what;
    if ((st.st_mode & 077) != 0)
        return file + ": other users may read it (chmod 600 it)";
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
    const std::string shared = kept_to_ourselves(file, "token");
    if (!shared.empty())
        return shared;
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

std::string secret_from(const std::string& file, std::string& secret) {
    const std::string shared = kept_to_ourselves(file, "password");
    if (!shared.empty())
        return shared;
    FILE* in = fopen(file.c_str(), "rb");
    if (in == nullptr)
        return file + ": " + system_reason(errno);
    char buf[1025] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, in);
    const bool more = fgetc(in) != EOF;
    fclose(in);
    std::string text(buf, n);
    // Its first line; a line end after it is no part of the password.
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (more || text.size() > 512 || text.find('\0') != std::string::npos)
        return file + ": not a password (one line of at most 512 bytes)";
    secret = text;
    return "";
}
