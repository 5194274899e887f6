#!/usr/bin/python3
"""demo at its real pacing in an X server: the time from start to the first frame shown, the
frame rate, and the share of one core it takes, from /proc over several seconds.

real_pacing.py [--sdl12-compat | --side-by-side ROUNDS] <demo> <first_flip.so>
               <folder with the sample assets> [seconds [logo px]]

With a logo size the sample logo is scaled to that many pixels square (ImageMagick, nearest
neighbour) and stands for the sample's v.png. --sdl12-compat runs demo on sdl12-compat (SDL
1.2 over SDL 2) from its own folder, as Debian 12 installs libsdl1.2-compat beside the classic
library; --side-by-side runs it on each library in turn, ROUNDS times, and gives the medians and
the ratio of their shares of a core.
"""
import glob
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from xdemo import Demo, require_tools, sample_folder, tool  # noqa: E402


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime


# Where Debian 12's libsdl1.2-compat puts its libSDL-1.2.so.0, beside the classic library.
COMPAT_DIRS = glob.glob("/usr/lib/*-linux-gnu/sdl12-compat")


def measure(demo_path, shim, seconds, logo_px, compat):
    """One run: (ms to the first frame, frames per second, per cent of one core)."""
    def scale_logo(folder):
        logo = os.path.join(folder, "v.png")
        subprocess.run([tool("convert"), logo, "-filter", "point", "-resize",
                        "%dx%d" % (logo_px, logo_px), "PNG32:" + logo], check=True)
    env = {"LD_PRELOAD": os.path.abspath(shim)}
    if compat:
        if not COMPAT_DIRS:
            raise RuntimeError("sdl12-compat is not installed (Debian's libsdl1.2-compat)")
        env["LD_LIBRARY_PATH"] = COMPAT_DIRS[0]
    folder = sample_folder(scale_logo if logo_px else None)
    demo = Demo(os.path.abspath(demo_path), folder, env=env)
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
        on_sdl2 = any(n.startswith("libSDL2-2.0.so") for n in demo.libraries())
        if on_sdl2 != compat:
            raise RuntimeError("demo runs %s SDL 2" % ("on" if on_sdl2 else "without"))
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
    return first_frame * 1000, (n1 - n0) / (t1 - t0), 100 * (cpu1 - cpu0) / (wall1 - wall0)


def report(label, ms, fps, share, seconds):
    print("%sstart to first frame shown: %.0f ms" % (label, ms))
    print("%sframes per second: %.1f" % (label, fps))
    print("%sshare of one core over %.0f s: %.1f%%" % (label, seconds, share))


def main():
    args = sys.argv[1:]
    compat, rounds = False, 0
    if args[:1] == ["--sdl12-compat"]:
        compat, args = True, args[1:]
    elif args[:1] == ["--side-by-side"] and len(args) > 1 and args[1].isdigit():
        rounds, args = int(args[1]), args[2:]
    if not 3 <= len(args) <= 5:
        print("usage: " + __doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    require_tools("real_pacing")
    demo_path, shim, assets = args[:3]
    seconds = float(args[3]) if len(args) > 3 else 10
    logo_px = int(args[4]) if len(args) > 4 else None
    os.environ["DEMO_ASSETS"] = os.path.abspath(assets)
    if not rounds:
        report("", *measure(demo_path, shim, seconds, logo_px, compat), seconds)
        return 0
    runs = {False: [], True: []}
    for i in range(rounds):
        for on_compat in (False, True):
            result = measure(demo_path, shim, seconds, logo_px, on_compat)
            runs[on_compat].append(result)
            print("round %d, %s: %.0f ms, %.1f fps, %.1f%% of a core" % (
                i + 1, "sdl12-compat" if on_compat else "classic SDL", *result), flush=True)
    medians = {k: [statistics.median(r[j] for r in v) for j in range(3)]
               for k, v in runs.items()}
    report("classic SDL, median: ", *medians[False], seconds)
    report("sdl12-compat, median: ", *medians[True], seconds)
    print("sdl12-compat's share against classic SDL's: %.2f times"
          % (medians[True][2] / medians[False][2]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
