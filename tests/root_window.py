#!/usr/bin/python3
"""A command that ends in demo's window, run on an X server of its own and driven as a user
would: the window opens within the time given, the frame shows the letters and the stars
inside the logo's box, the blank caption leaves the caption's rows dark, key 2 puts white text
there, centred, the remote (if given) switches it, and Escape ends the command with status 0.
For the fresh Debian roots, where demo is built or installed inside and its window is watched
from here.

root_window.py [--remote COMMAND] [--wayland] <seconds to wait for the window> <command> [arg ...]

--remote: a shell command that runs demo-remote where demo runs; a digit is added to it.
--wayland: the command runs in a Wayland session with XWayland (weston), WAYLAND_DISPLAY and
DISPLAY set, the video driver left to demo; scripts/debian-root takes the session's socket into
the root.

The command's own output goes to this one's, as it comes. One line says how it went; status 1
if anything failed.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdemo import Demo, Weston, grey_blocks, require_tools  # noqa: E402

WHITE = (255, 255, 255)
BAND = (0, 400, 640, 440)  # the caption's rows, which the sample logo's ink keeps clear of
# Inside the sample logo's ring at the start: the letters B, R, E and A, and stars behind.
# Judged by the whole pixel with its padding byte, black would cover this box solid.
RING_INSIDE = (230, 225, 410, 282)


def letter_pixels(shot):
    """The sample letters' orange inside the ring."""
    x0, y0, x1, y1 = RING_INSIDE
    return sum(1 for y in range(y0, y1) for x in range(x0, x1)
               if (lambda r, g, b: r > 200 and 120 < g < 215 and b < 100)(*shot.at(x, y)))


def frame_problem(demo):
    """What is missing from the frame at rest: the letters, or the stars inside the logo's
    box, in any of three screenshots (stars come and go)."""
    letters, stars = 0, set()
    for i in range(3):
        if i:
            time.sleep(0.25)
        shot = demo.screenshot()
        letters = max(letters, letter_pixels(shot))
        stars |= grey_blocks(shot, *RING_INSIDE)
    if letters < 300:
        return "the letters do not show inside the logo's ring (%d orange pixels)" % letters
    if len(stars) < 2:
        return "no star shows inside the logo's ring"
    return None


def caption_ink(demo):
    deadline, ink = time.monotonic() + 10, set()
    while len(ink) < 100 and time.monotonic() < deadline:
        time.sleep(0.3)
        ink = steady_white(demo)
    return ink


def steady_white(demo):
    """White pixels in the caption's rows in each of three screenshots a little apart: the
    caption stays, the nearest stars (white too) fly on."""
    found = None
    for i in range(3):
        if i:
            time.sleep(0.12)
        now = demo.screenshot().where(WHITE, *BAND)
        found = now if found is None else found & now
    return found


def check(demo, seconds, remote, key):
    started = time.monotonic()
    if demo.find_window(timeout=seconds) is None:
        return "no window within %d s; %s" % (seconds, demo.why_no_window())
    opened = time.monotonic() - started
    time.sleep(1)
    problem = frame_problem(demo)
    if problem:
        return problem
    before = steady_white(demo)
    if before:
        return "%d white pixels stay in the caption's rows before any caption was chosen" % (
            len(before))
    key("2")
    ink = caption_ink(demo)
    if len(ink) < 100:
        return "key 2 put no caption up (%d white pixels stay in its rows)" % len(ink)
    left = min(x for x, _ in ink)
    right = max(x for x, _ in ink)
    if abs((left + right) / 2 - 319.5) > 3:
        return "the caption spans columns %d to %d, not centred" % (left, right)
    done = ""
    if remote:
        said = subprocess.run(remote + " 3", shell=True, env=demo.env, capture_output=True,
                              text=True, timeout=600)
        if said.returncode != 0:
            return "the remote failed with status %d: %s" % (said.returncode, said.stderr)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and steady_white(demo) == ink:
            time.sleep(0.3)
        after = caption_ink(demo)
        if len(after) < 100 or after == ink:
            return "the remote's 3 did not change the caption"
        done = ", the remote switched it"
    key("Escape")
    status, _, _ = demo.wait(timeout=60)
    if status != 0:
        return "Escape ended the command with status %d" % status
    print("root_window: the window opened after %.0f s with its letters and stars, key 2 "
          "showed a caption%s, Escape ended it with status 0" % (opened, done), flush=True)
    return None


def main():
    args = sys.argv[1:]
    remote, wayland = None, False
    while args and args[0] in ("--remote", "--wayland"):
        if args[0] == "--remote" and len(args) > 1:
            remote, args = args[1], args[2:]
        elif args[0] == "--wayland":
            wayland, args = True, args[1:]
        else:
            break
    if len(args) < 2 or not args[0].isdigit():
        print("usage: root_window.py [--remote COMMAND] [--wayland] SECONDS COMMAND "
              "[ARGUMENT ...]", file=sys.stderr)
        return 2
    require_tools("root_window")
    session = Weston() if wayland else None
    try:
        if session:
            demo = Demo(args[1], os.getcwd(), own_folder=False, args=args[2:],
                        shared_output=True, display=session.display, env=session.env(),
                        unset=("SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER"))
            key = session.key
        else:
            demo = Demo(args[1], os.getcwd(), own_folder=False, args=args[2:],
                        shared_output=True)
            key = demo.key
        try:
            problem = check(demo, int(args[0]), remote, key)
        finally:
            demo.close()
    finally:
        if session:
            session.stop()
    if problem:
        print("root_window: " + problem, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
