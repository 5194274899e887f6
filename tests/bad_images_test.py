#!/usr/bin/python3
"""A show's images made to break their readers, a few bytes each, against every program that
opens them: demo, demo-assets check, demo-record and demo-assets make. Each is refused before
any decoder sees it, with one line naming the file and why and status 1, in little time and
memory; none hangs, crashes or passes as good. A FIFO by an asset's name is refused too.

Run by CTest with DEMO_PROGRAM, DEMO_ASSETS_TOOL, DEMO_RECORD and DEMO_ASSETS (the sample show)
in the environment; with LD_LIBRARY_PATH pointing at sdl12-compat for the runs on it.
"""
import os
import re
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdemo import ASSETS, SANITIZER_ENV, tool  # noqa: E402

DEMO = os.environ["DEMO_PROGRAM"]
TOOL = os.environ["DEMO_ASSETS_TOOL"]
RECORD = os.environ["DEMO_RECORD"]
SAMPLE = os.environ["DEMO_ASSETS"]
SECONDS = 3      # each answer comes within this, on a loaded machine too (alone: well under 1)
MEMORY_MB = 1024  # and within this much address space
# GdkPixbuf's newest loaders (Debian unstable's) say this where they cannot sandbox themselves.
GLYCIN_NOTICE = re.compile(r"^WARNING: Glycin running without sandbox\..*\n", re.M)

SCREEN = b"GIF89a" + struct.pack("<HH", 1, 1) + b"\x00\x00\x00"  # a 1 x 1 screen, no palette


def gif_frame(w, h):
    """An image descriptor at 0, 0 of w x h, with an empty data block after its code size."""
    return b"," + struct.pack("<HHHH", 0, 0, w, h) + b"\x00" + b"\x02\x00"


def tiff(w, h):
    """A TIFF header and a first directory declaring w x h, with no pixels behind it."""
    entries = [(256, 4, w), (257, 4, h), (258, 3, 8), (259, 3, 1), (262, 3, 1), (277, 3, 1)]
    ifd = struct.pack("<H", len(entries)) + b"".join(
        struct.pack("<HHII", tag, kind, 1, value) for tag, kind, value in entries)
    return b"II*\x00" + struct.pack("<I", 8) + ifd + b"\x00" * 4 + b"\x00" * 1024


def bmp(bits, pixels=b""):
    """A BMP with a 40-byte header of 2 x 2 at the depth given."""
    info = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, bits, 0, 0, 0, 0, 0, 0)
    body = info + pixels
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, 54) + body


BIG = ("declares %d x %d pixels, more than any show needs (images of up to 16383 pixels a side "
       "and 40 megapixels are read)")
CASES = [  # name, the file's bytes, why it is refused
    ("a GIF whose extension runs off its end", SCREEN + b"!\xf9",
     "cut short: the file ends before its image does"),
    ("the same after a stray byte", SCREEN + b"\x00!\xf9", "a GIF file that cannot be read: its "
     "byte 13 begins no GIF block"),
    ("a GIF with a frame of width 0", SCREEN + gif_frame(0, 1) + b";",
     "a GIF file that cannot be read: one of its images has no pixels"),
    ("a GIF whose frame is larger than its screen", SCREEN + gif_frame(16000, 16000) + b";",
     BIG % (16000, 16000)),
    # SDL_image's decoder, given an LZW code size past 12 bits' codes, reads for ever.
    ("a GIF whose LZW code size is 33",
     open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz", "corpus", "show",
                       "gif-code-size-33"), "rb").read(),
     "a GIF file that cannot be read: one of its images has an LZW code size of 33, which no "
     "GIF has"),
    ("a BMP cut short at 31 bytes claiming 1056 bits a pixel", bmp(1056)[:31],
     "a BMP file that cannot be read: it says it has 1056 bits a pixel, which no BMP has"),
    ("a whole BMP of that depth", bmp(1056, b"\x00" * 1056),
     "a BMP file that cannot be read: it says it has 1056 bits a pixel, which no BMP has"),
    ("a 5-byte BMP", b"BM\x00\x00\x00", "cut short: the file ends before its image does"),
    ("a TIFF declaring 16383 x 16383", tiff(16383, 16383), BIG % (16383, 16383)),
    ("a TIFF declaring 16383 x 32768", tiff(16383, 32768), BIG % (16383, 32768)),
]


def limits():
    """The address space held to MEMORY_MB, where no sanitizer needs its own reserve."""
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_MB << 20, MEMORY_MB << 20))


def run(args, cwd=None, bounded=True):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", **SANITIZER_ENV)
    began = time.monotonic()
    done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, timeout=60,
                          preexec_fn=limits if bounded else None)
    return done.returncode, done.stdout, GLYCIN_NOTICE.sub("", done.stderr), time.monotonic() - began


