#include "platform/LinuxMonitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// How long the covers try to take the keyboard and the pointer from a client that holds them.
constexpr auto grabPatience = std::chrono::seconds(1);
constexpr auto grabRetry = std::chrono::milliseconds(50);

// The monitors as RandR 1.5 lists them (a monitor may span several outputs, or be a part of
// one), or as Xinerama does on an older server; the whole screen when neither knows more.
std::vector<Monitor> findMonitors(Display* display)
{
    std::vector<Monitor> found;
    const auto add = [&found](Monitor monitor) {
        // A cloned output shows what another shows: one saver serves both.
        if (monitor.width > 0 && monitor.height > 0 && std::find(found.begin(), found.end(), monitor) == found.end()) {
            found.push_back(monitor);
        }
    };
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
        for (int i = 0; i < count; ++i) {
            add({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
        }
        XRRFreeMonitors(monitors);
    } else if (XineramaQueryExtension(display, &eventBase, &errorBase) && XineramaIsActive(display)) {
        int count = 0;
        XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
        for (int i = 0; i < count; ++i) {
            add({screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
        }
        XFree(screens);
    }
    if (found.empty()) {
        const int screen = DefaultScreen(display);
        add({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
    }
    return found;
}

// Windows of the leader's own over each monitor, which the window manager does not manage
// (override-redirect), so that no window manager can move them or put a panel over them; each
// monitor's saver draws in one as in a host's window. The keyboard and the pointer are grabbed
// by the first, so a key or a button anywhere reaches the leader, whichever window has focus.
// The windows select no input of their own: a button press goes to one client only, and without
// a grab it is the saver's, which then ends as it does on its own.
class X11Monitors final : public Monitors {
public:
    X11Monitors(Display* display, std::vector<Monitor> found) : Monitors(std::move(found)), display(display) {}

    ~X11Monitors() override
    {
        XUngrabKeyboard(display, CurrentTime);
        XUngrabPointer(display, CurrentTime);
        for (const Window window : windows) {
            XDestroyWindow(display, window);
        }
        XCloseDisplay(display);
    }

    std::vector<MonitorPlace> cover() override
    {
        std::vector<MonitorPlace> places;
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display, screen);
        for (const Monitor& monitor : list()) {
            const Window window = XCreateWindow(
                display, RootWindow(display, screen), monitor.x, monitor.y, static_cast<unsigned>(monitor.width),
                static_cast<unsigned>(monitor.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                CWOverrideRedirect | CWBackPixel, &attributes);
            XStoreName(display, window, "mosaicDrift");
            XMapRaised(display, window);
            windows.push_back(window);
            char id[32];
            std::snprintf(id, sizeof id, "0x%lx", window);
            places.push_back({{{"XSCREENSAVER_WINDOW", id}}, monitor});
        }
        XSync(display, False);
        grab();
        return places;
    }

    int inputDescriptor() const override { return ConnectionNumber(display); }

    bool stopInputArrived() override
    {
        bool stop = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            stop = stop || event.type == KeyPress || event.type == ButtonPress || event.type == ButtonRelease;
        }
        return stop;
    }

private:
    // Another client may hold the keyboard for a moment (a menu, a key binding in progress).
    // Without the grab, keys go to the focus, which is then put on the first window.
    void grab()
    {
        const Window first = windows.front();
        const auto giveUp = std::chrono::steady_clock::now() + grabPatience;
        bool keyboard = false;
        bool pointer = false;
        while (true) {
            keyboard = keyboard ||
                       XGrabKeyboard(display, first, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
            pointer = pointer || XGrabPointer(display, first, False, ButtonPressMask | ButtonReleaseMask,
                                              GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
            if ((keyboard && pointer) || std::chrono::steady_clock::now() >= giveUp) {
                break;
            }
            std::this_thread::sleep_for(grabRetry);
        }
        if (!keyboard) {
            XSetInputFocus(display, first, RevertToParent, CurrentTime);
        }
        XFlush(display);
    }

    Display* display;
    std::vector<Window> windows;
};

}

std::unique_ptr<Monitors> x11Monitors()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    std::vector<Monitor> found = findMonitors(display);
    return std::make_unique<X11Monitors>(display, std::move(found));
}
