#!/usr/bin/python3
"""demo at its real pacing in an X server: the time from start to the first frame shown, the
frame rate, and the share of one core it takes, from /proc over several seconds.

real_pacing.py <demo> <first_flip.so> <folder with the sample assets> [seconds [logo px]]

With a logo size the sample logo is scaled to that many pixels square (ImageMagick, nearest
neighbour) and stands for the sample's v.png.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from xdemo import Demo, require_tools, sample_folder, tool  # noqa: E402


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime


def main():
    require_tools("real_pacing")
    demo_path, shim, assets = sys.argv[1:4]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 10
    logo_px = int(sys.argv[5]) if len(sys.argv) > 5 else None
    os.environ["DEMO_ASSETS"] = os.path.abspath(assets)

    def scale_logo(folder):
        logo = os.path.join(folder, "v.png")
        subprocess.run([tool("convert"), logo, "-filter", "point", "-resize",
                        "%dx%d" % (logo_px, logo_px), "PNG32:" + logo], check=True)
    folder = sample_folder(scale_logo if logo_px else None)
    demo = Demo(os.path.abspath(demo_path), folder,
                env={"LD_PRELOAD": os.path.abspath(shim)})
    try:
        flips = []  # (frame number, monotonic time) every 100 frames
        started = None
        while True:
            line = demo.proc.stderr.readline().decode()
            if not line:
                raise RuntimeError("the program ended before showing a frame")
            if line.startswith("start "):
                started = float(line.split()[1])
            if line.startswith("flip "):
                _, n, t = line.split()
                flips.append((int(n), float(t)))
                break
        first_frame = flips[0][1] - started
        time.sleep(2)  # past the start
        cpu0, wall0 = cpu_seconds(demo.proc.pid), time.monotonic()
        time.sleep(seconds)
        cpu1, wall1 = cpu_seconds(demo.proc.pid), time.monotonic()
        demo.find_window()
        demo.key("Escape")
        _, _, err = demo.wait()
        flips += [(int(n), float(t)) for _, n, t in
                  (line.split() for line in err.splitlines() if line.startswith("flip "))]
    finally:
        demo.close()
    if len(flips) < 3:
        raise RuntimeError("too few frames to tell the rate: %s" % flips)
    (n0, t0), (n1, t1) = flips[1], flips[-1]
    print("start to first frame shown: %.0f ms" % (first_frame * 1000))
    print("frames per second: %.1f" % ((n1 - n0) / (t1 - t0)))
    print("share of one core over %.0f s: %.1f%%" % (wall1 - wall0,
                                                    100 * (cpu1 - cpu0) / (wall1 - wall0)))


if __name__ == "__main__":
    main()
