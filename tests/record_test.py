#!/usr/bin/python3
"""demo-record as a user runs it: the kinds of file, read back with FFmpeg's own tools; the
progress line on a terminal and nothing elsewhere; each refusal, with its one line and nothing
left behind; an interrupted recording; the same bytes for the same seed. (That the frames are
demo's own is recorded_test.cpp's.)

Run by CTest with DEMO_RECORD (demo-record), DEMO_PROGRAM (demo), DEMO_ASSETS (the sample show)
and DEMO_ENCODER_SEAM (a library that takes an encoder away or makes one fail) in the
environment.
"""
import base64
import json
import os
import pty
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdemo import ASSETS, require_tools, tool  # noqa: E402

RECORD = os.environ["DEMO_RECORD"]
DEMO = os.environ["DEMO_PROGRAM"]
SAMPLE = os.environ["DEMO_ASSETS"]
SEAM = os.environ["DEMO_ENCODER_SEAM"]
HD = ("bt709", "tv", "bt709", "bt709")  # the HD colours in studio range
USAGE = ("usage: demo-record FILE [--seconds N] [--loop] [--size WxH] [--fps RATE] "
         "[--caption N] [--seed N] [--at N] [--background COLOUR|none] [--no-stars] [--force] "
         "[FOLDER]\n")


def probe(path):
    """ffprobe's view of the file's video stream, its frames counted."""
    out = subprocess.run([tool("ffprobe"), "-v", "error", "-count_frames", "-select_streams", "v",
                          "-show_entries", "stream=codec_name,width,height,pix_fmt,r_frame_rate,"
                          "nb_read_frames,color_space,color_range,color_primaries,color_transfer"
                          ":format=format_name",
                          "-of", "json", path], capture_output=True, text=True, check=True)
    got = json.loads(out.stdout)
    return dict(got["streams"][0], format=got["format"]["format_name"])


