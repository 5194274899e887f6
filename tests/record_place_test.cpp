// Where demo-record writes and how the file takes its name, on the file systems users record
// onto: one with unnamed files, one without (O_TMPFILE refused), one that refuses renameat2's
// no-replace flag as FUSE and NFS do, and one without hard links either. The file systems
// without are link-time seams over open, renameat2 and link (-Wl,--wrap).
#include "record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int refuse_tmpfile = 0; // errno for open with O_TMPFILE, 0 for the real call
int refuse_flag = 0;    // errno for renameat2 with a flag
int refuse_link = 0;    // errno for link

} // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list ap;
        va_start(ap, flags);
        mode = mode_t(va_arg(ap, int));
        va_end(ap);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && refuse_tmpfile != 0) {
        errno = refuse_tmpfile;
        return -1;
    }
    return __real_open(path, flags, mode);
}
int __real_renameat2(int, const char*, int, const char*, unsigned);
int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    if (flags != 0 && refuse_flag != 0) {
        errno = refuse_flag;
        return -1;
    }
    return __real_renameat2(from_dir, from, to_dir, to, flags);
}
int __real_link(const char*, const char*);
int __wrap_link(const char* from, const char* to) {
    if (refuse_link != 0) {
        errno = refuse_link;
        return -1;
    }
    return __real_link(from, to);
}
}

namespace {

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

struct Place : ::testing::Test {
    std::string folder;
    void SetUp() override {
        char name[] = "/tmp/demo-place-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        refuse_tmpfile = refuse_flag = refuse_link = 0;
    }
    void TearDown() override {
        for (const std::string& e : entries(folder))
            unlink((folder + "/" + e).c_str());
        rmdir(folder.c_str());
        refuse_tmpfile = refuse_flag = refuse_link = 0;
    }
};

// Each kind of file system: what it refuses, and whether the file being written has a name
// there (only where unnamed files are refused).
struct file_system {
    const char* what;
    int tmpfile, flag, link;
};
const file_system file_systems[] = {
    {"unnamed files", 0, 0, 0},
    {"no unnamed files", EOPNOTSUPP, 0, 0},
    {"FUSE: the no-replace flag refused", EOPNOTSUPP, EINVAL, 0},
    {"an old kernel: renameat2 unknown", EOPNOTSUPP, ENOSYS, 0},
    {"no hard links either", EOPNOTSUPP, EINVAL, EPERM},
    // Some FUSE and network file systems say so as a link across devices, or too many links.
    {"no hard links, told as crossing devices", EOPNOTSUPP, EINVAL, EXDEV},
    {"no hard links, told as too many", EOPNOTSUPP, EINVAL, EMLINK},
};

TEST_F(Place, AFileWhollyWrittenTakesItsNameAndLeavesNothingElse) {
    for (const file_system& fs : file_systems) {
        SCOPED_TRACE(fs.what);
        refuse_tmpfile = fs.tmpfile, refuse_flag = fs.flag, refuse_link = fs.link;
        const std::string target = folder + "/show.mp4";
        {
            file_in_making made;
            ASSERT_EQ(made.make(target, "show.mp4"), "");
            write(made.path(), "frames");
            // Where unnamed files are had, nothing is seen in the folder while writing.
            EXPECT_EQ(entries(folder).size(), fs.tmpfile == 0 ? 0u : 1u);
            EXPECT_EQ(made.name(false), "");
        }
        EXPECT_EQ(entries(folder), std::vector<std::string>{"show.mp4"});
        EXPECT_EQ(contents(target), "frames");
        unlink(target.c_str());
    }
}

TEST_F(Place, AFileThatAppearedMeanwhileIsKeptWithoutForceAndReplacedWithIt) {
    for (const file_system& fs : file_systems) {
        SCOPED_TRACE(fs.what);
        refuse_tmpfile = fs.tmpfile, refuse_flag = fs.flag, refuse_link = fs.link;
        const std::string target = folder + "/show.mp4";
        for (bool force : {false, true}) {
            {
                file_in_making made;
                ASSERT_EQ(made.make(target, "out/show.mp4"), "");
                write(made.path(), "frames");
                write(target, "mine");
                EXPECT_EQ(made.name(force),
                          force ? ""
                                : "out/show.mp4 appeared meanwhile; give --force to replace it");
            }
            EXPECT_EQ(entries(folder), std::vector<std::string>{"show.mp4"});
            EXPECT_EQ(contents(target), force ? "frames" : "mine");
            unlink(target.c_str());
        }
    }
}

TEST_F(Place, WhatIsNotNamedIsTakenAway) {
    for (const file_system& fs : file_systems) {
        SCOPED_TRACE(fs.what);
        refuse_tmpfile = fs.tmpfile;
        // Let go of on purpose, and in an exception's unwinding.
        {
            file_in_making made;
            ASSERT_EQ(made.make(folder + "/a.mkv", "a.mkv"), "");
            write(made.path(), "half");
            made.discard();
        }
        try {
            file_in_making made;
            ASSERT_EQ(made.make(folder + "/b.mkv", "b.mkv"), "");
            write(made.path(), "half");
            throw std::runtime_error("in the middle");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(entries(folder), std::vector<std::string>{});
    }
}

TEST_F(Place, AFolderThatIsNoneIsNamedAsTheUserGaveIt) {
    file_in_making made;
    EXPECT_EQ(made.make(folder + "/gone/x.mp4", "gone/x.mp4"),
              "cannot write in gone: no such folder");
    EXPECT_EQ(made.make("/proc/x.png", "/proc/x.png").rfind("cannot write in /proc: ", 0), 0u);
}

} // namespace
