#!/usr/bin/python3
"""Counts the frames an X server shows over some seconds: frame_count.py SECONDS [WINDOW].

Watches the window (the root by default, which takes in every window on the screen) with the
DAMAGE extension at its non-empty level: the server tells once that something was drawn, and
tells again only after the count has been taken and the damage cleared. A frame may be many
drawing requests (one for each part of the screen it changed), which the server carries out
one after the other: news that comes within a few milliseconds of the news before it belongs
to the same frame, and only a burst of news after a quiet moment counts as a frame. So the
count is never more than the bursts of drawing, which for a program that shows each frame at
once is its frames; one look that comes late (a busy machine) counts two frames once. An upper
bound on the count is therefore one that load cannot break, and a count above it means that
more frames were drawn.
"""
import ctypes
import select
import sys
import time

DAMAGE_REPORT_NON_EMPTY = 3
DAMAGE_NOTIFY = 0
# News closer than this to the news before it is the same frame's: a third of a refresh at 60 Hz.
SAME_FRAME = 0.005


def main():
    seconds = float(sys.argv[1])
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
    damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("frame_count: cannot open the display")
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not damage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
        sys.exit("frame_count: the X server has no DAMAGE extension")
    window = int(sys.argv[2], 0) if len(sys.argv) > 2 else x11.XDefaultRootWindow(display)
    watch = damage.XDamageCreate(display, window, DAMAGE_REPORT_NON_EMPTY)
    x11.XFlush(display)
    connection = x11.XConnectionNumber(display)
    event = ctypes.create_string_buffer(192)  # an XEvent
    frames = 0
    last_news = -1.0
    end = time.monotonic() + seconds
    while (left := end - time.monotonic()) > 0:
        if not x11.XPending(display):
            select.select([connection], [], [], left)
            continue
        x11.XNextEvent(display, event)
        if ctypes.c_int.from_buffer(event).value == event_base.value + DAMAGE_NOTIFY:
            now = time.monotonic()
            if now - last_news > SAME_FRAME:
                frames += 1
            last_news = now
            damage.XDamageSubtract(display, watch, 0, 0)
    print(frames)


if __name__ == "__main__":
    main()
