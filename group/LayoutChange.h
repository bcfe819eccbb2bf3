#pragma once

#include "group/Monitors.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// What the savers do when the monitors change from `before` to `after`: the saver of each
// monitor of `before` that is not in `after` ends (`ended`, its positions in `before`), and each
// monitor of `after` that was not in `before` gets a saver (`started`, its positions in `after`).
// A monitor is known by its rectangle, so one that moved or changed size is both ended and
// started; one that stays keeps its saver. Each rectangle is matched once, so of two identical
// monitors on one side only as many are kept as the other side has.
struct LayoutChange {
    std::vector<std::size_t> ended;
    std::vector<std::size_t> started;

    bool operator==(const LayoutChange&) const = default;
};

LayoutChange changeOf(const std::vector<Monitor>& before, const std::vector<Monitor>& after);

// The change for savers that each cover the `monitor` of their own, but for those already
// `retired` (ending for a monitor that went), which count as covering nothing: `ended` holds
// positions in `savers`.
template <typename Saver>
LayoutChange changeForSavers(const std::vector<Saver>& savers, const std::vector<Monitor>& after)
{
    std::vector<std::size_t> active;
    std::vector<Monitor> covered;
    for (std::size_t i = 0; i < savers.size(); ++i) {
        if (!savers[i].retired) {
            active.push_back(i);
            covered.push_back(savers[i].monitor);
        }
    }
    LayoutChange change = changeOf(covered, after);
    for (std::size_t& ended : change.ended) {
        ended = active[ended];
    }
    return change;
}

// Which of an X server's lists of monitors the savers cover: RandR's, unless Xinerama tells more
// heads than RandR tells monitors (Xephyr or Xdmx with several screens, older drivers), when each
// of Xinerama's heads is a monitor.
std::vector<Monitor> x11MonitorsToCover(std::vector<Monitor> randr, std::vector<Monitor> xinerama);

// How the saver of a display's only monitor shows: full screen, unless the screen that a
// full-screen window fills is more than the monitor; then the monitor is covered where it is, by
// a window of the saver's own over it.
enum class LoneSaver { FullScreen, InCover };
LoneSaver loneSaver(const Monitor& monitor, const std::optional<Monitor>& screen);

// How a saver opens its screen, and at what size: in a host's window (a host's own, or the
// leader's cover of a monitor on X11) at the window's size; over its monitor at the monitor's own
// size in its own pixels (the layout's size times the scale its runtime draws at), so that rows x
// cols tiles fill it edge to edge whatever the settings say; or, where the video driver offers no
// monitor to size by (the dummy driver, any driver without a monitor list), full screen at the
// configured xRes x yRes, 0 being the runtime's choice. A size that could never be a mode (less
// than 0) is asked for as configured anywhere, and refused by the runtime as it always was. No monitor's mode is ever changed: on X11
// and Wayland a full-screen window at the monitor's current size sets no mode (the classic runtime
// switches only to another size, the default one shows every full screen at the desktop's),
// while Windows' video library changes the display's settings for any full screen, so there a
// window without a frame covers the monitor instead.
struct WindowSize {
    int width = 0;
    int height = 0;

    bool operator==(const WindowSize&) const = default;
};
// The pointer is hidden over the saver's screen, as over every screen saver's, except in a
// host's own window, where the host's choice stands (the leader's covers are the saver's own).
struct SaverScreen {
    enum class Window { InHost, FullScreen, Frameless };
    enum class Pointer { Hidden, HostsChoice };
    Window window = Window::FullScreen;
    int width = 0;
    int height = 0;
    Pointer pointer = Pointer::Hidden;

    bool operator==(const SaverScreen&) const = default;
};
SaverScreen saverScreen(int xRes, int yRes, std::string_view driver, const std::optional<MonitorShare>& share,
                        const std::optional<WindowSize>& host);

// Whether the saver of monitors[index] draws at its output's own scale (HiDPI-aware), or at the
// layout's pixels, which the compositor scales. The video library (SDL 2.26 on Wayland) starts a
// window that is aware of scales at the largest scale of all outputs, and takes its own output's
// only once the compositor has put it there: meanwhile the buffer of a window on an output of a
// smaller scale is too large for it, spills onto the next output, and the library then takes
// that output for the window's, with its size and its scale, back and forth. So only the savers
// of the outputs of the largest scale are aware of scales; at scale 1 the others lose nothing.
bool drawsAtItsScale(const std::vector<Monitor>& monitors, std::size_t index);
