#!/usr/bin/python3
"""How fast demo-record makes a video, and in how much memory: the sample show at 60 frames a
second, 1920 x 1080 and 60 seconds of it unless told otherwise, in the time it takes (the median
of the rounds) and as a multiple of real time, with the processor time it used and its peak
resident memory (the largest of the rounds).

record_speed.py <demo-record> <show folder> [seconds] [rounds] [kind] [size] [option ...]

Options after the size go to demo-record as they are (--background none, say); --against-ffmpeg
(with mp4) also times FFmpeg's own x264 at the same settings on the same frames, read raw from
a file that demo-record's lossless recording of them was decoded into, on the same processors,
and says how the recorder's time compares with it.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    if len(sys.argv) < 3:
        print("usage: record_speed.py DEMO_RECORD FOLDER [SECONDS] [ROUNDS] "
              "[mp4|webm|mkv|mov] [WxH] [OPTION...]", file=sys.stderr)
        return 2
    program, show = sys.argv[1:3]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    kind = sys.argv[5] if len(sys.argv) > 5 else "mp4"
    size = sys.argv[6] if len(sys.argv) > 6 else "1920x1080"
    extra = sys.argv[7:]
    against = "--against-ffmpeg" in extra
    extra = [a for a in extra if a != "--against-ffmpeg"]
    out = tempfile.mkdtemp(prefix="demo-record-speed-")
    # The raw frames in memory, where there is a tmpfs: a file written to disk would still be
    # written back while the rounds are timed.
    frames = tempfile.mkdtemp(prefix="demo-record-frames-",
                              dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        raw = raw_frames(program, show, frames, seconds, size) if against else None
        walls, cpus, peaks, encoder = [], [], [], []
        for _ in range(rounds):
            # Each round the recorder, then FFmpeg, so that a machine's drift falls on both.
            start = time.monotonic()
            proc = subprocess.Popen([program, os.path.join(out, "bench." + kind), "--force",
                                     "--seconds", "%g" % seconds, "--size", size, "--fps", "60",
                                     "--seed", "1", *extra, show])
            # The child's own usage, its peak memory among it.
            _, status, usage = os.wait4(proc.pid, 0)
            walls.append(time.monotonic() - start)
            if os.waitstatus_to_exitcode(status) != 0:
                print("record_speed: demo-record failed", file=sys.stderr)
                return 1
            cpus.append(usage.ru_utime + usage.ru_stime)
            peaks.append(usage.ru_maxrss / 1024)
            if raw is not None:
                encoder.append(ffmpeg_time(raw, out, size))
        length = os.path.getsize(os.path.join(out, "bench." + kind))
    finally:
        shutil.rmtree(out, True)
        shutil.rmtree(frames, True)
    wall = statistics.median(walls)
    print("%g s of %s at 60 as .%s on %d processors: %.1f s (median of %d), %.2f x real "
          "time, %.1f s of processor time, %.0f MB at its peak, %.1f MB"
          % (seconds, size, kind, len(os.sched_getaffinity(0)), wall, rounds, seconds / wall,
             statistics.median(cpus), max(peaks), length / 1e6))
    if encoder:
        ffmpeg = statistics.median(encoder)
        print("FFmpeg's x264 alone on the same frames, from raw RGB: %.1f s (median of %d); "
              "the recorder takes %.2f times its time" % (ffmpeg, rounds, wall / ffmpeg))
    return 0


FFMPEG = shutil.which("ffmpeg", path="/usr/bin:/bin") or "ffmpeg"


def raw_frames(program, show, folder, seconds, size):
    """The frames the recorder draws, as raw RGB in a file: its lossless recording decoded."""
    lossless, raw = os.path.join(folder, "frames.mkv"), os.path.join(folder, "frames.rgb")
    subprocess.run([program, lossless, "--force", "--seconds", "%g" % seconds, "--size", size,
                    "--fps", "60", "--seed", "1", show], check=True)
    subprocess.run([FFMPEG, "-nostdin", "-v", "error", "-y", "-i", lossless, "-pix_fmt", "bgr0",
                    "-f", "rawvideo", raw], check=True)
    os.remove(lossless)
    return raw


def ffmpeg_time(raw, out, size):
    """The time FFmpeg takes to make the same .mp4 (x264's veryfast at a rate factor of 18, high
    profile, a key frame every two seconds, BT.709 4:2:0) from the raw frames: what the
    recorder's drawing and conversion add to the encoder is the difference."""
    start = time.monotonic()
    subprocess.run([FFMPEG, "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                    "bgr0", "-s", size, "-r", "60", "-i", raw, "-c:v", "libx264", "-preset",
                    "veryfast", "-crf", "18", "-profile:v", "high", "-g", "120",
                    "-vf", "scale=out_color_matrix=bt709", "-pix_fmt", "yuv420p",
                    "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                    "bt709", os.path.join(out, "ffmpeg.mp4")], check=True)
    return time.monotonic() - start


if __name__ == "__main__":
    sys.exit(main())
