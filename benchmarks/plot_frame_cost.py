#!/usr/bin/python3
"""Plots what a frame costs against the logo's size, as the program composes it and as the
plain library calls make it, from frame_bench's JSON output (BM_FrameAgainstBare):

plot_frame_cost.py <frame_bench.json> <out.png>

frame_bench --benchmark_filter=FrameAgainstBare --benchmark_repetitions=3 \\
    --benchmark_out=frame.json --benchmark_out_format=json
"""
import json
import statistics
import sys

import matplotlib

matplotlib.use("Agg")  # files only; no display needed
import matplotlib.pyplot as plt  # noqa: E402


def medians(path):
    """logo px -> (frame µs, bare µs, ratio): medians over the repetitions, or the medians the
    benchmark reported when it was asked for its aggregates only."""
    with open(path) as f:
        runs = [r for r in json.load(f)["benchmarks"]
                if r["name"].startswith("BM_FrameAgainstBare/")]
    each = [r for r in runs if r.get("run_type") != "aggregate"]
    if not each:
        each = [r for r in runs if r.get("aggregate_name") == "median"]
    by_size = {}
    for run in each:
        by_size.setdefault(int(run["logo_px"]), []).append(run)
    return {px: tuple(statistics.median(r[key] for r in rs)
                      for key in ("frame_us", "bare_us", "ratio"))
            for px, rs in sorted(by_size.items())}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: plot_frame_cost.py <frame_bench.json> <out.png>")
    data = medians(sys.argv[1])
    sizes = list(data)
    fig, ax = plt.subplots(figsize=(7, 4.2), dpi=100)
    ax.plot(sizes, [data[s][1] / 1000 for s in sizes], "o-", color="#b0413e",
            label="the plain library calls: rotozoomSurface, then the blit")
    ax.plot(sizes, [data[s][0] / 1000 for s in sizes], "o-", color="#2a6f97",
            label="the program's frame: each element drawn straight into the window")
    for s in sizes:
        ax.annotate("%.2f×" % data[s][2], (s, data[s][0] / 1000), textcoords="offset points",
                    xytext=(6, -12), fontsize=8, color="#2a6f97")
    ax.set_xscale("log", base=2)
    ax.set_xlim(52, 1500)
    ax.set_yscale("log")
    ax.set_xticks(sizes)
    ax.set_xticklabels([str(s) for s in sizes])
    ax.set_xlabel("logo height, pixels (340: the sample logo)")
    ax.set_ylabel("composing one frame, ms")
    ax.set_title("What a frame costs, by the logo's size")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(loc="upper left", fontsize=9)
    fig.tight_layout()
    fig.savefig(sys.argv[2])


if __name__ == "__main__":
    main()
