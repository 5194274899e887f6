#!/usr/bin/python3
"""Every bad, odd or missing asset gets one of two answers, from every build of the program.

assets_e2e.py <demo> <demo_debug> <demo_ubsan>, with DEMO_ASSETS (the sample assets) in the
environment. Each case starts from the sample assets, changes them, and runs each program in
an X server of its own. Either the program runs, answers the keys and stops with status 0, or
it prints its one line on standard output and ends with status 1; never a crash, a hang or a
sanitizer report.
"""
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdemo import Demo, require_tools, sample_folder, sanitizer_report, tool  # noqa: E402

RUNS = None  # a case that runs
LOGO, STRIP, FONT, CAPTIONS = "v.png", "letters.png", "vcr.ttf", "captions.txt"
LINE = {LOGO: "cannot open v.png", STRIP: "cannot open letters.png", FONT: "cannot open vcr.ttf"}


def missing(name):
    return lambda d: os.remove(os.path.join(d, name))


def empty(name):
    return lambda d: open(os.path.join(d, name), "wb").close()


def junk(name):
    def make(d):
        with open(os.path.join(d, name), "wb") as f:
            f.write(random.Random(name).randbytes(4096))
    return make


def folder(name):
    def make(d):
        os.remove(os.path.join(d, name))
        os.mkdir(os.path.join(d, name))
    return make


SRC = object()  # stands for the asset's own file in a convert command


def convert(name, out_type, *args):
    """Rewrites an asset with ImageMagick: convert <args, SRC the asset> <out_type>:<asset>."""
    def make(d):
        path = os.path.join(d, name)
        command = [path if a is SRC else a for a in args]
        subprocess.run([tool("convert"), *command, out_type + ":" + path], check=True)
    return make


