#!/usr/bin/env python3
"""What the desktops see of the package, through their own libraries. `show ID` finds an entry as
they do (GLib's lookup by its ID through XDG_DATA_DIRS) and prints whether it is shown on the
desktop that XDG_CURRENT_DESKTOP names (yes or no) and the file it was found in; `action ID NAME`
starts the entry's action NAME as a menu does; `tiles FILE SIZE` draws an icon at SIZE x SIZE
as a menu draws it (GdkPixbuf, with librsvg for SVG) and prints its size and the colour at the
middle of each tile of a 4 x 4 mosaic, row by row. Exits 1 when there is no such entry or action."""
import sys

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio  # noqa: E402


def tiles(path, size):
    image = GdkPixbuf.Pixbuf.new_from_file_at_size(path, size, size)
    pixels, stride, channels = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
    colours = []
    for tile in range(16):
        x = (tile % 4 * 2 + 1) * image.get_width() // 8
        y = (tile // 4 * 2 + 1) * image.get_height() // 8
        at = y * stride + x * channels
        colours.append(pixels[at:at + 3].hex())
    print(f"{image.get_width()}x{image.get_height()}", " ".join(colours))


def main(arguments):
    verb, entry_id = arguments[0], arguments[1]
    if verb == "tiles":
        tiles(arguments[1], int(arguments[2]))
        return 0
    try:
        entry = Gio.DesktopAppInfo.new(entry_id)
    except TypeError:  # no such entry, or its TryExec is not on PATH
        entry = None
    if entry is None:
        print(f"no entry {entry_id}", file=sys.stderr)
        return 1
    if verb == "show":
        print("yes" if entry.should_show() else "no", entry.get_filename())
        return 0
    if verb == "action":
        name = arguments[2]
        if name not in entry.list_actions():
            print(f"{entry_id} has no action {name}: {entry.list_actions()}", file=sys.stderr)
            return 1
        entry.launch_action(name, None)
        return 0
    print(f"unknown verb {verb}", file=sys.stderr)
    return 2


sys.exit(main(sys.argv[1:]))
