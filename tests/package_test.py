#!/usr/bin/python3
"""The Debian package: Debian's checker accepts it, it holds exactly what it should, and,
unpacked (never installed), it starts from its menu entry and shows the show.

package_test.py <the .deb> <the program's version> <the package's version>, with DEMO_ASSETS, DEMO_X11_TOOL and DEMO_CAPTION_REF in
the environment as for e2e.py.
"""
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("DEMO_PROGRAM", "kolmia-demo")
from e2e import WindowCase  # noqa: E402
from xdemo import Demo, require_tools, tool  # noqa: E402

DEB, VERSION, PACKAGE_VERSION = sys.argv[1:4] if len(sys.argv) == 4 else (None, None, None)
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
ICON_SIZES = (48, 128, 256)
# Every file and link the package holds: (path, kind, mode); kind is "-" or "l -> target".
CONTENTS = {
    ("usr/bin/kolmia-demo", "-", 0o755),
    ("usr/bin/kolmia-demo-remote", "-", 0o755),
    ("usr/bin/kolmia-demo-assets", "-", 0o755),
    ("usr/bin/kolmia-demo-record", "-", 0o755),
    ("usr/share/kolmia-demo/v.png", "-", 0o644),
    ("usr/share/kolmia-demo/letters.png", "-", 0o644),
    ("usr/share/kolmia-demo/vcr.ttf", "l -> ../fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
     0o777),
    ("usr/share/applications/kolmia-demo.desktop", "-", 0o644),
    ("usr/share/man/man1/kolmia-demo.1.gz", "-", 0o644),
    ("usr/share/man/man1/kolmia-demo-remote.1.gz", "-", 0o644),
    ("usr/share/man/man1/kolmia-demo-assets.1.gz", "-", 0o644),
    ("usr/share/man/man1/kolmia-demo-record.1.gz", "-", 0o644),
    ("usr/share/doc/kolmia-demo/copyright", "-", 0o644),
    ("usr/share/doc/kolmia-demo/changelog.gz", "-", 0o644),
    ("usr/share/doc/kolmia-demo/examples/captions.txt", "-", 0o644),
} | {("usr/share/icons/hicolor/%dx%d/apps/kolmia-demo.png" % (s, s), "-", 0o644)
     for s in ICON_SIZES}
CPU_LINE = "kolmia-demo: this processor lacks AVX or FMA, which this build needs\n"


def run(args, **kw):
    done = subprocess.run(args, capture_output=True, text=True, timeout=300, **kw)
    return done.returncode, done.stdout, done.stderr


def desktop_entry(path):
    with open(path) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


