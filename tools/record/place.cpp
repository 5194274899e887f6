// Where a recording is written and how it takes its name: demo_record.cpp makes the file here
// before the first frame and names it here once it is whole. The file has no name while it is
// written, where the file system allows (O_TMPFILE), so that nothing is left whatever ends the
// program; elsewhere a hidden name beside the target, taken away on every ending the program
// sees. Without --force a file that appeared at the target meanwhile is never replaced.
#include "record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder part of a path, with its slash ("/home/me/"), or "" for none.
std::string folder_of(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

// The hidden name beside target that mkstemp fills in.
std::string hidden_pattern(const std::string& target) {
    const size_t slash = target.rfind('/');
    return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
}

// The folder as the user's own file name gives it, for the lines.
std::string shown_folder(const std::string& file) {
    const size_t cut = file.rfind('/');
    return cut == std::string::npos ? "." : cut == 0 ? "/" : file.substr(0, cut);
}

// A file system that cannot honour renameat2's flags says so with these.
bool flag_refused(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// A file system without hard links says so with these.
bool links_refused(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK ||
           error == EXDEV;
}

} // namespace

file_in_making::~file_in_making() {
    discard();
}

std::string file_in_making::make(const std::string& target, const std::string& file) {
    target_ = target;
    file_ = file;
    // Reopened by FFmpeg through /proc, which every Linux with O_TMPFILE has mounted; the mode
    // is any new file's, the umask's.
    const std::string folder = folder_of(target);
    if (access("/proc/self/fd", X_OK) == 0) {
        unnamed_ =
            open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (unnamed_ >= 0) {
            path_ = "/proc/self/fd/" + std::to_string(unnamed_);
            return "";
        }
    }
    std::string name = hidden_pattern(target);
    const int fd = mkstemp(&name[0]);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        const bool missing = stat((folder.empty() ? "." : folder).c_str(), &st) != 0;
        return "cannot write in " + shown_folder(file) + ": " +
               (missing ? "no such folder" : system_reason(error));
    }
    // The file as any new file of the user's would be, not private as mkstemp makes it.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        // it stays private, which is no failure
    }
    close(fd);
    hidden_ = name;
    path_ = name;
    return "";
}

std::string file_in_making::name(bool force) {
    // Its bytes on the disk before it has its name, and its name after.
    if (sync_path(path_) != 0)
        return "cannot name it " + file_ + ": " + system_reason(errno);
    const std::string why = take_name(force);
    if (why.empty())
        sync_path(folder_of(target_).empty() ? "." : folder_of(target_));
    return why;
}

std::string file_in_making::take_name(bool force) {
    const std::string appeared = file_ + " appeared meanwhile; give --force to replace it";
    const auto failed = [&](int error) {
        return error == EEXIST ? appeared : "cannot name it " + file_ + ": " + system_reason(error);
    };
    if (unnamed_ >= 0) {
        // A link never replaces what is there; with --force it goes in under a hidden name
        // first and is renamed over the target.
        if (!force) {
            if (linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0)
                return failed(errno);
            discard();
            return "";
        }
        std::string name;
        for (int tries = 0;; ++tries) {
            name = hidden_pattern(target_);
            // mkstemp's name without its file: the link must make it.
            const int fd = mkstemp(&name[0]);
            if (fd < 0)
                return failed(errno);
            close(fd);
            unlink(name.c_str());
            if (linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                break;
            if (errno != EEXIST || tries == 100)
                return failed(errno);
        }
        discard();
        hidden_ = name;
    }
    if (force) {
        if (rename(hidden_.c_str(), target_.c_str()) != 0)
            return failed(errno);
        hidden_.clear();
        return "";
    }
    if (renameat2(AT_FDCWD, hidden_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
        hidden_.clear();
        return "";
    }
    if (!flag_refused(errno))
        return failed(errno);
    // FUSE, NFS and WSL's drives refuse the flag: a second link, which never replaces, then the
    // hidden name let go.
    if (link(hidden_.c_str(), target_.c_str()) == 0) {
        unlink(hidden_.c_str());
        hidden_.clear();
        return "";
    }
    if (!links_refused(errno))
        return failed(errno);
    // No hard links either (a FAT drive, some FUSE file systems): the target looked at just
    // before the rename, the one way left.
    struct stat st;
    if (lstat(target_.c_str(), &st) == 0)
        return appeared;
    if (rename(hidden_.c_str(), target_.c_str()) != 0)
        return failed(errno);
    hidden_.clear();
    return "";
}

void file_in_making::discard() {
    if (unnamed_ >= 0)
        close(unnamed_);
    unnamed_ = -1;
    if (!hidden_.empty())
        unlink(hidden_.c_str());
    hidden_.clear();
}
