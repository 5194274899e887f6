// A file written whole: a new file beside the old one, written, synced, renamed over it, and
// the folder synced, so that a reader sees the old file or the new one, never half of one, and
// a crash leaves one of them. demo-assets make writes a show's files with it; demo-remote serve
// saves captions.txt with it as an editor saves, keeping what the old file was (its mode
// without set-id bits, its owner and group, its extended attributes and so its ACL).
#include "show.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <vector>

bool same_stamp(const file_stamp& a, const file_stamp& b) {
    return a.exists == b.exists && (!a.exists || (a.dev == b.dev && a.ino == b.ino &&
                                                  a.size == b.size && a.mtime_ns == b.mtime_ns));
}

namespace {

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

int sync_path(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int synced = fsync(fd);
    const int error = errno;
    close(fd);
    errno = error;
    return synced;
}

int write_whole(const std::string& path, const std::function<bool(const std::string&)>& write,
                mode_t mode, const std::function<bool()>& still_so) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    const int made = mkostemp(&temp[0], O_CLOEXEC);
    if (made < 0)
        return errno;
    close(made);
    errno = 0;
    int error = 0;
    if (!write(temp))
        error = errno != 0 ? errno : EIO;
    // mkostemp makes the file for its owner alone; it gets the mode asked for.
    if (error == 0 && chmod(temp.c_str(), mode) != 0)
        error = errno;
    if (error == 0 && sync_path(temp) != 0)
        error = errno;
    if (error == 0 && still_so && !still_so())
        error = ESTALE;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        return error;
    }
    sync_path(folder.empty() ? "/" : folder);
    return 0;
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
    }
    if (expected != nullptr && !same_stamp(*expected, stamp_of(path)))
        return replaced::raced;
    replaced kind = replaced::done;
    auto fail = [&](replaced k, const std::string& reason) {
        if (kind == replaced::done) {
            kind = k;
            why = reason;
        }
        return false;
    };
    // What the old file was: its owner and group (a user may give a file only a group of
    // their own; where either cannot be kept, no save), and its attributes; then the bytes.
    const auto fill = [&](const std::string& temp) {
        const int fd = open(temp.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return fail(replaced::failed, system_reason(errno));
        bool ok = true;
        if (exists && (st.st_uid != geteuid() || st.st_gid != getegid()) &&
            fchown(fd, st.st_uid, st.st_gid) != 0)
            ok = fail(replaced::refused, st.st_uid != geteuid()
                                             ? "it belongs to another user, whom a save cannot keep"
                                             : "its group is one a save cannot keep");
        if (ok && exists) {
            const int old = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            const std::string attributes =
                old >= 0 ? copy_attributes(old, fd) : system_reason(errno);
            if (old >= 0)
                close(old);
            if (!attributes.empty())
                ok = fail(replaced::refused, attributes);
        }
        for (size_t done = 0; ok && done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno != EINTR)
                ok = fail(replaced::failed, system_reason(errno));
            else if (n > 0)
                done += size_t(n);
        }
        if (close(fd) != 0 && ok)
            ok = fail(replaced::failed, system_reason(errno));
        return ok;
    };
    // The last look before the rename: a save made since the read is not undone.
    bool raced = false;
    const auto still_so = [&] {
        raced = expected != nullptr && !same_stamp(*expected, stamp_of(path));
        return !raced;
    };
    const int error = write_whole(path, fill, exists ? (st.st_mode & 01777) : new_mode, still_so);
    if (raced)
        return replaced::raced;
    if (error != 0 && kind == replaced::done)
        fail(replaced::failed, system_reason(error));
    return kind;
}
