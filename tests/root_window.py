#!/usr/bin/python3
"""A command that ends in demo's window, run on an X server of its own and driven as a user
would: the window opens within the time given, the blank caption leaves the caption's rows
dark, key 2 puts white text there, centred, and Escape ends the command with status 0. For the
fresh Debian roots, where demo is built or installed inside and its window is watched from here.

root_window.py <seconds to wait for the window> <command> [argument ...]

The command's own output goes to this one's, as it comes. One line says how it went; status 1
if anything failed.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdemo import Demo, require_tools  # noqa: E402

WHITE = (255, 255, 255)
BAND = (0, 400, 640, 440)  # the caption's rows, which the sample logo's ink keeps clear of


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


def check(demo, seconds):
    started = time.monotonic()
    if demo.find_window(timeout=seconds) is None:
        return "no window within %d s; %s" % (seconds, demo.why_no_window())
    opened = time.monotonic() - started
    time.sleep(1)
    before = steady_white(demo)
    if before:
        return "%d white pixels stay in the caption's rows before any caption was chosen" % (
            len(before))
    demo.key("2")
    deadline, ink = time.monotonic() + 10, set()
    while len(ink) < 100 and time.monotonic() < deadline:
        time.sleep(0.3)
        ink = steady_white(demo)
    if len(ink) < 100:
        return "key 2 put no caption up (%d white pixels stay in its rows)" % len(ink)
    left = min(x for x, _ in ink)
    right = max(x for x, _ in ink)
    if abs((left + right) / 2 - 319.5) > 3:
        return "the caption spans columns %d to %d, not centred" % (left, right)
    demo.key("Escape")
    status, _, _ = demo.wait(timeout=60)
    if status != 0:
        return "Escape ended the command with status %d" % status
    print("root_window: the window opened after %.0f s, key 2 showed a caption, Escape ended "
          "it with status 0" % opened, flush=True)
    return None


def main():
    if len(sys.argv) < 3 or not sys.argv[1].isdigit():
        print("usage: root_window.py SECONDS COMMAND [ARGUMENT ...]", file=sys.stderr)
        return 2
    require_tools("root_window")
    demo = Demo(sys.argv[2], os.getcwd(), own_folder=False, args=sys.argv[3:],
                shared_output=True)
    try:
        problem = check(demo, int(sys.argv[1]))
    finally:
        demo.close()
    if problem:
        print("root_window: " + problem, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
