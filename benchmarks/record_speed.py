#!/usr/bin/python3
"""How fast demo-record makes a video, and in how much memory: the sample show at 60 frames a
second, 1920 x 1080 and 60 seconds of it unless told otherwise, in the time it takes (the median
of the rounds) and as a multiple of real time, with the processor time it used and its peak
resident memory (the largest of the rounds).

record_speed.py <demo-record> <show folder> [seconds] [rounds] [kind] [size] [option ...]

Options after the size go to demo-record as they are (--background none, say).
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
    out = tempfile.mkdtemp(prefix="demo-record-speed-")
    try:
        walls, cpus, peaks = [], [], []
        for _ in range(rounds):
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
        length = os.path.getsize(os.path.join(out, "bench." + kind))
    finally:
        shutil.rmtree(out, True)
    wall = statistics.median(walls)
    print("%g s of %s at 60 as .%s on %d processors: %.1f s (median of %d), %.2f x real "
          "time, %.1f s of processor time, %.0f MB at its peak, %.1f MB"
          % (seconds, size, kind, len(os.sched_getaffinity(0)), wall, rounds, seconds / wall,
             statistics.median(cpus), max(peaks), length / 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(main())
