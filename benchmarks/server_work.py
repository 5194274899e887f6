#!/usr/bin/python3
"""What the X server does for each frame demo shows, counted rather than timed: Xvfb runs under
callgrind with its cache simulation, counting only while demo runs past its start, and the
counts are divided by the frames shown meanwhile. Instructions do not move with the machine's
other load, as a share of a core does, so a small difference between two ways of showing a
frame is seen, or seen not to be there.

server_work.py [--size WxH] [--fps RATE] [--check] <demo> <first_flip.so>
               <folder with the sample assets> [seconds]

Where SDL 1.2 is the classic library with sdl12-compat beside it (Debian 12), it counts for
classic SDL, then for sdl12-compat with demo's own image and with SDL_Flip (DEMO_X11_SHM=0);
where SDL 1.2 is sdl12-compat, for the last two. --fps is demo's (60 unless given); seconds of
counting in each run (10 unless given). --check ends with status 1 when the server does more
than 2 % more per frame for demo's own image than for SDL_Flip.
"""
import glob
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from real_pacing import COMPAT, COMPAT_DIRS, library_of, show_for  # noqa: E402
from xdemo import Demo, require_tools, start_xvfb, stop_xvfb, tool  # noqa: E402

# What each figure is, by callgrind's names for its events.
EVENTS = (("Ir", "instructions"), ("Dr", "data reads"), ("Dw", "data writes"),
          ("D1mr", "first-level data cache misses reading"),
          ("D1mw", "and writing"), ("DLmr", "last-level misses reading"),
          ("DLmw", "and writing"))


def start_counted_xvfb(width, height, out):
    """Xvfb under callgrind, not counting until asked; returns (process, display)."""
    return start_xvfb(width, height, under=(
        tool("valgrind"), "--tool=callgrind", "--cache-sim=yes", "--instr-atstart=no",
        "--callgrind-out-file=" + out))


def counting(pid, on):
    subprocess.run([tool("callgrind_control"), "--instr=" + ("on" if on else "off"), str(pid)],
                   check=True, capture_output=True, timeout=60)


def totals(out):
    """The counts callgrind wrote, by event name."""
    names, values = [], []
    for path in glob.glob(out + "*"):
        with open(path) as f:
            for line in f:
                if line.startswith("events:"):
                    names = line.split()[1:]
                elif line.startswith("totals:"):
                    values = [int(v) for v in line.split()[1:]]
    return dict(zip(names, values))


def measure(demo_path, shim, size, fps, seconds, compat, own):
    """One run: (the library, frames shown while counting, the counts of the server)."""
    with tempfile.TemporaryDirectory(prefix="demo-server-") as work:
        out, log = os.path.join(work, "callgrind.out"), os.path.join(work, "flips")
        env = {"LD_PRELOAD": os.path.abspath(shim), "DEMO_FLIP_LOG": log,
               "DEMO_X11_SHM": "1" if own else "0"}
        if compat:
            env["LD_LIBRARY_PATH"] = COMPAT_DIRS[0]
        xvfb, display = start_counted_xvfb(*size, out)
        demo = Demo(os.path.abspath(demo_path), show_for(demo_path, size, None), env=env,
                    display=display, args=["--size", "%dx%d" % size, "--fps", fps])
        try:
            demo.find_window()
            time.sleep(3)  # past the start, which is slow with the server under valgrind
            library = library_of(demo)
            counting(xvfb.pid, True)
            t0 = time.monotonic()
            time.sleep(seconds)
            counting(xvfb.pid, False)
            t1 = time.monotonic()
            demo.key("Escape")
            demo.wait()
        finally:
            demo.close()
            stop_xvfb(xvfb)
        with open(log) as f:
            frames = sum(t0 <= float(line) <= t1 for line in f if line.strip())
        counts = totals(out)
    if frames < 10 or "Ir" not in counts:
        raise RuntimeError("%s: %d frames shown while counting, and counts %s" % (
            library, frames, counts or "none"))
    return library, frames, counts


def main():
    args = sys.argv[1:]
    size, fps, check = (640, 480), "60", False
    while args[:1] and args[0].startswith("--"):
        if args[0] == "--size" and len(args) > 1 and "x" in args[1]:
            size, args = tuple(int(n) for n in args[1].split("x", 1)), args[2:]
        elif args[0] == "--fps" and len(args) > 1:
            fps, args = args[1], args[2:]
        elif args[0] == "--check":
            check, args = True, args[1:]
        else:
            break
    if not 3 <= len(args) <= 4:
        print("usage: " + __doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    require_tools("server_work")
    demo_path, shim, assets = args[:3]
    seconds = float(args[3]) if len(args) > 3 else 10
    os.environ["DEMO_ASSETS"] = os.path.abspath(assets)
    try:
        runs = []
        first = measure(demo_path, shim, size, fps, seconds, False, True)
        if first[0].startswith(COMPAT):
            runs.append(("%s, its own image" % first[0], first))
            compat = False
        elif COMPAT_DIRS:
            runs.append((first[0], first))
            compat = True
            own = measure(demo_path, shim, size, fps, seconds, True, True)
            runs.append(("%s, its own image" % own[0], own))
        else:
            print("server_work.py: only %s here, and no sdl12-compat beside it" % first[0],
                  file=sys.stderr)
            return 1
        flip = measure(demo_path, shim, size, fps, seconds, compat, False)
        runs.append(("%s, SDL_Flip" % flip[0], flip))
    except RuntimeError as e:
        print("server_work.py: %s" % e, file=sys.stderr)
        return 1
    print("the X server's work for each frame shown at %dx%d, --fps %s:" % (*size, fps))
    for label, (_, frames, counts) in runs:
        print("  %s (%d frames): %s" % (label, frames, ", ".join(
            "%s %.0f" % (name, counts.get(event, 0) / frames) for event, name in EVENTS)))
    per_frame = [r[1][2]["Ir"] / r[1][1] for r in runs[-2:]]
    ratio = per_frame[0] / per_frame[1]
    print("  instructions with the own image against SDL_Flip: %.4f times" % ratio)
    if check and ratio > 1.02:
        print("server_work.py: the X server does %.1f %% more for each frame of demo's own "
              "image than for SDL_Flip" % (100 * (ratio - 1)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
