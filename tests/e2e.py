#!/usr/bin/python3
"""The built program in a real X server, driven and watched as an operator would.

Run by CTest with DEMO_PROGRAM (the program), DEMO_DEBUG_PROGRAM (its debug build, with
AddressSanitizer and the leak checker), DEMO_ASSETS (the sample assets), DEMO_REMOTE
(the remote), DEMO_X11_TOOL and DEMO_CAPTION_REF (helpers built beside the tests) in the
environment.
"""
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdemo import (Demo, Weston, grey_blocks, require_tools, sample_folder,  # noqa: E402
                   sanitizer_report, start_window_manager, start_xvfb, stop_xvfb, tool)

PROGRAM = os.environ["DEMO_PROGRAM"]
DEBUG_PROGRAM = os.environ["DEMO_DEBUG_PROGRAM"]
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


def scaled(d, size):
    """A distance of the 640 x 480 layout in a window of that size: d * height / 480, rounded
    half away from zero."""
    return int(d * size[1] / 480 + 0.5)


def caption_ink(text, utf8=False, size=(640, 480)):
    """Where the caption's white pixels must be in the window: (box, set of pixels)."""
    out = subprocess.run([os.environ["DEMO_CAPTION_REF"], *(["--utf8"] if utf8 else []),
                          "--points", str(scaled(28, size)),
                          os.path.join(os.environ["DEMO_ASSETS"], "vcr.ttf"), text],
                         check=True, capture_output=True, text=True).stdout.split("\n")
    w, h = map(int, out[0].split())
    x0, y0 = size[0] // 2 - w // 2, size[1] - scaled(40, size) - h
    ink = {(x0 + x, y0 + y) for y in range(h) for x in range(w) if out[1 + y][x] == "#"}
    return (x0, y0, x0 + w, y0 + h), ink


def centroid(pixels):
    if not pixels:
        return None
    return (sum(x for x, _ in pixels) / len(pixels), sum(y for _, y in pixels) / len(pixels))


# Run as `python3 -c DECOYS 1 Xvfb ...` in an IPC namespace of the X server's own: with 1, the
# segments at ids 1 to 7 are filled with magenta and kept for the server, id 0 left free; then
# the server starts in that namespace. With a process id instead of 1, each segment's first pixel
# is the one demo's probe writes first into a segment of that id when getpid gives that number.
DECOYS = r"""
import ctypes, os, struct, sys
libc = ctypes.CDLL(None, use_errno=True)
libc.shmat.restype = ctypes.c_void_p
ids = [libc.shmget(0, 1920 * 1080 * 8, 0o1600) for _ in range(8)] if sys.argv[1] != "0" else []
for i in ids[1:]:
    at = libc.shmat(i, None, 0)
    ctypes.memmove(at, b"\xff\x00\xff\x00" * (1920 * 1080 * 2), 1920 * 1080 * 8)
    if sys.argv[1] != "1":
        first = (int(sys.argv[1]) * 2654435761 % 2 ** 32 ^ i) & 0xffffff
        ctypes.memmove(at, struct.pack("<I", first), 4)
    libc.shmdt(ctypes.c_void_p(at))
if ids:
    libc.shmctl(ids[0], 0, None)  # IPC_RMID: id 0 is free again
os.execv(sys.argv[2], sys.argv[2:])
"""


class WindowCase(unittest.TestCase):
    """Starting the program and reading its window: at 640 x 480 unless size says otherwise."""

    size = (640, 480)

    def start(self, make_images=None, display=None, besides=(), args=(), folder=None):
        self.demo = Demo(PROGRAM, folder or sample_folder(make_images), display=display,
                         args=args, screen=self.size, own_folder=folder is None)
        self.addCleanup(self.demo.close)
        if self.demo.find_window(besides=besides) is None:
            self.fail("the window did not open; " + self.demo.why_no_window())
        time.sleep(0.3)  # let a few frames be shown
        return self.demo

    def gl_share(self, seconds=2):
        """The share of a core that the program's OpenGL threads take while it runs on."""
        before, started = self.demo.gl_seconds(), time.monotonic()
        time.sleep(seconds)
        return (self.demo.gl_seconds() - before) / (time.monotonic() - started)

    def expect_no_gl_drawing(self):
        """No frame goes through OpenGL. sdl12-compat over SDL 3 makes its window for OpenGL
        and so loads Mesa and starts its threads; they must stay idle (under 1 % of a core)."""
        share = self.gl_share()
        self.assertLess(share, 0.01, "OpenGL's threads draw, at %.0f %% of a core" % (100 * share))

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

    def expect_caption(self, key, own=None):
        """The key's caption (or the show's own text), rendered here as the program renders it
        and placed centred with its last row at 439, is exactly what shows white in the lower
        rows."""
        box, ink = caption_ink(CAPTIONS[key] if own is None else own, utf8=own is not None,
                               size=self.size)
        band = (0, self.size[1] - scaled(100, self.size), *self.size)
        shown = self.steady_white(band)
        # A caption just asked for may be a frame or two away, and more on a loaded machine.
        deadline = time.monotonic() + 5
        while shown != ink and time.monotonic() < deadline:
            time.sleep(0.3)
            shown = self.steady_white(band)
        self.assertEqual(shown, ink, "caption %s: %d pixels differ"
                         % (key, len(shown ^ ink)))

    def expect_heights(self, logo_y):
        shot = self.demo.screenshot()
        middle = self.size[0] // 2
        logo = centroid(shot.where(MAGENTA))
        # Glyph columns clear of the logo, however it is turned.
        clear = scaled(70, self.size)
        row = centroid({(x, y) for x, y in shot.where(GREEN)
                        if x < middle - clear or x > middle + clear})
        self.assertIsNotNone(logo, "the logo is shown")
        self.assertIsNotNone(row, "the letters are shown")
        self.assertLessEqual(abs(logo[0] - middle), 1.5,
                             "the logo is centred on column %d" % middle)
        self.assertLessEqual(abs(logo[1] - logo_y), 1.5, "logo at %s, not %s" % (logo, logo_y))
        below = logo_y + scaled(13, self.size)
        self.assertLessEqual(abs(row[1] - below), 1.5, "letters at %s, not %s" % (row, below))

    def expect_shown(self, key, logo_y, within=0, own=None):
        """The key's caption and the logo at logo_y, now or, while a glide may still be under
        way, within that many seconds."""
        deadline = time.time() + within
        while True:
            try:
                self.expect_caption(key, own)
                self.expect_heights(logo_y)
                return
            except AssertionError:
                if time.time() > deadline:
                    raise
                time.sleep(0.2)


