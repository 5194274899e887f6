#!/usr/bin/python3
"""scripts/debian-root archive: the Debian archive the fresh roots are made from, taken from
DEMO_DEBIAN_MIRROR, else from this machine's apt sources in either of their forms; and one
line and status 1 where neither names one. Each case is a folder standing in for /etc/apt."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "debian-root")
NONE = ("debian-root: no Debian archive is known: this machine's apt sources name none, and "
        "DEMO_DEBIAN_MIRROR is not set; set it to the archive to use\n")

CASES = [  # what, {file: contents}, the environment's mirror, the archive printed (None: none)
    ("a deb822 source", {"sources.list.d/debian.sources":
                         "Types: deb\n# a comment\nURIs: http://mirror.example/debian\n"
                         "Suites: trixie trixie-updates\nComponents: main\n\n"
                         "Types: deb\nURIs: http://mirror.example/debian-security\n"
                         "Suites: trixie-security\nComponents: main\n"}, None,
     "http://mirror.example/debian"),
    ("the security archive first", {"sources.list.d/debian.sources":
                                    "Types: deb\nURIs: http://sec.example/debian-security\n"
                                    "Suites: bookworm-security\n\n"
                                    "Types: deb\nURIs: http://proxy:3142/debian\n"
                                    "Suites: bookworm\n"}, None, "http://proxy:3142/debian"),
    ("a disabled paragraph and a source one", {"sources.list.d/debian.sources":
                                               "Types: deb-src\nURIs: http://src.example/debian\n"
                                               "Suites: sid\n\nEnabled: no\nTypes: deb\n"
                                               "URIs: http://off.example/debian\nSuites: sid\n\n"
                                               "Types: deb\nURIs: http://on.example/debian\n"
                                               "Suites: sid\n"}, None, "http://on.example/debian"),
    ("a one-line list with options", {"sources.list": "# deb http://old.example/debian sid main\n"
                                      "deb [arch=amd64 signed-by=/k.gpg] http://line.example/"
                                      "debian bookworm main\n"}, None,
     "http://line.example/debian"),
    ("another distribution's archive only", {"sources.list.d/ubuntu.sources":
                                             "Types: deb\nURIs: http://archive.ubuntu.com/ubuntu\n"
                                             "Suites: noble noble-updates\n"}, None, None),
    ("no sources at all", {}, None, None),
    ("the setting over the sources", {"sources.list": "deb http://line.example/debian sid main\n"},
     "http://set.example/debian", "http://set.example/debian"),
]


class Archive(unittest.TestCase):
    def test_the_archive_from_the_setting_or_apts_sources(self):
        for what, files, mirror, printed in CASES:
            with self.subTest(what):
                etc = tempfile.mkdtemp(prefix="demo-apt-")
                self.addCleanup(shutil.rmtree, etc, True)
                os.mkdir(os.path.join(etc, "sources.list.d"))
                for name, text in files.items():
                    with open(os.path.join(etc, name), "w") as f:
                        f.write(text)
                env = {k: v for k, v in os.environ.items() if k != "DEMO_DEBIAN_MIRROR"}
                env["DEMO_APT_ETC"] = etc
                if mirror:
                    env["DEMO_DEBIAN_MIRROR"] = mirror
                done = subprocess.run([SCRIPT, "archive"], env=env, capture_output=True,
                                      text=True, timeout=30)
                if printed is None:
                    self.assertEqual((done.returncode, done.stdout, done.stderr), (1, "", NONE))
                else:
                    self.assertEqual((done.returncode, done.stdout, done.stderr),
                                     (0, printed + "\n", ""))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
