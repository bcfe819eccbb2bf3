#!/usr/bin/python3
"""Tells what the X server draws as the pointer now: pointer_image.py prints one line,
"VISIBLE SIZE DIGEST": how many of the pointer image's pixels are not fully transparent, its
width x height, and a digest of its pixels, so that two looks can tell whether the pointer is the
same. The image is the one XFixes hands out, which is what the server shows wherever the pointer
is, whichever window or grab set it.
"""
import ctypes
import hashlib
import sys


class CursorImage(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_short),
        ("y", ctypes.c_short),
        ("width", ctypes.c_ushort),
        ("height", ctypes.c_ushort),
        ("xhot", ctypes.c_ushort),
        ("yhot", ctypes.c_ushort),
        ("cursor_serial", ctypes.c_ulong),
        ("pixels", ctypes.POINTER(ctypes.c_ulong)),
        ("atom", ctypes.c_ulong),
        ("name", ctypes.c_char_p),
    ]


def main():
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("pointer_image: cannot open the display")
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not xfixes.XFixesQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
        sys.exit("pointer_image: the X server has no XFixes extension")
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        sys.exit("pointer_image: the X server gave no pointer image")
    width, height = image.contents.width, image.contents.height
    # Each pixel is 32-bit ARGB in an unsigned long.
    pixels = [image.contents.pixels[i] & 0xFFFFFFFF for i in range(width * height)]
    x11.XFree(image)
    visible = sum(1 for pixel in pixels if pixel >> 24 != 0)
    digest = hashlib.sha256(b"".join(p.to_bytes(4, "little") for p in pixels)).hexdigest()[:16]
    print(f"{visible} {width}x{height} {digest}")


if __name__ == "__main__":
    main()