class Languages(WindowCase):
    """Captions in every script in a real window, against Pango's own drawing of them."""

    def test_every_script_shows_as_pango_draws_it(self):
        for first in range(0, len(SCRIPTS), 8):
            part = SCRIPTS[first:first + 8]

            def captions(folder, part=part):
                plain_shapes(folder)
                with open(os.path.join(folder, "captions.txt"), "w") as f:
                    f.write("".join(text + "\n" for _, text in part))
            self.start(captions)
            for key, (name, text) in enumerate(part, start=2):
                with self.subTest(script=name):
                    box, white, colour = pango_ink(text)
                    self.assertTrue(white or colour)
                    self.assertTrue(0 <= box[0] and box[2] <= 640 and box[3] <= 460, box)
                    self.demo.key(str(key))
                    deadline = time.monotonic() + 5
                    while True:
                        shown = self.steady_white(box)
                        if shown == white or time.monotonic() > deadline:
                            break
                        time.sleep(0.2)
                    self.assertEqual(shown, white, "%d pixels differ" % len(shown ^ white))
                    if colour:
                        shot = self.demo.screenshot()
                        coloured = {p for p in colour
                                    if len(set(shot.at(*p)[:3])) > 1}
                        self.assertGreater(len(coloured), len(colour) // 2, "in colour")
            self.demo.key("Escape")
            self.stops_cleanly()


class RealWindow(WindowCase):
    def test_frames_reach_the_window_without_opengl(self):
        """sdl12-compat would hand every frame to SDL 2's OpenGL renderer, which without a GPU
        is Mesa's software rasteriser, its threads busy all the time; demo asks for the plain
        framebuffer classic SDL draws to. A renderer the user chose is kept."""
        self.start(plain_shapes)
        self.expect_heights(240)  # it draws: the logo and the letters where they start
        self.expect_no_gl_drawing()
        self.demo.key("Escape")
        self.stops_cleanly()
        if os.environ.get("DEMO_SDL") != "sdl12-compat":
            return  # classic SDL 1.2 has no renderer to choose
        self.demo = Demo(PROGRAM, sample_folder(plain_shapes),
                         env={"SDL_RENDER_DRIVER": "opengl",
                              "SDL_FRAMEBUFFER_ACCELERATION": "1"})
        self.addCleanup(self.demo.close)
        if self.demo.find_window() is None:
            self.fail("the window did not open; " + self.demo.why_no_window())
        time.sleep(0.3)
        self.assertGreater(self.gl_share(), 0.01,
                           "SDL_RENDER_DRIVER=opengl presents through OpenGL's threads")
        self.expect_heights(240)
        self.demo.key("Escape")
        self.stops_cleanly()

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

    def test_no_star_shows_over_the_logo_or_the_caption(self):
        # The solid logo is convex however it turns: in each of its rows, everything between
        # its leftmost and rightmost pixel is logo. A star drawn over it would break a row.
        self.start(plain_shapes)
        self.demo.key("2")
        self.expect_shown("2", 70, within=15)
        for _ in range(8):
            shot = self.demo.screenshot()
            rows = {}
            for x, y in shot.where(MAGENTA, 200, 0, 440, 200):
                rows.setdefault(y, []).append(x)
            self.assertGreater(len(rows), 50, "the logo is shown")
            for y, xs in rows.items():
                self.assertEqual(len(xs), max(xs) - min(xs) + 1, "row %d of the logo" % y)
            self.assertGreater(len(grey_blocks(shot)), 40, "the stars are there")
        self.expect_caption("2")  # every ink pixel white in each of three shots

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

    def test_a_shows_own_captions_on_keys_2_to_9(self):
        own = ["Café — Straße", "", "Grüße aus Köln", "   ", "Ende – naïve", "Tschüß!", "Fin"]

        def shapes_and_captions(folder):
            plain_shapes(folder)
            with open(os.path.join(folder, "captions.txt"), "wb") as f:
                f.write(("\ufeff" + "\r\n".join(own) + "\r\n").encode())
        self.start(shapes_and_captions)
        self.expect_shown("1", 240)
        for key, text in zip("2345678", own):
            self.demo.key(key)
            if text.strip():
                self.expect_shown(key, 70, within=15, own=text)
            else:  # a blank line: as key 1, the logo glides back and rests at 231
                self.expect_shown("1", 231, within=15)
        # Key 9 has no line: nothing changes.
        self.demo.key("9")
        time.sleep(0.3)
        self.expect_shown("8", 70, own=own[6])
        self.demo.key("Escape")
        self.stops_cleanly()

    def test_utf16_captions_and_padded_ones_show_as_their_text(self):
        # What Windows' editors save as Unicode: UTF-16 with its mark. The spaces around a
        # caption go, so it stands centred as its text.
        def shapes_and_captions(folder):
            plain_shapes(folder)
            with open(os.path.join(folder, "captions.txt"), "wb") as f:
                f.write("\ufeff   Back soon   \r\nGrüße\r\n".encode("utf-16-le"))
        self.start(shapes_and_captions)
        self.demo.key("2")
        self.expect_shown("2", 70, within=15, own="Back soon")
        self.demo.key("3")
        self.expect_shown("3", 70, within=15, own="Grüße")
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

    def test_the_window_shows_the_image_its_frame_was_drawn_in(self):
        """Stopped between frames, the window holds exactly the image the X server read it
        from: demo's own shared-memory one on sdl12-compat (two images then, SDL's own unused
        beside it), classic SDL's screen, and with DEMO_X11_SHM=0 SDL 2's, which SDL_Flip
        fills. An X server without MIT-SHM leaves SDL_Flip to show every frame, whole."""
        cases = [({}, (), "own"), ({"DEMO_X11_SHM": "0"}, (), 1),
                 ({}, ("-extension", "MIT-SHM"), 0)]
        for env, server, images in cases:
            with self.subTest(env=env, server=server):
                xvfb, display = start_xvfb(640, 480, *server)
                self.addCleanup(stop_xvfb, xvfb)
                self.demo = Demo(PROGRAM, sample_folder(), display=display, env=env)
                self.addCleanup(self.demo.close)
                self.assertIsNotNone(self.demo.find_window())
                # Its SDL 1.2: sdl12-compat over SDL 2 or 3, as the test's or the system's.
                compat = any(n.startswith(("libSDL2-2.0.so", "libSDL3.so"))
                             for n in self.demo.libraries())
                if images == "own":
                    images = 2 if compat else 1
                time.sleep(0.5)
                # A stop can land while a frame is being drawn into the image the server reads
                # (demo's own, or classic SDL's screen), which the window then does not hold
                # yet; a few stops find it between frames, where it mostly is.
                for _ in range(5):
                    self.demo.signal(signal.SIGSTOP)
                    time.sleep(0.2)
                    shot = self.demo.screenshot()
                    held = self.demo.shared_images(640, 480)
                    self.demo.signal(signal.SIGCONT)
                    self.assertEqual(len(held), images)
                    if not images or shot.data in held:
                        break
                    time.sleep(0.1)
                if images:
                    self.assertIn(shot.data, held, "the window is one of the images, exactly")
                self.assertGreater(len(grey_blocks(shot)), 50, "a whole frame of stars")
                self.demo.key("3")
                self.expect_caption("3")
                self.demo.key("Escape")
                self.stops_cleanly()

    def test_an_x_server_in_another_ipc_namespace_never_shows_another_programs_memory(self):
        """Where the X socket is shared and IPC is not, as in a container, a segment's id names
        another segment for the server, or none. The server here has segments of its own at
        the ids after the first, filled with magenta, as another program's would be; demo runs
        in an IPC namespace of its own. Whichever of its segments the server finds, or fails to
        find, the window shows demo's frames, its stars and its captions, and no magenta. The
        debug build's leak checker then finds the image demo sent the frames from freed. And
        where demo's process id is known, the segments' first pixel made the probe's own: the
        probe's other pixels still tell the memory is not demo's."""
        pid = "4242"
        for decoys, program in (("1", PROGRAM), ("0", PROGRAM), ("1", DEBUG_PROGRAM),
                                (pid, PROGRAM)):
            with self.subTest(decoys=decoys, program=os.path.basename(program)):
                under = [tool("unshare"), "--ipc", sys.executable, "-c", DECOYS, decoys]
                try:
                    xvfb, display = start_xvfb(640, 480, under=under)
                except RuntimeError:
                    self.skipTest("no IPC namespace can be made here")
                self.addCleanup(stop_xvfb, xvfb)
                seam = {"LD_PRELOAD": os.environ["DEMO_GETPID_SEAM"],
                        "DEMO_SEAM_PID": pid} if decoys == pid else {}
                self.demo = Demo(tool("unshare"), sample_folder(), display=display,
                                 args=["--ipc", program], env=seam)
                self.addCleanup(self.demo.close)
                if self.demo.find_window() is None:
                    self.fail("the window did not open; " + self.demo.why_no_window())
                time.sleep(0.5)
                shot = self.demo.screenshot()
                self.assertEqual(shot.where(MAGENTA), set(), "another program's pixels")
                self.assertGreater(len(grey_blocks(shot)), 50, "a whole frame of stars")
                self.demo.key("3")
                self.expect_caption("3")
                self.demo.key("Escape")
                self.stops_cleanly()

    def test_a_server_thirty_bits_deep_shows_the_frames(self):
        """A visual of 30 bits (10 a channel) is no 24-bit image's: SDL_Flip shows the frames
        there, the stars and the caption as on any server. (Classic SDL 1.2, and SDL 3 beneath
        sdl12-compat, draw no frame right on such a visual, with or without demo's own image:
        this is sdl12-compat's over SDL 2.)"""
        xvfb, display = start_xvfb(640, 480, depth=30)
        self.addCleanup(stop_xvfb, xvfb)
        self.start(display=display)
        libraries = self.demo.libraries()
        if any(n.startswith("libSDL3.so") for n in libraries):
            self.skipTest("SDL 3 does not draw a frame right on a 30-bit visual")
        if not any(n.startswith("libSDL2-2.0.so") for n in libraries):
            self.skipTest("classic SDL 1.2 does not draw a frame right on a 30-bit visual")
        time.sleep(0.5)
        self.assertGreater(len(grey_blocks(self.demo.screenshot())), 50, "a whole frame of stars")
        self.demo.key("3")
        # The caption, judged by its channels: at 10 bits a channel SDL 3 may bring white back
        # a level or two short of 255.
        box, ink = caption_ink(CAPTIONS["3"], size=self.size)
        band = (0, self.size[1] - scaled(100, self.size), *self.size)
        deadline, near = time.monotonic() + 5, set()
        while time.monotonic() < deadline:
            time.sleep(0.3)
            shot = self.demo.screenshot()
            near = {(x, y) for y in range(band[1], band[3]) for x in range(band[0], band[2])
                    if min(shot.at(x, y)) >= 240}
            if len(ink ^ near) <= len(ink) // 50:
                break
        self.assertLessEqual(len(ink ^ near), len(ink) // 50, "the caption's ink")
        self.demo.key("Escape")
        self.stops_cleanly()

    def test_no_segment_of_demos_is_left_after_a_kill(self):
        """Every segment demo or its SDL makes is marked for removal once the server has it, so
        a kill leaves none: the system's segments made by its process are gone with it."""
        self.start()
        pid = self.demo.proc.pid
        self.assertTrue(self.made_segments(pid), "the frames go through shared memory")
        self.demo.kill()
        self.demo.proc.wait(timeout=30)
        deadline = time.monotonic() + 10
        while self.made_segments(pid) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.made_segments(pid), [])

    @staticmethod
    def made_segments(pid):
        """The ids of the System V segments process pid made."""
        with open("/proc/sysvipc/shm") as f:
            rows = [line.split() for line in f.readlines()[1:]]
        return [row[1] for row in rows if int(row[4]) == pid]

    def test_nothing_is_said_on_a_start_without_a_sound_card(self):
        """SDL's audio is asked for its dummy driver: no screenful of ALSA's errors on a
        machine without sound, which this one is."""
        self.start()
        self.demo.key("Escape")
        status, out, err = self.demo.wait()
        self.assertEqual((status, out, err), (0, "", ""))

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
                # A machine running other suites at once may take long to schedule the stop;
                # a hang still fails, after a wait no stop needs.
                self.stops_cleanly(timeout=120)


class WaylandSession(WindowCase):
    """A desktop session on Wayland, as GNOME and KDE run one: a compositor (weston, on an Xvfb
    for its screen and keyboard) with XWayland, WAYLAND_DISPLAY and DISPLAY set, and no video
    driver chosen."""

    def setUp(self):
        self.session = Weston()
        self.addCleanup(self.session.stop)

    def start_in_session(self, with_x=True):
        self.demo = Demo(PROGRAM, sample_folder(), display=self.session.display if with_x
                         else "", env=self.session.env(with_x),
                         unset=("SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER") + (
                             () if with_x else ("DISPLAY",)))
        self.addCleanup(self.demo.close)

    def test_it_runs_on_xwayland_with_its_keys_and_the_remote(self):
        self.start_in_session()
        if self.demo.find_window() is None:
            self.fail("no window on XWayland; %s" % self.demo.why_no_window())
        time.sleep(0.3)
        libraries = self.demo.libraries()
        self.assertTrue(any(n.startswith("libX11") for n in libraries), "an X client")
        self.assertEqual(self.demo.geometry(), (640, 480))
        self.session.key("2")
        self.expect_caption("2")
        self.remote_ok("3")
        self.expect_caption("3")
        self.expect_no_gl_drawing()
        self.remote_ok("stop")
        self.stops_cleanly()

    def test_without_x_the_remote_says_so_and_demo_starts_on_wayland(self):
        env = dict(os.environ, **self.session.env(with_x=False))
        env.pop("DISPLAY", None)
        self.assertEqual(Demo.remote(None, "2", env=env), (
            1, "", "demo-remote: this session has no X display (DISPLAY is unset), and "
            "demo-remote reaches demo's window through X only\n"))
        # SDL 1.2 and SDL 2.26 (Debian 12) know no Wayland that works here: classic SDL has no
        # driver for it, and SDL 2.26 crashes in its start on weston's headless output. From
        # SDL 3 on, demo starts on Wayland, drawing through OpenGL.
        if not glob.glob("/usr/lib/*/libSDL3.so.0"):
            self.skipTest("SDL 3 is not underneath here")
        self.start_in_session(with_x=False)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and self.demo.running():
            time.sleep(0.2)
        try:
            libraries = self.demo.libraries()
        except FileNotFoundError:
            libraries = set()
        if not self.demo.running():
            self.fail("demo did not keep running on Wayland; %s" % self.demo.why_no_window())
        self.assertTrue(any(n.startswith("libwayland-client") for n in libraries))
        self.demo.signal(signal.SIGTERM)  # as a session's end stops it
        self.stops_cleanly()

    def remote_ok(self, *args):
        status, out, err = self.demo.remote(*args)
        self.assertEqual((status, out, err), (0, "", ""), args)


class CommandLine(WindowCase):
    """demo [FOLDER], --help and --version. What is no show to start is said before SDL
    starts, so no window and nothing on standard output."""

    def run_demo(self, *args):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        done = subprocess.run([PROGRAM, *args], env=dict(env, SDL_VIDEODRIVER="x11"),
                              capture_output=True, text=True, timeout=30)
        return done.returncode, done.stdout, done.stderr

    def test_help_version_and_wrong_calls(self):
        usage = "usage: %s [--size WxH] [--fps RATE] [--seed N] [--background COLOUR] [--no-stars] [FOLDER]\n" % os.path.basename(PROGRAM)
        status, out, err = self.run_demo("--help")
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith(usage), out)
        self.assertIn("--version", out)
        self.assertIn("--size WxH", out)
        status, out, err = self.run_demo("--version")
        self.assertEqual((status, err), (0, ""))
        self.assertRegex(out, r"^%s \d+\.\d+\.\d+\n$" % os.path.basename(PROGRAM))
        name = os.path.basename(PROGRAM)
        for args, why in ((["--bogus"], "unknown option --bogus"), (["-h"], "unknown option -h"),
                          (["--help", "x"], "--help goes alone"),
                          (["x", "--help"], "--help goes alone"),
                          (["--version", "x"], "--version goes alone"),
                          ([""], "the folder's name is empty"),
                          (["--", ""], "the folder's name is empty"),
                          (["--size", "1920x1080x"], "--size 1920x1080x: not a size such as "
                           "1920x1080"),
                          (["--size", "1920x2161"], "--size 1920x2161: the height is not from "
                           "360 to 2160"),
                          (["--size=1000x1080", "a"], "--size 1000x1080: the width is not from "
                           "1440 to 2592, 4:3 to 12:5 of the height"),
                          (["--fps", "241"], "--fps 241: the rate is not from 24 to 240 frames "
                           "a second"),
                          (["--size"], "--size needs a size, such as 1920x1080"),
                          (["a", "b"], "one folder at most"), (["--"], "no folder after --"),
                          (["--", "a", "b"], "one folder at most")):
            with self.subTest(args=args):
                self.assertEqual(self.run_demo(*args), (2, "", "%s: %s\n%s" % (name, why, usage)))

    def test_a_colour_background_shows_where_the_black_was(self):
        """--background for a colour key: the window shows the colour wherever it showed black,
        the stars on it, and with --no-stars nothing but the colour besides the logo, the
        letters and the caption."""
        for args in (["--background", "#00b140"], ["--background", "00b140", "--no-stars"]):
            with self.subTest(args=args):
                self.demo = Demo(PROGRAM, sample_folder(plain_shapes), args=args)
                self.addCleanup(self.demo.close)
                if self.demo.find_window() is None:
                    self.fail("the window did not open; " + self.demo.why_no_window())
                time.sleep(0.5)
                shot = self.demo.screenshot()
                key = (0, 0xb1, 0x40)
                corners = [shot.at(x, y) for x, y in ((0, 0), (639, 0), (0, 479), (639, 479))]
                self.assertEqual(corners, [key] * 4)
                stars = grey_blocks(shot)
                if "--no-stars" in args:
                    greys = [(x, y) for y in range(480) for x in range(640)
                             if 0 < shot.at(x, y)[0] < 255 and
                             shot.at(x, y)[0] == shot.at(x, y)[1] == shot.at(x, y)[2]]
                    self.assertEqual(greys, [], "no star")
                    # Nothing black anywhere: the logo's and the letters' black is see-through.
                    self.assertEqual(shot.where((0, 0, 0)), set())
                else:
                    self.assertGreater(len(stars), 40, "the stars over the colour")
                self.demo.key("Escape")
                self.stops_cleanly()

    def test_a_folder_that_is_none_is_told_before_sdl_starts(self):
        folder = tempfile.mkdtemp(prefix="demo-args-")
        self.addCleanup(shutil.rmtree, folder, True)
        a_file = os.path.join(folder, "a-file")
        with open(a_file, "w") as f:
            f.write("text")
        name = os.path.basename(PROGRAM)
        gone = os.path.join(folder, "gone")
        for args, line in (([gone], "%s: no such folder" % gone),
                           ([a_file], "%s is not a folder" % a_file),
                           ([a_file + "/x"], "%s/x: not a folder" % a_file),
                           (["--", gone], "%s: no such folder" % gone),
                           (["-"], "-: no such folder")):  # a lone dash is a name
            with self.subTest(args=args):
                self.assertEqual(self.run_demo(*args), (1, "", "%s: %s\n" % (name, line)))
        # A link to a folder is that folder: demo enters it and goes on to start SDL, which
        # finds no display here.
        os.mkdir(os.path.join(folder, "show"))
        os.symlink(os.path.join(folder, "show"), os.path.join(folder, "link"))
        status, out, _ = self.run_demo(os.path.join(folder, "link"))
        self.assertEqual((status, out), (1, "Cannot init SDL\n"))

    def test_the_show_in_the_folder_given(self):
        show = sample_folder(plain_shapes)
        self.addCleanup(shutil.rmtree, show, True)
        with open(os.path.join(show, "captions.txt"), "w") as f:
            f.write("From its own folder\n")
        elsewhere = tempfile.mkdtemp(prefix="demo-cwd-")
        self.demo = Demo(PROGRAM, elsewhere, args=[show])
        self.addCleanup(self.demo.close)
        if self.demo.find_window() is None:
            self.fail("the window did not open; " + self.demo.why_no_window())
        self.demo.key("2")
        self.expect_shown("2", 70, within=15, own="From its own folder")
        self.demo.key("Escape")
        self.stops_cleanly()


