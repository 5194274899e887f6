// demo-record's rooms: what a recording is (its kind, its length, its frames' times) and the
// progress line, as plain values (plan.cpp); and the file it writes through FFmpeg's libraries
// (encode.cpp). The command line and the frames' drawing are demo_record.cpp's.
#pragma once

#include "show.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

// What a file's extension asks for: .mp4 (H.264), .webm (VP9), .mkv (FFV1, lossless), .mov
// (ProRes 4444, for editors) or .png (one frame). Upper case is taken too.
enum class record_kind { none, mp4, webm, mkv, mov, png };
record_kind kind_of(const std::string& path);
// How the kind is named to the user: "an .mp4", ...
std::string kind_text(record_kind kind);

// A length of time as a user gives it ("60", "1.5", "0.25"): whole seconds or a fraction of up to
// six places, at most a day. In microseconds; "" when it is one, else what is wrong with it.
const int64_t RECORD_MAX_US = int64_t(86400) * 1000000;
std::string parse_seconds(const std::string& text, int64_t& us);
// The frames of us microseconds at rate r: the time over the period, to the nearest, and at
// least one.
int64_t frames_in(int64_t us, const frame_rate& r);
// The captions' moment ns nanoseconds into a recording that started at wall-clock time
// start_ms (milliseconds since 1970): the steady clock counts from 0 there.
caption_moment moment_at(int64_t start_ms, int64_t ns);

// n frames at rate r in seconds, to the thousandth: "60.467".
std::string seconds_text(int64_t n, const frame_rate& r);

// The line that shows a recording's progress on a terminal: the frames done of all, the rate
// over the time so far, and the time left at that rate.
std::string progress_text(int64_t done, int64_t total, int64_t elapsed_ns);

// The processors the recorder may use: those of its affinity (affinity, from
// sched_getaffinity), fewer where a container's quota (cpu_max, the text of cgroup v2's
// cpu.max: "max 100000" or "200000 100000", "" when there is none) allows fewer, at least one.
int processors_allowed(int affinity, const std::string& cpu_max);
// The same under every cgroup from the process's own to the root: proc_cgroup is the text of
// /proc/self/cgroup, whose "0::" line names the process's cgroup v2, and each cgroup's cpu.max
// is read under sys_root (/sys/fs/cgroup). A quota nested anywhere on the way counts, as the
// kernel holds the process to each of them.
int processors_in_cgroups(int affinity, const std::string& proc_cgroup,
                          const std::string& sys_root);

// The encoder of a kind: FFmpeg's name for it, and how the user knows it.
struct encoder_name {
    const char* ffmpeg;
    const char* shown;
};
encoder_name encoder_of(record_kind kind);
// FFmpeg says nothing on standard error: the program's one line says what failed.
void quiet_ffmpeg();
// "" when the system's FFmpeg has the kind's encoder, else the line that says it lacks it.
std::string missing_encoder(record_kind kind);
// "" when a frame of that size can be written as that kind, else why not.
std::string size_refused(record_kind kind, const stage& size);
// The even size nearest below size that a window may take: what an .mp4 is offered instead.
stage even_stage(const stage& size);

// The file a recording makes at target (an absolute path; file is the name the user gave, for
// the lines), from before its first frame until it takes that name whole (place.cpp). Each step
// gives "" or the line that says what failed; whatever is not named is taken away.
class file_in_making {
  public:
    file_in_making() = default;
    ~file_in_making();
    file_in_making(const file_in_making&) = delete;
    file_in_making& operator=(const file_in_making&) = delete;
    std::string make(const std::string& target, const std::string& file);
    // What the writer opens: the unnamed file through /proc, or its hidden name.
    const std::string& path() const { return path_; }
    // Named as the target, once synced, and the folder synced after (the show library's rule
    // for a file written whole); without force never over a file that is there.
    std::string name(bool force);
    // Lets go of the file and takes away what it left.
    void discard();

  private:
    std::string take_name(bool force);
    std::string target_, file_, path_;
    int unnamed_ = -1;   // the O_TMPFILE descriptor, or -1
    std::string hidden_; // the hidden name it has, if any
};

// A file being written: frames of one size at one rate, encoded and put into the kind's
// container at path (the temporary file beside the one asked for, which the lines name as
// shown). Each step gives "" or the line that says what failed; after a failure the writer only
// lets go of what it holds.
class recording {
  public:
    recording();
    ~recording();
    recording(const recording&) = delete;
    recording& operator=(const recording&) = delete;
    // With alpha, the frames carry their opacity, which the kind keeps: VP9's alpha in a
    // .webm, ProRes 4444's in a .mov, a .png's RGBA.
    std::string open(record_kind kind, const std::string& path, const std::string& shown,
                     const stage& size, const frame_rate& rate, bool alpha = false);
    // The next frame, a 32-bit surface of the size opened with (red in bits 16 to 23, and with
    // alpha its opacity in bits 24 to 31).
    std::string add(const SDL_Surface* frame);
    // The frames still in the encoder, then the container's end; the file is then whole.
    std::string finish();

  private:
    struct state;
    std::unique_ptr<state> s_;
};