def write(name, data):
    def make(d):
        with open(os.path.join(d, name), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
    return make


def both(*makes):
    def make(d):
        for m in makes:
            m(d)
    return make


def as_type(out_type, *args):
    return both(convert(LOGO, out_type, SRC, *args), convert(STRIP, out_type, SRC, *args))


CASES = [
    # (name, how the folder is changed, the line expected or RUNS)
    ("missing font", missing(FONT), LINE[FONT]),
    ("missing logo", missing(LOGO), LINE[LOGO]),
    ("missing strip", missing(STRIP), LINE[STRIP]),
    ("empty font", empty(FONT), LINE[FONT]),
    ("empty logo", empty(LOGO), LINE[LOGO]),
    ("empty strip", empty(STRIP), LINE[STRIP]),
    ("random font", junk(FONT), LINE[FONT]),
    ("random logo", junk(LOGO), LINE[LOGO]),
    ("random strip", junk(STRIP), LINE[STRIP]),
    ("folder as font", folder(FONT), LINE[FONT]),
    ("folder as logo", folder(LOGO), LINE[LOGO]),
    ("folder as strip", folder(STRIP), LINE[STRIP]),
    ("image as font", lambda d: shutil.copy(os.path.join(d, LOGO), os.path.join(d, FONT)),
     LINE[FONT]),
    # SDL_image reads an image by its content, whatever its name says.
    ("BMP images under .png names", as_type("BMP3"), RUNS),
    ("GIF images under .png names", as_type("GIF"), RUNS),
    ("palette PNGs", as_type("PNG8"), RUNS),
    ("greyscale PNGs", as_type("PNG", "-colorspace", "Gray", "-alpha", "off",
                               "-define", "png:color-type=0"), RUNS),
    ("greyscale PNGs with alpha", as_type("PNG", "-colorspace", "Gray",
                                          "-define", "png:color-type=4"), RUNS),
    ("16-bit PNGs", as_type("PNG64", "-depth", "16"), RUNS),
    ("interlaced PNGs", as_type("PNG", "-interlace", "PNG"), RUNS),
    ("1 x 1 logo", convert(LOGO, "PNG24", "-size", "1x1", "xc:#ff8800"), RUNS),
    ("3000 x 3000 logo", convert(LOGO, "PNG24", "-size", "3000x3000",
                                 "radial-gradient:#ffee00-#0040ff"), RUNS),
    ("2 x 900 logo, its caption target below the window",
     convert(LOGO, "PNG24", "-size", "2x900", "xc:#00ffcc"), RUNS),
    ("strip narrower than 270", convert(STRIP, "PNG32", SRC, "-crop", "150x56+0+0", "+repage"),
     RUNS),
    ("strip narrower than a glyph",
     convert(STRIP, "PNG32", SRC, "-crop", "20x56+0+0", "+repage"), RUNS),
    ("strip one pixel tall", convert(STRIP, "PNG32", SRC, "-crop", "270x1+0+28", "+repage"),
     RUNS),
    ("strip 4000 pixels wide", convert(STRIP, "PNG24", "-size", "4000x40", "xc:#ff3366"), RUNS),
    # A show's own captions: the file whole, or the start stops with what is wrong and where.
    ("captions of every kind", write(CAPTIONS, "\ufeffCafé\r\n\r\n   \n" + "x" * 200 + "\n"
                                     + "日本 €\n\n"), RUNS),
    ("captions not UTF-8", write(CAPTIONS, b"ok\ncaf\xe9\n"),
     "cannot read captions.txt: line 2 is not UTF-8 text"),
    ("captions with a NUL", write(CAPTIONS, b"ok\nok\nn\0l\n"),
     "cannot read captions.txt: line 3 holds a NUL byte"),
    ("nine captions", write(CAPTIONS, b"x\n" * 9),
     "cannot read captions.txt: line 9 is a ninth caption, and keys 2 to 9 take eight"),
    ("a caption too long", write(CAPTIONS, b"x" * 201),
     "cannot read captions.txt: line 1 is longer than 200 characters"),
    ("captions over 64 KiB", write(CAPTIONS, b"x" + b"\n" * 65536),
     "cannot read captions.txt: larger than 64 KiB"),
    ("folder as captions", lambda d: os.mkdir(os.path.join(d, CAPTIONS)), "cannot read captions.txt: a folder, not a file"),
    ("captions from /dev/zero", lambda d: os.symlink("/dev/zero", os.path.join(d, CAPTIONS)),
     "cannot read captions.txt: not a regular file"),
]


def run_case(program, name, make, line):
    """None when the program answered as the case expects, else what went wrong."""
    demo = Demo(program, sample_folder(make))
    try:
        if line is RUNS:
            if demo.find_window(timeout=120) is None:
                status, out, err = demo.wait()
                return "did not open its window: status %s, %r, %s" % (
                    status, out, sanitizer_report(err) or err[-500:])
            for key in ("2", "5", "1", "3"):
                demo.key(key)
                time.sleep(0.2)
            if not demo.running():
                return "stopped before Escape: %s" % (demo.wait(),)
            demo.key("Escape")
            expected = (0, "")
        else:
            expected = (1, line + "\n")
        status, out, err = demo.wait(timeout=300)
        report = sanitizer_report(err)
        if report:
            return "sanitizer report:\n" + report
        if (status, out) != expected:
            return "ended with status %s and output %r, not %s" % (status, out, expected)
        return None
    finally:
        demo.close()


def main():
    require_tools("assets_e2e")
    programs = sys.argv[1:]
    jobs = [(p, *case) for case in CASES for p in programs]
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
        results = pool.map(lambda job: (job, run_case(*job)), jobs)
        for (program, name, _, line), problem in results:
            what = "%s: %s (%s)" % (os.path.basename(program), name,
                                    "runs" if line is RUNS else repr(line))
            if problem:
                failures += 1
                print("FAIL", what, "--", problem, flush=True)
            else:
                print("ok  ", what, flush=True)
    print("%d passed, %d failed" % (len(jobs) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