class Unpacked(WindowCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="demo-deb-")
        status, _, err = run([tool("dpkg-deb"), "-x", DEB, cls.root])
        if status != 0:
            raise RuntimeError("dpkg-deb -x: " + err)
        # The package's font link is relative, so in the unpacked tree it leads to usr/share/fonts
        # here; that is made the system's fonts folder.
        os.symlink("/usr/share/fonts", os.path.join(cls.root, "usr/share/fonts"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_lintian_finds_nothing_to_say(self):
        # Not even a note or a pedantic one: hardening-no-fortify-functions is a note.
        status, out, err = run([tool("lintian"), "--pedantic", "--display-info", "--fail-on",
                                "error,warning,info,pedantic", DEB])
        print(out, end="")
        self.assertEqual(status, 0, out + err)
        self.assertNotRegex(out, r"(?m)^[EWIP]: ")

    def test_it_holds_exactly_its_files(self):
        status, out, _ = run([tool("dpkg-deb"), "--contents", DEB])
        self.assertEqual(status, 0)
        found, dirs = set(), set()
        for line in out.splitlines():
            fields = line.split(None, 5)
            mode, owner, name = fields[0], fields[1], fields[5]
            self.assertEqual(owner, "root/root", name)
            path = name[2:].split(" -> ")[0].rstrip("/")
            bits = sum(int(c != "-") << (8 - i) for i, c in enumerate(mode[1:10]))
            if mode[0] == "d":
                self.assertEqual(bits, 0o755, path)
                dirs.add(path)
            else:
                kind = "-" if mode[0] == "-" else "l -> " + name.split(" -> ")[1]
                found.add((path, kind, bits))
        self.assertEqual(found, CONTENTS)
        # No folder beyond those the files need.
        needed = {"/".join(p.split("/")[:i]) for p, _, _ in CONTENTS
                  for i in range(1, p.count("/") + 1)}
        self.assertEqual(dirs, needed)

    def test_its_control_fields(self):
        fields = {}
        for name in ("Package", "Version", "Architecture", "Depends", "Section"):
            status, out, _ = run([tool("dpkg-deb"), "--field", DEB, name])
            fields[name] = out.strip()
        self.assertEqual(fields["Package"], "kolmia-demo")
        # The program's version, and the Debian release the package is for.
        self.assertRegex(PACKAGE_VERSION, r"^%s(\+deb\d+)?$" % re.escape(VERSION))
        self.assertEqual(fields["Version"], PACKAGE_VERSION)
        self.assertEqual(fields["Architecture"], "amd64")
        self.assertEqual(os.path.basename(DEB), "kolmia-demo_%s_amd64.deb" % PACKAGE_VERSION)
        depends = [d.split()[0] for d in fields["Depends"].split(", ")]
        for needed in ("fonts-dejavu-core", "libsdl1.2debian", "libsdl-image1.2",
                       "libsdl-gfx1.2-5", "libsdl-ttf2.0-0", "libx11-6", "libqrencode4"):
            self.assertIn(needed, depends)
        # libmicrohttpd of the release that built it (libmicrohttpd12 in Debian 12 and 13,
        # libmicrohttpd12t64 from unstable on), for kolmia-demo-remote serve.
        self.assertRegex(" ".join(depends), r"\blibmicrohttpd12(t64)?\b")
        # And its Pango, for the captions in every script.
        for library in ("libpango-1.0-0", "libpangocairo-1.0-0"):
            self.assertIn(library, depends)
        # FFmpeg's libraries of the release that built it, for kolmia-demo-record.
        for library in ("libavformat", "libavcodec", "libswscale", "libavutil"):
            self.assertRegex(" ".join(depends), r"\b%s\d+\b" % library)
        self.assertEqual([d for d in depends if d.endswith("-dev")], [], "nothing to build with")
        _, description, _ = run([tool("dpkg-deb"), "--field", DEB, "Description"])
        with gzip.open(os.path.join(self.root, "usr/share/doc/kolmia-demo/changelog.gz"),
                       "rt") as f:
            changelog = f.read()
        self.assertTrue(changelog.startswith("kolmia-demo (%s) " % PACKAGE_VERSION), changelog)
        for program in ("kolmia-demo", "kolmia-demo-remote", "kolmia-demo-assets",
                        "kolmia-demo-record"):
            self.assertRegex(description, r"\b%s\b(?!-)" % program)
            self.assertRegex(changelog, r"\b%s\b(?!-)" % program)

    def test_its_licence_is_the_repository_s(self):
        with open(os.path.join(self.root, "usr/share/doc/kolmia-demo/copyright")) as f:
            copyright_file = f.read()
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "LICENSE")) as f:
            licence = f.read()
        self.assertIn("License: Expat\n", copyright_file)
        holder = re.search(r"(?m)^Copyright: (.+)$", copyright_file).group(1)
        self.assertEqual(licence.splitlines()[0], "Copyright " + holder)
        # The terms, as the copyright file's format writes them: indented, "." for a blank line.
        terms = copyright_file.split("\nLicense: Expat\n")[-1]
        unfolded = "\n".join("" if line == " ." else line[1:] for line in terms.splitlines())
        self.assertEqual(licence.split("\n", 2)[2].strip(), unfolded.strip())

    def test_programs_are_stripped_and_icons_are_their_size(self):
        for name in ("kolmia-demo", "kolmia-demo-remote", "kolmia-demo-assets",
                     "kolmia-demo-record"):
            _, out, _ = run([tool("readelf"), "--section-headers",
                             os.path.join(self.root, "usr/bin", name)])
            self.assertNotIn(".symtab", out, name)
            self.assertNotIn(".debug", out, name)
        for size in ICON_SIZES:
            path = "usr/share/icons/hicolor/%dx%d/apps/kolmia-demo.png" % (size, size)
            with open(os.path.join(self.root, path), "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", head[16:24]), (size, size))

    def test_the_menu_entry_is_valid_and_starts_the_sample_show(self):
        entry_path = os.path.join(self.root, "usr/share/applications/kolmia-demo.desktop")
        status, out, err = run([tool("desktop-file-validate"), entry_path])
        self.assertEqual((status, out, err), (0, "", ""))
        entry = desktop_entry(entry_path)
        self.assertEqual(entry["Name"], "kolmia demo")
        self.assertEqual(entry["Path"], "/usr/share/kolmia-demo")
        self.assertEqual(entry["Icon"], "kolmia-demo")
        # Started as the desktop would: Exec's program from the package's bin, in Path.
        program = os.path.join(self.root, "usr/bin", entry["Exec"].split()[0])
        folder = os.path.join(self.root, entry["Path"].lstrip("/"))
        self.assertEqual(os.path.realpath(os.path.join(folder, "vcr.ttf")), FONT)
        self.demo = Demo(program, folder, own_folder=False)
        self.addCleanup(self.demo.close)
        self.assertIsNotNone(self.demo.find_window(), "the window opens")
        # Taskbars give the window the entry's icon when its class is the entry's.
        wm_class = self.demo.x([tool("xprop"), "-id", self.demo.window, "WM_CLASS"])
        self.assertEqual(wm_class.split(" = ")[1].strip(), '"%s", "%s"' % (
            entry["StartupWMClass"], entry["StartupWMClass"]))
        self.demo.key("2")
        self.expect_caption("2")
        self.demo.key("Escape")
        self.stops_cleanly()

    def test_the_asset_tool_finds_the_sample_show_sound(self):
        status, out, err = run([os.path.join(self.root, "usr/bin/kolmia-demo-assets"), "check",
                                os.path.join(self.root, "usr/share/kolmia-demo")])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.splitlines()[-1], "kolmia-demo will start with these files")
        self.assertNotIn("warning", out)

    def test_the_companions_name_the_programs_as_installed(self):
        bin_dir = os.path.join(self.root, "usr/bin")
        demo, assets, remote, record = (os.path.join(bin_dir, n) for n in (
            "kolmia-demo", "kolmia-demo-assets", "kolmia-demo-remote", "kolmia-demo-record"))
        empty = tempfile.mkdtemp(prefix="demo-names-")
        self.addCleanup(shutil.rmtree, empty, True)
        no_display = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        calls = [  # (command, environment, status, the first line, in full or its start)
            ([assets, "--help"], None, 0, "usage: kolmia-demo-assets make --letters TEXT "),
            ([assets, "frob"], None, 2, "kolmia-demo-assets: unknown command frob\n"
             "usage: kolmia-demo-assets make --letters TEXT "),
            ([assets, "make", "--letters", "PAUSE", "--logo", "/nonexistent.png", empty], None, 1,
             "kolmia-demo-assets: /nonexistent.png: no such file"),
            ([assets, "check", empty], None, 1, "vcr.ttf: error: missing"),
            ([remote, "--help"], None, 0, "usage: kolmia-demo-remote 1|2|3|4|5|6|7|8|9|stop"),
            ([remote, "10"], None, 2, "usage: kolmia-demo-remote 1|2|3|4|5|6|7|8|9|stop"),
            ([demo, "--version"], None, 0, "kolmia-demo %s\n" % VERSION),
            ([demo, "--help"], None, 0, "usage: kolmia-demo [--size WxH] [--fps RATE] [--seed N] [--background COLOUR] [--no-stars] [FOLDER]\n"),
            ([demo, "--bogus"], None, 2, "kolmia-demo: unknown option --bogus\n"
             "usage: kolmia-demo [--size WxH] [--fps RATE] [--seed N] [--background COLOUR] [--no-stars] [FOLDER]\n"),
            ([demo, "/nonexistent"], None, 1, "kolmia-demo: /nonexistent: no such folder\n"),
            ([record, "--help"], None, 0, "usage: kolmia-demo-record FILE "),
            ([record, "show.avi"], None, 2, "kolmia-demo-record: show.avi: name it .mp4, "),
            ([record, os.path.join(empty, "x.png"), empty], None, 1,
             "kolmia-demo-record: cannot open vcr.ttf\n"),
            ([remote, "2"], no_display, 1, "kolmia-demo-remote: DISPLAY is not set, so there is "
             "no X display to find kolmia-demo on"),
        ]
        for args, env, status, first in calls:
            with self.subTest(args=args[1:3]):
                done = subprocess.run(args, capture_output=True, text=True, timeout=60, env=env)
                self.assertEqual(done.returncode, status)
                said = done.stdout + done.stderr
                self.assertTrue(said.startswith(first), said)
                # No program by a name the package does not install: demo, demo-assets.
                self.assertNotRegex(said, r"(?<!kolmia-)(?<!kolmia )\bdemo\b")
        done = subprocess.run([assets, "check", empty], capture_output=True, text=True)
        self.assertEqual(done.stdout.splitlines()[-1], 'kolmia-demo will not start with these '
                         'files: it prints "cannot open vcr.ttf"')
        # The manual pages name them so too.
        pages = {"kolmia-demo", "kolmia-demo-remote", "kolmia-demo-assets", "kolmia-demo-record"}
        for page in sorted(pages):
            with gzip.open(os.path.join(self.root, "usr/share/man/man1", page + ".1.gz"),
                           "rt") as f:
                text = f.read().replace("\\-", "-")
            self.assertNotRegex(text, r"(?<!kolmia-)(?<!kolmia )\bdemo\b", page)
            others = pages - {page}
            see_also = text.split(".SH SEE ALSO", 1)[1]
            self.assertEqual(set(re.findall(r"kolmia-demo[-a-z]*", see_also)), others, page)

    def test_the_example_captions_go_with_the_sample_show(self):
        show = tempfile.mkdtemp(prefix="demo-own-")
        self.addCleanup(shutil.rmtree, show, True)
        share = os.path.join(self.root, "usr/share")
        for name in ("v.png", "letters.png"):
            shutil.copy(os.path.join(share, "kolmia-demo", name), show)
        shutil.copy(FONT, os.path.join(show, "vcr.ttf"))
        shutil.copy(os.path.join(share, "doc/kolmia-demo/examples/captions.txt"), show)
        status, out, err = run([os.path.join(self.root, "usr/bin/kolmia-demo-assets"), "check",
                                show])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual([line.split(":")[1] for line in out.splitlines()
                          if line.startswith("captions.txt")],
                         [" key 2", " key 3", " key 4", " key 5", " key 6", " key 7"])
        self.assertIn("captions.txt: key 3: blank", out)
        # Its countdown and its clock, measured at their widest.
        self.assertRegex(out, r'captions.txt: key 2: "Starting in 5:00\. Grab a drink!" \d+ pixels')
        self.assertRegex(out, r'captions.txt: key 7: "It is 23:59\. We go on at 23:59:59" \d+ pixels')
        self.assertNotIn("warning", out)

    def test_a_processor_without_avx_or_fma_is_told_so(self):
        program = os.path.join(self.root, "usr/bin/kolmia-demo")
        empty = tempfile.mkdtemp(prefix="demo-cpu-")
        self.addCleanup(shutil.rmtree, empty, True)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        qemu = tool("qemu-x86_64")

        def run_on(cpu):
            status, out, err = run([qemu, "-cpu", cpu, program], cwd=empty, env=env)
            # qemu's own notes on CPU features it does not emulate
            err = "".join(line for line in err.splitlines(True)
                          if not line.startswith("qemu-x86_64: warning: "))
            return status, out, err

        # Without AVX (Westmere) or with AVX but no FMA (Sandy Bridge): the line, status 1.
        for cpu in ("Westmere", "SandyBridge"):
            with self.subTest(cpu=cpu):
                self.assertEqual(run_on(cpu), (1, "", CPU_LINE))
        # With both (Haswell) it starts as on this machine: here, without its files.
        status, out, err = run_on("Haswell")
        self.assertEqual((status, out), (1, "cannot open vcr.ttf\n"))
        self.assertNotIn("AVX", err)


if __name__ == "__main__":
    require_tools("package_test")
    unittest.main(argv=sys.argv[:1], verbosity=2)
