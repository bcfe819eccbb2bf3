// The time from starting the program until every monitor shows the mosaic: it starts
// PROGRAM /s and reads one pixel at the middle of each monitor's rectangle every millisecond
// until none is black. Run by scripts/display-bench.sh on a virtual X server.
//
//   cover_time PROGRAM X,Y [X,Y ...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: cover_time PROGRAM X,Y [X,Y ...]\n");
        return 2;
    }
    std::vector<std::pair<int, int>> points;
    for (int i = 2; i < argc; ++i) {
        int x = 0;
        int y = 0;
        if (std::sscanf(argv[i], "%d,%d", &x, &y) != 2) {
            std::fprintf(stderr, "cover_time: not a point: %s\n", argv[i]);
            return 2;
        }
        points.emplace_back(x, y);
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cover_time: no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    char saverSwitch[] = "/s";
    char* arguments[] = {argv[1], saverSwitch, nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t saver = 0;
    if (posix_spawn(&saver, argv[1], nullptr, nullptr, arguments, environ) != 0) {
        std::fprintf(stderr, "cover_time: cannot start %s\n", argv[1]);
        return 1;
    }
    const auto giveUp = start + std::chrono::seconds(30);
    for (;;) {
        bool covered = true;
        for (const auto& [x, y] : points) {
            XImage* pixel = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
            covered = covered && pixel != nullptr && XGetPixel(pixel, 0, 0) != 0;
            if (pixel != nullptr) {
                XDestroyImage(pixel);
            }
        }
        if (covered || std::chrono::steady_clock::now() > giveUp) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The saver's process id for the caller, which measures and ends it.
    std::printf("%.0f %d\n", elapsed, static_cast<int>(saver));
    std::fflush(stdout);
    XCloseDisplay(display);
    return 0;
}
