#!/usr/bin/python3
"""demo-assets: `check` against a table of small fixture folders, `make` against good and bad
input, a make-then-check round trip, and a made show run by demo in a real X server.

Run by CTest with DEMO_ASSETS_TOOL (demo-assets), DEMO_PROGRAM (demo) and what xdemo.py needs
(DEMO_ASSETS, DEMO_X11_TOOL) in the environment.
"""
import math
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdemo import Demo, require_tools, tool  # noqa: E402

TOOL = os.environ["DEMO_ASSETS_TOOL"]
FONT_OK = "vcr.ttf: opens at size 28 (DejaVu Sans Mono Bold)"
LOGO_OK = "v.png: 340 x 340 PNG image"
STRIP_OK = "letters.png: 270 x 56 PNG image"
STARTS = "demo will start with these files"
COLUMNS = [(0, 33), (33, 55), (88, 57), (145, 59), (205, 65)]  # offset, width


def stops(line):
    return 'demo will not start with these files: it prints "%s"' % line


def png(path, w, h, pixel):
    """An 8-bit RGBA PNG whose pixel (x, y) is pixel(x, y) = (r, g, b, a)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def read_png(path):
    """(w, h, rows of (r, g, b, a)) of a non-interlaced 8-bit RGBA PNG, as demo-assets writes."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6), "8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, rows, prior = zlib.decompress(idat), w * 4, [], bytearray(w * 4)
    for y in range(h):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b, c = prior[i], prior[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(row[x * 4:x * 4 + 4]) for x in range(w)])
        prior = row
    return w, h, rows


SCREEN_H = 480


def red_ish(rgb):
    return rgb[0] > 150 and rgb[1] < 60 and rgb[2] < 120


def cyan(rgb):
    r, g, b = rgb
    return b > 150 and g > 100 and r < 60


def warm(rgb):
    r, g, b = rgb
    return r > 100 and g <= r and b < r / 2


def contents(path):
    with open(path, "rb") as f:
        return f.read()


# From GdkPixbuf 2.44 on (Debian unstable), its loaders (glycin) decode in a bubblewrap sandbox,
# and say so on standard error where none can be made, as in a chroot like the test roots. The
# line is the machine's, not the tool's.
GLYCIN_NOTICE = re.compile(r"^WARNING: Glycin running without sandbox\..*\n", re.M)


# make's warning that the logo hides the letters where it rests: most logos made here are
# solid shapes that do, and the tests of what hides them read it on its own (hides=True).
HIDES_WARNING = re.compile(r"^demo-assets: warning: [^\n]*: at rest, with a caption or "
                           r"without, it hides [^\n]*\n", re.M)


def run(*args, cwd=None, hides=False, env=None):
    done = subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=60, cwd=cwd,
                          env=env)
    err = GLYCIN_NOTICE.sub("", done.stderr)
    return done.returncode, done.stdout, err if hides else HIDES_WARNING.sub("", err)


def convert(*args):
    subprocess.run([tool("convert"), *args], check=True, capture_output=True)


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="demo-assets-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def make_good(self, *extra):
        self.assertEqual(run("make", "--letters", "BREAK", *extra, self.dir), (0, "", ""))


def write(name, data):
    def make(t):
        with open(t.path(name), "wb") as f:
            f.write(data)
    return make


def junk(name):
    return write(name, bytes((i * 7919 + 13) % 251 for i in range(4000)))


def remove(name):
    return lambda t: os.remove(t.path(name))


def logo_png(w, h, pixel):
    return lambda t: png(t.path("v.png"), w, h, pixel)


def scaled_font(upem):
    """The sample font with its em made upem units, where it is 2048: set that much larger at
    the same size."""
    def make(t):
        with open(t.path("vcr.ttf"), "rb") as f:
            font = bytearray(f.read())
        tables = struct.unpack(">H", font[4:6])[0]
        for i in range(tables):
            tag, _, offset, _ = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
            if tag == b"head":
                font[offset + 18:offset + 20] = struct.pack(">H", upem)
        with open(t.path("vcr.ttf"), "wb") as f:
            f.write(font)
    return make


def band_over_letter_3(columns):
    """A 340 px logo whose only ink is a white band, as tall as the logo, over the first
    `columns` of letter 3's 57, and a strip with ink in every glyph column."""
    def make(t):
        # Letter 3 starts at 320 - 135 + 17 + 88 = 290 on screen; the logo's left is 150.
        png(t.path("v.png"), 340, 340,
            lambda x, y: (255, 255, 255, 255) if 140 <= x < 140 + columns else (0, 0, 0, 0))
        png(t.path("letters.png"), 270, 56,
            lambda x, y: (0, 0, 0, 255) if x == 204 else (200, 80, 0, 255))
    return make


DARK = ("v.png: warning: 100 % of its ink is too dark to stand out on the show's black (under "
        "3:1 against it), so the logo can hardly be seen (demo-assets make --logo FILE "
        "--ink-colour gives its ink one colour, its shape kept)")


def made_dark(path):
    """What make says of a logo all of whose ink is too dark to see on black."""
    return ("demo-assets: warning: %s: 100 %% of its ink is too dark to stand out on the show's "
            "black (under 3:1 against it), so the logo can hardly be seen; give it one colour "
            "with --ink-colour (white, or --ink-colour=#RRGGBB), its shape kept\n" % path)


HIDES = ("at rest, with a caption or without, it hides %s; the letters show only through the "
         "logo's black, so a ring or a frame, or a smaller logo, lets them show")


OVER_BOX = ("v.png: warning: larger than the 340 x 340 the show is laid out for, though at this "
            "size it costs hardly any frame rate (demo-assets make --logo fits it)")


NOT_AN_IMAGE = ("not an image of a kind this tool reads (PNG, JPEG, GIF, WebP, SVG, TIFF, BMP); "
                "save it as PNG")


def leaves(how):
    return "v.png: warning: as it spins it leaves the window by " + how


def spins_into(row, clear):
    return ("v.png: warning: as it spins with a caption up it reaches row %d, and the caption's "
            "top row is 407; a logo of this shape up to about %d pixels tall keeps clear as it "
            "turns (demo-assets make --logo fits it so)" % (row, clear))


def badge(t, side=340, radius=40):
    """An opaque badge with rounded corners, side pixels square, as many logos are."""
    convert("-size", "%dx%d" % (side, side), "xc:none", "+antialias", "-fill", "#3060c0", "-draw",
            "roundrectangle 0,0 %d,%d %d,%d" % (side - 1, side - 1, radius, radius),
            "PNG32:" + t.path("v.png"))


def reaches(row, clear):
    return ("v.png: warning: as it pulses with a caption up it reaches row %d, and the caption's "
            "top row is 407; a logo up to about %d pixels tall keeps clear (demo-assets make "
            "--logo-size sets it)" % (row, clear))


