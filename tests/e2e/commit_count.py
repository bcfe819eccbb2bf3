#!/usr/bin/python3
"""Counts the frames a Wayland client committed to the compositor: commit_count.py [FROM TO] < LOG.

Reads what libwayland writes with WAYLAND_DEBUG=client (each request with the moment it was
made: the real-time clock's microseconds, modulo 2^32, written as milliseconds) and counts the
commits of the client's busiest surface, which is the one it shows its frames on; between FROM
and TO (moments of the same clock, in microseconds), or over the whole log. Prints the count and
the median and 99th percentile of the intervals between the commits, in milliseconds, as
frame_count.py --intervals does.
"""
import collections
import re
import sys

from frame_count import interval_figures

REQUEST = re.compile(r"^\[\s*(\d+\.\d+)\]\s+-> (wl_surface@\d+)\.commit\(\)")
# The log's clock wraps around every 2^32 microseconds.
WRAP_MS = 2**32 / 1000


def main():
    window = [int(moment) % 2**32 / 1000 for moment in sys.argv[1:3]]
    commits = collections.defaultdict(list)
    for line in sys.stdin:
        if match := REQUEST.match(line):
            moment = float(match.group(1))
            if not window or (moment - window[0]) % WRAP_MS <= (window[1] - window[0]) % WRAP_MS:
                commits[match.group(2)].append(moment)
    moments = max(commits.values(), key=len, default=[])
    gaps = [(b - a) % WRAP_MS for a, b in zip(moments, moments[1:])]
    print(len(moments), *interval_figures(gaps))


if __name__ == "__main__":
    main()
