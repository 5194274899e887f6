#!/usr/bin/python3
"""demo at its real pacing in an X server: the time from start to the first frame shown, the
frame rate, and the share of one core it takes, from /proc over several seconds.

real_pacing.py [--sdl12-compat | --side-by-side ROUNDS [--classic-in DIR]] [--size WxH]...
               <demo> <first_flip.so> <folder with the sample assets> [seconds [logo px]]

It says which SDL 1.2 it measured: the classic library, or sdl12-compat (SDL 1.2 over SDL 2,
or over SDL 3 under sdl2-compat), which is the system's own SDL 1.2 from Debian 13 on.
--sdl12-compat runs demo on sdl12-compat from its own folder, as Debian 12 installs
libsdl1.2-compat beside the classic library; --side-by-side runs it on each library in turn,
ROUNDS times, and gives the medians and the ratio of their shares of a core. Where SDL 1.2 is
sdl12-compat and there is no classic library beside it (Debian 13, unstable), --classic-in
names a folder holding one (Debian 12's libsdl1.2debian unpacked, say), which side by side then
loads for the classic runs, so that both are measured on the same system. Each --size runs
the window at that size with a show made for it (demo-assets make --size, the demo-assets
beside demo), in turn with the others; without one, at 640x480 with the sample show. With a
logo size the sample logo is scaled to that many pixels square (ImageMagick, nearest
neighbour) and stands for the sample's v.png.
"""
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from xdemo import Demo, require_tools, sample_folder, start_xvfb, stop_xvfb, tool  # noqa: E402


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime


# Where Debian 12's libsdl1.2-compat puts its libSDL-1.2.so.0, beside the classic library.
COMPAT_DIRS = glob.glob("/usr/lib/*-linux-gnu/sdl12-compat")
CLASSIC, COMPAT = "classic SDL 1.2", "sdl12-compat"


def library_of(demo):
    """Which SDL 1.2 the running program is on, and what is under it."""
    names = demo.libraries()
    if any(n.startswith("libSDL3.so") for n in names):
        return COMPAT + " over SDL 3"
    if any(n.startswith("libSDL2-2.0.so") for n in names):
        return COMPAT + " over SDL 2"
    return CLASSIC


def show_for(demo_path, size, logo_px):
    """A folder with the show to measure: the sample at 640 x 480, or one made for size."""
    def scale_logo(folder):
        logo = os.path.join(folder, "v.png")
        subprocess.run([tool("convert"), logo, "-filter", "point", "-resize",
                        "%dx%d" % (logo_px, logo_px), "PNG32:" + logo], check=True)
    if size == (640, 480):
        return sample_folder(scale_logo if logo_px else None)
    folder = tempfile.mkdtemp(prefix="demo-pacing-")
    subprocess.run([os.path.join(os.path.dirname(os.path.abspath(demo_path)), "demo-assets"),
                    "make", "--letters", "BREAK", "--size", "%dx%d" % size, folder], check=True)
    if logo_px:
        scale_logo(folder)
    return folder


def measure(demo_path, shim, seconds, logo_px, compat, size, classic_in=None):
    """One run: (ms to the first frame, frames per second, per cent of one core, the library
    it ran on). compat: True for sdl12-compat, False for the classic library (from classic_in
    where given), None for the system's own SDL 1.2, whichever it is."""
    env = {"LD_PRELOAD": os.path.abspath(shim)}
    if compat is False and classic_in:
        env["LD_LIBRARY_PATH"] = os.path.abspath(classic_in)
    elif compat and COMPAT_DIRS:
        env["LD_LIBRARY_PATH"] = COMPAT_DIRS[0]
    xvfb, display = start_xvfb(*size)
    demo = Demo(os.path.abspath(demo_path), show_for(demo_path, size, logo_px), env=env,
                display=display, args=["--size", "%dx%d" % size])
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
        library = library_of(demo)
        if compat is not None and compat != library.startswith(COMPAT):
            raise RuntimeError(
                "asked for %s, and demo runs on %s%s" % (
                    COMPAT if compat else CLASSIC, library,
                    "" if compat else ": this system's SDL 1.2 is sdl12-compat, and side by "
                    "side needs the classic library beside it (Debian 12's libsdl1.2debian "
                    "with libsdl1.2-compat), or a folder with it given by --classic-in"))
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
        stop_xvfb(xvfb)
    if len(flips) < 3:
        raise RuntimeError("too few frames to tell the rate: %s" % flips)
    (n0, t0), (n1, t1) = flips[1], flips[-1]
    return (first_frame * 1000, (n1 - n0) / (t1 - t0), 100 * (cpu1 - cpu0) / (wall1 - wall0),
            library)


def report(label, ms, fps, share, seconds):
    print("%sstart to first frame shown: %.0f ms" % (label, ms))
    print("%sframes per second: %.1f" % (label, fps))
    print("%sshare of one core over %.0f s: %.1f%%" % (label, seconds, share))


def size_name(size):
    return "%dx%d" % size


def main():
    args = sys.argv[1:]
    compat, rounds, sizes, classic_in = False, 0, [], None
    while args[:1] and args[0].startswith("--"):
        if args[0] == "--sdl12-compat":
            compat, args = True, args[1:]
        elif args[0] == "--side-by-side" and len(args) > 1 and args[1].isdigit():
            rounds, args = int(args[1]), args[2:]
        elif args[0] == "--classic-in" and len(args) > 1:
            classic_in, args = args[1], args[2:]
        elif args[0] == "--size" and len(args) > 1 and "x" in args[1]:
            sizes.append(tuple(int(n) for n in args[1].split("x", 1)))
            args = args[2:]
        else:
            break
    if not 3 <= len(args) <= 5 or (compat and rounds) or (classic_in and not rounds):
        print("usage: " + __doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    require_tools("real_pacing")
    demo_path, shim, assets = args[:3]
    seconds = float(args[3]) if len(args) > 3 else 10
    logo_px = int(args[4]) if len(args) > 4 else None
    os.environ["DEMO_ASSETS"] = os.path.abspath(assets)
    sizes = sizes or [(640, 480)]
    libraries = (False, True) if rounds else (True if compat else None,)
    runs = {(lib, size): [] for size in sizes for lib in libraries}
    names = {}
    try:
        for i in range(max(rounds, 1)):
            for size in sizes:
                for lib in libraries:
                    *result, names[lib] = measure(demo_path, shim, seconds, logo_px, lib, size,
                                                  classic_in)
                    runs[(lib, size)].append(result)
                    print("round %d, %s at %s: %.0f ms, %.1f fps, %.1f%% of a core" % (
                        i + 1, names[lib], size_name(size), *result), flush=True)
    except RuntimeError as e:
        print("real_pacing.py: %s" % e, file=sys.stderr)
        return 1
    medians = {k: [statistics.median(r[j] for r in v) for j in range(3)]
               for k, v in runs.items()}
    for (lib, size), m in medians.items():
        report("%s at %s%s: " % (names[lib], size_name(size), ", median" if rounds else ""),
               *m, seconds)
    for lib in libraries:
        if (lib, (640, 480)) in medians:
            for size in sizes:
                if size != (640, 480):
                    print("%s at %s against 640x480: %.2f times the share" % (
                        names[lib], size_name(size),
                        medians[(lib, size)][2] / medians[(lib, (640, 480))][2]))
    if rounds:
        for size in sizes:
            print("%s's share against %s's at %s: %.2f times" % (
                names[True], names[False], size_name(size),
                medians[(True, size)][2] / medians[(False, size)][2]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