class Sizes(WindowCase):
    """The window at the stream's size: exactly that size and captured whole, its layout the
    640 x 480 one scaled by height / 480 about the middle column, its keys and the remote as
    at the default size."""

    def run_at(self, size, folder=None, args=None):
        self.size = size
        self.start(plain_shapes, folder=folder,
                   args=["--size", "%dx%d" % size] if args is None else args)
        self.assertEqual(self.demo.geometry(), size)
        shot = self.demo.screenshot()
        self.assertEqual((shot.w, shot.h), size, "window capture takes it whole")

    def test_1920x1080_and_1280x720(self):
        for size in ((1920, 1080), (1280, 720)):
            with self.subTest(size=size):
                self.run_at(size)
                # The 100 x 60 logo, made for 640 x 480, scaled once: 225 x 135 at 1080.
                logo_h = scaled(60, size)
                self.expect_heights(size[1] // 2)
                self.demo.key("2")
                self.expect_shown("2", logo_h // 2 + scaled(40, size), within=15)
                self.demo.remote("3")
                self.expect_caption("3")
                # Down to the middle it comes to rest 9 pixels short, at every size.
                self.demo.key("1")
                self.expect_shown("1", size[1] // 2 - 9, within=15)
                self.demo.key("Escape")
                self.stops_cleanly()

    def test_a_window_larger_than_the_screen_says_so_and_opens(self):
        self.demo = Demo(PROGRAM, sample_folder(plain_shapes), args=["--size", "1920x1080"],
                         screen=(1280, 720))
        self.addCleanup(self.demo.close)
        self.assertIsNotNone(self.demo.find_window(), "the window opens all the same")
        self.assertEqual(self.demo.geometry(), (1920, 1080))
        self.demo.key("Escape")
        status, out, err = self.demo.wait()
        self.assertEqual((status, out), (0, ""))
        self.assertEqual(err, "%s: the window, 1920x1080, is larger than the screen, 1280x720, "
                         "and part of it is off the screen; give --size a size that fits, or "
                         "capture it as it is, which may still take it whole\n"
                         % os.path.basename(PROGRAM))

    def test_a_show_made_for_a_size_opens_at_it_and_size_overrides_it(self):
        folder = tempfile.mkdtemp(prefix="demo-sized-")
        self.addCleanup(shutil.rmtree, folder, True)
        subprocess.run([os.environ["DEMO_ASSETS_TOOL"], "make", "--letters", "BREAK",
                        "--size", "1280x720", "--caption", "Back at 720", folder], check=True)
        with open(os.path.join(folder, "size.txt")) as f:
            self.assertEqual(f.read(), "1280x720\n")
        self.run_at((1280, 720), folder=folder, args=[])
        self.demo.key("2")
        self.expect_caption("2", own="Back at 720")
        self.demo.key("Escape")
        self.stops_cleanly()
        self.run_at((1920, 1080), folder=folder)
        self.demo.key("2")
        self.expect_caption("2", own="Back at 720")
        self.demo.key("Escape")
        self.stops_cleanly()


class LiveCaptions(WindowCase):
    """captions.txt edited while the show is on air, as a streamer's editor saves it."""

    def start_with(self, text):
        def shapes_and_captions(folder):
            plain_shapes(folder)
            self.write(text, folder)
        return self.start(shapes_and_captions)

    def write(self, data, folder=None):
        with open(os.path.join(folder or self.demo.folder, "captions.txt"), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)

    def test_edits_show_and_what_cannot_be_used_keeps_the_captions(self):
        self.start_with("First\nSecond\n")
        self.demo.key("2")
        self.expect_shown("2", 70, within=15, own="First")
        # Written in place: shown within a second or so.
        self.write("Edited on air\nSecond\n")
        self.expect_shown("2", 70, within=3, own="Edited on air")
        # Saved as editors do, a new file renamed over the old.
        new = os.path.join(self.demo.folder, "captions.txt.swp")
        with open(new, "w") as f:
            f.write("Renamed in\nSecond\n")
        os.rename(new, os.path.join(self.demo.folder, "captions.txt"))
        self.expect_shown("2", 70, within=3, own="Renamed in")
        # Half written, the rest 0.1 s later: the half, whose last character is cut in two,
        # would be refused with a line; it is never read.
        self.write(b"Caf\xc3")
        time.sleep(0.1)
        self.write("Caf\u00e9 ouvert\nSecond\n")
        self.expect_shown("2", 70, within=3, own="Caf\u00e9 ouvert")
        # The shown caption made blank: the logo glides back, as key 1 makes it.
        self.write(" \nSecond\n")
        self.expect_shown("1", 231, within=15)
        self.write("Back\nSecond\n")
        self.expect_shown("2", 70, within=15, own="Back")
        # A bad edit and a removal keep what is in use, each with its line.
        self.write("Back\n\xff\n".encode("latin-1"))
        time.sleep(1.5)
        self.demo.key("3")
        self.expect_shown("3", 70, within=3, own="Second")
        os.remove(os.path.join(self.demo.folder, "captions.txt"))
        time.sleep(1.5)
        self.demo.key("2")
        self.expect_shown("2", 70, within=3, own="Back")
        # A new file is taken as at start-up.
        self.write("Anew\n")
        self.expect_shown("2", 70, within=3, own="Anew")
        self.demo.key("Escape")
        status, out, err = self.demo.wait()
        self.assertIsNone(sanitizer_report(err))
        self.assertEqual((status, out), (0, ""))
        # Each said once, whatever else the sound library says of a machine without sound.
        said = [line for line in err.splitlines() if line.startswith("captions.txt")]
        self.assertEqual(said, ["captions.txt: line 2 is not UTF-8 text; keeping the captions in use",
                                "captions.txt: removed; keeping the captions in use"])

    def test_a_file_cleared_then_written_again_shows_the_key_s_caption_again(self):
        """Clear, then write, as scripts and some editors save: blank while empty, then the
        key's caption again, and the logo up again, with no key pressed."""
        self.start_with("First\nSecond\n")
        self.demo.key("3")
        self.expect_shown("3", 70, within=15, own="Second")
        for clear in ("", "\n"):  # `: > captions.txt` or `truncate -s 0`, and `echo >`
            with self.subTest(cleared=repr(clear)):
                self.write(clear)
                self.expect_shown("1", 231, within=15)
                self.write("First\nSecond, again\n")
                self.expect_shown("3", 70, within=15, own="Second, again")
        self.demo.key("Escape")
        self.stops_cleanly()

    def test_a_countdown_reaches_zero(self):
        self.start_with("Back in {countdown 0:03}\n")
        self.demo.key("2")
        self.expect_shown("2", 70, within=15, own="Back in 0:00")
        self.assertTrue(self.demo.running())
        self.demo.key("Escape")
        self.stops_cleanly()


class Layouts(WindowCase):
    """The captions follow the digits on every keyboard layout: keys typed as a typist types
    digits there (Shift and the key on AZERTY and Programmer Dvorak, the key alone elsewhere),
    and the remote."""

    OWN = ["two", "three", "four", "five", "six", "seven", "eight", "nine"]

    def test_keys_and_the_remote_on_every_layout(self):
        def shapes_and_captions(folder):
            plain_shapes(folder)
            with open(os.path.join(folder, "captions.txt"), "w") as f:
                f.write("\n".join(self.OWN) + "\n")
        # Programmer Dvorak types its digits with Shift, in another order than the row's
        # places; left-handed Dvorak types them without, in another order too.
        for layout in (["us"], ["de"], ["fr"], ["be"], ["us", "-variant", "dvorak"],
                       ["us", "-variant", "dvp"], ["us", "-variant", "dvorak-l"]):
            with self.subTest(layout=" ".join(layout)):
                xvfb, display = start_xvfb()
                self.addCleanup(stop_xvfb, xvfb)
                subprocess.run([tool("setxkbmap"), "-display", display, "-layout", *layout],
                               check=True, timeout=20)
                self.start(shapes_and_captions, display=display)
                for key in ("2", "9", "1"):
                    self.demo.key(key)
                    self.expect_key(key)
                for key in ("9", "2", "8", "1"):
                    self.remote_ok(key)
                    self.expect_key(key)
                self.demo.key("Escape")
                self.stops_cleanly()

    def expect_key(self, key):
        if key == "1":
            self.expect_shown("1", 231, within=15)
        else:
            self.expect_shown(key, 70, within=15, own=self.OWN[int(key) - 2])

    def remote_ok(self, *args):
        status, out, err = self.demo.remote(*args)
        self.assertEqual((status, out, err), (0, "", ""), args)


# Captions in every script, as a streamer writes them: each laid out by Pango, in the system's
# fonts where vcr.ttf has no glyph.
SCRIPTS = [
    ("Japanese", "ただいま準備中です"),
    ("Korean", "잠시 후에 돌아옵니다"),
    ("Chinese", "马上回来"),
    ("Cyrillic past the font", "Скоро вернёмся \u0301"),
    ("Greek with marks", "Επιστρέφουμε σύντομα\u0301"),
    ("Arabic with digits", "نعود بعد 5 دقائق"),
    ("Hebrew", "נחזור מיד"),
    ("Devanagari", "हम जल्द ही वापस आएंगे"),
    ("Thai", "กลับมาเร็วๆ นี้"),
    ("emoji", "\U0001F600 Back soon \U0001F389"),
    ("mixed", "Back soon قريبا 123"),
    ("long English", "We will be right back after this short break, grab a drink and stretch"),
    ("long Japanese", "ただいま配信の準備をしておりますので少々お待ちくださいませ本日もよろしくお願いいたします"),
]


def pango_ink(text, size=(640, 480)):
    """Where Pango's drawing of the caption goes in the window: (box, opaque white pixels,
    opaque coloured pixels)."""
    out = subprocess.run([os.environ["DEMO_PANGO_REF"],
                          os.path.join(os.environ["DEMO_ASSETS"], "vcr.ttf"), "%dx%d" % size, text],
                         check=True, capture_output=True, text=True).stdout.split("\n")
    x0, y0, w, h = map(int, out[0].split())
    rows = out[1:1 + h]
    white = {(x0 + x, y0 + y) for y in range(h) for x in range(w) if rows[y][x] == "#"}
    colour = {(x0 + x, y0 + y) for y in range(h) for x in range(w) if rows[y][x] == "c"}
    return (x0, y0, x0 + w, y0 + h), white, colour


USAGE = ("usage: demo-remote 1|2|3|4|5|6|7|8|9|stop | status [--json] | serve [[ADDRESS:]PORT] "
         "[--token-file FILE] [--write-links] | follow [URL] [--password-file FILE]\n")


class Remote(WindowCase):
    """demo-remote switches the captions whichever window has the keyboard focus. Its windows
    are framed by a window manager, as on every desktop."""

    def managed_display(self, width=800):
        xvfb, display = start_xvfb(width, 600)
        self.addCleanup(stop_xvfb, xvfb)
        wm = start_window_manager(display)
        self.addCleanup(wm.wait)
        self.addCleanup(wm.terminate)
        return display

    def start(self, make_images=None, display=None, besides=()):
        return super().start(make_images, display or self.managed_display(), besides)

    def titled_window(self, display, title):
        """A window of another client with that title; finish() ends it and returns what
        reached it, a line an event."""
        proc = subprocess.Popen([os.environ["DEMO_X11_TOOL"], "titled-window", title],
                                env=dict(os.environ, DISPLAY=display), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(proc.kill)
        self.assertEqual(proc.stdout.readline(), "ready\n")

        def finish():
            out, _ = proc.communicate(timeout=20)
            return out.split("\n")[:-1]
        return finish

    def remote_ok(self, *args, env=None):
        status, out, err = (self.demo.remote if env is None else
                            lambda *a: Demo.remote(None, *a, env=env))(*args)
        self.assertEqual((status, out, err), (0, "", ""), "demo-remote %s" % " ".join(args))

    def test_captions_switch_with_the_focus_elsewhere_or_nowhere(self):
        self.start()
        # The focus on another client's window: demo-remote 2 shows caption 2 exactly as the
        # key does, and 1 blanks it.
        holder = subprocess.Popen([os.environ["DEMO_X11_TOOL"], "focus-window"],
                                  env=self.demo.env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline(), "ready\n")
        self.remote_ok("2")
        self.expect_caption("2")
        self.remote_ok("1")
        self.expect_caption("1")
        holder.stdin.close()
        holder.wait()
        # The focus on no window at all.
        self.demo.focus_elsewhere()
        self.remote_ok("4")
        self.expect_caption("4")
        # The same key twice in a row, and two keys in quick succession: each call arrives.
        self.remote_ok("3")
        self.remote_ok("3")
        self.expect_caption("3")
        self.remote_ok("5")
        self.remote_ok("2")
        self.expect_caption("2")
        self.remote_ok("stop")
        self.stops_cleanly()

    def test_wrong_calls_print_the_usage_and_change_nothing(self):
        self.start()
        self.demo.focus_elsewhere()
        self.remote_ok("2")
        self.expect_caption("2")
        for args in (["10"], [], ["1", "2"], ["0"], ["Stop"], ["22"], ["--stop"]):
            with self.subTest(args=args):
                self.assertEqual(self.demo.remote(*args), (2, "", USAGE))
        time.sleep(0.3)
        self.expect_caption("2")
        self.assertTrue(self.demo.running())
        status, out, err = self.demo.remote("--help")
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith(USAGE), out)
        self.demo.focus()
        self.demo.key("Escape")
        self.stops_cleanly()

    def test_status_follows_a_key_a_call_and_a_live_edit(self):
        """demo-remote status: the caption up as one line, its key and its text as shown,
        following a key in the window, a demo-remote call and an edit of captions.txt; --json
        gives all the window says of itself."""
        def captions(folder):
            with open(os.path.join(folder, "captions.txt"), "w") as f:
                f.write("Starting soon\nBack in {countdown 5:00}\n")
        self.start(captions)
        folder = self.demo.folder
        self.assertEqual(self.demo.remote("status"), (0, "1\n", ""))
        self.demo.key("2")
        self.assertEqual(self.until_status("2 Starting soon\n"), "2 Starting soon\n")
        self.remote_ok("3")
        self.assertEqual(self.until_status("3 Back in 5:00\n", "3 Back in 4:59\n"),
                         "3 Back in 5:00\n")
        # An edit of the line on air is shown, and said.
        with open(os.path.join(folder, "captions.txt.new"), "w") as f:
            f.write("Starting soon\nBack in a moment\n")
        os.rename(os.path.join(folder, "captions.txt.new"), os.path.join(folder, "captions.txt"))
        self.assertEqual(self.until_status("3 Back in a moment\n"), "3 Back in a moment\n")
        code, out, err = self.demo.remote("status", "--json")
        self.assertEqual((code, err), (0, ""))
        said = json.loads(out)
        self.assertEqual({k: said[k] for k in ("key", "caption", "size", "rate")},
                         {"key": 3, "caption": "Back in a moment", "size": "640x480",
                          "rate": None})
        self.assertEqual(os.path.realpath(said["folder"]), os.path.realpath(folder))
        for args in (["status", "--yaml"], ["status", "--json", "x"], ["2", "--json"]):
            with self.subTest(args=args):
                self.assertEqual(self.demo.remote(*args), (2, "", USAGE))
        self.demo.key("Escape")
        self.stops_cleanly()

    def until_status(self, *wanted):
        """demo-remote status's line once it is one of those wanted, or after 5 s the last."""
        deadline = time.monotonic() + 5
        while True:
            code, out, _ = self.demo.remote("status")
            if (code == 0 and out in wanted) or time.monotonic() > deadline:
                return out
            time.sleep(0.1)

    def test_two_demos_on_one_display_both_switch_and_stop(self):
        display = self.managed_display(width=1400)
        first = self.start(display=display)
        # Both in full view, side by side.
        first.x([tool("xdotool"), "windowmove", "--sync", first.window, "700", "0"])
        second = self.start(display=display, besides=(first.window,))
        second.x([tool("xdotool"), "windowmove", "--sync", second.window, "0", "0"])
        second.focus_elsewhere()
        for key in ("3", "5"):
            self.remote_ok(key)
            for demo in (first, second):
                self.demo = demo
                self.expect_caption(key)
        self.remote_ok("stop")
        for demo in (first, second):
            self.demo = demo
            self.stops_cleanly()

    def test_only_the_whole_title_is_reached(self):
        display = self.managed_display()
        env = dict(os.environ, DISPLAY=display)
        decoys = [self.titled_window(display, title) for title in (
            "kolmia", "kolmia dem", "kolmia demo 2", "kolmia demox", "kolmia demo ")]
        for args in (["2"], ["stop"]):
            self.assertEqual(Demo.remote(None, *args, env=env), (
                1, "", 'demo-remote: no window titled "kolmia demo" on %s\n' % display))
        self.start(display=display)
        self.remote_ok("stop")
        self.stops_cleanly()
        for finish in decoys:
            self.assertEqual(finish(), [], "a window of another title got nothing")

    def test_each_call_arrives_whole_and_apart(self):
        # A window that records what reaches it stands in for demo. SDL drops a release and
        # a press of the same key less than 2 ms apart, so each call's press must come later.
        display = self.managed_display()
        env = dict(os.environ, DISPLAY=display)
        finish = self.titled_window(display, "kolmia demo")
        for key in ("3", "3", "5", "stop"):
            self.remote_ok(key, env=env)
        events = [line.split() for line in finish()]
        self.assertEqual([e[0] for e in events], ["press", "release"] * 3 + ["close"])
        codes = [e[1] for e in events[:6]]
        self.assertEqual(len(set(codes[:4])), 1, "the same key twice")
        self.assertEqual(codes[4], codes[5])
        self.assertNotEqual(codes[4], codes[0])
        times = [int(e[2]) for e in events[:6]]
        for release, press in ((1, 2), (3, 4)):
            self.assertGreater(times[press] - times[release], 2, events)

    def test_a_caption_call_pauses_after_its_release_reached_the_server(self):
        # The pause itself, so that a fast machine cannot hide its loss: traced, the remote
        # closes its connection (after the round trip that says the server has the release)
        # at least 3 ms before it exits.
        display = self.managed_display()
        env = dict(os.environ, DISPLAY=display)
        finish = self.titled_window(display, "kolmia demo")
        folder = tempfile.mkdtemp(prefix="demo-remote-")
        self.addCleanup(shutil.rmtree, folder, True)
        trace = os.path.join(folder, "remote.trace")
        done = subprocess.run([tool("strace"), "-ttt", "-o", trace, os.environ["DEMO_REMOTE"], "2"],
                              env=env, capture_output=True, text=True, timeout=20)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        with open(trace) as f:
            calls = [line.split(None, 1) for line in f]
        socket = next(c[1].split("(", 1)[1].split(",", 1)[0] for c in calls
                      if c[1].startswith("connect(") and "AF_UNIX" in c[1])
        # The descriptor's last close is the connection's: files opened before may have had it.
        closed = [float(t) for t, call in calls if call.startswith("close(%s)" % socket)]
        ended = [float(t) for t, call in calls if call.startswith("exit_group(0)")]
        self.assertEqual((bool(closed), len(ended)), (True, 1), calls[-5:])
        self.assertGreaterEqual(ended[0] - closed[-1], 0.003, calls[-5:])
        self.assertEqual([e.split()[0] for e in finish()], ["press", "release"])

    def test_a_display_without_the_digit_key_is_a_failure(self):
        self.start()
        # No key types 1, and the digit row's first key types 7, then 9, the row's last digit:
        # demo would take either for that digit, so there is no key for 1.
        for instead in ("7", "9"):
            self.demo.x([os.environ["DEMO_X11_TOOL"], "drop-key", "1" if instead == "7" else "7",
                         instead])
            self.assertEqual(self.demo.remote("1"), (
                1, "", "demo-remote: the X display %s has no key for 1\n" % self.demo.display),
                "the row's first key types " + instead)
        self.demo.focus_elsewhere()
        self.remote_ok("2")
        self.expect_caption("2")
        self.remote_ok("stop")
        self.stops_cleanly()

    def test_the_key_that_types_the_digit_comes_before_the_rows_place(self):
        self.start()
        # The Q key types 2, and the row's second key Escape: the row's place would stop demo.
        x11_tool = os.environ["DEMO_X11_TOOL"]
        self.demo.x([x11_tool, "drop-key", "2", "Escape"])
        self.demo.x([x11_tool, "drop-key", "q", "2"])
        self.demo.focus_elsewhere()
        self.remote_ok("2")
        self.expect_caption("2")
        self.remote_ok("stop")
        self.stops_cleanly()

    def test_without_a_demo_or_a_display_it_says_so(self):
        xvfb, display = start_xvfb()
        self.addCleanup(stop_xvfb, xvfb)
        env = dict(os.environ, DISPLAY=display)
        env.pop("WAYLAND_DISPLAY", None)
        run = Demo.remote
        for args in (["2"], ["stop"], ["status"], ["status", "--json"]):
            self.assertEqual(run(None, *args, env=env), (
                1, "", 'demo-remote: no window titled "kolmia demo" on %s\n' % display))
        for unset in (None, ""):
            if unset is None:
                env.pop("DISPLAY")
            else:
                env["DISPLAY"] = unset
            status, out, err = run(None, "2", env=env)
            self.assertEqual((status, out), (1, ""))
            self.assertRegex(err, r"^demo-remote: DISPLAY is not set[^\n]*\n$")
        # An empty WAYLAND_DISPLAY is no Wayland session either.
        status, out, err = run(None, "2", env=dict(env, DISPLAY="", WAYLAND_DISPLAY=""))
        self.assertEqual((status, out), (1, ""))
        self.assertRegex(err, r"^demo-remote: DISPLAY is not set[^\n]*\n$")
        env["DISPLAY"] = ":4093"
        status, out, err = run(None, "2", env=env)
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, "demo-remote: cannot open the X display DISPLAY=:4093\n")


if __name__ == "__main__":
    require_tools("e2e")
    unittest.main(argv=sys.argv[:1], verbosity=2)
