#include "group/LayoutChange.h"
#include "group/LinuxMonitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// How long the covers try to take the keyboard and the pointer from a client that holds them.
constexpr auto grabPatience = std::chrono::seconds(1);
constexpr auto grabRetry = std::chrono::milliseconds(50);

// Adds a monitor to a list, unless it has no pixels or is a clone (an output that shows what
// another shows: one saver serves both).
void addMonitor(std::vector<Monitor>& found, const Monitor& monitor)
{
    const bool clone =
        std::any_of(found.begin(), found.end(), [&](const Monitor& other) { return other.sameRectangle(monitor); });
    if (monitor.width > 0 && monitor.height > 0 && !clone) {
        found.push_back(monitor);
    }
}

// The monitors as RandR 1.5 lists them (a monitor may span several outputs, or be a part of one).
std::vector<Monitor> randrMonitors(Display* display)
{
    std::vector<Monitor> found;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        (major == 1 && minor < 5) || major < 1) {
        return found;
    }
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; i < count; ++i) {
        char* name = monitors[i].name != None ? XGetAtomName(display, monitors[i].name) : nullptr;
        addMonitor(found,
                   {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height, name != nullptr ? name : ""});
        if (name != nullptr) {
            XFree(name);
        }
    }
    XRRFreeMonitors(monitors);
    return found;
}

// The heads as Xinerama lists them.
std::vector<Monitor> xineramaHeads(Display* display)
{
    std::vector<Monitor> found;
    int eventBase = 0;
    int errorBase = 0;
    if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) {
        return found;
    }
    int count = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
    for (int i = 0; i < count; ++i) {
        addMonitor(found, {screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
    }
    XFree(screens);
    return found;
}

// The monitors to cover (see x11MonitorsToCover); the whole screen when neither list knows any.
std::vector<Monitor> findMonitors(Display* display)
{
    std::vector<Monitor> found = x11MonitorsToCover(randrMonitors(display), xineramaHeads(display));
    if (found.empty()) {
        const int screen = DefaultScreen(display);
        addMonitor(found, {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
    }
    return found;
}

// Windows of the leader's own over each monitor, which the window manager does not manage
// (override-redirect), so that no window manager can move them or put a panel over them; each
// monitor's saver draws in one as in a host's window. The keyboard and the pointer are grabbed
// on the root window, so a key or a button anywhere reaches the leader, whichever window has
// focus and whichever covers come and go. The windows select no input of their own: a button
// press goes to one client only, and without a grab it is the saver's, which then ends as it
// does on its own. The root window tells of changes in the layout: RandR's notifications, and
// a new size of the screen (which is all that a monitor set by a client brings).
class X11Monitors final : public Monitors {
public:
    // The layout is read once its changes are heard, so that no change falls between the two.
    explicit X11Monitors(Display* display) : Monitors({}), display(display), noPointer(invisibleCursor(display))
    {
        const Window root = DefaultRootWindow(display);
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        if (XRRQueryExtension(display, &randrEvents, &errorBase) && XRRQueryVersion(display, &major, &minor)) {
            const bool outputs = major > 1 || (major == 1 && minor >= 2);
            XRRSelectInput(display, root,
                           RRScreenChangeNotifyMask |
                               (outputs ? RRCrtcChangeNotifyMask | RROutputChangeNotifyMask : 0));
        } else {
            randrEvents = -1;
        }
        XSelectInput(display, root, StructureNotifyMask);
        XSync(display, False);
        refresh();
    }

    ~X11Monitors() override
    {
        XUngrabKeyboard(display, CurrentTime);
        XUngrabPointer(display, CurrentTime);
        for (const auto& [monitor, window] : covers) {
            XDestroyWindow(display, window);
        }
        XFreeCursor(display, noPointer);
        XCloseDisplay(display);
    }

    std::optional<Monitor> screen() const override
    {
        const int screen = DefaultScreen(display);
        return Monitor{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    }

    MonitorPlace cover(std::size_t index) override
    {
        const Monitor& monitor = list()[index];
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display, screen);
        attributes.cursor = noPointer;
        const Window window = XCreateWindow(display, RootWindow(display, screen), monitor.x, monitor.y,
                                            static_cast<unsigned>(monitor.width), static_cast<unsigned>(monitor.height),
                                            0, CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect | CWBackPixel | CWCursor, &attributes);
        XStoreName(display, window, "mosaicDrift");
        XMapRaised(display, window);
        XSync(display, False);
        covers.emplace_back(monitor, window);
        return {{}, monitor, window};
    }

    void uncover(const Monitor& monitor) override
    {
        const auto cover =
            std::find_if(covers.begin(), covers.end(), [&](const auto& c) { return c.first == monitor; });
        if (cover != covers.end()) {
            XDestroyWindow(display, cover->second);
            covers.erase(cover);
            XFlush(display);
        }
    }

    // Another client may hold the keyboard for a moment (a menu, a key binding in progress).
    // Without the grab, keys go to the focus, which is then put on the first cover.
    void holdInput() override
    {
        const Window root = DefaultRootWindow(display);
        const auto giveUp = std::chrono::steady_clock::now() + grabPatience;
        bool keyboard = false;
        bool pointer = false;
        while (true) {
            keyboard = keyboard ||
                       XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
            pointer = pointer || XGrabPointer(display, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                                              GrabModeAsync, None, noPointer, CurrentTime) == GrabSuccess;
            if ((keyboard && pointer) || std::chrono::steady_clock::now() >= giveUp) {
                break;
            }
            std::this_thread::sleep_for(grabRetry);
        }
        if (!keyboard && !covers.empty()) {
            XSetInputFocus(display, covers.front().second, RevertToParent, CurrentTime);
        }
        XFlush(display);
    }

    int descriptor() const override { return ConnectionNumber(display); }

    Heard listen() override
    {
        Heard heard;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            heard.stopInput =
                heard.stopInput || event.type == KeyPress || event.type == ButtonPress || event.type == ButtonRelease;
            const bool randr = randrEvents >= 0 && (event.type == randrEvents + RRScreenChangeNotify ||
                                                    event.type == randrEvents + RRNotify);
            if (randr) {
                XRRUpdateConfiguration(&event);
            }
            heard.layoutNews = heard.layoutNews || randr || event.type == ConfigureNotify;
        }
        return heard;
    }

    // Xlib reads events that come with the answers it waits for into its own queue.
    bool queued() const override { return XQLength(display) > 0; }

    bool refresh() override { return replace(findMonitors(display)); }

private:
    // A pointer of one transparent pixel: the covers show it, and so does the grab wherever the
    // pointer goes, until the grab and the covers go with the leader.
    static Cursor invisibleCursor(Display* display)
    {
        const char nothing[1] = {0};
        const Pixmap pixmap = XCreateBitmapFromData(display, DefaultRootWindow(display), nothing, 1, 1);
        XColor black{};
        const Cursor cursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
        XFreePixmap(display, pixmap);
        return cursor;
    }

    Display* display;
    Cursor noPointer;
    int randrEvents = -1;
    std::vector<std::pair<Monitor, Window>> covers;
};

}

std::unique_ptr<Monitors> x11Monitors()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    return std::make_unique<X11Monitors>(display);
}
