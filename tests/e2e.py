#!/usr/bin/python3
"""The built program in a real X server, driven and watched as an operator would.

Run by CTest with DEMO_PROGRAM (the program), DEMO_ASSETS (the sample assets), DEMO_X11_TOOL
and DEMO_CAPTION_REF (helpers built beside the tests) in the environment.
"""
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdemo import Demo, require_tools, sample_folder, sanitizer_report, tool  # noqa: E402

PROGRAM = os.environ["DEMO_PROGRAM"]
WHITE, MAGENTA, GREEN = (255, 255, 255), (255, 0, 255), (0, 255, 0)
CAPTIONS = {
    "1": " ",
    "2": "Streaming is starting soon... :)",
    "3": "Technical issues.. just a sec",
    "4": "kolmia hour will start @ 11 AM GMT+2",
    "5": "Thank you for watching",
}


def plain_shapes(folder):
    """A magenta 100 x 60 logo, and a strip of solid green glyphs with column 204 black."""
    subprocess.run([tool("convert"), "-size", "100x60", "xc:#ff00ff",
                    "PNG24:" + os.path.join(folder, "v.png")], check=True)
    subprocess.run([tool("convert"), "-size", "270x40", "xc:#00ff00", "-fill", "black", "-draw",
                    "line 204,0 204,39", "PNG24:" + os.path.join(folder, "letters.png")],
                   check=True)


def caption_ink(text):
    """Where the caption's white pixels must be in the window: (box, set of pixels)."""
    out = subprocess.run([os.environ["DEMO_CAPTION_REF"],
                          os.path.join(os.environ["DEMO_ASSETS"], "vcr.ttf"), text],
                         check=True, capture_output=True, text=True).stdout.split("\n")
    w, h = map(int, out[0].split())
    x0, y0 = 320 - w // 2, 440 - h
    ink = {(x0 + x, y0 + y) for y in range(h) for x in range(w) if out[1 + y][x] == "#"}
    return (x0, y0, x0 + w, y0 + h), ink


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


def centroid(pixels):
    if not pixels:
        return None
    return (sum(x for x, _ in pixels) / len(pixels), sum(y for _, y in pixels) / len(pixels))


