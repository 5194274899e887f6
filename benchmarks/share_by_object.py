#!/usr/bin/python3
"""Sums a callgrind profile's instructions by the file they ran in: the program's own code
(the benchmark binary, into which the program's sources are linked, and libm for its sines and
cosines) against the libraries it calls.

share_by_object.py <callgrind.out>
"""
import collections
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from xdemo import tool  # noqa: E402

OURS = ("frame_bench", "libm.so")


def main():
    annotated = subprocess.run([tool("callgrind_annotate"), "--threshold=100", sys.argv[1]],
                               check=True, capture_output=True, text=True).stdout
    by_object = collections.Counter()
    for line in annotated.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+.*\[(.*)\]\s*$", line)
        if m:
            by_object[m.group(2).rsplit("/", 1)[-1]] += int(m.group(1).replace(",", ""))
    total = sum(by_object.values())
    for name, n in by_object.most_common():
        print("%-28s %14d  %6.2f%%" % (name, n, 100 * n / total))
    ours = sum(n for name, n in by_object.items() if name.startswith(OURS))
    print("the program's own share: %.2f%%" % (100 * ours / total))


if __name__ == "__main__":
    main()
