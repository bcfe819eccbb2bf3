#!/usr/bin/python3
"""Counts the frames an X server shows over some seconds:
frame_count.py SECONDS [WINDOW] [--span | --intervals].

Watches the window (the root by default, which takes in every window on the screen) with the
DAMAGE extension, rectangle by rectangle: the server tells of every part of the window that was
drawn, with the moment it drew it by its own clock. A frame may be many drawing requests (one for
each part of the screen it changed), which the server carries out one after the other: news drawn
within a few milliseconds of the news before it belongs to the same frame, and only a burst of
drawing after a quiet moment counts as a frame. The moments are the server's, so a count that is
read late (a busy machine) still tells the frames apart as the server drew them; two frames count
as one only where the server drew them together. So the count is the frames the display showed,
never more than the bursts of drawing.

Prints the count; with --span, the count and the moments the watch began and ended, in seconds of
the monotonic clock (as time.monotonic() and CLOCK_MONOTONIC give them); with --intervals, the
count and the median and 99th percentile of the intervals between the frames, in milliseconds.
"""
import ctypes
import select
import statistics
import sys
import time

DAMAGE_REPORT_RAW_RECTANGLES = 0
DAMAGE_NOTIFY = 0
# Drawing closer than this to the drawing before it is the same frame's, in the server's
# milliseconds: under a third of a refresh at 60 Hz.
SAME_FRAME_MS = 5


class DamageNotify(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("drawable", ctypes.c_ulong),
        ("damage", ctypes.c_ulong),
        ("level", ctypes.c_int),
        ("more", ctypes.c_int),
        ("timestamp", ctypes.c_ulong),
        ("area", ctypes.c_short * 4),
        ("geometry", ctypes.c_short * 4),
    ]


def main():
    flags = {"--span", "--intervals"}
    arguments = [argument for argument in sys.argv[1:] if argument not in flags]
    span = "--span" in sys.argv[1:]
    intervals = "--intervals" in sys.argv[1:]
    seconds = float(arguments[0])
    x11 = ctypes.CDLL("libX11.so.6")
    damage = ctypes.CDLL("libXdamage.so.1")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("frame_count: cannot open the display")
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not damage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
        sys.exit("frame_count: the X server has no DAMAGE extension")
    window = int(arguments[1], 0) if len(arguments) > 1 else x11.XDefaultRootWindow(display)
    damage.XDamageCreate(display, window, DAMAGE_REPORT_RAW_RECTANGLES)
    x11.XFlush(display)
    began = time.monotonic()
    connection = x11.XConnectionNumber(display)
    event = ctypes.create_string_buffer(192)  # an XEvent
    notify = DamageNotify.from_buffer(event)
    frames = 0
    last_drawn = None
    starts = []
    end = began + seconds
    while (left := end - time.monotonic()) > 0:
        if not x11.XPending(display):
            select.select([connection], [], [], left)
            continue
        x11.XNextEvent(display, event)
        if notify.type == event_base.value + DAMAGE_NOTIFY:
            drawn = notify.timestamp
            if last_drawn is None or (drawn - last_drawn) % 2**32 > SAME_FRAME_MS:
                frames += 1
                starts.append(drawn)
            last_drawn = drawn
    ended = time.monotonic()
    if span:
        print(f"{frames} {began:.6f} {ended:.6f}")
    elif intervals:
        print(frames, *interval_figures([(b - a) % 2**32 for a, b in zip(starts, starts[1:])]))
    else:
        print(frames)


def interval_figures(gaps):
    """The median and the 99th percentile of the intervals, or "-" for each without two frames."""
    if not gaps:
        return "-", "-"
    ordered = sorted(gaps)
    return f"{statistics.median(ordered):.1f}", f"{ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))]:.1f}"


if __name__ == "__main__":
    main()
