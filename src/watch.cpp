// Watching the show's captions.txt while the show runs: the frame loop calls watch_captions once
// a pass; start-up marks the file as it read it. A change is taken once it has settled.
#include "demo.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

const char* const kFile = "captions.txt";
const int64_t kPollMs = 250;   // one look at the file this often, and no more
const int64_t kSettleMs = 300; // a change is read once the file has stayed so this long

// What a look at the file sees: enough to tell an edit, a rename over it or a removal.
struct stamp {
    bool exists = false; // there is something named captions.txt, even a link to nowhere
    dev_t dev = 0;
    ino_t ino = 0, link_ino = 0;
    off_t size = 0;
    long mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0, link_ctime_s = 0, link_ctime_ns = 0;
    bool operator!=(const stamp& o) const {
        return exists != o.exists || dev != o.dev || ino != o.ino || link_ino != o.link_ino ||
               size != o.size || mtime_s != o.mtime_s || mtime_ns != o.mtime_ns ||
               ctime_s != o.ctime_s || ctime_ns != o.ctime_ns || link_ctime_s != o.link_ctime_s ||
               link_ctime_ns != o.link_ctime_ns;
    }
};

stamp look() {
    stamp s;
    struct stat st;
    if (lstat(kFile, &st) != 0)
        return s;
    s.exists = true;
    s.link_ino = st.st_ino;
    s.link_ctime_s = st.st_ctim.tv_sec;
    s.link_ctime_ns = st.st_ctim.tv_nsec;
    if (stat(kFile, &st) == 0) {
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtime_s = st.st_mtim.tv_sec;
        s.mtime_ns = st.st_mtim.tv_nsec;
        s.ctime_s = st.st_ctim.tv_sec;
        s.ctime_ns = st.st_ctim.tv_nsec;
    }
    return s;
}

stamp seen;             // the file as its captions were last taken, or found unusable
stamp pending;          // a change not yet settled
bool waiting = false;   // there is one
int64_t changed_at = 0; // when it was seen last to change
int64_t next_look = 0;

void say(const std::string& line) {
    fprintf(stderr, "%s: %s; keeping the captions in use\n", kFile, line.c_str());
}

} // namespace

void start_watching(int64_t now_ms) {
    seen = look();
    waiting = false;
    next_look = now_ms + kPollMs;
}

void watch_captions(const caption_moment& now) {
    if (now.ms < next_look)
        return;
    next_look = now.ms + kPollMs;
    const stamp s = look();
    if (s != (waiting ? pending : seen)) {
        pending = s;
        waiting = true;
        changed_at = now.ms;
        return;
    }
    if (!waiting || now.ms - changed_at < kSettleMs)
        return;
    waiting = false;
    const bool was_there = seen.exists;
    seen = s;
    if (!s.exists) {
        if (was_there)
            say("removed");
        return;
    }
    const caption_file file = read_captions(kFile);
    if (!file.error.empty())
        say(file.error);
    else
        take_captions(file, now);
}
