#!/usr/bin/env python3
"""The built program in a real X server, driven and watched as an operator would.

e2e.py <demo> <folder with vcr.ttf, v.png, letters.png> <x11_close>

Starts its own Xvfb (640x480x24), runs the program there with the sample assets, finds its
window by title, presses keys with xdotool and reads screenshots taken with xwd.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

DEMO, ASSETS, X11_CLOSE = sys.argv[1:4]
TITLE = "kolmia demo"


def start_xvfb():
    """An Xvfb on a display of its own choosing; returns (process, display)."""
    rfd, wfd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
        pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(wfd)
    with os.fdopen(rfd) as r:
        number = r.readline().strip()
    if not number:
        proc.kill()
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number


class Screen:
    """A screenshot as rows of (r, g, b)."""

    def __init__(self, ppm):
        # Header: P6, width, height, maximum value, with '#' comment lines allowed between.
        fields, pos = [], 0
        while len(fields) < 4:
            end = ppm.index(b"\n", pos)
            line = ppm[pos:end].split(b"#", 1)[0]
            fields += line.split()
            pos = end + 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit PPM")
        self.w, self.h = int(fields[1]), int(fields[2])
        self.data = ppm[pos:]

    def at(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.data[i:i + 3])


class Demo:
    """One run of the program on a fresh X server, in a folder holding the sample assets."""

    def __init__(self, make_images=None):
        self.xvfb, self.display = start_xvfb()
        self.env = dict(os.environ, DISPLAY=self.display, SDL_VIDEODRIVER="x11")
        self.dir = tempfile.mkdtemp(prefix="demo-e2e-")
        for name in ("vcr.ttf", "v.png", "letters.png"):
            shutil.copy(os.path.join(ASSETS, name), self.dir)
        if make_images:
            make_images(self.dir)
        self.proc = subprocess.Popen([DEMO], cwd=self.dir, env=self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window = self.x(["xdotool", "search", "--sync", "--name", "^%s$" % TITLE],
                             timeout=20).split()[0]
        self.x(["xdotool", "windowfocus", "--sync", self.window])
        time.sleep(0.3)  # let a few frames be shown

    def x(self, args, timeout=10):
        return subprocess.run(args, env=self.env, check=True, timeout=timeout,
                              capture_output=True, text=True).stdout

    def geometry(self):
        out = self.x(["xdotool", "getwindowgeometry", "--shell", self.window])
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self):
        xwd = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.env,
                             check=True, capture_output=True, timeout=10).stdout
        ppm = subprocess.run(["convert", "xwd:-", "-depth", "8", "ppm:-"], input=xwd, check=True,
                             capture_output=True, timeout=10).stdout
        return Screen(ppm)

    def key(self, name):
        # A pause between press and release, so SDL does not take them for key repeat.
        self.x(["xdotool", "keydown", name])
        time.sleep(0.05)
        self.x(["xdotool", "keyup", name])
        time.sleep(0.05)

    def wait(self, timeout=10):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
            raise AssertionError("the program did not stop; stderr: %s" % err.decode())
        return self.proc.returncode, out.decode()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def steady_white(shots, x0, y0, x1, y1):
    """Pixels inside the box that are white in every shot: still things, not moving stars."""
    return [(x, y) for y in range(y0, y1) for x in range(x0, x1)
            if all(s.at(x, y) == (255, 255, 255) for s in shots)]


def grey_blocks(shot):
    """Top-left corners of 2 x 2 blocks of one grey: the stars."""
    found = set()
    for y in range(shot.h - 1):
        for x in range(shot.w - 1):
            r, g, b = shot.at(x, y)
            if r == g == b and r > 0 and shot.at(x + 1, y) == shot.at(x, y + 1) == \
                    shot.at(x + 1, y + 1) == (r, g, b):
                found.add((x, y))
    return found


def centroid(shot, colour, keep=lambda x, y: True):
    xs, ys = [], []
    for y in range(shot.h):
        for x in range(shot.w):
            if keep(x, y) and shot.at(x, y) == colour:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return sum(xs) / len(xs), sum(ys) / len(ys)


MAGENTA, GREEN = (255, 0, 255), (0, 255, 0)


def plain_shapes(folder):
    """A magenta 100 x 60 logo, and a strip of solid green glyphs with column 204 black."""
    subprocess.run(["convert", "-size", "100x60", "xc:#ff00ff", "PNG24:" +
                    os.path.join(folder, "v.png")], check=True)
    subprocess.run(["convert", "-size", "270x40", "xc:#00ff00", "-fill", "black", "-draw",
                    "line 204,0 204,39", "PNG24:" + os.path.join(folder, "letters.png")],
                   check=True)


class RealWindow(unittest.TestCase):
    def setUp(self):
        self.demo = Demo()
        self.addCleanup(self.demo.close)

    def shots(self, n=3):
        result = []
        for _ in range(n):
            result.append(self.demo.screenshot())
            time.sleep(0.12)
        return result

    def test_caption_appears_and_escape_stops(self):
        self.assertEqual(self.demo.geometry(), (640, 480))
        self.assertEqual(steady_white(self.shots(), 0, 380, 640, 480), [],
                         "the blank caption shows nothing")
        self.demo.key("2")
        time.sleep(0.2)
        shots = self.shots()
        self.assertEqual((shots[0].w, shots[0].h), (640, 480))
        caption = steady_white(shots, 0, 300, 640, 480)
        self.assertGreater(len(caption), 200, "the caption is shown")
        xs = [x for x, _ in caption]
        ys = [y for _, y in caption]
        self.assertLessEqual(max(ys), 439, "nothing below row 439")
        self.assertGreaterEqual(min(ys), 400)
        self.assertLessEqual(abs((min(xs) + max(xs)) / 2 - 320), 3, "centred")
        self.demo.key("Escape")
        status, out = self.demo.wait()
        self.assertEqual(status, 0)
        self.assertEqual(out, "")

    def test_stars_fly_behind_everything(self):
        first = grey_blocks(self.demo.screenshot())
        time.sleep(0.25)
        second = grey_blocks(self.demo.screenshot())
        self.assertGreater(len(first), 40, "the field is there")
        self.assertGreater(len(second), 40)
        stayed = len(first & second)
        self.assertLess(stayed, len(first) / 2, "most stars moved between the screenshots")

    def test_logo_and_letters_ride_on_the_glided_height(self):
        self.demo.close()
        self.demo = Demo(plain_shapes)
        self.addCleanup(self.demo.close)

        def heights():
            shot = self.demo.screenshot()
            logo = centroid(shot, MAGENTA)
            # Glyph columns clear of the logo, however it is turned.
            row = centroid(shot, GREEN, lambda x, y: x < 250 or x > 390)
            self.assertIsNotNone(logo, "the logo is shown")
            self.assertIsNotNone(row, "the letters are shown")
            self.assertLessEqual(abs(logo[0] - 320), 1.5, "the logo is centred on column 320")
            return logo[1], row[1]

        def expect_at(logo_y):
            logo, row = heights()
            self.assertLessEqual(abs(logo - logo_y), 1.5, "logo at %s, not %s" % (logo, logo_y))
            self.assertLessEqual(abs(row - (logo_y + 13)), 1.5,
                                 "letters at %s, not %s" % (row, logo_y + 13))

        expect_at(240)
        self.demo.key("2")  # target 60 / 2 + 40
        time.sleep(1.5)
        expect_at(70)
        self.demo.key("1")  # back toward 240, resting 9 pixels above it
        time.sleep(1.5)
        expect_at(231)

    def test_logo_pulses_and_now_and_then_spins(self):
        self.demo.close()
        self.demo = Demo(plain_shapes)
        self.addCleanup(self.demo.close)
        # At rest the 100 x 60 logo is at most 5 degrees off and 1.1 times its size, so its
        # box is at most 76 tall; a turn of 20 degrees or more makes it taller than 81.
        widths, spun = [], False
        deadline = time.time() + 15
        while time.time() < deadline and not (spun and max(widths) - min(widths) >= 6):
            shot = self.demo.screenshot()
            box = [(x, y) for y in range(shot.h) for x in range(200, 440)
                   if shot.at(x, y) == MAGENTA]
            xs = [x for x, _ in box]
            ys = [y for _, y in box]
            height = max(ys) - min(ys) + 1
            if height <= 76:
                widths.append(max(xs) - min(xs) + 1)
            spun = spun or height > 81
        self.assertTrue(spun, "the logo spun within 15 seconds")
        self.assertGreaterEqual(max(widths) - min(widths), 6, "the logo pulses: %s" % widths)

    def test_closing_the_window_stops_with_status_zero(self):
        subprocess.run([X11_CLOSE, self.demo.window], env=self.demo.env, check=True, timeout=10)
        status, out = self.demo.wait()
        self.assertEqual(status, 0)
        self.assertEqual(out, "")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