# Each case: a good set changed by `change`, then exactly these lines from check and this status.
CHECK_CASES = [
    ("a good set", lambda t: None, [FONT_OK, LOGO_OK, STRIP_OK, STARTS], 0),
    ("no font", remove("vcr.ttf"),
     ["vcr.ttf: error: missing", LOGO_OK, STRIP_OK, stops("cannot open vcr.ttf")], 1),
    ("no logo", remove("v.png"),
     [FONT_OK, "v.png: error: missing", STRIP_OK, stops("cannot open v.png")], 1),
    ("no strip", remove("letters.png"),
     [FONT_OK, LOGO_OK, "letters.png: error: missing", stops("cannot open letters.png")], 1),
    ("a corrupt font", junk("vcr.ttf"),
     ["vcr.ttf: error: does not open as a font at size 28", LOGO_OK, STRIP_OK,
      stops("cannot open vcr.ttf")], 1),
    ("a corrupt logo", junk("v.png"),
     [FONT_OK, "v.png: error: not a PNG, JPEG, GIF, WebP, BMP, TIFF or PNM image", STRIP_OK,
      stops("cannot open v.png")], 1),
    ("a corrupt strip", junk("letters.png"),
     [FONT_OK, LOGO_OK, "letters.png: error: not a PNG, JPEG, GIF, WebP, BMP, TIFF or PNM image",
      stops("cannot open letters.png")], 1),
    ("an empty font", write("vcr.ttf", b""),
     ["vcr.ttf: error: empty", LOGO_OK, STRIP_OK, stops("cannot open vcr.ttf")], 1),
    ("an empty logo", write("v.png", b""),
     [FONT_OK, "v.png: error: empty", STRIP_OK, stops("cannot open v.png")], 1),
    ("an empty strip", write("letters.png", b""),
     [FONT_OK, LOGO_OK, "letters.png: error: empty", stops("cannot open letters.png")], 1),
    ("everything broken: demo stops at the font", lambda t: [junk(n)(t) for n in (
        "vcr.ttf", "v.png", "letters.png")],
     ["vcr.ttf: error: does not open as a font at size 28",
      "v.png: error: not a PNG, JPEG, GIF, WebP, BMP, TIFF or PNM image",
      "letters.png: error: not a PNG, JPEG, GIF, WebP, BMP, TIFF or PNM image", stops("cannot open vcr.ttf")], 1),
    ("a strip 269 wide",
     lambda t: convert(t.path("letters.png"), "-crop", "269x56+0+0", "+repage",
                       "PNG32:" + t.path("letters.png")),
     [FONT_OK, LOGO_OK, "letters.png: 269 x 56 PNG image",
      "letters.png: warning: 269 pixels wide, less than the 270 the five glyphs' columns need; "
      "what is missing shows as nothing", STARTS], 0),
    ("ink in column 204",
     lambda t: png(t.path("letters.png"), 270, 56,
                   lambda x, y: (90, 90, 90, 255) if x == 204 and y == 30 else (0, 0, 0, 0)),
     [FONT_OK, LOGO_OK, STRIP_OK,
      "letters.png: warning: ink in column 204, which belongs to no glyph and is never shown",
      STARTS], 0),
    ("a logo with soft edges not blended onto black",
     logo_png(20, 10, lambda x, y: (255, 0, 0, 255) if x < 10 else (255, 0, 0, 128)),
     [FONT_OK, "v.png: 20 x 10 PNG image",
      "v.png: warning: 100 partly see-through pixels are not blended onto black; demo shows "
      "them at full strength (demo-assets make --logo fixes it)", STRIP_OK, STARTS], 0),
    ("a logo with soft edges blended onto black",
     logo_png(20, 10, lambda x, y: (255, 0, 0, 255) if x < 10 else (128, 0, 0, 128)),
     [FONT_OK, "v.png: 20 x 10 PNG image", STRIP_OK, STARTS], 0),
    ("a logo with white under its transparency",
     logo_png(20, 10, lambda x, y: (255, 0, 0, 255) if y < 5 else (255, 255, 255, 0)),
     [FONT_OK, "v.png: 20 x 10 PNG image",
      "v.png: warning: 100 see-through pixels have colour under them, which demo shows "
      "(demo-assets make --logo fixes it)", STRIP_OK, STARTS], 0),
    ("a GIF saved as v.png",
     lambda t: convert("-size", "100x60", "xc:black", "-fill", "#ff00ff", "-draw",
                       "rectangle 40,5 60,10", "-transparent", "black", "GIF:" + t.path("v.png")),
     [FONT_OK, "v.png: 100 x 60 GIF image",
      "v.png: warning: a GIF image under a .png name; demo reads it all the same", STRIP_OK,
      STARTS], 0),
    # A photo-like logo: opaque, one colour to its edges, larger than the window.
    ("a logo larger than the window",
     lambda t: convert("-size", "700x500", "xc:#204080", "PNG24:" + t.path("v.png")),
     [FONT_OK, "v.png: 700 x 500 PNG image",
      "v.png: warning: larger than the 640 x 480 window, which it covers",
      "v.png: warning: larger than the 340 x 340 the show is laid out for: the show runs about "
      "1 % fewer frames a second than with the sample logo, and it starts slower (demo-assets "
      "make --logo fits it)",
      "v.png: warning: is opaque with a border of one colour (#204080), so it shows as a turning "
      "square: demo-assets make --logo keys that background out", DARK, STRIP_OK,
      "v.png: warning: " + HIDES % "all five letters",
      leaves("234 pixels at the top and 154 at each side"), reaches(580, 339), STARTS], 0),
    ("a logo wider than the window only", logo_png(641, 2, lambda x, y: (160, 160, 160, 255)),
     [FONT_OK, "v.png: 641 x 2 PNG image",
      "v.png: warning: larger than the 640 x 480 window, which it covers",
      OVER_BOX, STRIP_OK, leaves("313 pixels at the top and 34 at each side"), STARTS], 0),
    # The caption's top row is 440 less the font's 33: a logo 349 tall keeps above it as it
    # pulses (its lowest row 174 + 40 + 1.1 x 175, 406.5); one row more reaches it.
    ("a logo 349 tall keeps clear of the caption", logo_png(2, 349, lambda x, y: (160, 160, 160, 255)),
     [FONT_OK, "v.png: 2 x 349 PNG image", OVER_BOX, STRIP_OK, STARTS], 0),
    ("a logo 350 tall reaches the caption", logo_png(2, 350, lambda x, y: (160, 160, 160, 255)),
     [FONT_OK, "v.png: 2 x 350 PNG image", OVER_BOX, STRIP_OK,
      reaches(407, 349), STARTS], 0),
    # What counts is the ink: the same logo with a see-through band at the bottom keeps clear as
    # it rests, but its spin brings the ink of its top, 190 rows from its centre, round below.
    ("a logo 380 tall whose lowest 40 rows are see-through",
     logo_png(2, 380, lambda x, y: (160, 160, 160, 255) if y < 340 else (0, 0, 0, 0)),
     [FONT_OK, "v.png: 2 x 380 PNG image", OVER_BOX, STRIP_OK, spins_into(439, 349), STARTS],
     0),
    # A badge with ink in its corners: at rest it keeps clear, but a corner is 1.1 x 233 pixels
    # from the centre as it spins, which takes it into the caption and out at the top.
    ("a rounded square badge of 340 pixels", badge,
     [FONT_OK, "v.png: 340 x 340 PNG image",
      "v.png: warning: covers 98 % of its box, so it shows as a turning rectangle: give it a "
      "see-through background", STRIP_OK,
      "v.png: warning: " + HIDES % "all five letters", leaves("37 pixels at the top"),
      spins_into(456, 299), STARTS], 0),
    # A photo: opaque, its border of many colours.
    ("a photo", lambda t: convert("-seed", "7", "-size", "300x200", "plasma:#204080-#e0a040",
                                  "-quality", "90", "JPEG:" + t.path("v.png")),
     [FONT_OK, "v.png: 300 x 200 JPEG image",
      "v.png: warning: a JPEG image under a .png name; demo reads it all the same",
      "v.png: warning: covers 100 % of its box, so it shows as a turning rectangle: give it a "
      "see-through background", STRIP_OK, "v.png: warning: " + HIDES % "all five letters",
      leaves("59 pixels at the top"), STARTS], 0),
    # An icon opaque but for three columns at each side: no border of one colour, still a square.
    ("an icon opaque nearly to its edges",
     logo_png(128, 128, lambda x, y: (40, 90, 200, 255) if 3 <= x < 125 else (0, 0, 0, 0)),
     [FONT_OK, "v.png: 128 x 128 PNG image",
      "v.png: warning: covers 95 % of its box, so it shows as a turning rectangle: give it a "
      "see-through background", STRIP_OK,
      "v.png: warning: " + HIDES % "letters 2 (56 %), 3 (100 %) and 4 (73 %)", STARTS], 0),
    # A wide banner: clear of the caption, but turned upright it stands 190 pixels above and
    # below a centre 72 pixels from the top.
    ("a banner of 340 x 64",
     logo_png(340, 64, lambda x, y: (192, 48, 96, 255) if 4 <= y < 60 else (0, 0, 0, 0)),
     [FONT_OK, "v.png: 340 x 64 PNG image", STRIP_OK,
      "v.png: warning: " + HIDES % "all five letters", leaves("118 pixels at the top"), STARTS],
     0),
    # Only a caption that is not blank sends the logo up.
    ("a logo 350 tall with blank captions only",
     lambda t: (logo_png(2, 350, lambda x, y: (160, 160, 160, 255))(t),
                write("captions.txt", b" \n")(t)),
     [FONT_OK, "v.png: 2 x 350 PNG image", OVER_BOX, STRIP_OK,
      "captions.txt: key 2: blank", STARTS], 0),
    ("a logo on white, as a JPEG saves it",
     lambda t: convert("-size", "60x300", "xc:white", "-fill", "red", "-draw",
                       "rectangle 20,100 40,200", "-quality", "90", "JPEG:" + t.path("v.png")),
     [FONT_OK, "v.png: 60 x 300 JPEG image",
      "v.png: warning: a JPEG image under a .png name; demo reads it all the same",
      "v.png: warning: is opaque with a border of one colour (#ffffff), so it shows as a turning "
      "square: demo-assets make --logo keys that background out", STRIP_OK,
      "v.png: warning: " + HIDES % "letter 3 (100 %)", STARTS], 0),
    ("opaque black in a logo make did not write",
     logo_png(20, 10, lambda x, y: (0, 0, 0, 255) if x < 10 else (255, 0, 0, 255)),
     [FONT_OK, "v.png: 20 x 10 PNG image",
      "v.png: warning: 100 opaque pixels are pure black, which demo shows as see-through: the "
      "stars fly through them (demo-assets make --logo lifts them to (1, 1, 1))", STRIP_OK,
      STARTS], 0),
    # A solid disc, as many application icons are: the row shows only at its far right.
    ("a solid disc hides the letters",
     logo_png(256, 256, lambda x, y: (48, 44, 40, 255) if (x - 127.5) ** 2 + (y - 127.5) ** 2 <
              126 ** 2 else (0, 0, 0, 0)),
     [FONT_OK, "v.png: 256 x 256 PNG image", DARK, STRIP_OK,
      "v.png: warning: " + HIDES % "letters 1 (100 %), 2 (100 %), 3 (100 %), 4 (100 %) and 5 "
      "(84 %)", STARTS], 0),
    ("a colour one level over its alpha, as rounding leaves it",
     logo_png(20, 10, lambda x, y: (255, 0, 0, 255) if x < 10 else (129, 0, 0, 128)),
     [FONT_OK, "v.png: 20 x 10 PNG image", STRIP_OK, STARTS], 0),
    ("a strip exactly 204 wide, ink at the start of each row but the first",
     lambda t: png(t.path("letters.png"), 204, 56,
                   lambda x, y: (90, 90, 90, 255) if x == 0 and y > 0 else (0, 0, 0, 0)),
     [FONT_OK, LOGO_OK, "letters.png: 204 x 56 PNG image",
      "letters.png: warning: 204 pixels wide, less than the 270 the five glyphs' columns need; "
      "what is missing shows as nothing", STARTS], 0),
    ("ink in the last row of column 204",
     lambda t: png(t.path("letters.png"), 270, 56,
                   lambda x, y: (0, 0, 1, 255) if x == 204 and y == 55 else (0, 0, 0, 0)),
     [FONT_OK, LOGO_OK, STRIP_OK,
      "letters.png: warning: ink in column 204, which belongs to no glyph and is never shown",
      STARTS], 0),
    # One too wide is laid out by Pango, a word too long for a line smaller; one the font lacks
    # is drawn in the system's font that has it.
    ("captions beyond ASCII, a blank one, one too wide and one the font lacks",
     write("captions.txt", ("\ufeffCafé — Straße\r\n  \r\n%s\n日本\n\n" % ("x" * 40)).encode()),
     [FONT_OK, LOGO_OK, STRIP_OK, "captions.txt: key 2: 221 pixels wide",
      "captions.txt: key 3: blank", "captions.txt: key 4: vcr.ttf, at 23 pixels to fit",
      "captions.txt: key 5: Noto Sans CJK JP", STARTS], 0),
    ("captions with placeholders, measured at their widest, and a brace form that is none",
     write("captions.txt", ("Starting in {countdown 59:59}\nBack at {clock}, {until 20:00} left\n"
                            "Back in {countdown 5}\n%s {countdown 10:00:00}\n" % ("x" * 30)
                            ).encode()),
     [FONT_OK, LOGO_OK, STRIP_OK, 'captions.txt: key 2: "Starting in 59:59" 289 pixels wide',
      'captions.txt: key 3: "Back at 23:59, 23:59:59 left" 476 pixels wide',
      "captions.txt: key 4: 357 pixels wide",
      "captions.txt: warning: key 4: {countdown 5} is not a placeholder, so write "
      "{countdown 5:00}",
      # Its two lines reach higher than one, and the logo rests higher with them, clear of them.
      'captions.txt: key 5: "%s 10:00:00" vcr.ttf, on 2 lines' % ("x" * 30), STARTS], 0),
    # Each caption in its own key, whatever the font: 28 points of this one come to 22 pixels a
    # character, so keys 2 and 4 (32 and 36 characters) are too wide and keys 3 and 5 not.
    ("built-in captions too wide for the window", scaled_font(1600),
     [FONT_OK, LOGO_OK, STRIP_OK,
      "vcr.ttf: warning: key 2's caption is 704 pixels wide, wider than the window; its ends are "
      "cut off",
      "vcr.ttf: warning: key 4's caption is 792 pixels wide, wider than the window; its ends are "
      "cut off", STARTS], 0),
    # SDL_ttf takes characters in 16 bits: past U+FFFF a caption goes to Pango, which finds the
    # character in a font of the system's; where none has one, it says so, and which package.
    ("a caption beyond the 16 bits the font library takes",
     write("captions.txt", "A\U00010041\n".encode()),
     [FONT_OK, LOGO_OK, STRIP_OK,
      "captions.txt: key 2: vcr.ttf, and Noto Sans Linear B for 1 character", STARTS], 0),
    ("a caption no installed font has",
     write("captions.txt", "A\U0001E900 \U000F0000\n".encode()),
     [FONT_OK, LOGO_OK, STRIP_OK, "captions.txt: key 2: vcr.ttf, and Noto Sans Adlam for 1 character",
      'captions.txt: warning: key 2: no installed font has a glyph for "\U000F0000"; they show as '
      "boxes (no Debian font that check knows of has them)", STARTS], 0),
    # A letter counts as hidden from more than a quarter of its ink under the logo's.
    ("a logo over 15 of letter 3's 57 columns", band_over_letter_3(15),
     [FONT_OK, LOGO_OK, STRIP_OK, "v.png: warning: " + HIDES % "letter 3 (26 %)", STARTS], 0),
    ("a logo over 14 of letter 3's 57 columns", band_over_letter_3(14),
     [FONT_OK, LOGO_OK, STRIP_OK, STARTS], 0),
    # What Windows' editors save as Unicode is read as the text it declares; without its mark
    # it is refused with what to do.
    ("UTF-16 captions with a byte-order mark",
     write("captions.txt", "\ufeffCafé — Straße\r\nok\r\n".encode("utf-16-le")),
     [FONT_OK, LOGO_OK, STRIP_OK, "captions.txt: key 2: 221 pixels wide",
      "captions.txt: key 3: 34 pixels wide", STARTS], 0),
    ("UTF-16 captions without their mark",
     write("captions.txt", "Back soon\r\n".encode("utf-16-le")),
     [FONT_OK, LOGO_OK, STRIP_OK,
      "captions.txt: error: looks like UTF-16 text: save it as UTF-8",
      stops("cannot read captions.txt: looks like UTF-16 text: save it as UTF-8")], 1),
    # A tab is a space as the caption is laid out; a lone CR, as an old Mac editor ends its
    # lines, too, but its captions were surely meant as lines of their own: shown escaped.
    ("captions with control characters",
     write("captions.txt", b"Back\tsoon\nline one\rline two\n"),
     [FONT_OK, LOGO_OK, STRIP_OK, "captions.txt: key 2: 153 pixels wide",
      "captions.txt: key 3: 289 pixels wide",
      'captions.txt: warning: key 3 holds line ends, "\\r", which show as a space: each '
      "caption is a line of its own, ended by a line feed",
      STARTS], 0),
    # White space of any script, joiners and marks draw nothing: blank, and told so.
    ("captions that draw nothing",
     write("captions.txt", "\u3000\u3000\n\u200f\nok\n\u2800\u2800\n".encode()),
     [FONT_OK, LOGO_OK, STRIP_OK,
      "captions.txt: warning: key 2: draws nothing, so it shows as the blank caption",
      "captions.txt: warning: key 3: draws nothing, so it shows as the blank caption",
      "captions.txt: key 4: 34 pixels wide",
      "captions.txt: warning: key 5: draws nothing, so it shows as the blank caption",
      STARTS], 0),
    # Scripts newer than Debian's fonts: no package is named where the one installed has none;
    # a right-to-left script's characters are told in the caption's order.
    ("captions newer than the fonts",
     write("captions.txt", "A\U00011F04\U00011F05\n\u05e9 \U00010F70\U00010F71\n".encode()),
     [FONT_OK, LOGO_OK, STRIP_OK, "captions.txt: key 2: vcr.ttf",
      'captions.txt: warning: key 2: no installed font has a glyph for "\U00011F04\U00011F05"; '
      "they show as boxes (no Debian font that check knows of has them)",
      "captions.txt: key 3: vcr.ttf, and Noto Sans Hebrew for 1 character",
      'captions.txt: warning: key 3: no installed font has a glyph for "\U00010F70\U00010F71"; '
      "they show as boxes (no Debian font that check knows of has them)",
      STARTS], 0),
    # Spaces around a caption are dropped, so it is as wide as its text, and centred.
    ("padded captions", write("captions.txt", b"   Back soon   \n  \n"),
     [FONT_OK, LOGO_OK, STRIP_OK, "captions.txt: key 2: 153 pixels wide",
      "captions.txt: key 3: blank", STARTS], 0),
    # Scripts SDL_ttf cannot set as written: right to left, joined, reordered.
    # Shaped and in their order by Pango, each in the font that has it: vcr.ttf has Arabic.
    ("captions in Arabic, Hebrew and Devanagari",
     write("captions.txt", "مرحبا\nשלום\nनमस्ते\n".encode()),
     [FONT_OK, LOGO_OK, STRIP_OK, "captions.txt: key 2: vcr.ttf",
      "captions.txt: key 3: Noto Sans Hebrew", "captions.txt: key 4: Noto Sans Devanagari",
      STARTS], 0),
    # Each script in the face made for it, FreeFont installed beside them; punctuation between
    # Korean letters in the Korean face.
    ("captions in the faces made for their scripts",
     write("captions.txt", "स्ट्रीम जल्द ही\nנחזור מיד\nกลับมาเร็วๆ นี้\n잠시, 후에\n".encode()),
     [FONT_OK, LOGO_OK, STRIP_OK, "captions.txt: key 2: Noto Sans Devanagari",
      "captions.txt: key 3: Noto Sans Hebrew", "captions.txt: key 4: Noto Sans Thai",
      "captions.txt: key 5: Noto Sans CJK KR", STARTS], 0),
    ("an empty captions file", write("captions.txt", b""),
     [FONT_OK, LOGO_OK, STRIP_OK,
      "captions.txt: warning: holds no captions: keys 2 to 9 change nothing", STARTS], 0),
] + [
    ("captions.txt: " + why, write("captions.txt", data),
     [FONT_OK, LOGO_OK, STRIP_OK, "captions.txt: error: " + why,
      stops("cannot read captions.txt: " + why)], 1)
    for why, data in (
        ("line 2 is not UTF-8 text", b"fine\ncaf\xe9\n"),
        ("line 1 holds a NUL byte", b"a\0b\n"),
        ("line 9 is a ninth caption, and keys 2 to 9 take eight", b"x\n" * 9),
        ("line 1 is longer than 200 characters", "é".encode() * 201),
        ("larger than 64 KiB", b"x" + b"\n" * 65536))
] + [
    ("a folder in place of captions.txt", lambda t: os.mkdir(t.path("captions.txt")),
     [FONT_OK, LOGO_OK, STRIP_OK, "captions.txt: error: a folder, not a file",
      stops("cannot read captions.txt: a folder, not a file")], 1),
    ("an image of a type without a name here (PPM)",
     lambda t: convert("-size", "100x60", "xc:black", "-fill", "#ff00ff", "-draw",
                       "rectangle 40,5 60,10", "-depth", "8", "PPM:" + t.path("v.png")),
     [FONT_OK, "v.png: 100 x 60 image",
      "v.png: warning: 5874 opaque pixels are pure black, which demo shows as see-through: the "
      "stars fly through them (demo-assets make --logo lifts them to (1, 1, 1))", STRIP_OK,
      STARTS], 0),
    ("a folder in place of the font", lambda t: (os.remove(t.path("vcr.ttf")),
                                                os.mkdir(t.path("vcr.ttf"))),
     ["vcr.ttf: error: a folder, not a file", LOGO_OK, STRIP_OK, stops("cannot open vcr.ttf")],
     1),
    # The sample show copied without -L: its relative link to the system's font is left behind.
    ("a link to the font that leads nowhere",
     lambda t: (os.remove(t.path("vcr.ttf")), os.symlink(
         "../fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", t.path("vcr.ttf"))),
     ["vcr.ttf: error: a link to ../fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf that leads "
      "nowhere", LOGO_OK, STRIP_OK, stops("cannot open vcr.ttf")], 1),
    ("a link to the font that leads to it",
     lambda t: (os.rename(t.path("vcr.ttf"), t.path("font.ttf")),
                os.symlink("font.ttf", t.path("vcr.ttf"))),
     [FONT_OK, LOGO_OK, STRIP_OK, STARTS], 0),
]


class Check(Folder):
    def test_the_table_of_folders(self):
        for name, change, lines, status in CHECK_CASES:
            with self.subTest(name):
                shutil.rmtree(self.dir)
                self.make_good()
                change(self)
                self.assertEqual(run("check", self.dir), (status, "\n".join(lines) + "\n", ""))

    def test_the_fonts_of_a_caption_are_counted_by_their_characters(self):
        """Which fonts draw a caption laid out by Pango, with the characters each draws, spaces
        aside; each system font its own share; a missing character named once."""
        self.make_good()
        with open(self.path("captions.txt"), "w") as f:
            f.write("Hi 日本 語\n日本 שלום\n"
                    "A\U000F0000\U000F0000\n")
        out = run("check", self.dir)[1]
        self.assertIn("captions.txt: key 2: vcr.ttf, and Noto Sans CJK JP for 3 characters\n",
                      out)
        self.assertIn("captions.txt: key 3: Noto Sans CJK JP for 2 characters, and Noto Sans "
                      "Hebrew for 4 characters\n", out)
        missing = [line for line in out.splitlines() if "no installed font" in line]
        self.assertEqual(len(missing), 1, out)
        self.assertEqual(missing[0].count("\U000F0000"), 1, missing)

    def test_a_colour_key_that_would_take_the_show_is_told(self):
        """check --background COLOUR: what a key of that colour would take of the logo, the
        letters and the captions' white."""
        self.make_good()
        near = ("lies near %s, the background asked for, so a colour key would take it too")
        status, out, _ = run("check", "--background", "#00b140", self.dir)
        self.assertEqual(status, 0)
        self.assertNotIn("lies near", out)
        self.assertIn("--background: warning: the captions' white " + near % "#ffffff" + "\n",
                      run("check", "--background=white", self.dir)[1])
        # A logo of the key's own colour, and one of a colour 60 levels from it and 61.
        for colour, told in (((0, 0xb1, 0x40), True), ((0, 0xb1 + 60, 0x40), True),
                             ((0, 0xb1 - 61, 0x40), False)):
            with self.subTest(colour=colour):
                png(self.path("v.png"), 40, 40, lambda x, y, c=colour: (*c, 255)
                    if 8 <= x < 32 and 8 <= y < 32 else (0, 0, 0, 0))
                out = run("check", "--background", "00b140", self.dir)[1]
                line = "v.png: warning: 100 % of its ink " + near % "#00b140" + \
                    "; give a background colour that is not in it\n"
                self.assertEqual(line in out, told, out)
        status, out, err = run("check", "--background", "pink", self.dir)
        self.assertEqual((status, out), (2, ""))
        self.assertTrue(err.startswith("demo-assets: check: --background pink: not a colour "
                                       "such as #00b140, 00ff00 or green\n"), err)

    def test_the_current_folder_by_default_and_wrong_calls(self):
        self.make_good()
        self.assertEqual(run("check", cwd=self.dir)[:2], (0, "\n".join(
            [FONT_OK, LOGO_OK, STRIP_OK, STARTS]) + "\n"))
        self.assertEqual(run("check", self.path("nowhere")),
                         (1, "", "demo-assets: %s: no such folder\n" % self.path("nowhere")))
        self.assertEqual(run("check", self.path("vcr.ttf")),
                         (1, "", "demo-assets: %s is not a folder\n" % self.path("vcr.ttf")))
        # "-" is a folder's name like any other.
        os.mkdir(self.path("-"))
        for name in ("vcr.ttf", "v.png", "letters.png"):
            os.rename(self.path(name), self.path("-/" + name))
        self.assertEqual(run("check", "-", cwd=self.dir)[:2], (0, "\n".join(
            [FONT_OK, LOGO_OK, STRIP_OK, STARTS]) + "\n"))
        # Each wrong call says what is wrong in one line, then gives the usage.
        for args, wrong in (
                ([], "no command given: make or check"),
                (["check", "a", "b"], 'check: one folder only, and "b" is a second'),
                (["check", "--bogus"], "check: unknown option --bogus"),
                (["frob"], "unknown command frob"), (["--bogus"], "unknown option --bogus"),
                (["make", self.dir], "make: no --letters given"),
                (["make", "--letters"], "make: --letters needs its text"),
                (["make", "--letters", "BREAK"], "make: no folder given"),
                (["make", "--letters", "BREAK", "--frob", "3", self.dir],
                 "make: unknown option --frob"),
                (["make", "--letters", "BREAK", "--size", "3", self.dir],
                 "make: --size 3: not a size such as 1920x1080"),
                (["make", "--letters", "BREAK", "--size", "1920x359", self.dir],
                 "make: --size 1920x359: the height is not from 360 to 2160"),
                (["make", "--letters", "BREAK", self.dir, "--size"],
                 "make: --size needs a size, such as 1920x1080"),
                (["check", "--size", "2593x1080"], "check: --size 2593x1080: the width is not "
                 "from 1440 to 2592, 4:3 to 12:5 of the height"),
                (["check", "--size"], "check: --size needs a size, such as 1920x1080"),
                (["check", "--size=100000x1080"], "check: --size 100000x1080: the width is not "
                 "from 1440 to 2592, 4:3 to 12:5 of the height"),
                # An option where the value should be is told as a value missing.
                (["make", "--size", "--letters", "PAUSE", self.dir],
                 "make: --size needs a size, such as 1920x1080"),
                (["make", "--letters", "BREAK", "--fps", "241", self.dir],
                 "make: --fps 241: the rate is not from 24 to 240 frames a second"),
                (["make", "--letters", "BREAK", "--fps=23", self.dir],
                 "make: --fps 23: the rate is not from 24 to 240 frames a second"),
                (["make", "--letters", "BREAK", "--force=yes", self.dir],
                 "make: --force takes no value"),
                (["make", "--letters=BREAK", "--size=19x10", self.dir],
                 "make: --size 19x10: the height is not from 360 to 2160"),
                (["make", "--letters", "BREAK", self.dir, "b"],
                 'make: one folder only, and "b" is a second'),
                (["make", "--letters", "BREAK", self.dir, "--logo"], "make: --logo needs a file"),
                (["make", "--letters", "BREAK", self.dir, "--caption"],
                 "make: --caption needs its text"),
                (["--help", "extra"], "--help takes nothing after it")):
            with self.subTest(args=args):
                status, out, err = run(*args)
                self.assertEqual((status, out), (2, ""))
                first, rest = err.split("\n", 1)
                self.assertEqual(first, "demo-assets: " + wrong)
                self.assertTrue(rest.startswith("usage: demo-assets make --letters TEXT"), err)
        status, out, err = run("--help")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("demo-assets check [--size WxH] [--background COLOUR] [DIR]", out)


