#!/usr/bin/python3
"""demo as a stream's capture meets it: the time of every flip over a run in an X server, the
intervals between them, and a capture at the stream's rate laid over them at every phase, which
must find exactly one new frame at each tick; with the share of one core demo took, and the X
server's.

stream_cadence.py [--sdl12-compat] [--size WxH] [--fps RATE] [--capture RATE] <demo>
                  <first_flip.so> <folder with the sample assets> [seconds]

Without --fps, demo runs at its own pace, as it does without the option. --capture is the
stream's rate (60 unless given). --size runs the window at that size with a show made for it,
as real_pacing.py does. Nothing is timed against a limit: the figures are printed.
"""
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from real_pacing import COMPAT_DIRS, cpu_seconds, library_of, show_for  # noqa: E402
from xdemo import Demo, require_tools, start_xvfb, stop_xvfb  # noqa: E402


def capture(flips, rate, phases=200):
    """For each of phases phases of a capture at rate ticks a second: the share of its ticks
    that find exactly one frame shown since the tick before."""
    period = 1.0 / rate
    shares = []
    for p in range(phases):
        t = flips[0] + period * (1 + p / phases)
        i, ones, ticks = 0, 0, 0
        while t < flips[-1]:
            new = 0
            while i < len(flips) and flips[i] <= t:
                new += 1
                i += 1
            ticks += 1
            ones += new == 1
            t += period
        shares.append(ones / ticks)
    return shares


def main():
    args = sys.argv[1:]
    compat, size, fps, rate = False, (640, 480), None, 60.0
    while args[:1] and args[0].startswith("--"):
        if args[0] == "--sdl12-compat":
            compat, args = True, args[1:]
        elif args[0] == "--size" and len(args) > 1 and "x" in args[1]:
            size, args = tuple(int(n) for n in args[1].split("x", 1)), args[2:]
        elif args[0] == "--fps" and len(args) > 1:
            fps, args = args[1], args[2:]
        elif args[0] == "--capture" and len(args) > 1:
            rate, args = float(args[1]), args[2:]
        else:
            break
    if not 3 <= len(args) <= 4:
        print("usage: " + __doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    require_tools("stream_cadence")
    demo_path, shim, assets = args[:3]
    seconds = float(args[3]) if len(args) > 3 else 60
    os.environ["DEMO_ASSETS"] = os.path.abspath(assets)
    log = tempfile.NamedTemporaryFile(prefix="demo-flips-", delete=False).name
    env = {"LD_PRELOAD": os.path.abspath(shim), "DEMO_FLIP_LOG": log}
    if compat and COMPAT_DIRS:
        env["LD_LIBRARY_PATH"] = COMPAT_DIRS[0]
    xvfb, display = start_xvfb(*size)
    demo_args = ["--size", "%dx%d" % size] + (["--fps", fps] if fps else [])
    demo = Demo(os.path.abspath(demo_path), show_for(demo_path, size, None), env=env,
                display=display, args=demo_args)
    try:
        demo.find_window()
        time.sleep(2)  # past the start
        library = library_of(demo)
        cpu0, wall0 = cpu_seconds(demo.proc.pid), time.monotonic()
        server0 = cpu_seconds(xvfb.pid)
        time.sleep(seconds)
        cpu1, wall1 = cpu_seconds(demo.proc.pid), time.monotonic()
        server1 = cpu_seconds(xvfb.pid)
        demo.key("Escape")
        demo.wait()
    finally:
        demo.close()
        stop_xvfb(xvfb)
    with open(log) as f:
        flips = [float(line) for line in f if line.strip()]
    os.unlink(log)
    flips = flips[len(flips) // 20:]  # past the start
    gaps = [1000 * (b - a) for a, b in zip(flips, flips[1:])]
    ntsc = {"23.976": 24000 / 1001, "29.97": 30000 / 1001, "59.94": 60000 / 1001}
    want = 1000 / ntsc.get(fps, float(fps or 0) or 1) if fps else None
    median = statistics.median(gaps)
    print("%s at %dx%d, %s: %d flips over %.0f s" % (
        library, size[0], size[1], "--fps " + fps if fps else "its own pace", len(flips),
        flips[-1] - flips[0]))
    print("  frames a second: %.2f" % ((len(flips) - 1) / (flips[-1] - flips[0])))
    print("  median interval: %.3f ms%s" % (
        median, " (%+.2f %% of %.3f)" % (100 * (median - want) / want, want) if want else ""))
    if want:
        print("  intervals within 2 ms of %.3f ms: %.2f %%" % (
            want, 100 * sum(abs(g - want) <= 2 for g in gaps) / len(gaps)))
    print("  intervals: 1st percentile %.3f ms, 99th %.3f ms, longest %.3f ms" % (
        statistics.quantiles(gaps, n=100)[0], statistics.quantiles(gaps, n=100)[-1], max(gaps)))
    shares = capture(flips, rate)
    print("  a capture at %g a second finds one new frame: %.1f %% of ticks at the worst "
          "phase, %.1f %% at the median; %d of %d phases at 98 %% or more" % (
              rate, 100 * min(shares), 100 * statistics.median(shares),
              sum(s >= 0.98 for s in shares), len(shares)))
    print("  share of one core: %.1f %%, and the X server's: %.1f %%" % (
        100 * (cpu1 - cpu0) / (wall1 - wall0), 100 * (server1 - server0) / (wall1 - wall0)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
