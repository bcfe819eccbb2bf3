// The time from a command until every monitor named is covered: it paints the desktop (the root
// window) in a colour of its own, starts COMMAND (the program with /s, or xrandr adding a monitor
// to a running saver's display), and reads each monitor's rectangle until no monitor shows the
// desktop at its middle ("hidden"), then until each shows some colour of the mosaic, which
// starts black ("coloured"). Run by scripts/display-bench.sh on a virtual X server of 24 bits.
//
//   cover_time X,Y,WIDTH,HEIGHT [X,Y,WIDTH,HEIGHT ...] -- COMMAND [ARGUMENT ...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>

#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr unsigned long desktopColour = 0x123456;
constexpr auto patience = std::chrono::seconds(30);
// Reading the screen takes the X server's time too: often enough to measure, seldom enough not
// to slow down what is measured.
constexpr auto pollPeriod = std::chrono::milliseconds(10);

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

bool hidden(Display* display, Window root, const Area& area)
{
    XImage* pixel =
        XGetImage(display, root, area.x + area.width / 2, area.y + area.height / 2, 1, 1, AllPlanes, ZPixmap);
    const bool covered = pixel != nullptr && XGetPixel(pixel, 0, 0) != desktopColour;
    if (pixel != nullptr) {
        XDestroyImage(pixel);
    }
    return covered;
}

bool coloured(Display* display, Window root, const Area& area)
{
    XImage* image = XGetImage(display, root, area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    bool found = false;
    for (int y = 0; image != nullptr && y < area.height && !found; ++y) {
        for (int x = 0; x < area.width && !found; ++x) {
            const unsigned long value = XGetPixel(image, x, y);
            found = value != 0 && value != desktopColour;
        }
    }
    if (image != nullptr) {
        XDestroyImage(image);
    }
    return found;
}

}

int main(int argc, char** argv)
{
    std::vector<Area> areas;
    int command = 1;
    for (; command < argc && std::string_view(argv[command]) != "--"; ++command) {
        Area area;
        if (std::sscanf(argv[command], "%d,%d,%d,%d", &area.x, &area.y, &area.width, &area.height) != 4) {
            std::fprintf(stderr, "cover_time: not a rectangle: %s\n", argv[command]);
            return 2;
        }
        areas.push_back(area);
    }
    ++command;
    if (areas.empty() || command >= argc) {
        std::fprintf(stderr, "usage: cover_time X,Y,WIDTH,HEIGHT [X,Y,WIDTH,HEIGHT ...] -- COMMAND [ARGUMENT ...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cover_time: no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, desktopColour);
    XClearWindow(display, root);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    pid_t started = 0;
    if (posix_spawnp(&started, argv[command], nullptr, nullptr, argv + command, environ) != 0) {
        std::fprintf(stderr, "cover_time: cannot start %s\n", argv[command]);
        return 1;
    }
    const auto until = [&](bool (*shows)(Display*, Window, const Area&)) {
        for (;;) {
            bool all = true;
            for (const Area& area : areas) {
                all = all && shows(display, root, area);
            }
            if (all || std::chrono::steady_clock::now() > start + patience) {
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
            std::this_thread::sleep_for(pollPeriod);
        }
    };
    const double hiddenAfter = until(hidden);
    const double colouredAfter = until(coloured);
    // The command's process id for the caller, which measures and ends the saver it started.
    std::printf("%.0f %.0f %d\n", hiddenAfter, colouredAfter, static_cast<int>(started));
    std::fflush(stdout);
    XCloseDisplay(display);
    return 0;
}