class Limits(Folder):
    """The tool's limits at their value and one past it."""

    def test_a_rectangle_from_90_percent_of_its_box_and_32_pixels_a_side(self):
        self.make_good()
        cases = [  # (w, h, see-through columns at the left, told)
            (100, 100, 10, True), (100, 100, 11, False),  # 90 % and 89 %
            (32, 32, 1, True), (31, 32, 1, False), (32, 31, 1, False)]  # 97 %, by its sides
        for w, h, clear, told in cases:
            with self.subTest(w=w, h=h, clear=clear):
                png(self.path("v.png"), w, h,
                    lambda x, y: (0, 0, 0, 0) if x < clear else (200, 120, 40, 255))
                out = run("check", self.dir)[1]
                self.assertEqual("so it shows as a turning rectangle" in out, told, out)

    def test_the_background_is_followed_every_way_from_the_edge(self):
        # A notch of the white background 2 pixels wide, down from the top edge into a bar: it
        # is reached from the edge only by going down, and goes with the background.
        def pixel(x, y):
            if 10 <= x < 90 and 10 <= y < 50 and not (49 <= x < 51 and y < 40):
                return (230, 120, 20, 255)
            return (255, 255, 255, 255)
        logo = self.path("notched.png")
        png(logo, 100, 60, pixel)
        status, _, err = run("make", "--letters", "BREAK", "--logo", logo, self.path("show"))
        self.assertEqual((status, err), (0, "demo-assets: keyed out the white background: "
                                            "48 % of the logo\n"))
        rows = read_png(self.path("show/v.png"))[2]
        self.assertEqual(rows[30][49], (0, 0, 0, 0), "the notch's bottom is see-through")

    def test_the_background_is_keyed_with_what_is_within_24_levels_of_it(self):
        # An opaque logo on white whose background holds a patch 24 levels off white (as a
        # JPEG's noise leaves it) and one 25 off: the first goes with the background.
        def pixel(x, y):
            if 20 <= x < 40 and 10 <= y < 30:
                return (231, 231, 231, 255)
            if 60 <= x < 80 and 10 <= y < 30:
                return (230, 230, 230, 255)
            if 20 <= x < 80 and 40 <= y < 50:
                return (200, 30, 30, 255)
            return (255, 255, 255, 255)
        logo = self.path("noisy.png")
        png(logo, 100, 60, pixel)
        status, _, err = run("make", "--letters", "BREAK", "--logo", logo, self.path("show"))
        self.assertEqual(status, 0, err)
        rows = read_png(self.path("show/v.png"))[2]
        self.assertEqual(rows[20][30], (0, 0, 0, 0), "24 levels off: background")
        self.assertEqual(rows[20][70][3], 255, "25 levels off: the logo's own")


FUZZ_CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz", "corpus")


def corpus(target, name):
    with open(os.path.join(FUZZ_CORPUS, target, name), "rb") as f:
        return f.read()


def limited(*args, mb=400):
    """run, its address space held to mb megabytes: what a bad file makes the tool take."""
    def ceiling():
        resource.setrlimit(resource.RLIMIT_AS, (mb << 20, mb << 20))
    done = subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=60,
                          preexec_fn=ceiling)
    return done.returncode, done.stdout, GLYCIN_NOTICE.sub("", done.stderr)


