#!/usr/bin/python3
"""How fast demo-record makes a video: the sample show as a 1920 x 1080 .mp4 at 60 frames a
second, 60 seconds of it unless told otherwise, in the time it takes (the median of the rounds)
and as a multiple of real time, with the processor time it used.

record_speed.py <demo-record> <show folder> [seconds] [rounds] [kind]
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    if len(sys.argv) < 3:
        print("usage: record_speed.py DEMO_RECORD FOLDER [SECONDS] [ROUNDS] [mp4|webm|mkv]",
              file=sys.stderr)
        return 2
    program, show = sys.argv[1:3]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    kind = sys.argv[5] if len(sys.argv) > 5 else "mp4"
    out = tempfile.mkdtemp(prefix="demo-record-speed-")
    try:
        walls, cpus = [], []
        for _ in range(rounds):
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.monotonic()
            subprocess.run([program, os.path.join(out, "bench." + kind), "--force", "--seconds",
                            "%g" % seconds, "--size", "1920x1080", "--fps", "60", "--seed", "1",
                            show], check=True)
            walls.append(time.monotonic() - start)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpus.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
        size = os.path.getsize(os.path.join(out, "bench." + kind))
    finally:
        shutil.rmtree(out, True)
    wall = statistics.median(walls)
    print("%g s of 1920x1080 at 60 as .%s on %d processors: %.1f s (median of %d), %.2f x real "
          "time, %.1f s of processor time, %.1f MB"
          % (seconds, kind, len(os.sched_getaffinity(0)), wall, rounds, seconds / wall,
             statistics.median(cpus), size / 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(main())
