#!/usr/bin/python3
"""Counts the frames a Wayland client committed to the compositor: commit_count.py < LOG.

Reads what libwayland writes with WAYLAND_DEBUG=client (each request with the moment it was
made, in milliseconds) and counts the commits of the client's busiest surface, which is the one it
shows its frames on, between the lines "display_bench: counting" and "display_bench: counted"
(or in the whole log without them). Prints the count and the median and 99th percentile of the
intervals between the commits, in milliseconds, as frame_count.py --intervals does.
"""
import collections
import re
import sys

from frame_count import interval_figures

REQUEST = re.compile(r"^\[\s*(\d+\.\d+)\]\s+-> (wl_surface@\d+)\.commit\(\)")


def main():
    lines = sys.stdin.read().splitlines()
    if "display_bench: counting" in lines:
        lines = lines[lines.index("display_bench: counting"):]
    if "display_bench: counted" in lines:
        lines = lines[:lines.index("display_bench: counted")]
    commits = collections.defaultdict(list)
    for line in lines:
        if match := REQUEST.match(line):
            commits[match.group(2)].append(float(match.group(1)))
    moments = max(commits.values(), key=len, default=[])
    # The moments wrap around every thousand seconds.
    gaps = [(b - a) % 1e6 for a, b in zip(moments, moments[1:])]
    print(len(moments), *interval_figures(gaps))


if __name__ == "__main__":
    main()