class BadFiles(Folder):
    """Files made to break a reader: each gets a line and status 1, in little memory and time,
    and none passes as good."""

    def test_a_jpeg_of_endless_scans_is_refused_within_its_time(self):
        # A progressive JPEG of 4000 x 4000 with its last scan, 31 bytes, given 20 000 times
        # more: each is a pass over every block, hours in all; the decoder is stopped at 10 s.
        # (glycin's decoder, from Debian unstable on, refuses the repeated scan at once.)
        prog = self.path("prog.jpg")
        convert("-size", "4000x4000", "xc:#808080", "-interlace", "JPEG", "-quality", "80", prog)
        with open(prog, "rb") as f:
            data = f.read()
        last = data.rindex(b"\xff\xda")
        end = data.rindex(b"\xff\xd9")
        logo = self.path("scans.jpg")
        with open(logo, "wb") as f:
            f.write(data[:end] + data[last:end] * 20000 + data[end:])
        started = time.monotonic()
        status, out, err = limited("make", "--letters", "BREAK", "--logo", logo, self.path("show"),
                                   mb=2048)
        self.assertLess(time.monotonic() - started, 30)  # 10 s of a core, on a busy machine
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err.count("\n"), 1, err)
        self.assertRegex(err, r"^demo-assets: %s: (took more than 10 seconds to decode, far more "
                         r"than any logo needs; save it as PNG at the size it is shown|a JPEG file "
                         r"that cannot be read: .*; save it as PNG)\n$" % re.escape(logo))

    def test_each_way_a_decoder_ends_is_told_as_it_is(self):
        """A decoder (the seam, in make's child) that waits, computes, runs out of memory or
        dies: each told by its cause, within the limit's time, nothing written."""
        logo = self.path("logo.png")
        png(logo, 40, 40, lambda x, y: (200, 40, 40, 255) if (x - 20) ** 2 + (y - 20) ** 2 < 300
            else (0, 0, 0, 0))
        took = ("took more than 10 seconds to decode, far more than any logo needs; save it as "
                "PNG at the size it is shown")
        memory = ("needs more than 1 GB to decode, far more than any logo needs; save it as PNG "
                  "at the size it is shown")
        cases = (
            ("sleep", took),  # the alarm: no processor time used
            ("spin", took),   # 9.6 s of the processor on two threads, then a failure
            ("bad_alloc", memory),
            ("abort", memory),  # GLib's answer to an allocation that fails
            ("segv", "its decoder crashed on it (SIGSEGV: Segmentation fault); save it as PNG"),
            ("kill", "its decoder was killed from outside (SIGKILL), as the system does when it "
             "runs short of memory; try again, or save it as PNG at the size it is shown"),
            # 20 threads and 300 MB: within 1 GB while every thread shares one heap.
            ("threads", None),
        )
        for how, told in cases:
            with self.subTest(how):
                shutil.rmtree(self.path("show"), ignore_errors=True)
                env = dict(os.environ, LD_PRELOAD=os.environ["DEMO_DECODER_SEAM"],
                           DEMO_SEAM_DECODER=how)
                started = time.monotonic()
                done = subprocess.run([TOOL, "make", "--letters", "BREAK", "--logo", logo,
                                       self.path("show")], capture_output=True, text=True,
                                      timeout=60, env=env)
                err = HIDES_WARNING.sub("", GLYCIN_NOTICE.sub("", done.stderr))
                if told is None:
                    self.assertEqual((done.returncode, done.stdout, err), (0, "", ""))
                    continue
                self.assertLess(time.monotonic() - started, 13 if how == "sleep" else 30)
                self.assertEqual((done.returncode, done.stdout, err),
                                 (1, "", "demo-assets: %s: %s\n" % (logo, told)))
                self.assertFalse(os.path.exists(self.path("show")), "nothing is written")

    def test_a_phones_motion_photo_is_its_picture(self):
        """A JPEG with a video after its end, as phones save motion photos: the picture is the
        JPEG's, whatever the video's bytes (an MJPEG one holds whole images' markers), for make,
        check and demo; a JPEG cut short is still refused."""
        photo = self.path("photo.jpg")
        convert("-size", "200x200", "xc:black", "-fill", "#d70751", "-draw",
                "circle 100,100 100,20", "-quality", "92", photo)
        with open(photo, "rb") as f:
            jpeg = f.read()
        videos = []
        for codec, suffix in (("libx264", "mp4"), ("mjpeg", "mov"), ("libvpx-vp9", "webm"),
                              ("mpeg4", "mp4"), ("png", "mov"), ("libx265", "mp4")):
            video = self.path("clip-%s.%s" % (codec, suffix))
            subprocess.run([tool("ffmpeg"), "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                            "testsrc=size=160x120:rate=10:duration=1", "-c:v", codec, "-y",
                            video], check=True, capture_output=True)
            with open(video, "rb") as f:
                videos.append((codec, f.read()))
        self.assertIn(b"\xff\xda", dict(videos)["mjpeg"], "a second image's markers")
        for codec, video in videos:
            with self.subTest(codec):
                motion = self.path("motion.jpg")
                with open(motion, "wb") as f:
                    f.write(jpeg + video)
                shutil.rmtree(self.path("show"), ignore_errors=True)
                status, out, err = run("make", "--letters", "BREAK", "--logo", motion,
                                       self.path("show"))
                self.assertEqual((status, out), (0, ""), err)
                self.assertNotIn("cut short", err)
                shutil.copy(motion, self.path("show/v.png"))
                status, out, _ = run("check", self.path("show"))
                self.assertEqual(status, 0, out)
                self.assertIn("v.png: 200 x 200 JPEG image", out)
        # The last one shown in the window: demo starts with it, and its disc is there.
        demo = Demo(os.environ["DEMO_PROGRAM"], self.path("show"), own_folder=False)
        self.addCleanup(demo.close)
        self.assertIsNotNone(demo.find_window(), "the window opens")
        shot = demo.screenshot()
        self.assertGreater(len([1 for y in range(160, 320, 2) for x in range(240, 400, 2)
                                if red_ish(shot.at(x, y))]), 500, "the disc")
        demo.key("Escape")
        self.assertEqual(demo.wait()[:2], (0, ""))
        for keep in (len(jpeg) - 2, len(jpeg) * 2 // 3):
            with open(motion, "wb") as f:
                f.write(jpeg[:keep])
            self.assertEqual(run("make", "--letters", "BREAK", "--logo", motion,
                                 self.path("cut")), (1, "", "demo-assets: %s: cut short: the file "
                                 "ends before its image does; save it whole as PNG\n" % motion))

    def test_an_animated_webp_is_decoded_a_frame_only(self):
        # 30 frames of 3000 x 3000, 13 KB: every frame decoded takes more than 1 GB; the first
        # alone is a logo like another.
        still = self.path("still.webp")
        convert("-size", "3000x3000", "xc:#30d0e0", "-define", "webp:lossless=true", still)
        with open(still, "rb") as f:
            data = f.read()
        at = data.index(b"VP8L")
        vp8l = data[at:at + 8 + struct.unpack("<I", data[at + 4:at + 8])[0]]

        def chunk(tag, body):
            return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")
        side = (2999).to_bytes(3, "little")
        frame = b"\0" * 6 + side + side + (100).to_bytes(3, "little") + b"\0" + vp8l
        body = (b"WEBP" + chunk(b"VP8X", b"\x02\0\0\0" + side + side) +
                chunk(b"ANIM", b"\0" * 6) + chunk(b"ANMF", frame) * 30)
        logo = self.path("anim.webp")
        with open(logo, "wb") as f:
            f.write(chunk(b"RIFF", body))
        status, out, err = limited("make", "--letters", "BREAK", "--logo", logo, self.path("show"),
                                   mb=2048)
        self.assertEqual((status, out), (0, ""), err)
        self.assertEqual(err.splitlines()[0],
                         "demo-assets: took the first frame of the animated WebP %s" % logo)
        w, h, rows = read_png(self.path("show/v.png"))
        self.assertEqual(rows[h // 2][w // 2][:3], (0x30, 0xd0, 0xe0))

    def test_logos_that_declare_more_than_they_hold_are_refused_from_their_header(self):
        big = "pixels, more than any show needs (images of up to 16383 pixels a side and 40 " \
              "megapixels are read); save it as PNG at the size it is shown\n"
        cases = [
            ("gif-huge-canvas", "declares 28009 x 15201 " + big),
            ("bmp-tall", "declares 6 x 67108864 " + big),
            ("bmp-header-size", "a BMP file that cannot be read: its header says it is "
             "4294902015 bytes long, which no BMP header is; save it as PNG\n"),
            # Found by fuzzing: GdkPixbuf's loader would make room for the palette it says.
            ("bmp-palette-size", "a BMP file that cannot be read: its palette is said to hold "
             "4278190335 colours, more than the file has room for; save it as PNG\n"),
            # Its file size says 0: its rows, by the header's own numbers, are not all there.
            ("bmp-cut-size-0", "cut short: the file ends before its image does; save it "
             "whole as PNG\n")]
        for name, said in cases:
            with self.subTest(name):
                logo = self.path(name)
                with open(logo, "wb") as f:
                    f.write(corpus("image", name))
                began = time.monotonic()
                status, out, err = limited("make", "--letters", "BREAK", "--logo", logo,
                                           self.path("show"))
                self.assertLess(time.monotonic() - began, 5)
                self.assertEqual((status, out, err), (1, "", "demo-assets: %s: %s" % (logo, said)))
                self.assertFalse(os.path.exists(self.path("show")))

    def test_the_limits_at_their_value_and_one_past(self):
        # A GIF's header alone says its size: 16383 a side (SDL 1.2's most) is read on (and
        # found cut short, as it holds no image), 16384 is refused before; so is a canvas of one
        # pixel more than 40 megapixels.
        def gif(w, h):
            return b"GIF89a" + struct.pack("<HH", w, h) + b"\x00\x00\x00"
        for (w, h), refused in (((16383, 16), False), ((16384, 16), True),
                                ((8000, 5000), False), ((8001, 5000), True)):
            with self.subTest(w=w, h=h):
                logo = self.path("canvas.gif")
                with open(logo, "wb") as f:
                    f.write(gif(w, h))
                status, _, err = limited("make", "--letters", "BREAK", "--logo", logo,
                                         self.path("show"))
                self.assertEqual(status, 1)
                self.assertEqual("declares %d x %d pixels" % (w, h) in err, refused, err)

    def test_any_start_of_any_format_gets_one_line(self):
        """0 to 16 bytes of each format's signature and header, as make's logo and as check's
        v.png: a line and a status, never an abort (the WebP test once read past 4 bytes)."""
        self.make_good()
        for kind in ("tiny.png", "tiny.gif", "tiny.jpg", "tiny.webp", "tiny.bmp", "tiny.tiff",
                     "tiny.svg", "riff-4", "riff-5", "riff-7", "riff-10"):
            whole = corpus("image", kind)
            for n in range(0, min(17, len(whole) + 1)):
                with self.subTest(kind=kind, bytes=n):
                    logo = self.path("logo")
                    with open(logo, "wb") as f:
                        f.write(whole[:n])
                    status, out, err = limited("make", "--letters", "BREAK", "--logo", logo,
                                               self.path("show"))
                    self.assertEqual((status, out), (1, ""), err)
                    self.assertEqual(err.count("\n"), 1, err)
                    self.assertTrue(err.startswith("demo-assets: %s: " % logo), err)
                    # check answers as demo would: SDL 1.2 takes a BMP cut short in its
                    # header for one of the size it finds there, with a warning here. What
                    # the libraries say on standard error is theirs.
                    shutil.copy(logo, self.path("v.png"))
                    status, out, err = limited("check", self.dir)
                    self.assertIn(status, (0, 1), err)
                    self.assertNotIn("terminate", err)
                    self.assertTrue(out.endswith('it prints "cannot open v.png"\n') if status
                                    else out.endswith(STARTS + "\n"), out)
                    if status == 0:
                        self.assertIn("v.png: warning: cut short", out)

    def test_a_size_file_is_read_whole(self):
        self.make_good()
        demo = os.environ["DEMO_PROGRAM"]
        for name in ("spaces-junk", "newlines-junk"):
            with self.subTest(name):
                with open(self.path("size.txt"), "wb") as f:
                    f.write(corpus("sizes", name))
                status, out, _ = run("check", self.dir)
                self.assertEqual(status, 1)
                self.assertIn("size.txt: error: ", out)
                done = subprocess.run([demo, self.dir], capture_output=True, text=True,
                                      timeout=30, env=dict(os.environ, SDL_VIDEODRIVER="dummy"))
                self.assertEqual(done.returncode, 1)
                self.assertTrue(done.stdout.startswith("cannot read size.txt: \""), done.stdout)

    def test_make_writes_no_show_that_demo_would_refuse(self):
        # Alone, a caption's leading FF FE is no byte-order mark: a caption is UTF-8 as given.
        # The bytes that are not are written out, and none reaches the terminal raw.
        for captions, said in (
                ([b"\xff\xfeAB", b"Second line"], '--caption "\\xff\\xfeAB" is not UTF-8 text'),
                ([b"\xff\xfeAB"], '--caption "\\xff\\xfeAB" is not UTF-8 text')):
            with self.subTest(captions=captions):
                args = [TOOL.encode(), b"make", b"--letters", b"BREAK"]
                for c in captions:
                    args += [b"--caption", c]
                done = subprocess.run(args + [self.dir.encode()], capture_output=True,
                                      timeout=60)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode(), "demo-assets: %s\n" % said)
                self.assertEqual(os.listdir(self.dir), [], "nothing is written")

    def test_check_names_a_byte_order_mark_inside_and_utf32(self):
        self.make_good()
        with open(self.path("captions.txt"), "wb") as f:
            f.write(corpus("captions", "bom-line-2"))
        status, out, _ = run("check", self.dir)
        self.assertEqual(status, 0, out)
        self.assertIn("captions.txt: warning: key 3 holds a byte-order mark (U+FEFF), as where "
                      "two files were joined; it is no character of the caption: remove it\n",
                      out)
        # Inside a line too, not only at its start.
        with open(self.path("captions.txt"), "wb") as f:
            f.write("Back \ufeffsoon\n".encode())
        _, inside, _ = run("check", self.dir)
        self.assertIn("captions.txt: warning: key 2 holds a byte-order mark (U+FEFF)", inside)
        with open(self.path("captions.txt"), "wb") as f:
            f.write(corpus("captions", "bom-line-2"))
        self.assertNotIn("right-to-left", out)
        self.assertNotIn("Arabic", out)
        for name in ("utf32", "utf32-no-bom"):
            with self.subTest(name):
                with open(self.path("captions.txt"), "wb") as f:
                    f.write(corpus("captions", name))
                status, out, _ = run("check", self.dir)
                self.assertEqual(status, 1)
                self.assertIn("captions.txt: error: UTF-32 text: save it as UTF-8\n", out)


class Boundaries(Folder):
    """Where the asset tool's reckonings turn, at the value and one past it."""

    def make_logo(self, name, w, h, pixel, *extra):
        logo = self.path(name)
        png(logo, w, h, pixel)
        return run("make", "--letters", "BREAK", "--logo", logo, "--force", *extra,
                   self.path("show"))

    def test_an_inside_is_solid_while_under_a_twentieth_of_its_edge_is_open(self):
        # A square frame, 6 wide, round an opaque near-black inside 340 wide, on a see-through
        # outside: the inside hides every letter. A gap in the frame opens part of the inside's
        # edge to the outside (the band 3 pixels deep inside its edge, some 4 000 pixels): 20
        # pixels wide, under 2 % of that edge, and it is still a solid inside the warning names;
        # 120 wide, about 9 %, and it is a shape of its own.
        self.make_good()
        for gap, solid in ((20, True), (120, False)):
            with self.subTest(gap=gap):
                def pixel(x, y, gap=gap):
                    if not (20 <= x < 380 and 20 <= y < 380):
                        return (0, 0, 0, 0)
                    frame = x < 26 or x >= 374 or y < 26 or y >= 374
                    if frame and y < 26 and 200 - gap // 2 <= x < 200 + gap - gap // 2:
                        return (0, 0, 0, 0)
                    return (48, 208, 224, 255) if frame else (1, 1, 1, 255)
                png(self.path("v.png"), 400, 400, pixel)
                out = run("check", self.dir)[1]
                self.assertIn("it hides all five letters", out)
                self.assertEqual("its inside is solid" in out, solid, out)

    def test_an_enclosed_part_is_background_from_five_rows(self):
        # White background; a red frame 3 wide round a white inside 20 wide and 4 or 5 tall.
        for rows, kept in ((4, True), (5, False)):
            with self.subTest(rows=rows):
                def pixel(x, y, rows=rows):
                    inside = 13 <= x < 33 and 13 <= y < 13 + rows
                    frame = 10 <= x < 36 and 10 <= y < 16 + rows
                    return (200, 30, 30, 255) if frame and not inside else (255, 255, 255, 255)
                status, _, err = self.make_logo("frame.png", 46, 26 + rows, pixel)
                self.assertEqual(status, 0, err)
                self.assertEqual("kept 1 thin part of white inside it" in err, kept, err)

    def test_dark_is_under_3_to_1_against_black(self):
        # sRGB's curve (2.4): #595959 is 2.998:1, #5a5a5a 3.04:1.
        for grey, dark in ((0x59, True), (0x5a, False)):
            with self.subTest(grey=hex(grey)):
                status, _, err = self.make_logo(
                    "grey.png", 60, 30, lambda x, y: (grey, grey, grey, 255)
                    if 5 <= x < 55 and 5 <= y < 25 else (0, 0, 0, 0))
                self.assertEqual(status, 0)
                self.assertEqual("too dark to stand out" in err, dark, err)

    def test_a_logo_is_dark_from_more_than_half_of_its_ink(self):
        self.make_good()
        # 55 % of the ink #202020, the rest white: told; 45 %: not.
        for dark_columns, told in ((55, True), (45, False)):
            with self.subTest(dark=dark_columns):
                png(self.path("v.png"), 100, 20, lambda x, y: (32, 32, 32, 255)
                    if x < dark_columns else (255, 255, 255, 255))
                out = run("check", self.dir)[1]
                self.assertEqual("%d %% of its ink is too dark" % dark_columns in out, told, out)

    def test_a_dark_ink_colour_is_told(self):
        bar = lambda x, y: (0, 0, 0, 255) if 5 <= x < 55 and 5 <= y < 25 else (0, 0, 0, 0)
        status, _, err = self.make_logo("black.png", 60, 30, bar, "--ink-colour=#202020")
        self.assertEqual(status, 0)
        self.assertEqual(err, "demo-assets: warning: --ink-colour #202020 is too dark to stand "
                         "out on the show's black (under 3:1 against it), so the logo can hardly "
                         "be seen; give a brighter one, such as white\n")
        status, _, err = self.make_logo("black.png", 60, 30, bar, "--ink-colour=#808080")
        self.assertEqual((status, err), (0, ""))

    def test_the_unused_columns_are_checked_to_their_last_at_every_size(self):
        # 306 and 307 belong to no glyph at 720 rows, 459 and 460 at 1080: ink in the last.
        for size, width, column, said in (("1280x720", 405, 307, "columns 306 to 307"),
                                          ("1920x1080", 608, 460, "columns 459 to 460")):
            with self.subTest(size=size):
                self.make_good("--size", size, "--force")
                png(self.path("letters.png"), width, 40,
                    lambda x, y, column=column: (255, 255, 255, 255) if x == column
                    else (0, 0, 0, 255))
                out = run("check", self.dir)[1]
                self.assertIn("letters.png: warning: ink in %s, which belong to no glyph" % said,
                              out)

    def test_the_end_of_each_format_is_its_own(self):
        convert("-size", "40x30", "plasma:", "-seed", "5", "JPEG:" + self.path("thumb.jpg"))
        convert("-size", "120x80", "plasma:", "-seed", "6", "JPEG:" + self.path("main.jpg"))
        thumb, main = contents(self.path("thumb.jpg")), contents(self.path("main.jpg"))
        # An EXIF thumbnail, a whole JPEG with its own scan and end, inside the main image's
        # APP1 segment: the end that counts is the one after the main image's last scan.
        exif = b"Exif\0\0" + thumb
        with_thumb = main[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif + main[2:]
        scan = with_thumb.rfind(b"\xff\xda")
        gif = self.path("whole.gif")
        convert("-size", "30x20", "xc:red", "GIF:" + gif)
        cases = [
            ("thumb-cut.jpg", with_thumb[:scan + 200], True),
            ("thumb-whole.jpg", with_thumb, False),
            # Its headers alone, cut before its first scan.
            ("headers.jpg", main[:main.find(b"\xff\xda")], True),
            # A whole GIF padded with NULs, as some tools leave it, is whole.
            ("padded.gif", contents(gif) + b"\0" * 16, False),
        ]
        for name, data, cut in cases:
            with self.subTest(name):
                with open(self.path(name), "wb") as f:
                    f.write(data)
                status, _, err = run("make", "--letters", "BREAK", "--logo", self.path(name),
                                     "--force", self.path("show"))
                self.assertEqual("cut short" in err, cut, err)
                self.assertEqual(status, 1 if cut else 0, err)

    def test_a_broken_svg_that_begins_as_xml_gets_its_decoders_reason(self):
        logo = self.path("broken.svg")
        with open(logo, "wb") as f:
            f.write(corpus("image", "broken-xml.svg"))
        status, out, err = run("make", "--letters", "BREAK", "--logo", logo, self.path("show"))
        self.assertEqual((status, out), (1, ""))
        self.assertNotIn("not an image of a kind", err)
        # Its decoder's reason, which says nothing of its being cut short.
        self.assertRegex(err, r"^demo-assets: %s: [^\n]+; save it as PNG\n$" % re.escape(logo))


class Edges(Folder):
    """Keying's edge cases, and check's control characters beyond C0."""

    def made(self, pixel, w=60, h=60):
        logo = self.path("logo.png")
        png(logo, w, h, pixel)
        status, _, err = run("make", "--letters", "BREAK", "--logo", logo, "--force",
                             self.path("show"))
        self.assertEqual(status, 0, err)
        return err, read_png(self.path("show/v.png"))[2]

    def test_a_logo_of_one_colour_all_over_is_kept_whole(self):
        err, rows = self.made(lambda x, y: (200, 40, 40, 255), 50, 50)
        self.assertIn("is opaque with a border of one colour (#c82828)", err)
        self.assertEqual(rows[25][25], (200, 40, 40, 255), "nothing is keyed out of it")

    def test_the_pixels_two_from_the_background_are_blended_too(self):
        # A red square on white with a two-pixel ring of pink round it: both rings are partly
        # of the background's colour, and each is blended onto black.
        def pixel(x, y):
            d = max(abs(x - 29.5), abs(y - 29.5))
            return ((255, 255, 255, 255) if d > 12 else (255, 160, 160, 255) if d > 10
                    else (220, 0, 0, 255))
        _, rows = self.made(pixel)
        self.assertEqual(rows[30][17], (0, 0, 0, 0), "the background")
        for x in (18, 19):  # the outer ring and the inner one, two from the background
            self.assertTrue(0 < rows[30][x][3] < 255, (x, rows[30][x]))
        self.assertEqual(rows[30][20][3], 255, "the square is whole")

    def test_a_darker_edge_takes_its_opacity_against_the_backgrounds_level(self):
        # On grey 128, an edge of 64 is half the way to black: half opaque, not a quarter.
        def pixel(x, y):
            d = max(abs(x - 29.5), abs(y - 29.5))
            return (128, 128, 128, 255) if d > 11 else (64, 64, 64, 255) if d > 10 else \
                (250, 250, 250, 255)
        _, rows = self.made(pixel)
        self.assertLessEqual(abs(rows[30][19][3] - 128), 1, rows[30][19])

    def test_vietnamese_letters_vcr_ttf_lacks_come_from_a_sans_serif_face(self):
        # Whichever letters a release's vcr.ttf lacks (its DejaVu differs), they are drawn in the
        # sans-serif face, not in FreeFont's monospaced or serif ones.
        self.make_good()
        with open(self.path("captions.txt"), "w") as f:
            f.write("Tiếp tục sau ít phút nữa, ỹ ỵ ở\n")
        line = [x for x in run("check", self.dir)[1].splitlines() if "key 2" in x][0]
        self.assertRegex(line, r"^captions.txt: key 2: vcr.ttf(, and (Noto Sans|DejaVu Sans) for "
                               r"\d+ characters?)?$")

    def test_han_is_drawn_in_the_face_of_the_users_language(self):
        # Whether or not the locale is generated; kana and hangul decide for themselves.
        self.make_good()
        with open(self.path("captions.txt"), "w") as f:
            f.write("马上回来\nすぐ戻ります、準備中\n잠시 後\n")
        base = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL", "LANG")}
        for env, han in (({}, "JP"), ({"LANG": "C.UTF-8"}, "JP"), ({"LANG": "zh_CN.UTF-8"}, "SC"),
                         ({"LC_ALL": "zh_TW.UTF-8", "LANG": "zh_CN.UTF-8"}, "TC"),
                         ({"LANGUAGE": "zh_HK:en", "LANG": "ja_JP.UTF-8"}, "HK"),
                         ({"LANG": "ko_KR.UTF-8"}, "KR")):
            out = run("check", self.dir, env=dict(base, **env))[1]
            self.assertIn("captions.txt: key 2: Noto Sans CJK %s\n" % han, out, env)
            self.assertIn("captions.txt: key 3: Noto Sans CJK JP\n", out, env)
            self.assertIn("captions.txt: key 4: Noto Sans CJK KR\n", out, env)

    def test_check_reads_scenes_txt_as_follow_does(self):
        self.make_good()
        with open(self.path("captions.txt"), "w") as f:
            f.write("Starting in {countdown 5:00}\nBack soon\n")
        scenes = self.path("scenes.txt")
        with open(scenes, "w") as f:
            f.write("Starting Soon = 2 then Live\nBe Right Back = 3 then Live\nEnding = 4\n"
                    "be right\u3000back = 1\n休憩中 = 3\n")
        out = run("check", self.dir)
        self.assertEqual(out[0], 0)
        self.assertIn("\n".join([
            "scenes.txt: 5 scenes",
            'scenes.txt: warning: line 2: caption 3 has no countdown ({countdown M:SS} or '
            '{until HH:MM}), so it never switches to "Live"',
            'scenes.txt: warning: line 3: key 4 has no caption, so "Ending" changes nothing',
            "scenes.txt: warning: line 4's \"be right\u3000back\" differs from line 2's \"Be "
            "Right Back\" only in case or spaces: names are matched exactly as the streaming "
            "software writes them", STARTS]) + "\n", out[1])
        # A bad one does not keep demo from starting: follow keeps the scenes it had.
        with open(scenes, "w") as f:
            f.write("Live = 2\nLive = 3\n")
        self.assertIn('scenes.txt: warning: line 2 names the scene "Live" again, after line 1; '
                      "demo-remote follow keeps the scenes it follows\n" + STARTS + "\n",
                      run("check", self.dir)[1])
        # The key's bound: 3 is the file's last caption, 4 none.
        with open(scenes, "w") as f:
            f.write("A = 3\nB = 4\n")
        out = run("check", self.dir)[1]
        self.assertNotIn("line 1:", out)
        self.assertIn('line 2: key 4 has no caption', out)

    def test_where_the_fonts_are_not_installed_check_names_their_package(self):
        # A fontconfig of its own that knows DejaVu alone, as a machine without Noto's fonts.
        self.make_good()
        conf = self.path("fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
                    "<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>%s</cachedir>"
                    "</fontconfig>" % self.path("cache"))
        with open(self.path("captions.txt"), "w") as f:
            f.write("日本\nA\u0f00\n日\u0f00\U00011F04\n")
        out = run("check", self.dir, env=dict(os.environ, FONTCONFIG_FILE=conf))[1]
        warned = [line for line in out.splitlines() if ": warning: " in line]
        self.assertEqual(warned, [
            'captions.txt: warning: key 2: no installed font has a glyph for "日本"; they show '
            "as boxes (Debian's fonts-noto-cjk has them)",
            'captions.txt: warning: key 3: no installed font has a glyph for "\u0f00"; they show '
            "as boxes (Debian's fonts-noto-core has them)",
            'captions.txt: warning: key 4: no installed font has a glyph for "日\u0f00'
            '\U00011F04"; they show as boxes (Debian\'s fonts-noto-cjk and fonts-noto-core have '
            'some; no Debian font that check knows of has "\U00011F04")'])

    def test_check_writes_out_del_and_c1_controls(self):
        self.make_good()
        with open(self.path("captions.txt"), "wb") as f:
            f.write("A\x7fB\nC\u0085D\n".encode())
        out = run("check", self.dir)[1]
        self.assertIn('key 2 holds control characters, "\\x7f", which show as boxes', out)
        self.assertIn('key 3 holds line ends, "\\u0085", which show as a space', out)

    def test_with_blank_captions_only_the_logo_never_rises(self):
        # A banner turned upright leaves the window at the top only from the height a caption
        # sends it to; with blank captions alone it stays at the middle, and keeps inside.
        self.make_good()
        png(self.path("v.png"), 340, 64,
            lambda x, y: (192, 48, 96, 255) if 4 <= y < 60 else (0, 0, 0, 0))
        self.assertIn("as it spins it leaves the window by 118 pixels at the top",
                      run("check", self.dir)[1])
        with open(self.path("captions.txt"), "w") as f:
            f.write(" \n \n")
        self.assertNotIn("leaves the window", run("check", self.dir)[1])

    def test_blank_captions_do_not_make_the_spin_fit_smaller(self):
        # A square badge with ink in its corners: fitted smaller for a caption with text, not for
        # blank ones, which never raise the logo.
        badge = self.path("badge.png")
        png(badge, 340, 340, lambda x, y: (40, 160, 220, 255))
        for captions, size in ((["--caption", "", "--caption", " "], 340),
                               (["--caption", "Back soon"], 286)):
            with self.subTest(captions=captions):
                run("make", "--letters", "BREAK", "--logo", badge, "--keep-background",
                    *captions, "--force", self.path("show"))
                self.assertEqual(read_png(self.path("show/v.png"))[0], size)


class Names(Folder):
    def test_a_name_that_is_only_the_suffix_names_the_show_demo(self):
        # Run as "-assets" or "-remote", a tool has no show's name before the suffix to take.
        self.make_good()
        assets = shutil.copy(TOOL, self.path("-assets"))
        done = subprocess.run([assets, "check", self.dir], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual((done.returncode, done.stdout.splitlines()[-1]), (0, STARTS))
        remote = shutil.copy(os.environ["DEMO_REMOTE"], self.path("-remote"))
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        done = subprocess.run([remote, "2"], capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual((done.returncode, done.stderr), (1, "-remote: DISPLAY is not set, so "
                                                          "there is no X display to find demo on\n"))


class Make(Folder):
    def strip(self):
        return read_png(self.path("letters.png"))

    def expect_in_columns(self, rows):
        """Ink only inside the five columns, and some in each."""
        inked = {x for row in rows for x, p in enumerate(row) if p[3] > 0}
        for offset, width in COLUMNS:
            self.assertTrue(inked & set(range(offset, offset + width)), "column %d" % offset)
        inside = {x for offset, width in COLUMNS for x in range(offset, offset + width)}
        self.assertEqual(inked - inside, set(), "ink outside the columns")

    def test_bad_text_and_fonts_are_refused_and_nothing_is_written(self):
        junk_font = os.path.join(self.dir, "junk.ttf")
        with open(junk_font, "wb") as f:
            f.write(b"not a font at all" * 50)
        out_dir = self.path("show")
        cases = [
            (["--letters", "ABCD"], 'demo-assets: --letters needs five characters, and "ABCD" has 4'),
            (["--letters", "ABCDEF"],
             'demo-assets: --letters needs five characters, and "ABCDEF" has 6'),
            (["--letters", "ΩéΩ"], 'demo-assets: --letters needs five characters, and "ΩéΩ" has 3'),
            (["--letters", "ABCDE", "--font", junk_font],
             "demo-assets: %s does not open as a font" % junk_font),
            (["--letters", "ABCDE", "--caption-font", junk_font],
             "demo-assets: %s does not open as a font at size 28" % junk_font),
            (["--letters", "ABCDE", "--logo", junk_font],
             "demo-assets: %s: " % junk_font + NOT_AN_IMAGE),
            (["--letters", "AB\U0001F600DE"],
             'demo-assets: /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf has no glyph for '
             'character 3 of "AB\U0001F600DE" (U+1F600)'),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                self.assertEqual(run("make", *args, out_dir), (1, "", line + "\n"))
                self.assertFalse(os.path.exists(out_dir), "nothing made")

    def test_each_file_error_names_its_cause(self):
        a_file, gone = self.path("a-file"), self.path("gone")
        with open(a_file, "w") as f:
            f.write("text")
        os.symlink("nowhere-at-all", gone)
        show = self.path("show")
        cases = [
            (["--logo", self.path("nope.png"), show], "%s: no such file" % self.path("nope.png")),
            (["--font", self.path("nope.ttf"), show], "%s: no such file" % self.path("nope.ttf")),
            (["--caption-font", self.dir, show], "%s: is a folder" % self.dir),
            (["--logo", gone, show], "%s: a link to nowhere-at-all that leads nowhere" % gone),
            (["--logo", a_file + "/v.png", show], "%s/v.png: not a folder" % a_file),
            (["--logo", a_file, show], "%s: " % a_file + NOT_AN_IMAGE),
            ([a_file], "cannot make the folder %s: it is a file" % a_file),
            ([a_file + "/show"], "cannot make the folder %s/show: %s is a file" % (a_file, a_file)),
            ([gone], "cannot make the folder %s: it is a link to nowhere-at-all that leads "
             "nowhere" % gone),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                self.assertEqual(run("make", "--letters", "BREAK", *args),
                                 (1, "", "demo-assets: " + line + "\n"))
                self.assertFalse(os.path.exists(show), "nothing made")

    def test_what_the_user_may_not_read_or_write_is_told_so(self):
        # Run as a user without rights here: as root, modes would not stop it. The tool is
        # copied where that user can reach it.
        unprivileged = os.geteuid() == 0
        bin_dir = tempfile.mkdtemp(prefix="demo-assets-bin-")
        self.addCleanup(shutil.rmtree, bin_dir, True)
        tool_copy = shutil.copy(TOOL, os.path.join(bin_dir, "demo-assets"))
        for d in (bin_dir, self.dir):
            os.chmod(d, 0o755)
        secret, locked = self.path("secret.png"), self.path("locked")
        png(secret, 4, 4, lambda x, y: (200, 0, 0, 255))
        os.chmod(secret, 0)
        os.mkdir(locked, 0o555)

        def as_user():
            if unprivileged:
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)
        cases = [
            (["--logo", secret, self.path("show")], "%s: permission denied" % secret),
            ([locked], "cannot write into %s: permission denied" % locked),
            ([locked + "/show"], "cannot make the folder %s/show: permission denied" % locked),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                done = subprocess.run([tool_copy, "make", "--letters", "BREAK", *args],
                                      capture_output=True, text=True, timeout=60,
                                      preexec_fn=as_user)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (1, "", "demo-assets: " + line + "\n"))
        self.assertEqual(os.listdir(locked), [], "nothing written")
        self.assertFalse(os.path.exists(self.path("show")))

    def test_a_letter_is_what_a_reader_sees_as_one(self):
        # e and a combining acute compose into é: the same strip as é typed as one.
        self.make_good("--letters", "\u00e9ABCD", "--force")
        composed = contents(self.path("letters.png"))
        self.make_good("--letters", "e\u0301ABCD", "--force")
        self.assertEqual(contents(self.path("letters.png")), composed)
        out_dir = self.path("show")
        cases = [
            ("e\u0301abc", 'demo-assets: --letters needs five characters, and "e\u0301abc" has 4'),
            # Unicode has no q with an acute: one letter of two code points, which no column takes.
            ("q\u0301abcd", 'demo-assets: character 1 of "q\u0301abcd", "q\u0301", is 2 code '
             "points that Unicode has no one character for; a column takes one"),
            # A flag is one letter of two regional indicators.
            ("ab\U0001F1EB\U0001F1EEcd", 'demo-assets: character 3 of "ab\U0001F1EB\U0001F1EEcd", '
             '"\U0001F1EB\U0001F1EE", is 2 code points that Unicode has no one character for; a '
             "column takes one"),
            # Two flags are two letters, and a family joined by a ZWJ one of three code points.
            ("\U0001F1EB\U0001F1EE\U0001F1EB\U0001F1EEabc",
             'demo-assets: character 1 of "\U0001F1EB\U0001F1EE\U0001F1EB\U0001F1EEabc", '
             '"\U0001F1EB\U0001F1EE", is 2 code points that Unicode has no one character for; a '
             "column takes one"),
            ("\U0001F468\u200d\U0001F469abcd",
             'demo-assets: character 1 of "\U0001F468\u200d\U0001F469abcd", '
             '"\U0001F468\u200d\U0001F469", is 3 code points that Unicode has no one character '
             "for; a column takes one"),
        ]
        for letters, line in cases:
            with self.subTest(letters=letters):
                self.assertEqual(run("make", "--letters", letters, out_dir), (1, "", line + "\n"))
                self.assertFalse(os.path.exists(out_dir), "nothing made")

    def test_five_characters_of_any_script_each_in_its_column(self):
        # W in the narrowest column is too wide at the others' size and is set smaller.
        for text in ("BREAK", "WMW@W", "Ωé€ßÄ"):
            with self.subTest(text=text):
                self.assertEqual(run("make", "--letters", text, "--force", self.dir), (0, "", ""))
                w, h, rows = self.strip()
                self.assertEqual((w, h), (270, 56))
                self.expect_in_columns(rows)
                # Each character 2 pixels clear of its column's sides, and the row of them
                # centred on the strip's middle, where demo centres each glyph.
                inked = [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row) if p[3]]
                for offset, width in COLUMNS:
                    xs = [x for x, _ in inked if offset <= x < offset + width]
                    self.assertGreaterEqual(min(xs), offset + 2, "column %d" % offset)
                    self.assertLessEqual(max(xs), offset + width - 3, "column %d" % offset)
                ys = [y for _, y in inked]
                self.assertLessEqual(abs((min(ys) + max(ys)) / 2 - 27.5), 5, (min(ys), max(ys)))
                # On black: colour never brighter than its opacity.
                self.assertTrue(all(max(p[:3]) <= p[3] for row in rows for p in row))

    def test_it_replaces_nothing_without_force_and_writes_whole_files(self):
        self.make_good()
        before = {n: contents(self.path(n)) for n in ("vcr.ttf", "v.png", "letters.png")}
        status, out, err = run("make", "--letters", "KOLMI", self.dir)
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, "demo-assets: %s exists; give --force to replace it\n"
                         % self.path("vcr.ttf"))
        for n, data in before.items():
            self.assertEqual(contents(self.path(n)), data, n)
        self.assertEqual(run("make", "--letters", "KOLMI", "--force", self.dir), (0, "", ""))
        self.assertNotEqual(contents(self.path("letters.png")), before["letters.png"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["letters.png", "v.png", "vcr.ttf"],
                         "no temporary files left")

    def test_it_replaces_none_of_the_files_without_force(self):
        for name in ("vcr.ttf", "v.png", "letters.png", "captions.txt"):
            with self.subTest(name):
                shutil.rmtree(self.dir)
                self.make_good("--caption", "hello")
                for other in {"vcr.ttf", "v.png", "letters.png", "captions.txt"} - {name}:
                    os.remove(self.path(other))
                before = contents(self.path(name))
                self.assertEqual(run("make", "--letters", "KOLMI", "--caption", "bye", self.dir), (
                    1, "", "demo-assets: %s exists; give --force to replace it\n"
                    % self.path(name)))
                self.assertEqual(os.listdir(self.dir), [name])
                self.assertEqual(contents(self.path(name)), before)

    def test_captions_made_then_checked(self):
        self.make_good("--caption", "Café — Straße", "--caption", "", "--caption", "ok",
                       "--caption", "")
        # The last blank caption is a space: demo drops empty lines at the end.
        self.assertEqual(contents(self.path("captions.txt")),
                         "Café — Straße\n\nok\n \n".encode())
        self.assertEqual(run("check", self.dir), (0, "\n".join([
            FONT_OK, LOGO_OK, STRIP_OK, "captions.txt: key 2: 221 pixels wide",
            "captions.txt: key 3: blank", "captions.txt: key 4: 34 pixels wide",
            "captions.txt: key 5: blank", STARTS]) + "\n", ""))
        # Without --caption no captions.txt is written, and one already there stays.
        self.assertEqual(run("make", "--letters", "KOLMI", "--force", self.dir), (0, "", ""))
        self.assertEqual(contents(self.path("captions.txt")),
                         "Café — Straße\n\nok\n \n".encode())

    def test_captions_check_would_warn_of_are_warned_of_by_make_too(self):
        # Made all the same, status 0, with check's own words on standard error.
        # A caption the font lacks is laid out by Pango in the system's fonts, with nothing to
        # warn of.
        status, out, err = run("make", "--letters", "KOLMI", "--caption", "x" * 10, "--caption",
                               "日本", "--caption", "tab\there", "--caption", "\U000F0000", self.dir)
        self.assertEqual((status, out), (0, ""))
        self.assertEqual(err.splitlines(), [
            'demo-assets: warning: captions.txt: key 5: no installed font has a glyph for '
            '"\U000F0000"; they show as boxes (no Debian font that check knows of has them)'])
        # And the check after it says the same.
        _, out, _ = run("check", self.dir)
        self.assertEqual([line for line in out.splitlines() if ": warning: " in line],
                         [line.replace("demo-assets: warning: captions.txt: ",
                                       "captions.txt: warning: ") for line in err.splitlines()])

    def test_the_logo_is_fitted_to_the_lines_of_the_captions(self):
        # The sample logo over a caption on three lines reaches it as it pulses, even resting
        # higher: check says so, of that caption and its lines; make fits the logo to it, and
        # check then finds nothing to say.
        three = "We will be right back after this short break, grab a drink and stretch your legs"
        self.make_good()
        with open(self.path("captions.txt"), "w") as f:
            f.write(three + "\n")
        out = run("check", self.dir)[1]
        self.assertIn("captions.txt: key 2: vcr.ttf, on 3 lines\n", out)
        self.assertRegex(out, r"v.png: warning: as it pulses with key 2's caption, on 3 lines, up "
                              r"it reaches row \d+, and the caption's top row is 341, so demo "
                              r"draws it smaller while that caption is up; a logo up to about "
                              r"\d+ pixels tall keeps clear")
        self.make_good("--caption", three, "--force")
        out = run("check", self.dir)[1]
        self.assertNotIn("warning", out)
        side = int(re.search(r"v.png: (\d+) x \d+ PNG image", out).group(1))
        self.assertLess(side, 340)

    def test_captions_with_placeholders_are_made_as_written(self):
        self.make_good("--caption", "Back in {countdown 10:00}", "--caption", "at {clock}")
        self.assertEqual(contents(self.path("captions.txt")),
                         b"Back in {countdown 10:00}\nat {clock}\n")
        self.assertEqual(run("check", self.dir), (0, "\n".join([
            FONT_OK, LOGO_OK, STRIP_OK, 'captions.txt: key 2: "Back in 10:00" 221 pixels wide',
            'captions.txt: key 3: "at 23:59" 136 pixels wide', STARTS]) + "\n", ""))

    def test_eight_captions_are_allowed(self):
        eight = ["key %d" % k for k in range(2, 10)]
        self.make_good(*[a for c in eight for a in ("--caption", c)])
        self.assertEqual(contents(self.path("captions.txt")), ("\n".join(eight) + "\n").encode())

    def test_a_folder_named_dash_is_made(self):
        self.assertEqual(run("make", "--letters", "BREAK", "-", cwd=self.dir), (0, "", ""))
        self.assertEqual(sorted(os.listdir(self.path("-"))), ["letters.png", "v.png", "vcr.ttf"])

    def test_captions_demo_cannot_use_are_refused_before_anything_is_written(self):
        out_dir = self.path("show")
        nine = [a for n in range(9) for a in ("--caption", str(n))]
        cases = [
            (nine, "demo-assets: --caption may be given up to 8 times, for keys 2 to 9"),
            (["--caption", "a", "--caption", "b\nc"], "demo-assets: --caption number 2 holds a "
             "line break; give each line a --caption of its own"),
            (["--caption", "a\rb"], "demo-assets: --caption number 1 holds a line break; give "
             "each line a --caption of its own"),
            (["--caption", "x" * 201],
             'demo-assets: --caption "%s" is longer than 200 characters' % ("x" * 201)),
        ]
        for args, line in cases:
            with self.subTest(args=args[:4]):
                self.assertEqual(run("make", "--letters", "BREAK", *args, out_dir),
                                 (1, "", line + "\n"))
                self.assertFalse(os.path.exists(out_dir), "nothing made")
        done = subprocess.run([TOOL.encode(), b"make", b"--letters", b"BREAK", b"--caption",
                               b"caf\xe9", out_dir.encode()], capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (1, b"", b'demo-assets: --caption "caf\\xe9" is not UTF-8 text\n'))
        self.assertFalse(os.path.exists(out_dir), "nothing made")

    def test_made_files_have_the_mode_a_new_file_gets(self):
        for mask, mode in ((0o022, 0o644), (0o027, 0o640)):
            with self.subTest(umask=oct(mask)):
                shutil.rmtree(self.dir)
                old = os.umask(mask)
                try:
                    self.make_good()
                finally:
                    os.umask(old)
                for name in ("vcr.ttf", "v.png", "letters.png"):
                    self.assertEqual(os.stat(self.path(name)).st_mode & 0o777, mode, name)

    def test_a_failed_write_leaves_the_old_files_whole(self):
        # Files may grow to 64 KiB only: the caption font, written first, cannot be.
        self.make_good()
        before = {n: contents(self.path(n)) for n in ("vcr.ttf", "v.png", "letters.png")}

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))
        done = subprocess.run([TOOL, "make", "--letters", "KOLMI", "--force", self.dir],
                              capture_output=True, text=True, timeout=60, preexec_fn=small_files)
        self.assertEqual((done.returncode, done.stdout), (1, ""))
        self.assertEqual(done.stderr, "demo-assets: cannot write into %s: file too large\n"
                         % self.dir)
        self.assertEqual({n: contents(self.path(n)) for n in before}, before)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(before), "no temporary files left")

    def test_a_colour_keyed_logo_is_see_through_where_its_key_is(self):
        gif = os.path.join(self.dir, "keyed.gif")
        convert("-size", "20x10", "xc:#ff0000", "-fill", "#0000ff", "-draw",
                "rectangle 10,0 19,9", "-transparent", "#0000ff", "GIF:" + gif)
        show = self.path("show")
        self.assertEqual(run("make", "--letters", "HELLO", "--logo", gif, show), (0, "", ""))
        _, _, rows = read_png(os.path.join(show, "v.png"))
        self.assertEqual({rows[y][x] for y in range(10) for x in range(10)}, {(255, 0, 0, 255)})
        self.assertEqual({rows[y][x] for y in range(10) for x in range(10, 20)}, {(0, 0, 0, 0)})

    def logo(self, name, *draw, kind=""):
        """An image file made by ImageMagick from the given arguments, of the given kind
        ("JPEG:", "PNG32:") or of its name's."""
        path = self.path(name)
        convert(*draw, kind + path)
        return path

    def made_logo(self, *args, said=""):
        """The logo make wrote, after it said nothing on standard error, or what is given."""
        status, out, err = run("make", "--letters", "BREAK", "--force", *args, self.path("show"))
        self.assertEqual((status, out, err), (0, "", said))
        return read_png(self.path("show/v.png"))

    def test_a_logo_is_fitted_to_its_box_keeping_its_proportions(self):
        # The logos are opaque: a square's corners sweep round as it spins, so unless the box is
        # given it is fitted smaller still, to keep clear of the caption.
        cases = [  # (logo size, arguments, the size made)
            ((1000, 1000), [], (286, 286)),
            ((1200, 400), [], (340, 113)),
            ((400, 1200), [], (113, 339)),
            ((341, 200), [], (340, 199)),
            ((200, 100), [], (200, 100)),  # small enough: kept
            ((340, 340), [], (286, 286)),
            ((340, 340), ["--logo-size", "340"], (340, 340)),
            ((200, 100), ["--logo-size", "100"], (100, 50)),
            ((200, 100), ["--logo-size", "400"], (400, 200)),  # the box given: scaled up too
            ((1200, 400), ["--logo-size", "16"], (16, 5)),
            ((30, 3000), ["--logo-size", "16"], (1, 16)),
        ]
        for (w, h), args, size in cases:
            with self.subTest(logo=(w, h), args=args):
                logo = self.logo("in.png", "-size", "%dx%d" % (w, h), "gradient:#ff8000-#0040ff")
                # Opaque to its edges, as a photo is: made, and told that it turns as one.
                rectangle = ("demo-assets: warning: %s covers 100 %% of its box, so it shows as "
                             "a turning rectangle: give it a see-through background\n" % logo)
                made_w, made_h, _ = self.made_logo(
                    "--logo", logo, *args,
                    said=rectangle if min(size) >= 32 else "")
                self.assertEqual((made_w, made_h), size)
        # The sample logo takes the box too.
        self.assertEqual(self.made_logo("--logo-size", "100")[:2], (100, 100))

    def test_a_logo_size_outside_16_to_400_is_a_wrong_call(self):
        for value in ("15", "401", "0", "-20", "abc", "", "3.5", "+20", "20px", "99999999999"):
            with self.subTest(value=value):
                self.assertEqual(run("make", "--letters", "BREAK", "--logo-size", value,
                                     self.path("show")),
                                 (2, "", "demo-assets: --logo-size takes a whole number of pixels "
                                  'from 16 to 400, not "%s"\n' % value))
                self.assertFalse(os.path.exists(self.path("show")), "nothing made")
        status, out, err = run("make", "--letters", "BREAK", self.path("show"), "--logo-size")
        self.assertEqual((status, out), (2, ""))
        self.assertTrue(err.startswith("demo-assets: make: --logo-size needs a number\nusage: "),
                        err)

    def test_fitting_keeps_thin_lines_and_text_as_a_proper_resample_does(self):
        # A 1200 px logo of thin lines and small text, on transparency: fitted, it comes within
        # 35 dB of ImageMagick's Lanczos resize of the same picture on black. Nearest neighbour
        # does not (about 30 dB on this one).
        font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
        logo = self.logo("fine.png", "-size", "1200x1200", "xc:none", "-fill", "#1060c0", "-draw",
                         "circle 600,600 600,80", "-stroke", "white", "-strokewidth", "3", "-draw",
                         "line 200,300 1000,900", "-draw", "line 200,900 1000,300", "-fill",
                         "none", "-stroke", "#ffcc00", "-strokewidth", "2", "-draw",
                         "circle 600,600 600,200", "-stroke", "none", "-fill", "white", "-font",
                         font, "-pointsize", "90", "-annotate", "+330+640", "KOLMIA",
                         "-pointsize", "40", "-annotate", "+420+760", "live stream")
        _, _, rows = self.made_logo("--logo", logo)
        ours = bytes(c for row in rows for p in row for c in p[:3])

        def reference(*how):
            return subprocess.run([tool("convert"), logo, "-background", "black", "-alpha",
                                   "remove", "-alpha", "off", *how, "-resize", "340x340",
                                   "-depth", "8", "rgb:-"], check=True,
                                  capture_output=True).stdout

        def psnr(a, b):
            mse = sum((x - y) ** 2 for x, y in zip(a, b)) / len(a)
            return 10 * math.log10(255 ** 2 / mse)
        lanczos = reference()
        self.assertEqual(len(lanczos), len(ours))
        self.assertGreaterEqual(psnr(ours, lanczos), 35)
        self.assertLess(psnr(reference("-filter", "point"), lanczos), 35, "a fixture that tells")

    def test_enlarging_keeps_thin_lines_and_text_as_a_proper_resample_does(self):
        # A 200 x 100 logo of thin lines and text made twice its size: within 40 dB of
        # ImageMagick's Lanczos enlargement of it (47 here), as a filter as wide as the source's
        # pixels gives; one as narrow as the made pixels gives 29, and nearest neighbour 30.
        font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
        logo = self.logo("small.png", "-size", "200x100", "xc:none", "-fill", "#1060c0", "-draw",
                         "ellipse 100,50 95,45 0,360", "-stroke", "white", "-strokewidth", "1",
                         "-draw", "line 20,20 180,80", "-stroke", "none", "-fill", "white",
                         "-font", font, "-pointsize", "20", "-annotate", "+40+58", "KOLMIA",
                         kind="PNG32:")
        _, _, rows = self.made_logo("--logo", logo, "--logo-size", "400")
        ours = bytes(c for row in rows for p in row for c in p[:3])
        def enlarged(how):
            return subprocess.run(
                [tool("convert"), logo, "-background", "black", "-alpha", "remove", "-alpha",
                 "off", "-filter", how, "-resize", "400x200", "-depth", "8", "rgb:-"],
                check=True, capture_output=True).stdout

        def psnr(a, b):
            return 10 * math.log10(255 ** 2 / (sum((x - y) ** 2 for x, y in zip(a, b)) / len(a)))
        lanczos = enlarged("Lanczos")
        self.assertEqual(len(lanczos), len(ours))
        self.assertGreaterEqual(psnr(ours, lanczos), 40)
        self.assertLess(psnr(enlarged("Point"), lanczos), 40, "a fixture that tells")

    def test_no_colour_is_left_above_its_opacity(self):
        # A white disc over a slightly larger black one, on transparency: shrunk, the filter's
        # lobes ring the white out over the black's see-through edge. Premultiplied, no pixel
        # may hold more colour than its opacity; demo would show it, and check warn of it.
        logo = self.logo("discs.png", "-size", "1000x1000", "xc:none", "-fill", "black", "-draw",
                         "circle 500,500 500,200", "-fill", "white", "-draw",
                         "circle 500,500 500,205", kind="PNG32:")
        _, _, rows = self.made_logo("--logo", logo)
        self.assertEqual([p for row in rows for p in row if max(p[:3]) > p[3]], [])
        status, out, _ = run("check", self.path("show"))
        self.assertEqual(status, 0)
        self.assertNotIn("see-through pixels", out)

    def test_black_is_lifted_from_half_opaque_on(self):
        logo = self.path("halves.png")
        kinds = [(0, 0, 0, 128), (0, 0, 0, 127)]
        png(logo, 2, 2, lambda x, y: kinds[x])
        _, _, rows = self.made_logo("--logo", logo, said=made_dark(logo))
        self.assertEqual(rows[0], [(1, 1, 1, 128), (0, 0, 0, 127)])

    def test_a_border_of_one_colour_is_told_from_a_black_one(self):
        # The window's own black takes in borders up to 12 levels bright; past that, one colour
        # is a square. A border varies by up to 12 levels and still counts as one colour.
        red = (220, 0, 0, 255)
        cases = [  # (the border at (x, 0), the warning's colour or None)
            (lambda x: (12, 12, 12, 255), None),
            (lambda x: (13, 13, 13, 255), "#0d0d0d"),
            (lambda x: (60, 60, 60 + 12 * (x == 5), 255), "#3c3c3c"),
            (lambda x: (60, 60, 60 + 13 * (x == 5), 255), None),
        ]
        for border, colour in cases:
            with self.subTest(colour=colour, at_5=border(5)):
                logo = self.path("framed.png")
                png(logo, 20, 20, lambda x, y: border(x) if x in (0, 19) or y in (0, 19) else red)
                status, out, err = run("make", "--letters", "BREAK", "--force", "--logo", logo,
                                       "--keep-background", self.path("show"))
                self.assertEqual((status, out), (0, ""))
                warning = ("" if colour is None else
                           "demo-assets: warning: %s is opaque with a border of one colour (%s), "
                           "so it shows as a turning square: demo-assets make --logo keys that "
                           "background out\n" % (logo, colour))
                self.assertEqual(err, warning)

    def test_soft_edges_neither_darken_nor_fringe(self):
        # A white disc on transparency with red under the transparent parts: shrunk, its edge
        # blends opaque white with see-through red. Weighted by opacity it stays white as it
        # fades, with no red fringe and no dark ring.
        logo = self.logo("soft.png", "-size", "1000x1000", "xc:#ff000000", "-fill", "white",
                         "-draw", "circle 500,500 500,60", kind="PNG32:")
        _, _, rows = self.made_logo("--logo", logo)
        edge = [p for row in rows for p in row if 0 < p[3] < 255]
        self.assertGreater(len(edge), 300, "a soft edge")
        for r, g, b, a in edge:
            self.assertLessEqual(max(r, g, b) - min(r, g, b), 2, (r, g, b, a))
            self.assertGreaterEqual(min(r, g, b), a - 3, (r, g, b, a))

    def test_opaque_black_is_lifted_and_see_through_kept(self):
        logo = self.path("blacks.png")
        # Columns: opaque black, black at 200 and at 100 of 255, see-through, and dark red.
        kinds = [(0, 0, 0, 255), (0, 0, 0, 200), (0, 0, 0, 100), (255, 255, 255, 0), (1, 0, 0, 255)]
        png(logo, 5, 3, lambda x, y: kinds[x])
        _, _, rows = self.made_logo("--logo", logo, said=made_dark(logo))
        self.assertEqual(rows[1], [(1, 1, 1, 255), (1, 1, 1, 200), (0, 0, 0, 100), (0, 0, 0, 0),
                                   (1, 0, 0, 255)])
        status, out, _ = run("check", self.path("show"))
        self.assertEqual((status, out), (0, "\n".join([FONT_OK, "v.png: 5 x 3 PNG image", DARK,
                                                       STRIP_OK, STARTS]) + "\n"))

    def test_logos_of_every_common_kind_are_read_as_they_are(self):
        svg = self.path("logo.svg")
        with open(svg, "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">'
                    '<rect x="0" y="10" width="50" height="30" fill="#ff0000"/>'
                    '<rect x="50" y="10" width="50" height="30" fill="#0000ff"/></svg>')
        disc = ["-size", "200x200", "xc:none", "-fill", "#20c040", "-draw",
                "circle 100,100 100,10"]
        cases = [  # (the file, what make says, the size made, (x, y, pixel) that must be so)
            # A CMYK JPEG keeps its colours and has no see-through pixel but its keyed background.
            (self.logo("cmyk.jpg", "-size", "300x200", "xc:white", "-fill", "red", "-draw",
                       "circle 150,100 150,20", "-colorspace", "CMYK", "-quality", "95",
                       kind="JPEG:"), "keyed out the white background: 66 % of the logo",
             (300, 200), [(150, 100, red_ish), (2, 2, (0, 0, 0, 0))]),
            # WebP with its alpha, lossless (VP8L) and lossy (VP8X).
            (self.logo("lossless.webp", *disc, "-define", "webp:lossless=true", kind="WEBP:"),
             None, (200, 200), [(100, 100, (32, 192, 64, 255)), (2, 2, (0, 0, 0, 0))]),
            (self.logo("lossy.webp", *disc, "-quality", "80", kind="WEBP:"), None, (200, 200),
             [(100, 100, lambda p: p[3] == 255 and p[1] > 150), (2, 2, (0, 0, 0, 0))]),
            # SVG, drawn at the box's size: its halves meet sharply in the middle.
            (svg, None, (340, 170), [(169, 85, (255, 0, 0, 255)), (170, 85, (0, 0, 255, 255))]),
            # An animated GIF: its first frame, and a line saying so.
            (self.logo("anim.gif", "-delay", "20", "(", "-size", "100x100", "xc:none", "-fill",
                       "red", "-draw", "circle 50,50 50,10", ")", "(", "-size", "100x100",
                       "xc:none", "-fill", "blue", "-draw", "circle 50,50 50,20", ")", "-loop",
                       "0", kind="GIF:"), "took the first frame of the animated GIF %s", (100, 100),
             [(50, 50, (255, 0, 0, 255)), (50, 15, (255, 0, 0, 255))]),
        ]
        for path, said, size, pixels in cases:
            with self.subTest(os.path.basename(path)):
                w, h, rows = self.made_logo("--logo", path, said="" if said is None else (
                    "demo-assets: " + (said % path if "%s" in said else said) + "\n"))
                self.assertEqual((w, h), size)
                for x, y, want in pixels:
                    got = rows[y][x]
                    self.assertTrue(want(got) if callable(want) else got == want, (x, y, got))
        # One the decoder cannot read says why, and what to do.
        cut = self.path("cut.jpg")
        with open(cases[0][0], "rb") as f:
            data = f.read()
        with open(cut, "wb") as f:
            f.write(data[:200])
        status, out, err = run("make", "--letters", "BREAK", "--logo", cut, self.path("cut"))
        self.assertEqual((status, out), (1, ""))
        self.assertRegex(err, r"^demo-assets: %s: .+; save it (whole )?as PNG\n$" % re.escape(cut))

    def test_a_damaged_logo_gets_the_decoders_reason_as_the_rest_of_the_line(self):
        # A PNG whole to its end, one byte of its image data flipped: the decoder refuses it,
        # and its reason ("Fatal error ...") becomes the rest of our line, small-lettered.
        whole = self.logo("whole.png", "-size", "120x80", "plasma:", "-seed", "3", kind="PNG24:")
        with open(whole, "rb") as f:
            data = bytearray(f.read())
        data[data.find(b"IDAT") + 60] ^= 0xff
        damaged = self.path("damaged.png")
        with open(damaged, "wb") as f:
            f.write(data)
        status, out, err = run("make", "--letters", "BREAK", "--logo", damaged, self.path("show"))
        self.assertEqual((status, out), (1, ""))
        prefix = "demo-assets: %s: " % damaged
        self.assertTrue(err.startswith(prefix) and err.endswith("; save it as PNG\n"), err)
        reason = err[len(prefix):]
        self.assertTrue(reason[0].islower() and not reason.startswith("cut short"), reason)

    def test_a_logo_cut_short_is_refused_in_every_format(self):
        """A download or a copy broken off: the decoders make do with what there is (JPEG's and
        WebP's fill the rest in grey, a PNG's missing rows stay grey too), so each format's own
        end is looked for, and such a logo is refused, nothing written."""
        svg = self.path("whole.svg")
        with open(svg, "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">'
                    '<circle cx="50" cy="50" r="40" fill="#ff0000"/></svg>')
        made = [self.logo("whole.png", "-size", "120x80", "plasma:", "-seed", "7", kind="PNG24:"),
                self.logo("whole.jpg", "-size", "120x80", "plasma:", kind="JPEG:"),
                self.logo("whole-p.jpg", "-size", "120x80", "plasma:", "-interlace", "JPEG",
                          kind="JPEG:"),
                self.logo("whole.webp", "-size", "120x80", "plasma:", kind="WEBP:"),
                self.logo("whole.gif", "-size", "120x80", "plasma:", kind="GIF:"),
                self.logo("whole.bmp", "-size", "120x80", "plasma:", kind="BMP3:"), svg]
        for whole in made:
            with open(whole, "rb") as f:
                data = f.read()
            with self.subTest(os.path.basename(whole)):
                self.assertEqual(run("make", "--letters", "BREAK", "--logo", whole,
                                     self.path("ok"), "--force")[0], 0, "the whole one is made")
                for keep in (len(data) * 2 // 3, len(data) - 1):
                    cut = self.path("cut-" + os.path.basename(whole))
                    with open(cut, "wb") as f:
                        f.write(data[:keep])
                    status, out, err = run("make", "--letters", "BREAK", "--logo", cut,
                                           self.path("cut"))
                    self.assertEqual((status, out), (1, ""), err)
                    if whole == svg:  # the SVG decoder's own reason
                        self.assertRegex(err, r"^demo-assets: %s: [^\n]+; save it as PNG\n$"
                                         % re.escape(cut))
                    else:
                        self.assertEqual(err, "demo-assets: %s: cut short: the file ends before "
                                         "its image does; save it whole as PNG\n" % cut)
                    self.assertFalse(os.path.exists(self.path("cut")), "nothing is written")

    def test_a_dark_logo_is_told_and_can_be_given_one_colour(self):
        """Black or dark ink on a see-through background, the commonest wordmark, cannot be
        seen on the show's black. make and check say how much of the ink is under 3:1 against
        black; --ink-colour gives every inked pixel one colour, its opacity kept."""
        bars = ["-size", "200x60", "xc:none", "-draw", "rectangle 10,10 60,50",
                "-draw", "rectangle 80,10 130,50", "-draw", "circle 165,30 165,10"]
        dark = self.logo("wordmark.png", "-fill", "black", *bars, kind="PNG32:")
        navy = self.logo("navy.png", "-fill", "#1a2a4a", *bars, kind="PNG32:")
        # A third of it dark, the rest bright: most of its ink stands out.
        mixed = self.logo("mixed.png", "-fill", "white", *bars, "-fill", "black", "-draw",
                          "rectangle 10,10 60,50", kind="PNG32:")
        told = ": 100 % of its ink is too dark to stand out on the show's black (under 3:1 " \
               "against it), so the logo can hardly be seen"
        for path in (dark, navy):
            with self.subTest(os.path.basename(path)):
                status, out, err = run("make", "--letters", "BREAK", "--logo", path, "--force",
                                       self.path("show"))
                self.assertEqual((status, out), (0, ""))
                self.assertEqual(err, "demo-assets: warning: %s%s; give it one colour with "
                                 "--ink-colour (white, or --ink-colour=#RRGGBB), its shape kept\n"
                                 % (path, told))
                out = run("check", self.path("show"))[1]
                self.assertIn("v.png: warning" + told + " (demo-assets make --logo FILE "
                              "--ink-colour gives its ink one colour, its shape kept)\n", out)
        self.assertEqual(self.made_logo("--logo", mixed)[:2], (200, 60), "nothing said")
        # One colour, white unless named, each pixel's opacity kept (stored premultiplied).
        for option, colour in (("--ink-colour", (255, 255, 255)),
                               ("--ink-colour=#fd0", (255, 221, 0)),
                               ("--ink-colour=orange", (255, 165, 0))):
            with self.subTest(option):
                w, h, rows = self.made_logo("--logo", dark, option)
                self.assertEqual(rows[30][35], (*colour, 255))
                self.assertEqual(rows[2][2], (0, 0, 0, 0), "see-through stays so")
                # The soft edges keep their opacity, the colour taken by it.
                edges = [p for row in rows for p in row if 0 < p[3] < 255]
                self.assertGreater(len(edges), 20)
                for p in edges:
                    self.assertEqual(p[:3], tuple((c * p[3] + 127) // 255 for c in colour), p)
                self.assertNotIn("too dark", run("check", self.path("show"))[1])
        for option, why in (("--ink-colour=pink", "not a colour such as white, #ffd000 or #fd0"),
                            ("--ink-colour=#12345", "not a colour such as white, #ffd000 or #fd0"),
                            ("--ink-colour=#000", "black is see-through in the show; give a "
                             "colour that shows")):
            with self.subTest(option):
                status, out, err = run("make", "--letters", "BREAK", "--logo", dark, option,
                                       self.path("refused"))
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(err.split("\n")[0], "demo-assets: make: %s: %s" % (option, why))
                self.assertFalse(os.path.exists(self.path("refused")))

    def test_the_cost_of_a_large_logo_is_a_share_of_the_frames_never_past_all_of_them(self):
        # The largest logo read: a share lost far past the measured ones, yet under every frame.
        self.make_good()
        for side, share in ((6324, 31), (2000, 5), (1024, 2)):
            with self.subTest(side=side):
                convert("-size", "%dx%d" % (side, side), "xc:#204080", "PNG24:" + self.path("v.png"))
                _, out, _ = run("check", self.dir)
                self.assertIn("the show runs about %d %% fewer frames a second than with the "
                              "sample logo" % share, out)

    def test_check_tells_a_cut_short_logo_or_strip(self):
        self.make_good()
        with open(self.path("letters.png"), "rb") as f:
            strip = f.read()
        # A PNG cut short: SDL_image cannot read it, and demo stops.
        with open(self.path("letters.png"), "wb") as f:
            f.write(strip[:len(strip) // 2])
        status, out, _ = run("check", self.dir)
        self.assertEqual(status, 1)
        self.assertIn("letters.png: error: cut short: the file ends before its image does\n", out)
        with open(self.path("letters.png"), "wb") as f:
            f.write(strip)
        # A JPEG cut short, which SDL_image would read with grey where it is missing: demo
        # refuses it as well, and check says so.
        jpeg = self.logo("v.jpg", "-size", "120x80", "plasma:", kind="JPEG:")
        with open(jpeg, "rb") as f:
            data = f.read()
        with open(self.path("v.png"), "wb") as f:
            f.write(data[:len(data) * 2 // 3])
        status, out, _ = run("check", self.dir)
        self.assertEqual(status, 1)
        self.assertIn("v.png: error: cut short: the file ends before its image does\n", out)

    def test_a_logo_on_a_one_colour_background_is_keyed_out(self):
        # JPEGs, noise and all: a disc on white, and a ring on black with a black inside that
        # the background does not reach, keyed out as the background is.
        on_white = self.logo("on-white.jpg", "-size", "600x400", "xc:white", "-fill", "#d70751",
                             "-draw", "circle 300,200 300,40", "-quality", "90", kind="JPEG:")
        on_black = self.logo("on-black.jpg", "-size", "400x400", "xc:black", "-fill", "#e0c040",
                             "-draw", "circle 200,200 200,20", "-fill", "black", "-draw",
                             "circle 200,200 200,120", "-quality", "90", kind="JPEG:")
        inside = ", with 1 part of it the logo encloses (--keep-inside keeps them)"
        for logo, colour, share, more in ((on_white, "white", 66, ""),
                                          (on_black, "black", 48, inside)):
            with self.subTest(colour):
                w, h, rows = self.made_logo("--logo", logo, said=(
                    "demo-assets: keyed out the %s background: %d %% of the logo%s\n"
                    % (colour, share, more)))
                # See-through around it, with nothing of the background's colour left there.
                for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1), (w // 2, 2)):
                    self.assertEqual(rows[y][x], (0, 0, 0, 0), (x, y))
                # Its edge blended onto black: never brighter than its opacity, some partly so.
                edge = [p for row in rows for p in row if 0 < p[3] < 255]
                self.assertGreater(len(edge), 50)
                self.assertTrue(all(max(p[:3]) <= p[3] for p in edge))
                centre = rows[h // 2][w // 2]
                if colour == "white":
                    self.assertEqual(centre[3], 255)
                    self.assertTrue(red_ish(centre), centre)
                else:  # the ring's inside is background too: the stars fly through it
                    self.assertEqual(centre, (0, 0, 0, 0))
                status, out, _ = run("check", self.path("show"))
                self.assertEqual(status, 0)
                self.assertNotIn("turning", out)
        # --keep-background leaves it as it is, and warns as check does.
        w, h, rows = self.made_logo(
            "--logo", on_white, "--keep-background", said=(
                "demo-assets: warning: %s is opaque with a border of one colour (#ffffff), so it "
                "shows as a turning square: demo-assets make --logo keys that background out\n"
                % on_white))
        self.assertEqual((w, h), (340, 227))
        self.assertEqual(rows[0][0], (255, 255, 255, 255))


    def test_what_the_logo_encloses_of_its_background_is_keyed_out_unless_thin(self):
        """A ring's inside and the counters of a word (o, b, e, a) on a JPEG's white are keyed
        out with the background; a line of white 2 pixels wide in the artwork stays; and
        --keep-inside keeps every part the logo encloses, as check then says."""
        font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
        word = self.logo("word.jpg", "-size", "320x140", "xc:white", "-fill", "#c02020",
                         "-font", font, "-pointsize", "90", "-gravity", "center", "-annotate",
                         "+0+0", "obea", "-gravity", "northwest", "-draw", "rectangle 10,120 310,135",
                         "-fill", "white", "-draw", "rectangle 20,127 300,128", "-quality", "92",
                         kind="JPEG:")
        status, out, err = run("make", "--letters", "BREAK", "--logo", word, "--force",
                               self.path("show"))
        self.assertEqual((status, out), (0, ""))
        self.assertRegex(err, r"^demo-assets: keyed out the white background: \d+ % of the logo, "
                         r"with 4 parts of it the logo encloses \(--keep-inside keeps them\); kept "
                         r"1 thin part of white inside it, too narrow to be background, as the "
                         r"logo's own\n$")
        w, h, rows = read_png(self.path("show/v.png"))
        self.assertEqual((w, h), (320, 140))
        # The counter of the o, about a quarter of the word in: see-through; the thin line
        # across the bar, white.
        row = rows[h // 2 - 5]
        counters = [x for x in range(w // 8, w // 4) if row[x] == (0, 0, 0, 0)]
        self.assertGreater(len(counters), 5, "the o's counter is see-through")
        self.assertGreater(min(rows[127][x][0] for x in range(40, 280)), 200, "the line stays")
        # Kept, as asked: the ring's inside stays solid, and check says how to make it see-through.
        ring = self.logo("ring.jpg", "-size", "400x400", "xc:black", "-fill", "#30d0e0", "-draw",
                         "circle 200,200 200,20", "-fill", "black", "-draw",
                         "circle 200,200 200,110", "-quality", "90", kind="JPEG:")
        status, _, err = run("make", "--letters", "BREAK", "--logo", ring, "--keep-inside",
                             "--force", self.path("show"), hides=True)
        self.assertEqual(status, 0)
        self.assertIn("kept 1 part of black the logo encloses, as asked", err)
        self.assertEqual(read_png(self.path("show/v.png"))[2][170][170], (1, 1, 1, 255))
        out = run("check", self.path("show"))[1]
        hides = ("at rest, with a caption or without, it hides all five letters; where they "
                 "are, its inside is solid, of one colour (#010101) that its ink encloses: make "
                 "that inside see-through (demo-assets make --logo keys out an inside of its "
                 "background's colour) and they show\n")
        self.assertIn("v.png: warning: " + hides, out)
        # make says it too, in the same words, of the logo it was given.
        self.assertIn("demo-assets: warning: %s: %s" % (ring, hides), err)
        # Made without it, the letters show through the ring's inside, the middle three whole.
        self.assertEqual(run("make", "--letters", "BREAK", "--logo", ring, "--force",
                             self.path("show"))[0], 0)
        self.assertIn("it hides letters 1 (100 %) and 5 (100 %);", run("check", self.path("show"))[1])
    def test_make_then_check_round_trip_with_a_soft_logo(self):
        soft = os.path.join(self.dir, "soft.png")
        # Column 14 blends to fractions that round up: 3 * 128 / 255 = 1.51 and
        # 129 * 128 / 255 = 64.75.
        png(soft, 20, 10, lambda x, y: (255, 40, 0, 255) if x < 10 else
            (255, 255, 255, 0) if x >= 15 else (3, 129, 255, 128) if x == 14 else
            (255, 40, 0, 102))
        show = self.path("show/inner")  # made, parents and all
        caption = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
        self.assertEqual(run("make", "--letters", "HELLO", "--logo", soft, "--caption-font",
                             caption, show), (0, "", ""))
        status, out, err = run("check", show)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "\n".join(["vcr.ttf: opens at size 28 (DejaVu Sans Mono Book)",
                                         "v.png: 20 x 10 PNG image", STRIP_OK, STARTS]) + "\n")
        self.assertEqual(contents(caption), contents(os.path.join(show, "vcr.ttf")),
                         "vcr.ttf is a copy of the caption font")
        _, _, rows = read_png(os.path.join(show, "v.png"))
        self.assertEqual(rows[0][0], (255, 40, 0, 255), "opaque stays")
        self.assertEqual(rows[0][12], (102, 16, 0, 102), "soft blends onto black")
        self.assertEqual(rows[0][14], (2, 65, 128, 128), "to the nearest level")
        self.assertEqual(rows[0][17], (0, 0, 0, 0), "see-through is black")


class Sized(Folder):
    """Shows for other windows than 640 x 480: made at their size, said in size.txt, and
    checked at their size or at --size's."""

    def test_a_show_made_for_1920x1080_is_drawn_at_its_size(self):
        self.make_good("--size", "1920x1080")
        self.assertEqual(contents(self.path("size.txt")), b"1920x1080\n")
        # The box, the strip's columns and height, and the caption font, 2.25 times.
        self.assertEqual(read_png(self.path("v.png"))[:2], (765, 765))
        self.assertEqual(read_png(self.path("letters.png"))[:2], (608, 126))
        self.assertEqual(run("check", self.dir), (0, "\n".join([
            "size.txt: made for 1920x1080, which demo opens at",
            "vcr.ttf: opens at size 63 (DejaVu Sans Mono Bold)", "v.png: 765 x 765 PNG image",
            "letters.png: 608 x 126 PNG image", STARTS]) + "\n", ""))
        # An SVG is drawn at the size, not scaled up from a small one: its 1-unit stripes
        # come out as crisp 9-pixel bands (the box 765 over a viewBox of 85).
        svg = self.path("stripes.svg")
        with open(svg, "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="85" height="85" '
                    'viewBox="0 0 85 85">' + "".join(
                        '<rect x="%d" y="0" width="1" height="85" fill="#fff"/>' % x
                        for x in range(0, 85, 2)) + "</svg>")
        self.assertEqual(run("make", "--letters", "BREAK", "--size", "1920x1080", "--logo", svg,
                             "--logo-size", "200", "--force", self.dir)[0], 0)
        w, h, rows = read_png(self.path("v.png"))
        self.assertEqual((w, h), (450, 450), "--logo-size scales with the window too")
        solid = sum(1 for x in range(w) if rows[225][x][3] == 255 and rows[225][x][0] == 255)
        self.assertGreater(solid, 150, "the stripes' middles are whole white")

    def test_a_show_remade_for_640x480_has_no_size_file_and_one_is_not_replaced_unasked(self):
        self.make_good("--size", "1280x720")
        self.assertEqual(run("make", "--letters", "BREAK", "--size", "1920x1080", self.dir)[:2],
                         (1, ""))
        self.assertEqual(contents(self.path("size.txt")), b"1280x720\n")
        status, _, err = run("make", "--letters", "BREAK", self.dir)
        self.assertEqual(status, 1)
        self.assertIn("exists; give --force to replace it", err)
        self.assertEqual(run("make", "--letters", "BREAK", "--force", self.dir), (0, "", ""))
        self.assertFalse(os.path.lexists(self.path("size.txt")))
        self.assertEqual(run("check", self.dir), (0, "\n".join(
            [FONT_OK, LOGO_OK, STRIP_OK, STARTS]) + "\n", ""))

    def test_each_warning_is_worked_out_at_the_size_checked(self):
        # 44 characters: 748 pixels at 28 points, wider than 640, not than 1920 at 63 points.
        # At 640 x 480 it is wrapped, and the one word drawn smaller to fit.
        caption = "x" * 44
        self.assertEqual(run("make", "--letters", "BREAK", "--caption", caption, self.dir)[0], 0)
        status, out, _ = run("check", self.dir)
        self.assertEqual(status, 0)
        self.assertIn("captions.txt: key 2: vcr.ttf, at 20 pixels to fit", out)
        status, out, _ = run("check", "--size", "1920x1080", self.dir)
        self.assertEqual(status, 0)
        self.assertIn("--size: checked at 1920x1080, its images scaled from 640x480 as demo "
                      "scales them", out)
        self.assertIn("vcr.ttf: opens at size 63", out)
        self.assertIn("captions.txt: key 2: 1672 pixels wide", out)
        self.assertNotIn("wider than", out)
        # At 4:3 the caption is as much too wide as at 640 x 480.
        status, out, _ = run("check", "--size", "1440x1080", self.dir)
        self.assertIn("captions.txt: key 2: vcr.ttf, at 46 pixels to fit", out)
        # A disc hides the letters at every size alike, its share worked out on the scaled
        # images; a logo that covers the window's width at 4:3 does not at 16:9.
        png(self.path("v.png"), 256, 256, lambda x, y: (48, 44, 40, 255)
            if (x - 127.5) ** 2 + (y - 127.5) ** 2 < 126 ** 2 else (0, 0, 0, 0))
        for size in ([], ["--size", "1920x1080"], ["--size", "1280x720"]):
            with self.subTest(size=size):
                out = run("check", *size, self.dir)[1]
                self.assertIn("it hides letters 1 (100 %), 2 (100 %), 3 (100 %), 4 (100 %) "
                              "and 5 (8", out)
        png(self.path("v.png"), 700, 100, lambda x, y: (200, 40, 40, 255))
        self.assertIn("larger than the 640 x 480 window", run("check", self.dir)[1])
        out = run("check", "--size", "2560x1440", self.dir)[1]
        self.assertNotIn("larger than the 2560 x 1440 window", out)
        self.assertIn("larger than the 1020 x 1020 the show is laid out for", out)

    def test_a_rate_goes_into_size_txt_with_the_size(self):
        for args, line, said in (
                (["--size", "1920x1080", "--fps", "60"], b"1920x1080@60\n",
                 "size.txt: made for 1920x1080 at 60 frames a second, which demo runs at"),
                (["--fps=59.94"], b"640x480@59.94\n",
                 "size.txt: made for 640x480 at 59.94 frames a second, which demo runs at"),
                # Wider at the default height is a size of its own.
                (["--size", "1120x480"], b"1120x480\n",
                 "size.txt: made for 1120x480, which demo opens at")):
            with self.subTest(args=args):
                self.assertEqual(run("make", "--letters", "BREAK", "--force", *args, self.dir),
                                 (0, "", ""))
                self.assertEqual(contents(self.path("size.txt")), line)
                status, out, _ = run("check", self.dir)
                self.assertEqual((status, out.splitlines()[0]), (0, said))

    def test_an_old_size_file_alone_is_not_replaced_unasked(self):
        with open(self.path("size.txt"), "w") as f:
            f.write("1280x720\n")
        status, _, err = run("make", "--letters", "BREAK", self.dir)
        self.assertEqual(status, 1)
        self.assertIn("size.txt exists; give --force to replace it", err)
        self.assertEqual(sorted(os.listdir(self.dir)), ["size.txt"])
        self.assertEqual(contents(self.path("size.txt")), b"1280x720\n")

    def test_a_size_file_from_notepad_is_read_and_one_unread_is_told_once(self):
        self.make_good("--size", "1920x1080")
        with open(self.path("size.txt"), "wb") as f:
            f.write(b"\xef\xbb\xbf1920x1080\r\n")
        status, out, _ = run("check", self.dir)
        self.assertEqual((status, out.splitlines()[0]),
                         (0, "size.txt: made for 1920x1080, which demo opens at"))
        # Unread, the show's size is not known: no warning as if it were 640 x 480, whose
        # window the 1080p logo would overflow.
        with open(self.path("size.txt"), "wb") as f:
            f.write(b"\xef\xbb\xbf1920x1080 junk\n")
        status, out, _ = run("check", self.dir)
        self.assertEqual(status, 1)
        self.assertEqual([line for line in out.splitlines() if "size.txt" in line], [
            'size.txt: error: "1920x1080 junk": not a size such as 1920x1080',
            'demo will not start with these files: it prints "cannot read size.txt: '
            '"1920x1080 junk": not a size such as 1920x1080"'])
        self.assertNotIn("warning", out)
        # Checked at a size, it is judged at that one.
        self.assertIn("warning", run("check", "--size", "640x480", self.dir)[1])

    def test_images_made_for_a_smaller_window_are_told(self):
        # A 640 x 480 show's images with a size.txt of 1080p: demo takes them as made for it.
        self.make_good()
        with open(self.path("size.txt"), "w") as f:
            f.write("1920x1080\n")
        out = run("check", self.dir)[1]
        self.assertIn("v.png: warning: 340 x 340 in the window, under half the 765 x 765 the "
                      "show is laid out for at 1920x1080; if it was made for a smaller window, "
                      "demo-assets make --size 1920x1080 makes it for this one\n", out)
        self.assertIn("letters.png: warning: 270 pixels wide, less than the 608 the five "
                      "glyphs' columns need; what is missing shows as nothing (made for a "
                      "smaller window? demo-assets make --size 1920x1080 makes it for this "
                      "one)\n", out)
        # At half the box and more, nothing is said: 383 of 765 is over half.
        png(self.path("v.png"), 383, 100, lambda x, y: (200, 40, 40, 255))
        self.assertNotIn("under half", run("check", self.dir)[1])
        png(self.path("v.png"), 382, 382, lambda x, y: (200, 40, 40, 255))
        self.assertIn("382 x 382 in the window, under half", run("check", self.dir)[1])

    def test_a_size_file_check_cannot_read_stops_demo(self):
        self.make_good()
        with open(self.path("size.txt"), "w") as f:
            f.write("1920x100\n")
        self.assertEqual(run("check", self.dir), (1, "\n".join([
            'size.txt: error: "1920x100": the height is not from 360 to 2160', FONT_OK,
            LOGO_OK, STRIP_OK, stops('cannot read size.txt: "1920x100": the height is not from '
                                     '360 to 2160')]) + "\n", ""))


class Shown(Folder):
    def test_demo_shows_the_five_letters_in_their_columns(self):
        self.make_good()
        self.assertEqual(run("make", "--letters", "KOLMI", "--force", self.dir), (0, "", ""))
        demo = Demo(os.environ["DEMO_PROGRAM"], self.dir, own_folder=False)
        self.addCleanup(demo.close)
        self.assertIsNotNone(demo.find_window(), "the window opens")
        time.sleep(0.4)  # at rest: the first spin starts at frame 200
        shot = demo.screenshot()
        # The row is centred 17 pixels right of the middle with column 204 closed up; each glyph
        # is centred 13 below the logo's centre (240). Inside the sample ring only the letters
        # and grey stars show, and the ring's inner edge at the far right (cyan and white there);
        # the letters are the warm pixels: red the strongest, blue well below it.
        left = 320 - 270 // 2 + 17
        for n, (offset, width) in enumerate(COLUMNS):
            x0 = left + (offset if n < 4 else offset - 1)
            ink = [(x, y) for y in range(226, 281) for x in range(x0, x0 + width)
                   if warm(shot.at(x, y))]
            self.assertGreater(len(ink), 40, "glyph %d is shown" % n)
            centre = sum(x for x, _ in ink) / len(ink)
            self.assertLessEqual(abs(centre - (x0 + width / 2)), 4, "glyph %d centred" % n)
        demo.key("Escape")
        status, out, _ = demo.wait()
        self.assertEqual((status, out), (0, ""))


    def test_a_large_logo_made_fits_and_keeps_clear_of_the_caption(self):
        # A 1200 px ring, as large as a user's export: made, it is 340 px, and in the window it
        # pulses and rocks inside about 1.1 times that, and stays above the caption.
        ring = self.path("ring.png")
        convert("-size", "1200x1200", "xc:none", "-fill", "none", "-stroke", "#00c8ff",
                "-strokewidth", "60", "-draw", "circle 600,600 600,40", "PNG32:" + ring)
        self.assertEqual(run("make", "--letters", "KOLMI", "--logo", ring, self.dir),
                         (0, "", ""))
        status, out, _ = run("check", self.dir)
        self.assertEqual((status, out.splitlines()[1:]),
                         (0, ["v.png: 340 x 340 PNG image", STRIP_OK, STARTS]))
        demo = Demo(os.environ["DEMO_PROGRAM"], self.dir, own_folder=False)
        self.addCleanup(demo.close)
        self.assertIsNotNone(demo.find_window(), "the window opens")
        demo.key("2")
        time.sleep(1.0)  # the glide up is over
        rows = set()
        for _ in range(6):
            shot = demo.screenshot()
            ring_pixels = [(x, y) for y in range(SCREEN_H) for x in range(0, 640, 2)
                           if cyan(shot.at(x, y))]
            self.assertGreater(len(ring_pixels), 200, "the ring shows")
            xs = [x for x, _ in ring_pixels]
            self.assertLessEqual(max(xs) - min(xs), 380, "fitted: about 340 px, pulsing")
            rows |= {y for _, y in ring_pixels}
            time.sleep(0.11)
        self.assertLess(max(rows), 407, "the caption's band, from row 407, stays free")
        demo.key("Escape")
        status, out, _ = demo.wait()
        self.assertEqual((status, out), (0, ""))

    def test_a_square_badge_made_keeps_clear_of_the_caption_as_it_spins(self):
        # A 1000 px opaque badge with rounded corners: fitted to the box, its corners would
        # sweep into the caption as it spins (check says so for the box given); by default make
        # fits it smaller, and in the window no turn of it reaches the caption's rows.
        source = self.path("badge.png")
        convert("-size", "1000x1000", "xc:none", "+antialias", "-fill", "#00c8ff", "-draw",
                "roundrectangle 0,0 999,999 110,110", "PNG32:" + source)
        # It turns as the square it is, as make says.
        rectangle = ("demo-assets: warning: %s covers 99 %% of its box, so it shows as a turning "
                     "rectangle: give it a see-through background\n" % source)
        self.assertEqual(run("make", "--letters", "KOLMI", "--logo", source, "--logo-size", "340",
                             self.dir), (0, "", rectangle))
        _, out, _ = run("check", self.dir)
        self.assertIn("as it spins with a caption up it reaches row", out)
        self.assertEqual(run("make", "--force", "--letters", "KOLMI", "--logo", source, self.dir),
                         (0, "", rectangle))
        status, out, _ = run("check", self.dir)
        self.assertEqual(status, 0)
        self.assertNotIn("with a caption up it reaches", out)
        side = int(out.splitlines()[1].split()[1])
        self.assertLess(side, 340)
        # The first spin runs from step 200 (2.16 s) to about step 265: its frames at known
        # times, as demo draws them, from demo-record; the glide up is over by then.
        rows, widest = set(), 0
        for at in ("2.2", "2.28", "2.4", "2.5", "2.6", "2.7", "2.8"):
            frame = self.path("spin-%s.png" % at)
            done = subprocess.run([os.environ["DEMO_RECORD"], frame, "--at", at, "--caption", "2",
                                   self.dir], capture_output=True, text=True, timeout=60)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            rgb = subprocess.run([tool("ffmpeg"), "-nostdin", "-v", "error", "-i", frame,
                                  "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                                 capture_output=True, check=True).stdout
            pixels = [(x, y) for y in range(0, SCREEN_H, 2) for x in range(0, 640, 2)
                      if cyan(rgb[(y * 640 + x) * 3:(y * 640 + x) * 3 + 3])]
            self.assertGreater(len(pixels), 200, "the badge shows")
            xs = [x for x, _ in pixels]
            widest = max(widest, max(xs) - min(xs))
            rows |= {y for _, y in pixels}
        self.assertGreater(widest, side * 1.2, "it turns")
        self.assertLess(max(rows), 407, "the caption's band, from row 407, stays free")
        # And the window shows it above the caption too.
        demo = Demo(os.environ["DEMO_PROGRAM"], self.dir, own_folder=False)
        self.addCleanup(demo.close)
        self.assertIsNotNone(demo.find_window(), "the window opens")
        demo.key("2")
        time.sleep(1.0)  # the glide up is over
        shot = demo.screenshot()
        pixels = [(x, y) for y in range(0, SCREEN_H, 2) for x in range(0, 640, 2)
                  if cyan(shot.at(x, y))]
        self.assertGreater(len(pixels), 200, "the badge shows")
        self.assertLess(max(y for _, y in pixels), 407)
        demo.key("Escape")
        status, out, _ = demo.wait()
        self.assertEqual((status, out), (0, ""))


if __name__ == "__main__":
    require_tools("assets_tool_test")
    unittest.main(argv=sys.argv[:1], verbosity=2)