def frame_of(path, n):
    """Frame n of the video as FFmpeg decodes it, as rows of R G B bytes."""
    return subprocess.run([tool("ffmpeg"), "-v", "error", "-i", path, "-vf",
                           "select=eq(n\\,%d)" % n, "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout


def rgba_of(path, n=0, decoder=()):
    """Frame n as FFmpeg decodes it with its alpha (decoder: the decoder to name first, as
    VP9's alpha needs libvpx's), as R G B A bytes."""
    return subprocess.run([tool("ffmpeg"), "-v", "error", *decoder, "-i", path, "-vf",
                           "select=eq(n\\,%d)" % n, "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", "rgba", "-"], capture_output=True, check=True).stdout


def pixels(path):
    """The file's first frame as FFmpeg decodes it, as rows of R G B bytes."""
    return subprocess.run([tool("ffmpeg"), "-v", "error", "-i", path, "-frames:v", "1", "-f",
                           "rawvideo", "-pix_fmt", "rgb24", "-"],
                          capture_output=True, check=True).stdout


class Recording(unittest.TestCase):
    def setUp(self):
        self.show = tempfile.mkdtemp(prefix="demo-record-show-")
        self.out = tempfile.mkdtemp(prefix="demo-record-out-")
        self.addCleanup(shutil.rmtree, self.show, True)
        self.addCleanup(shutil.rmtree, self.out, True)
        for name in ASSETS:
            shutil.copy(os.path.join(SAMPLE, name), self.show)

    def record(self, *args, env=None, preexec_fn=None, timeout=600):
        done = subprocess.run([RECORD, *args], capture_output=True, text=True, cwd=self.out,
                              env=env, preexec_fn=preexec_fn, timeout=timeout)
        return done.returncode, done.stdout, done.stderr

    def left(self):
        return sorted(os.listdir(self.out))

    def another_show(self, prefix, files):
        """A folder of the sample show's files, with files ({name: text}) beside them."""
        folder = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, folder, True)
        for name in ASSETS:
            shutil.copy(os.path.join(SAMPLE, name), folder)
        for name, text in files.items():
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        return folder

    def test_each_kind_of_file_as_ffmpeg_reads_it(self):
        cases = [  # file, codec, pixel format, container, colour tags (space, range, primaries,
            # transfer)
            ("show.mp4", "h264", "yuv420p", "mov,mp4,m4a,3gp,3g2,mj2", HD),
            ("show.webm", "vp9", "yuv420p", "matroska,webm", HD),
            ("show.mkv", "ffv1", "bgr0", "matroska,webm", ("gbr", "pc", "bt709", "iec61966-2-1")),
            # QuickTime's colour atom has no field for the range, which ProRes has as studio
            # range by its definition; FFmpeg 7 and later leave it unsaid.
            ("show.mov", "prores", "yuv444p12le", "mov,mp4,m4a,3gp,3g2,mj2",
             ("bt709", None, "bt709", "bt709")),
            ("SHOW.MP4", "h264", "yuv420p", "mov,mp4,m4a,3gp,3g2,mj2", HD),
        ]
        for name, codec, pix_fmt, container, colours in cases:
            with self.subTest(name):
                self.assertEqual(self.record(name, "--seconds", "0.5", "--size", "1280x720",
                                             "--fps", "30", self.show), (0, "", ""))
                got = probe(os.path.join(self.out, name))
                self.assertEqual((got["codec_name"], got["pix_fmt"], got["format"]),
                                 (codec, pix_fmt, container))
                self.assertEqual((got["width"], got["height"], got["r_frame_rate"]),
                                 (1280, 720, "30/1"))
                self.assertEqual(got["nb_read_frames"], "15")
                space, tagged_range, primaries, transfer = colours
                self.assertEqual((got.get("color_space"), got.get("color_primaries"),
                                  got.get("color_transfer")), (space, primaries, transfer))
                self.assertIn(got.get("color_range"),
                              (tagged_range,) if tagged_range else ("tv", None))
        # faststart: the index comes before the frames, so that a player starts at once.
        with open(os.path.join(self.out, "show.mp4"), "rb") as f:
            head = f.read(1 << 16)
        self.assertLess(head.find(b"moov"), head.find(b"mdat"))
        self.assertGreater(head.find(b"moov"), 0)
        self.assertEqual(oct(os.stat(os.path.join(self.out, "show.mp4")).st_mode & 0o777),
                         oct(0o666 & ~current_umask()))
        with self.subTest("png"):
            self.assertEqual(self.record("frame.png", "--at", "2", self.show), (0, "", ""))
            got = probe(os.path.join(self.out, "frame.png"))
            self.assertEqual((got["codec_name"], got["width"], got["height"]), ("png", 640, 480))

    def test_the_size_and_rate_are_the_shows_without_options(self):
        # 60 seconds at 60 frames a second at 640 x 480 when the show names nothing.
        self.assertEqual(self.record("default.mp4", self.show), (0, "", ""))
        got = probe(os.path.join(self.out, "default.mp4"))
        self.assertEqual((got["width"], got["height"], got["r_frame_rate"], got["nb_read_frames"]),
                         (640, 480, "60/1", "3600"))
        # A show made for 1280 x 720 at 50: its size and rate; --fps and --size override them.
        with open(os.path.join(self.show, "size.txt"), "w") as f:
            f.write("1280x720@50\n")
        cases = [([], 1280, 720, "50/1", "25"), (["--fps", "24"], 1280, 720, "24/1", "12"),
                 (["--size", "960x720"], 960, 720, "50/1", "25")]
        for args, w, h, rate, frames in cases:
            with self.subTest(args=args):
                self.assertEqual(self.record("made.mkv", "--seconds", "0.5", "--force", *args,
                                             self.show), (0, "", ""))
                got = probe(os.path.join(self.out, "made.mkv"))
                self.assertEqual((got["width"], got["height"], got["r_frame_rate"],
                                  got["nb_read_frames"]), (w, h, rate, frames))

    def test_the_same_seed_gives_the_same_bytes(self):
        def png(seed, name):
            self.assertEqual(self.record(name, "--at", "1.5", "--seed", seed, self.show),
                             (0, "", ""))
            with open(os.path.join(self.out, name), "rb") as f:
                return f.read()
        first = png("42", "a.png")
        self.assertEqual(png("42", "b.png"), first)
        self.assertNotEqual(png("43", "c.png"), first)
        # The lossless video too, container and all.
        for name in ("a.mkv", "b.mkv"):
            self.assertEqual(self.record(name, "--seconds", "0.2", "--seed", "42", self.show),
                             (0, "", ""))
        with open(os.path.join(self.out, "a.mkv"), "rb") as a, \
                open(os.path.join(self.out, "b.mkv"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_a_caption_shows_from_the_start_and_its_countdown_runs_through_the_video(self):
        with open(os.path.join(self.show, "captions.txt"), "w") as f:
            f.write("Back in {countdown 5:00}\n")
        frames = {}
        for name, args in [("none.png", ["--at", "0"]), ("start.png", ["--at", "0", "--caption",
                                                                         "2"]),
                           ("later.png", ["--at", "2.5", "--caption", "2"])]:
            self.assertEqual(self.record(name, "--seed", "1", *args, self.show), (0, "", ""))
            frames[name] = pixels(os.path.join(self.out, name))
        row = 640 * 3

        def band(image, top, bottom):  # rows top to bottom, whole
            return image[top * row:bottom * row]
        def white(image, top, bottom):  # the caption's white pixels in those rows
            b = band(image, top, bottom)
            return sum(1 for i in range(0, len(b), 3) if b[i:i + 3] == b"\xff\xff\xff")
        caption = (400, 440)  # the caption's band at 640 x 480; the stars there are grey
        self.assertLess(white(frames["none.png"], *caption), 20)
        self.assertGreater(white(frames["start.png"], *caption), 300)
        # 5:00 at the start, 4:58 two and a half seconds in.
        self.assertNotEqual(band(frames["start.png"], *caption), band(frames["later.png"], *caption))
        # The logo glides up from the middle: the first row with much ink rises.
        def first_inked_row(image):
            for y in range(480):
                r = band(image, y, y + 1)
                if sum(1 for i in range(0, len(r), 3) if min(r[i:i + 3]) > 128) >= 10:
                    return y
        self.assertLess(first_inked_row(frames["later.png"]),
                        first_inked_row(frames["start.png"]) - 20)

    def test_webm_and_mkv_carry_the_exact_frame_rate_their_timestamps_cannot(self):
        # Matroska's timestamps are whole milliseconds; its track's default duration, in whole
        # nanoseconds, holds the frame's length to within one: 16683333 ns at 59.94.
        for rate, ns in (("59.94", 16683333), ("60", 16666666), ("23.976", 41708333)):
            for kind in ("webm", "mkv"):
                with self.subTest(rate=rate, kind=kind):
                    name = "r.%s" % kind
                    self.assertEqual(self.record(name, "--seconds", "0.2", "--fps", rate,
                                                 "--force", self.show), (0, "", ""))
                    with open(os.path.join(self.out, name), "rb") as f:
                        data = f.read()
                    at = data.find(b"\x23\xe3\x83")  # DefaultDuration
                    self.assertGreater(at, 0)
                    size = data[at + 3] & 0x7f  # a one-byte size, 0x80 | n
                    self.assertEqual(data[at + 3] & 0x80, 0x80)
                    self.assertEqual(int.from_bytes(data[at + 4:at + 4 + size], "big"), ns)

    def test_a_caption_in_any_script_is_drawn_as_demo_draws_it(self):
        # Laid out by Pango from the frame library, as in demo's window: its white pixels are
        # Pango's own picture's, wherever the logo (resting above it) leaves them.
        text = "ただいま準備中です"
        show = self.another_show("demo-record-script-", {"captions.txt": text + "\n"})
        self.assertEqual(self.record("ja.png", "--seed", "1", "--at", "30", "--caption", "2", show),
                         (0, "", ""))
        image = pixels(os.path.join(self.out, "ja.png"))
        out = subprocess.run([os.environ["DEMO_PANGO_REF"], os.path.join(show, "vcr.ttf"),
                              "640x480", text], check=True, capture_output=True,
                             text=True).stdout.split("\n")
        x0, y0, w, h = map(int, out[0].split())
        want = {(x0 + x, y0 + y) for y in range(h) for x in range(w) if out[1 + y][x] == "#"}
        got = {(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)
               if image[(y * 640 + x) * 3:(y * 640 + x) * 3 + 3] == b"\xff\xff\xff"}
        self.assertGreater(len(want), 300)
        # A star may pass over a pixel or two of the band; none is white.
        self.assertEqual(got, want)

    def test_progress_shows_on_a_terminal_and_nowhere_else(self):
        # No terminal: nothing at all.
        self.assertEqual(self.record("quiet.mp4", "--seconds", "2", self.show), (0, "", ""))
        # A terminal: a line that is rewritten in place and cleared at the end.
        leader, follower = pty.openpty()
        self.addCleanup(os.close, leader)
        began = time.monotonic()
        started = subprocess.Popen([RECORD, "loud.mkv", "--seconds", "8", "--size", "1920x1080",
                                    self.show], cwd=self.out, stderr=follower,
                                   stdout=subprocess.DEVNULL)
        os.close(follower)
        said = b""
        while True:
            ready, _, _ = select.select([leader], [], [], 120)
            if not ready:
                break
            try:
                chunk = os.read(leader, 4096)
            except OSError:  # the terminal's other end closed
                break
            if not chunk:
                break
            said += chunk
        self.assertEqual(started.wait(timeout=120), 0)
        took = time.monotonic() - began
        text = said.decode()
        # Four times a second, and once more at the end.
        updates = text.count("\rdemo-record: ")
        self.assertGreaterEqual(updates, min(int(took / 0.25) - 1, 8), (updates, took))
        self.assertRegex(text, r"\rdemo-record: \d+ of 480 frames, \d+ a second, \d+:\d\d left")
        self.assertIn("480 of 480 frames", text)
        self.assertTrue(text.endswith("\r\x1b[K"), repr(text[-40:]))
        self.assertNotIn("\n", text)

    def test_wrong_calls_get_their_line_and_the_usage(self):
        cases = [
            ([], "no file to write; name one, such as show.mp4"),
            (["show.avi"], "show.avi: name it .mp4, .webm, .mkv, .mov or .png"),
            (["show"], "show: name it .mp4, .webm, .mkv, .mov or .png"),
            (["x.png", "--seconds", "5"], "--seconds is a video's; a .png's frame is at --at"),
            (["x.mp4", "--at", "5"], "--at is a .png's; a video's length is --seconds"),
            (["x.mp4", "--seconds", "0"], "--seconds 0: a video needs more than no time"),
            (["x.mp4", "--seconds", "86400.000001"],
             "--seconds 86400.000001: longer than a day (86400 seconds)"),
            (["x.mp4", "--seconds", "1.5s"],
             "--seconds 1.5s: not a number of seconds such as 60 or 1.5"),
            (["x.mp4", "--seconds"], "--seconds needs a value"),
            (["x.mp4", "--caption", "0"], "--caption 0: a caption is one of the keys 1 to 9"),
            (["x.mp4", "--caption=10"], "--caption 10: a caption is one of the keys 1 to 9"),
            (["x.mp4", "--seed", "4294967296"],
             "--seed 4294967296: the seed is larger than 4294967295"),
            (["x.mp4", "--fps", "10"], "--fps 10: the rate is not from 24 to 240 frames a second"),
            (["x.mp4", "--size", "100x100"], "--size 100x100: the height is not from 360 to 2160"),
            (["x.mp4", "--size", "641x480"], "641x480: an .mp4 needs an even width and height; "
             "give --size one, such as 640x480"),
            (["x.mp4", "--size", "1154x481"], "1154x481: an .mp4 needs an even width and height; "
             "give --size one, such as 1152x480"),
            (["x.mp4", "--bogus"], "unknown option --bogus"),
            (["x.mp4", "a", "b"], "one file and one folder at most"),
            (["--help", "x.mp4"], "--help goes alone"),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                self.assertEqual(self.record(*args), (2, "", "demo-record: %s\n%s" % (line, USAGE)))
                self.assertEqual(self.left(), [])
        status, out, err = self.record("--help")
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith(USAGE), out)
        self.assertIn("as demo shows it", out)

    def test_refusals_name_their_cause_and_leave_nothing(self):
        show = self.show
        with open(os.path.join(self.out, "there.mp4"), "w") as f:
            f.write("mine")
        os.mkdir(os.path.join(self.out, "folder.mp4"))
        bare = tempfile.mkdtemp(prefix="demo-record-bare-")
        self.addCleanup(shutil.rmtree, bare, True)
        # A show made for an odd size: the show's, not the call's.
        odd_show = self.another_show("demo-record-odd-", {"size.txt": "641x480\n"})
        cases = [  # arguments, the line, the environment's additions
            (["there.mp4", show], "there.mp4 exists; give --force to replace it", {}),
            (["folder.mp4", "--force", show], "folder.mp4 is a folder", {}),
            (["gone/x.mp4", show], "cannot write in gone: no such folder", {}),
            (["/sys/x.png", show], "cannot write in /sys: permission denied", {}),
            (["x.mp4", "/nonexistent"], "/nonexistent: no such folder", {}),
            (["x.mp4", "--caption", "7", show], "this show has no caption 7: its key has no line",
             {}),
            (["x.mp4", odd_show],
             "641x480: an .mp4 needs an even width and height; give --size one, such as 640x480",
             {}),
            (["x.mp4", show], "this system's FFmpeg has no H.264 encoder (libx264), which an "
             ".mp4 needs", {"DEMO_SEAM_NO_ENCODER": "libx264"}),
            (["x.webm", show], "this system's FFmpeg has no VP9 encoder (libvpx-vp9), which a "
             ".webm needs", {"DEMO_SEAM_NO_ENCODER": "libvpx-vp9"}),
            (["x.mkv", "--seconds", "2", show], "the FFV1 encoder failed: generic error in an "
             "external library", {"DEMO_SEAM_FAIL_AT": "40"}),
        ]
        for args, line, extra in cases:
            with self.subTest(args=args):
                env = dict(os.environ, LD_PRELOAD=SEAM, **extra)
                self.assertEqual(self.record(*args, env=env), (1, "", "demo-record: %s\n" % line))
                self.assertEqual(self.left(), ["folder.mp4", "there.mp4"])
        with open(os.path.join(self.out, "there.mp4")) as f:
            self.assertEqual(f.read(), "mine")
        self.assertEqual(os.listdir(bare), [])
        # --force replaces it.
        self.assertEqual(self.record("there.mp4", "--seconds", "0.1", "--force", show),
                         (0, "", ""))
        self.assertEqual(probe(os.path.join(self.out, "there.mp4"))["codec_name"], "h264")

    def test_a_show_demo_refuses_is_refused_with_demos_reasons(self):
        def broken(name, contents):
            folder = tempfile.mkdtemp(prefix="demo-record-broken-")
            self.addCleanup(shutil.rmtree, folder, True)
            for asset in ASSETS:
                shutil.copy(os.path.join(SAMPLE, asset), folder)
            if contents is None:
                os.remove(os.path.join(folder, name))
            else:
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(contents)
            return folder
        cases = [("v.png", None), ("letters.png", b"not a picture"), ("vcr.ttf", None),
                 ("size.txt", b"1920x1080 please\n"), ("captions.txt", b"Back \xc3\x28 soon\n")]
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        for name, contents in cases:
            with self.subTest(name):
                folder = broken(name, contents)
                demo = subprocess.run([DEMO, folder], capture_output=True, text=True, env=env,
                                      timeout=60)
                self.assertEqual(demo.returncode, 1)
                reason = demo.stdout.splitlines()[0]
                self.assertEqual(self.record("x.mp4", folder),
                                 (1, "", "demo-record: %s\n" % reason))
                self.assertEqual(self.left(), [])

    def test_a_full_disk_leaves_nothing_and_says_so(self):
        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))
        for name in ("x.mkv", "x.mp4"):
            with self.subTest(name):
                status, out, err = self.record(name, "--seconds", "20", "--size", "1920x1080",
                                               self.show, preexec_fn=small_files)
                self.assertEqual((status, out, err),
                                 (1, "", "demo-record: cannot write %s: file too large\n" % name))
                self.assertEqual(self.left(), [])

    def test_a_disk_full_at_the_very_end_leaves_nothing_and_says_so(self):
        # The file one byte short of its whole: the last bytes, written as it closes (a
        # .png's last buffer, a container's index), fail, and that is told.
        for name, args in (("x.png", ["--at", "1"]), ("x.mkv", ["--seconds", "1"]),
                           ("x.mp4", ["--seconds", "1"])):
            with self.subTest(name):
                self.assertEqual(self.record(name, "--seed", "4", *args, self.show), (0, "", ""))
                whole = os.path.getsize(os.path.join(self.out, name))
                os.remove(os.path.join(self.out, name))

                def one_short():
                    resource.setrlimit(resource.RLIMIT_FSIZE, (whole - 1, whole - 1))
                self.assertEqual(self.record(name, "--seed", "4", *args, self.show,
                                             preexec_fn=one_short),
                                 (1, "", "demo-record: cannot write %s: file too large\n" % name))
                self.assertEqual(self.left(), [])

    def test_a_really_full_disk_leaves_nothing_and_says_so(self):
        # A 1 MB file system of its own, in a mount namespace of its own.
        disk = tempfile.mkdtemp(prefix="demo-record-disk-")
        self.addCleanup(shutil.rmtree, disk, True)
        script = 'mount -t tmpfs -o size=1m none "$0" && cd "$0" && "$@"; echo "status $?"; ls -A'
        done = subprocess.run([tool("unshare"), "--map-root-user", "--mount", "sh", "-c", script,
                               disk, RECORD, "x.mkv", "--seconds", "5", "--size", "1920x1080",
                               self.show], capture_output=True, text=True, timeout=300)
        if "status" not in done.stdout:
            self.skipTest("no mount namespace here: " + done.stderr.strip())
        self.assertEqual((done.stdout, done.stderr),
                         ("status 1\n", "demo-record: cannot write x.mkv: no space left on the "
                          "device\n"))

    def being_written(self, proc, at_least=1 << 20):
        """The size of the file the recording writes, once it holds at_least bytes: it has no
        name in the folder, and is seen only among the program's open files."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            for fd in os.listdir("/proc/%d/fd" % proc.pid):
                link = "/proc/%d/fd/%s" % (proc.pid, fd)
                try:
                    where = os.readlink(link)
                    size = os.stat(link).st_size
                except FileNotFoundError:
                    continue
                if where.startswith(self.out + "/") and size >= at_least:
                    return size
            time.sleep(0.05)
        raise AssertionError("the recording wrote nothing")

    def test_an_interrupted_or_killed_recording_leaves_nothing(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL):
            with self.subTest(signal=sig.name):
                started = subprocess.Popen([RECORD, "long.mkv", "--size", "1920x1080", self.show],
                                           cwd=self.out, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, text=True)
                self.being_written(started)
                self.assertEqual(self.left(), [])
                started.send_signal(sig)
                out, err = started.communicate(timeout=60)
                said = (1, "", "demo-record: interrupted; long.mkv was not written\n")
                self.assertEqual((started.returncode, out, err),
                                 said if sig != signal.SIGKILL else (-9, "", ""))
                self.assertEqual(self.left(), [])

    def test_a_symbolic_link_as_file_is_told_at_once_and_force_replaces_the_link(self):
        elsewhere = os.path.join(self.show, "kept.mp4")
        with open(elsewhere, "w") as f:
            f.write("mine")
        for target in ("nowhere.mp4", elsewhere):
            with self.subTest(target=target):
                link = os.path.join(self.out, "x.mp4")
                os.symlink(target, link)
                began = time.monotonic()
                self.assertEqual(self.record("x.mp4", "--seconds", "600", self.show),
                                 (1, "", "demo-record: x.mp4 is a symbolic link; give --force to "
                                  "replace it\n"))
                self.assertLess(time.monotonic() - began, 5)
                self.assertEqual(self.record("x.mp4", "--seconds", "0.1", "--force", self.show),
                                 (0, "", ""))
                self.assertFalse(os.path.islink(link))
                self.assertEqual(probe(link)["codec_name"], "h264")
                os.remove(link)
        with open(elsewhere) as f:
            self.assertEqual(f.read(), "mine")

    def test_a_rate_written_with_zeros_after_the_point_is_that_rate(self):
        for given, rate in (("60.0", "60/1"), ("59.940", "60000/1001")):
            with self.subTest(given):
                self.assertEqual(self.record("r.mp4", "--seconds", "0.1", "--fps", given,
                                             "--force", self.show), (0, "", ""))
                self.assertEqual(probe(os.path.join(self.out, "r.mp4"))["r_frame_rate"], rate)

    def test_a_mov_decodes_back_to_the_frame_within_prores_loss(self):
        self.assertEqual(self.record("f.png", "--at", "1", "--seed", "3", self.show), (0, "", ""))
        self.assertEqual(self.record("f.mov", "--seconds", "1.1", "--fps", "30", "--seed", "3",
                                     self.show), (0, "", ""))
        want = pixels(os.path.join(self.out, "f.png"))
        # Frame 30, at 1 s, as the .png's.
        got = frame_of(os.path.join(self.out, "f.mov"), 30)
        self.assertEqual(len(got), len(want))
        diffs = [abs(a - b) for a, b in zip(got, want)]
        self.assertLess(sum(diffs) / len(diffs), 1.0, "the mean difference, in levels of 255")
        self.assertLessEqual(sorted(diffs)[len(diffs) * 999 // 1000], 12, "the 99.9th percentile")

    def test_the_encoders_threads_follow_the_processors_it_may_use(self):
        # Under taskset -c 0 the encoder gets one thread: the program runs with few of its own.
        def one_processor():
            os.sched_setaffinity(0, {0})
        counts = {}
        for name, pin in (("one.mp4", one_processor), ("all.mp4", None)):
            started = subprocess.Popen([RECORD, name, "--seconds", "30", "--size", "1280x720",
                                        self.show], cwd=self.out, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, preexec_fn=pin)
            self.being_written(started, at_least=1 << 16)
            counts[name] = len(os.listdir("/proc/%d/task" % started.pid))
            started.send_signal(signal.SIGINT)
            started.communicate(timeout=60)
        self.assertLessEqual(counts["one.mp4"], 3, counts)
        if (os.cpu_count() or 1) > 2:
            self.assertGreater(counts["all.mp4"], counts["one.mp4"], counts)

    def test_a_countdown_as_long_as_its_video_less_a_second_ends_on_0_00(self):
        # A countdown of 0:05 in a video of 6 s: its last second reads 0:00, as a show whose
        # caption is 0:00 draws it at the same moments.
        with open(os.path.join(self.show, "captions.txt"), "w") as f:
            f.write("Back in {countdown 0:05}\n")
        self.assertEqual(self.record("c.mkv", "--seconds", "6", "--fps", "25", "--seed", "2",
                                     "--caption", "2", self.show), (0, "", ""))
        still = self.another_show("demo-record-still-", {"captions.txt": "Back in 0:00\n"})
        row = 640 * 3
        for frame, at in ((125, "5"), (149, "5.96")):
            with self.subTest(frame=frame):
                self.assertEqual(self.record("s.png", "--at", at, "--seed", "2", "--caption", "2",
                                             "--force", still), (0, "", ""))
                want = pixels(os.path.join(self.out, "s.png"))
                got = frame_of(os.path.join(self.out, "c.mkv"), frame)
                self.assertEqual(got[400 * row:440 * row], want[400 * row:440 * row])

    def test_a_loop_runs_into_its_first_frame_as_any_frame_into_the_next(self):
        """The lossless .mkv of a loop, at two lengths and two sizes, decoded (scaled to a
        quarter, in grey) and laid end to end twice: the seam's change, the mean absolute
        difference of the last frame's pixels and the first's, is within 1.25 times the median
        change of neighbouring frames, and no larger than the largest anywhere else."""
        for size, seconds in (("640x480", "10"), ("640x480", "50"), ("1920x1080", "10"),
                              ("1920x1080", "50")):
            with self.subTest(size=size, seconds=seconds):
                status, out, err = self.record("loop.mkv", "--loop", "--seconds", seconds,
                                               "--size", size, "--fps", "24", "--caption", "3",
                                               "--force", self.show)
                self.assertEqual((status, out), (0, ""))
                said = re.match(r"^demo-record: --loop: the video is ([0-9.]+) seconds long, "
                                r"not %s: the nearest length in which every motion comes "
                                r"round whole\n$" % seconds, err)
                self.assertIsNotNone(said, err)
                frames = round(float(said.group(1)) * 24)
                w, h = (int(v) // 4 for v in size.split("x"))
                raw = subprocess.run([tool("ffmpeg"), "-v", "error", "-i",
                                      os.path.join(self.out, "loop.mkv"), "-vf",
                                      "scale=%d:%d" % (w, h), "-f", "rawvideo", "-pix_fmt",
                                      "gray", "-"], capture_output=True, check=True).stdout
                os.remove(os.path.join(self.out, "loop.mkv"))
                n = len(raw) // (w * h)
                self.assertEqual(n, frames)
                video = [raw[i * w * h:(i + 1) * w * h] for i in range(n)]
                twice = video + video

                def change(a, b):
                    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)
                changes = [change(twice[i], twice[i + 1]) for i in range(len(twice) - 1)]
                seam = changes[n - 1]
                others = changes[:n - 1] + changes[n:]
                median = sorted(others)[len(others) // 2]
                self.assertLessEqual(seam, 1.25 * median, (seam, median))
                self.assertLessEqual(seam, max(others))
                self.assertEqual(changes[2 * n - 2], changes[n - 2], "the second turn as the first")

    def test_what_a_loop_cannot_hold_is_refused(self):
        with open(os.path.join(self.show, "captions.txt"), "w") as f:
            f.write("Back in {countdown 5:00}\nAt {clock}\nSoon, in {until 20:00}\nBack soon\n")
        for key in ("2", "3", "4"):
            with self.subTest(key=key):
                self.assertEqual(self.record("l.mp4", "--loop", "--caption", key, self.show),
                                 (2, "", "demo-record: --loop: the caption holds {clock}, "
                                  "{countdown} or {until}, whose time would jump where the loop "
                                  "starts again; loop a caption without them\n"))
                self.assertEqual(self.left(), [])
        self.assertEqual(self.record("l.png", "--loop", self.show),
                         (2, "", "demo-record: --loop is a video's; a .png is one frame\n" +
                          USAGE))

    def test_key_frames_every_two_seconds_and_colours_in_their_range(self):
        # A logo of one flat colour, at the window's centre in the first frame.
        subprocess.run([tool("convert"), "-size", "200x200", "xc:rgb(100,150,200)",
                        "PNG24:" + os.path.join(self.show, "v.png")], check=True)
        self.assertEqual(self.record("k.mp4", "--seconds", "6", "--fps", "30", self.show),
                         (0, "", ""))
        keys = subprocess.run([tool("ffprobe"), "-v", "error", "-skip_frame", "nokey",
                               "-select_streams", "v", "-show_entries", "frame=pts_time", "-of",
                               "default=noprint_wrappers=1:nokey=1",
                               os.path.join(self.out, "k.mp4")],
                              capture_output=True, text=True, check=True).stdout.split()
        # At least every two seconds (x264 adds more where a scene changes, as a spin starts).
        times = [float(t) for t in keys] + [6.0]
        self.assertEqual(times[0], 0.0)
        self.assertLessEqual(max(b - a for a, b in zip(times, times[1:])), 2.0 + 1e-6, times)
        # The window's full-range colours come back as they were, within a level or two.
        frame = pixels(os.path.join(self.out, "k.mp4"))
        at = (240 * 640 + 320) * 3
        for got, want in zip(frame[at:at + 3], (100, 150, 200)):
            self.assertLessEqual(abs(got - want), 2, tuple(frame[at:at + 3]))

    def test_a_see_through_frame_laid_over_black_is_the_frame(self):
        """--background none: each kind that carries alpha keeps the frame's own over black,
        see-through where the show is black and solid in the logo's middle; over white the
        black shows white."""
        common = ["--caption", "2", "--seed", "5", "--size", "640x480", "--fps", "30"]
        self.assertEqual(self.record("plain.png", "--at", "3", *common, self.show)[0], 0)
        plain = pixels(os.path.join(self.out, "plain.png"))
        # Solid pixels of the logo and the letters: the frame's coloured ones (the stars are
        # grey, the caption white), away from their edges.
        solid = [i // 3 for i in range(0, len(plain), 3)
                 if max(plain[i:i + 3]) - min(plain[i:i + 3]) > 120 and
                 all(max(plain[j:j + 3]) - min(plain[j:j + 3]) > 120
                     for j in (i - 3, i + 3, i - 1920, i + 1920) if 0 <= j < len(plain))]
        self.assertGreater(len(solid), 500)
        kinds = (("see.png", ["--at", "3"], (), 1),
                 ("see.mov", ["--seconds", "3.04"], (), 6),
                 ("see.webm", ["--seconds", "3.04"], ("-c:v", "libvpx-vp9"), 40))
        for name, length, decoder, error in kinds:
            with self.subTest(name):
                status, out, err = self.record(name, *length, "--background", "none", *common,
                                               self.show)
                self.assertEqual((status, out, err), (0, "", ""))
                got = rgba_of(os.path.join(self.out, name), 0 if name.endswith("png") else 90,
                              decoder)
                self.assertEqual(len(got), 640 * 480 * 4)
                alpha = got[3::4]
                self.assertLessEqual(alpha[0], 2, "the corner is see-through")
                self.assertGreaterEqual(min(alpha[i] for i in solid), 255 - error,
                                        "the logo and the letters are solid")
                self.assertGreater(sum(1 for a in alpha if a <= 2), 640 * 480 // 2)
                over_black = bytes(c * a // 255 for i in range(0, len(got), 4)
                                   for c, a in zip(got[i:i + 3], [got[i + 3]] * 3))
                if name.endswith("png"):
                    worst = max(abs(a - b) for a, b in zip(over_black, plain))
                    self.assertLessEqual(worst, error)
                    # Over white: white where the frame is black.
                    for i in range(0, 640 * 480):
                        if plain[3 * i:3 * i + 3] == b"\0\0\0":
                            a = got[4 * i + 3]
                            white = [(c * a + 255 * (255 - a)) // 255 for c in got[4 * i:4 * i + 3]]
                            self.assertEqual(white, [255, 255, 255], i)
                else:
                    # Lossy: the mean difference is the codec's, not the frame's.
                    mean = sum(abs(a - b) for a, b in zip(over_black, plain)) / len(plain)
                    self.assertLess(mean, error / 10, name)
        for name in ("x.mp4", "x.mkv"):
            with self.subTest(name):
                self.assertEqual(self.record(name, "--background", "none", self.show),
                                 (2, "", "demo-record: --background none: %s has no alpha to "
                                  "carry it; name it .webm, .mov or .png\n%s" % (name, USAGE)))

    def test_a_browser_plays_the_see_through_webm_over_its_page(self):
        """Headless Chromium plays the .webm in a <video> over a red page: red between the
        stars, the logo's colours where it is."""
        from serve_test import browser
        self.assertEqual(self.record("over.webm", "--seconds", "2", "--size", "640x480", "--fps",
                                     "30", "--caption", "2", "--seed", "5", "--background",
                                     "none", self.show), (0, "", ""))
        page = os.path.join(self.out, "page.html")
        with open(page, "w") as f:
            f.write('<!DOCTYPE html><body style="margin:0;background:#ff0000">'
                    '<video id="v" src="over.webm" muted autoplay loop '
                    'style="display:block;width:640px;height:480px"></video></body>')
        driver = browser(phone=False)
        self.addCleanup(driver.quit)
        driver.set_window_size(800, 700)
        driver.get("file://" + page)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not driver.execute_script(
                "const v = document.getElementById('v'); return v.currentTime > 0.5;"):
            time.sleep(0.1)
        driver.execute_script("document.getElementById('v').pause()")
        shot = os.path.join(self.out, "shot.png")
        with open(shot, "wb") as f:
            f.write(driver.get_screenshot_as_png())
        rgb = subprocess.run([tool("ffmpeg"), "-nostdin", "-v", "error", "-i", shot, "-vf",
                              "crop=640:480:0:0", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                             capture_output=True, check=True).stdout
        red = sum(1 for i in range(0, len(rgb), 3)
                  if rgb[i] > 230 and rgb[i + 1] < 30 and rgb[i + 2] < 30)
        self.assertGreater(red, 640 * 480 // 2, "the page shows through")
        self.assertEqual(rgb[:3], bytes([255, 0, 0]), "the corner is the page's")
        coloured = sum(1 for i in range(0, len(rgb), 3)
                       if rgb[i + 2] > 120 and rgb[i] < 200)  # the logo's blues, not red
        self.assertGreater(coloured, 200, "the show is there")

    def test_obs_plays_the_see_through_webm_over_its_own_colour_source(self):
        """Debian's OBS Studio plays the .webm in a media source over a red colour source: its
        picture of the scene, through its own WebSocket, is red between the stars and the
        logo's colours where the logo is."""
        from obs_studio import Obs
        from xdemo import start_xvfb, stop_xvfb
        video = os.path.join(self.out, "over.webm")
        self.assertEqual(self.record("over.webm", "--seconds", "6", "--size", "640x480", "--fps",
                                     "30", "--caption", "2", "--seed", "5", "--background",
                                     "none", self.show), (0, "", ""))
        xvfb, display = start_xvfb(800, 600)
        self.addCleanup(stop_xvfb, xvfb)
        red = {"id": "color_source", "versioned_id": "color_source_v3", "name": "Red",
               "settings": {"color": 0xff0000ff, "width": 640, "height": 480}}
        media = {"id": "ffmpeg_source", "versioned_id": "ffmpeg_source", "name": "Show",
                 "settings": {"local_file": video, "is_local_file": True, "looping": True,
                              "restart_on_activate": True, "close_when_inactive": False}}
        obs = Obs(display, "Overlay", canvas=(640, 480), sources=[red, media],
                  items={"Overlay": ["Red", "Show"]})
        self.addCleanup(shutil.rmtree, obs.home, True)
        obs.start()
        self.addCleanup(obs.kill)
        client = obs.client()
        self.addCleanup(client.close)
        # Once the video plays: a picture with the logo's colours in it.
        deadline, shot = time.monotonic() + 30, None
        while time.monotonic() < deadline:
            got = client.request("GetSourceScreenshot", sourceName="Overlay", imageFormat="png",
                                 imageWidth=640, imageHeight=480)
            if got["requestStatus"]["result"]:
                png = os.path.join(self.out, "obs.png")
                with open(png, "wb") as f:
                    f.write(base64.b64decode(got["responseData"]["imageData"].split(",", 1)[1]))
                rgb = pixels(png)
                coloured = sum(1 for i in range(0, len(rgb), 3)
                               if max(rgb[i:i + 3]) - min(rgb[i:i + 3]) > 60 and
                               not (rgb[i] > 200 and rgb[i + 1] < 50 and rgb[i + 2] < 50))
                if coloured > 2000:
                    shot = rgb
                    break
            time.sleep(0.5)
        self.assertIsNotNone(shot, "OBS never showed the video's logo")
        red_pixels = sum(1 for i in range(0, len(shot), 3)
                         if shot[i] > 200 and shot[i + 1] < 50 and shot[i + 2] < 50)
        self.assertGreater(red_pixels, 640 * 480 // 2, "the red shows through the black")
        # The corner, where the show has only its black: red.
        self.assertGreater(shot[0], 200)
        self.assertLess(max(shot[1:3]), 50)

    def test_no_ink_of_a_wrapped_caption_is_under_the_logo(self):
        """The sample's 340 px logo, and the logo make fits to the captions, over captions on
        two lines and on three: at five moments of the pulse, every white pixel of the caption
        is the one a show without a logo has."""
        captions = ["We will be right back after a short nap",
                    "We will be right back after this short break, grab a drink and stretch",
                    "Back soon", "まもなく配信を再開します。少々お待ちください。"]
        with open(os.path.join(self.show, "captions.txt"), "w") as f:
            f.write("".join(c + "\n" for c in captions))
        made = tempfile.mkdtemp(prefix="demo-record-made-")
        self.addCleanup(shutil.rmtree, made, True)
        make = [os.environ["DEMO_ASSETS_TOOL"], "make", "--letters", "KOLMI", "--force"]
        for c in captions:
            make += ["--caption", c]
        subprocess.run(make + [made], check=True, capture_output=True)

        def bare_of(folder):
            bare = tempfile.mkdtemp(prefix="demo-record-bare-")
            self.addCleanup(shutil.rmtree, bare, True)
            for name in ASSETS + ("captions.txt",):
                shutil.copy(os.path.join(folder, name), bare)
            clear = bytes(340 * 4) * 340  # a logo that draws nothing
            subprocess.run([tool("ffmpeg"), "-nostdin", "-v", "error", "-y", "-f", "rawvideo",
                            "-pix_fmt", "rgba", "-s", "340x340", "-i", "-",
                            os.path.join(bare, "v.png")], input=clear, check=True)
            return bare

        def white(folder, key, at):
            name = "w-%d-%s.png" % (key, at)
            self.assertEqual(self.record(name, "--at", at, "--caption", str(key), "--no-stars",
                                         "--force", folder), (0, "", ""))
            rgb = pixels(os.path.join(self.out, name))
            return {i // 3 for i in range(300 * 640 * 3, len(rgb), 3)
                    if min(rgb[i:i + 3]) >= 250}
        for folder in (self.show, made):
            bare = bare_of(folder)
            for key in (2, 3, 4, 5):
                for at in ("3.0", "3.14", "3.28", "3.42", "3.56"):
                    with self.subTest(folder=folder, key=key, at=at):
                        caption = white(bare, key, at)
                        self.assertGreater(len(caption), 200)
                        self.assertEqual(white(folder, key, at), caption)

    def test_a_colour_background_and_no_stars(self):
        common = ["--at", "3", "--caption", "2", "--seed", "5", self.show]
        for args, name in ((["--background", "#00b140"], "key.png"), ([], "plain.png"),
                           (["--no-stars"], "bare.png"), (["--background=00ff00"], "green.png")):
            self.assertEqual(self.record(name, *args, *common), (0, "", ""), name)
        key, plain, bare, green = (pixels(os.path.join(self.out, n)) for n in
                                   ("key.png", "plain.png", "bare.png", "green.png"))
        self.assertEqual(key[:3], bytes([0, 0xb1, 0x40]))
        self.assertEqual(green[:3], bytes([0, 0xff, 0]))
        # Where the plain frame is black, the keyed one is the colour; the rest is the same,
        # the stars drawn over the colour as over black.
        for i in range(0, len(plain), 3):
            if plain[i:i + 3] == b"\0\0\0":
                self.assertEqual(key[i:i + 3], bytes([0, 0xb1, 0x40]), i // 3)
            else:
                self.assertEqual(key[i:i + 3], plain[i:i + 3], i // 3)
        # Without the stars: every pixel that differs was a grey star, now black.
        differ = [i for i in range(0, len(plain), 3) if plain[i:i + 3] != bare[i:i + 3]]
        self.assertGreater(len(differ), 100)
        for i in differ:
            r, g, b = plain[i:i + 3]
            self.assertTrue(r == g == b, (i // 3, plain[i:i + 3]))
            self.assertEqual(bare[i:i + 3], b"\0\0\0")
        self.assertEqual(self.record("x.png", "--background", "pink", self.show),
                         (2, "", "demo-record: --background pink: not a colour such as #00b140, "
                          "00ff00 or green, nor none\n" + USAGE))

    def test_it_needs_no_display(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(SDL_VIDEODRIVER="x11", SDL_VIDEO_DRIVER="x11")
        self.assertEqual(self.record("x.png", self.show, env=env), (0, "", ""))


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


if __name__ == "__main__":
    require_tools("record_test")
    # OBS Studio among them reaches nothing outside, and nothing outside reaches it.
    from obs_studio import own_network
    own_network()
    unittest.main(verbosity=2)