class BadImages(unittest.TestCase):
    def setUp(self):
        self.show = tempfile.mkdtemp(prefix="demo-bad-images-")
        self.addCleanup(shutil.rmtree, self.show, True)
        for name in ASSETS:
            shutil.copy(os.path.join(SAMPLE, name), self.show)

    def put(self, name, data):
        path = os.path.join(self.show, name)
        os.remove(path)
        with open(path, "wb") as f:
            f.write(data)

    def restore(self, name):
        os.remove(os.path.join(self.show, name))
        shutil.copy(os.path.join(SAMPLE, name), self.show)

    def answers(self, name, why):
        """demo, check and demo-record on the show with name replaced: each refuses it."""
        line = "cannot open %s" % name
        status, out, err, took = run([DEMO, self.show])
        self.assertEqual((status, out, err), (1, line + "\n", "demo: %s: %s\n" % (name, why)))
        self.assertLess(took, SECONDS)
        status, out, err, took = run([TOOL, "check", self.show])
        self.assertEqual((status, err), (1, ""))
        self.assertIn("%s: error: %s\n" % (name, why), out)
        self.assertTrue(out.endswith('demo will not start with these files: it prints "%s"\n'
                                     % line), out)
        self.assertLess(took, SECONDS)
        out_dir = tempfile.mkdtemp(prefix="demo-bad-images-out-")
        self.addCleanup(shutil.rmtree, out_dir, True)
        status, out, err, took = run([RECORD, "x.mp4", self.show], cwd=out_dir)
        self.assertEqual((status, out, err), (1, "", "demo-record: %s: %s\n" % (line, why)))
        self.assertEqual(os.listdir(out_dir), [])
        self.assertLess(took, SECONDS)

    def test_each_bad_file_as_the_logo_and_as_the_strip(self):
        for case, data, why in CASES:
            for name in ("v.png", "letters.png"):
                with self.subTest(case=case, name=name):
                    self.put(name, data)
                    self.answers(name, why)
                    self.restore(name)

    def test_make_refuses_the_kinds_it_does_not_list(self):
        # TGA, ICO and XPM have loaders in GdkPixbuf that would make room for what a few bytes
        # say (an 18-byte TGA asks for 10 GB): refused before any of them.
        tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 65535, 65535, 32, 0)
        ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, 40, 22)
        xpm = b'/* XPM */\nstatic char *x[] = {"65535 65535 1 1", " c #000000"};\n'
        for name, data in (("logo.tga", tga), ("logo.ico", ico), ("logo.xpm", xpm)):
            with self.subTest(name):
                logo = os.path.join(self.show, name)
                with open(logo, "wb") as f:
                    f.write(data)
                status, out, err, took = run([TOOL, "make", "--letters", "BREAK", "--logo", logo,
                                              os.path.join(self.show, "made")])
                self.assertEqual((status, out, err), (1, "", "demo-assets: %s: not an image of a "
                                                      "kind this tool reads (PNG, JPEG, GIF, "
                                                      "WebP, SVG, TIFF, BMP); save it as PNG\n"
                                                      % logo))

    def test_make_refuses_each_as_a_logo(self):
        for case, data, why in CASES:
            with self.subTest(case=case):
                logo = os.path.join(self.show, "logo")
                with open(logo, "wb") as f:
                    f.write(data)
                target = os.path.join(self.show, "made")
                status, out, err, took = run([TOOL, "make", "--letters", "BREAK", "--logo", logo,
                                              target])
                self.assertEqual((status, out), (1, ""))
                self.assertTrue(err.startswith("demo-assets: %s: " % logo), err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertFalse(os.path.exists(target))
                self.assertLess(took, SECONDS)

    def test_make_stops_a_decoder_that_takes_too_long(self):
        # An SVG of 20000 chained blurs: its decoder would take minutes; make stops it at its
        # 10 seconds of the processor and says so, within 15 in all.
        logo = os.path.join(self.show, "blurs.svg")
        with open(logo, "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000">'
                    '<filter id="f">' + '<feGaussianBlur stdDeviation="3"/>' * 20000 +
                    '</filter><rect width="2000" height="2000" fill="red" filter="url(#f)"/>'
                    '</svg>')
        target = os.path.join(self.show, "made")
        status, out, err, took = run([TOOL, "make", "--letters", "BREAK", "--logo", logo, target])
        self.assertEqual((status, out, err), (1, "", "demo-assets: %s: took more than 10 seconds "
                                              "to decode, far more than any logo needs; save it "
                                              "as PNG at the size it is shown\n" % logo))
        self.assertLess(took, 15)
        self.assertFalse(os.path.exists(target))

    def test_a_fifo_by_an_assets_name_is_refused_without_waiting(self):
        for name in ("v.png", "letters.png", "vcr.ttf"):
            with self.subTest(name=name):
                os.remove(os.path.join(self.show, name))
                os.mkfifo(os.path.join(self.show, name))
                self.answers(name, "not a regular file")
                self.restore(name)

    def test_a_logo_far_larger_than_it_is_drawn_starts_and_says_so(self):
        # 1400 x 1400 in a window whose logo box is 340: more than 16 times the box's area.
        shutil.copy(os.path.join(SAMPLE, "v.png"), os.path.join(self.show, "small.png"))
        subprocess.run([tool("convert"), "-size", "1400x1400", "xc:#ff8800",
                        "PNG24:" + os.path.join(self.show, "v.png")], check=True)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        demo = subprocess.Popen([DEMO, self.show], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        time.sleep(1.5)
        self.assertIsNone(demo.poll())
        demo.terminate()
        out, err = demo.communicate(timeout=30)
        self.assertEqual(out, "")
        self.assertIn("demo: v.png is 1400 x 1400 pixels in the window, far larger than the "
                      "340 x 340 it is laid out for: every frame turns all of it, so frames "
                      "will be slow (demo-assets make --logo fits it)\n", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
