#!/usr/bin/python3
"""The pages: every relative link in README.md and docs/*.md leads to a file that is there,
and every #anchor to a heading (or an id) of its page; and every window size the pages' shell
examples name runs, with the sample show, on SDL's dummy driver."""
import glob
import os
import re
import subprocess
import sys
import unittest

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
PAGES = [os.path.join(TOP, "README.md")] + sorted(glob.glob(os.path.join(TOP, "docs", "*.md")))


def without_code(text):
    """The page without its fenced blocks and inline code, where brackets are no links."""
    text = re.sub(r"^```.*?^```", "", text, flags=re.M | re.S)
    return re.sub(r"`[^`\n]*`", "", text)


def anchors(path):
    """The anchors a page has, as GitHub makes them of its headings, and its own ids."""
    with open(path) as f:
        text = f.read()
    found = set(re.findall(r'<a id="([^"]+)"', text))
    seen = {}
    for heading in re.findall(r"^#{1,6} (.+?)\s*#*$", re.sub(r"^```.*?^```", "", text,
                                                               flags=re.M | re.S), re.M):
        slug = re.sub(r"[^\w\- ]", "", heading.lower().replace("`", "")).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        found.add(slug if n == 0 else "%s-%d" % (slug, n))
    return found


def shell_blocks(path):
    with open(path) as f:
        return re.findall(r"^```sh\n(.*?)^```", f.read(), re.M | re.S)


class Links(unittest.TestCase):
    def test_every_relative_link_and_anchor_leads_somewhere(self):
        checked = 0
        for page in PAGES:
            with open(page) as f:
                text = without_code(f.read())
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"^[a-z]+:", target):
                    continue  # another site's
                path, _, anchor = target.partition("#")
                where = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path \
                    else page
                with self.subTest(page=os.path.relpath(page, TOP), link=target):
                    self.assertTrue(os.path.exists(where), "no such file")
                    if anchor:
                        self.assertIn(anchor, anchors(where), "no such heading")
                checked += 1
        self.assertGreater(checked, 20)

    def test_the_readme_is_a_front_page(self):
        with open(os.path.join(TOP, "README.md")) as f:
            text = f.read()
        self.assertLessEqual(text.count("\n"), 150)
        # Its two commands come first, as they are.
        first = shell_blocks(os.path.join(TOP, "README.md"))[0]
        self.assertIn("scripts/run-demo ", first)
        self.assertIn("scripts/run-tests ", first)


class Sizes(unittest.TestCase):
    def test_every_size_the_pages_examples_name_runs(self):
        sizes = set()
        for page in PAGES:
            for block in shell_blocks(page):
                sizes.update(re.findall(r"\b(\d{3,4}x\d{3,4})\b", block))
        self.assertIn("2560x1080", sizes)
        self.assertIn("3440x1440", sizes)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        env.pop("DISPLAY", None)
        for size in sorted(sizes):
            with self.subTest(size=size):
                proc = subprocess.Popen([os.environ["DEMO_PROGRAM"], "--size", size,
                                         os.environ["DEMO_ASSETS"]], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    out, err = proc.communicate(timeout=2)
                    self.fail("it ended, status %d: %s%s" % (proc.returncode, out.decode(),
                                                             err.decode()))
                except subprocess.TimeoutExpired:
                    proc.kill()  # still running: it opened and drew
                    proc.communicate()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
