// A file written whole, as an editor saves it: a new file beside the old one, written, synced,
// given what the old one was (its mode without set-id bits, its owner and group, its extended
// attributes and so its ACL), renamed over it, and the folder synced. demo-remote serve saves
// captions.txt with it; a reader sees the old file or the new one, never half of one.
#include "show.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

namespace {

bool same_stamp(const file_stamp& a, const file_stamp& b) {
    return a.exists == b.exists && (!a.exists || (a.dev == b.dev && a.ino == b.ino &&
                                                  a.size == b.size && a.mtime_ns == b.mtime_ns));
}

// Every extended attribute of from onto to: "" when all are there, else why not.
std::string copy_attributes(int from, int to) {
    ssize_t n = flistxattr(from, nullptr, 0);
    if (n < 0)
        return errno == ENOTSUP ? "" : system_reason(errno);
    std::vector<char> names(size_t(n) + 1);
    n = flistxattr(from, names.data(), names.size());
    if (n < 0)
        return system_reason(errno);
    for (ssize_t at = 0; at < n;) {
        const char* name = names.data() + at;
        at += ssize_t(strlen(name)) + 1;
        const ssize_t size = fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            return system_reason(errno);
        std::vector<char> value(size_t(size) + 1);
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got < 0)
            return system_reason(errno);
        if (fsetxattr(to, name, value.data(), size_t(got), 0) != 0)
            return "its extended attribute " + std::string(name) + " cannot be kept (" +
                   system_reason(errno) + ")";
    }
    return "";
}

} // namespace

file_stamp stamp_of(const std::string& path) {
    file_stamp s;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = uint64_t(st.st_dev);
    s.ino = uint64_t(st.st_ino);
    s.size = int64_t(st.st_size);
    s.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

replaced replace_file(const std::string& path, const std::string& bytes, const file_stamp* expected,
                      mode_t new_mode, std::string& why) {
    why.clear();
    struct stat st;
    const bool exists = lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        why = system_reason(errno);
        return replaced::failed;
    }
    int old = -1;
    if (exists) {
        if (S_ISLNK(st.st_mode)) {
            why = "it is a symbolic link";
            return replaced::refused;
        }
        if (!S_ISREG(st.st_mode)) {
            why = "it is not a regular file";
            return replaced::refused;
        }
        // No write permission for anyone is read-only whoever saves, root included.
        if ((st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0) {
            why = (st.st_mode & 0222) == 0 || errno == EACCES || errno == EROFS
                      ? "it is read-only"
                      : system_reason(errno);
            return replaced::refused;
        }
        if (st.st_nlink > 1) {
            why = "it has other hard links, which a save would part from it";
            return replaced::refused;
        }
        old = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (old < 0) {
            why = system_reason(errno);
            return replaced::failed;
        }
    }
    if (expected != nullptr && !same_stamp(*expected, stamp_of(path))) {
        if (old >= 0)
            close(old);
        return replaced::raced;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) {
        why = system_reason(errno);
        if (old >= 0)
            close(old);
        return replaced::failed;
    }
    replaced kind = replaced::done;
    auto fail = [&](replaced k, const std::string& reason) {
        if (kind == replaced::done) {
            kind = k;
            why = reason;
        }
    };
    // What the old file was: its owner and group (a user may give a file only a group of
    // their own; where either cannot be kept, no save), its mode, and its attributes.
    if (exists && (st.st_uid != geteuid() || st.st_gid != getegid()) &&
        fchown(fd, st.st_uid, st.st_gid) != 0)
        fail(replaced::refused, st.st_uid != geteuid()
                                    ? "it belongs to another user, whom a save cannot keep"
                                    : "its group is one a save cannot keep");
    if (fchmod(fd, exists ? (st.st_mode & 01777) : new_mode) != 0)
        fail(replaced::failed, system_reason(errno));
    if (old >= 0 && kind == replaced::done) {
        const std::string attributes = copy_attributes(old, fd);
        if (!attributes.empty())
            fail(replaced::refused, attributes);
    }
    if (old >= 0)
        close(old);
    for (size_t done = 0; kind == replaced::done && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            fail(replaced::failed, system_reason(errno));
        else if (n > 0)
            done += size_t(n);
    }
    if (kind == replaced::done && fsync(fd) != 0)
        fail(replaced::failed, system_reason(errno));
    if (close(fd) != 0)
        fail(replaced::failed, system_reason(errno));
    // The last look before the rename: a save made since the read is not undone.
    if (kind == replaced::done && expected != nullptr && !same_stamp(*expected, stamp_of(path)))
        kind = replaced::raced;
    if (kind == replaced::done && rename(temp.c_str(), path.c_str()) != 0)
        fail(replaced::failed, system_reason(errno));
    if (kind != replaced::done) {
        unlink(temp.c_str());
        return kind;
    }
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return replaced::done;
}