class RealWindow(unittest.TestCase):
    def start(self, make_images=None):
        self.demo = Demo(PROGRAM, sample_folder(make_images))
        self.addCleanup(self.demo.close)
        self.assertIsNotNone(self.demo.find_window(), "the window opens")
        time.sleep(0.3)  # let a few frames be shown

    def stops_cleanly(self, timeout=30):
        status, out, err = self.demo.wait(timeout)
        self.assertIsNone(sanitizer_report(err))
        self.assertEqual(status, 0)
        self.assertEqual(out, "", "nothing on standard output")

    def steady_white(self, box, shots=3):
        """White pixels inside the box in every one of a few screenshots: still things."""
        found = None
        for i in range(shots):
            if i:
                time.sleep(0.12)
            now = self.demo.screenshot().where(WHITE, *box)
            found = now if found is None else found & now
        return found

    def expect_caption(self, key):
        """The key's caption, rendered here as the program renders it and placed centred with
        its last row at 439, is exactly what shows white in the lower rows."""
        box, ink = caption_ink(CAPTIONS[key])
        shown = self.steady_white((0, 380, 640, 480))
        self.assertEqual(shown, ink, "caption %s: %d pixels differ"
                         % (key, len(shown ^ ink)))

    def expect_heights(self, logo_y):
        shot = self.demo.screenshot()
        logo = centroid(shot.where(MAGENTA))
        # Glyph columns clear of the logo, however it is turned.
        row = centroid({(x, y) for x, y in shot.where(GREEN) if x < 250 or x > 390})
        self.assertIsNotNone(logo, "the logo is shown")
        self.assertIsNotNone(row, "the letters are shown")
        self.assertLessEqual(abs(logo[0] - 320), 1.5, "the logo is centred on column 320")
        self.assertLessEqual(abs(logo[1] - logo_y), 1.5, "logo at %s, not %s" % (logo, logo_y))
        self.assertLessEqual(abs(row[1] - (logo_y + 13)), 1.5,
                             "letters at %s, not %s" % (row, logo_y + 13))

    def expect_shown(self, key, logo_y, within=0):
        """The key's caption and the logo at logo_y, now or, while a glide may still be under
        way, within that many seconds."""
        deadline = time.time() + within
        while True:
            try:
                self.expect_caption(key)
                self.expect_heights(logo_y)
                return
            except AssertionError:
                if time.time() > deadline:
                    raise
                time.sleep(0.2)

    def test_window_shows_the_caption_at_the_bottom_centre(self):
        self.start()
        self.assertEqual(self.demo.geometry(), (640, 480))
        shot = self.demo.screenshot()
        self.assertEqual((shot.w, shot.h), (640, 480))
        self.assertEqual(self.steady_white((0, 380, 640, 480)), set(), "the caption is blank")
        self.demo.key("2")
        deadline = time.time() + 10
        caption = set()
        while len(caption) <= 200 and time.time() < deadline:
            caption = self.steady_white((0, 300, 640, 480))
        self.assertGreater(len(caption), 200, "the caption is shown")
        xs = [x for x, _ in caption]
        ys = [y for _, y in caption]
        self.assertLessEqual(max(ys), 439, "nothing below row 439")
        self.assertGreaterEqual(min(ys), 400)
        self.assertLessEqual(abs((min(xs) + max(xs)) / 2 - 320), 3, "centred")
        self.demo.key("Escape")
        self.stops_cleanly()

    def test_stars_fly_behind_everything(self):
        self.start()
        first = grey_blocks(self.demo.screenshot())
        self.assertGreater(len(first), 40, "the field is there")
        deadline = time.time() + 10
        while True:
            time.sleep(0.25)
            second = grey_blocks(self.demo.screenshot())
            moved = len(first & second) < len(first) / 2
            if moved or time.time() > deadline:
                break
        self.assertGreater(len(second), 40)
        self.assertTrue(moved, "most stars moved between the screenshots")

    def test_the_keyboard_key_by_key(self):
        self.start(plain_shapes)
        self.expect_shown("1", 240)
        # Each caption with text: its text in place, the logo at 60 / 2 + 40.
        for key in "2345":
            self.demo.key(key)
            self.expect_shown(key, 70, within=15)
        # Keys that change nothing, pressed and released.
        for key in ("6", "7", "8", "9", "0", "KP_1", "KP_2", "KP_5", "KP_0", "a", "space",
                    "Return"):
            self.demo.key(key)
        time.sleep(0.3)
        self.expect_shown("5", 70)
        # Back to the blank caption: the logo glides back and rests 9 pixels above the middle.
        self.demo.key("1")
        self.expect_shown("1", 231, within=15)
        for key in ("6", "9", "0", "KP_3"):
            self.demo.key(key)
        time.sleep(0.3)
        self.expect_shown("1", 231)
        # A held digit changes nothing until it is released.
        self.demo.keydown("3")
        time.sleep(0.5)
        self.expect_shown("1", 231)
        self.demo.keyup("3")
        self.expect_shown("3", 70, within=15)
        # Escape released alone (pressed while no window had the focus) does nothing.
        self.demo.focus_elsewhere()
        self.demo.keydown("Escape")
        self.demo.focus()
        self.demo.keyup("Escape")
        time.sleep(0.5)
        self.assertTrue(self.demo.running(), "a release of Escape does not stop it")
        self.expect_caption("3")
        self.demo.key("Escape")
        self.stops_cleanly()

    def test_logo_pulses_and_now_and_then_spins(self):
        self.start(plain_shapes)
        # At rest the 100 x 60 logo is at most 5 degrees off and 1.1 times its size, so its
        # box is at most 76 tall; a turn of 20 degrees or more makes it taller than 81.
        # Sampling may begin at any phase, a spin included, so a width counts only when seen.
        widths, spun = [], False
        deadline = time.time() + 40

        def pulsed():
            return len(widths) >= 2 and max(widths) - min(widths) >= 6

        while time.time() < deadline and not (spun and pulsed()):
            box = self.demo.screenshot().where(MAGENTA, 200, 0, 440, 480)
            if not box:
                continue
            xs = [x for x, _ in box]
            ys = [y for _, y in box]
            height = max(ys) - min(ys) + 1
            if height <= 76:
                widths.append(max(xs) - min(xs) + 1)
            spun = spun or height > 81
        self.assertTrue(spun, "the logo spun within 40 seconds")
        self.assertTrue(pulsed(), "the logo pulses: %s" % widths)

    def test_every_way_to_stop_ends_with_status_zero(self):
        ways = {
            "Escape": lambda: self.demo.key("Escape"),
            "closing the window": lambda: self.demo.close_window(),
            "SIGINT": lambda: self.demo.signal(signal.SIGINT),
            "SIGTERM": lambda: self.demo.signal(signal.SIGTERM),
        }
        for name, stop in ways.items():
            with self.subTest(name):
                self.start()
                stop()
                self.stops_cleanly()


if __name__ == "__main__":
    require_tools("e2e")
    unittest.main(argv=sys.argv[:1], verbosity=2)
