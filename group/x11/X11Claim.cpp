#include "group/DisplayClaim.h"
#include "group/LinuxMonitors.h"

#include <X11/Xlib.h>

#include <string>

namespace {

// The selection that the display's saver owns while it runs, one for each screen.
constexpr const char* saverSelection = "_MOSAICDRIFT_SAVER_S";

// On a connection of its own to the X server; the selection goes with its owner window, and with
// the connection at the latest.
class X11Claim final : public DisplayClaim {
public:
    explicit X11Claim(Display* display) : display(display) {}
    ~X11Claim() override
    {
        release();
        XCloseDisplay(display);
    }
    X11Claim(const X11Claim&) = delete;
    X11Claim& operator=(const X11Claim&) = delete;

    // The check and the claim are one step for the server, so two starts at once cannot both win.
    bool take() override
    {
        const int screen = DefaultScreen(display);
        const Atom selection = XInternAtom(display, (saverSelection + std::to_string(screen)).c_str(), False);
        XGrabServer(display);
        const bool free = XGetSelectionOwner(display, selection) == None;
        if (free) {
            owner = XCreateWindow(display, RootWindow(display, screen), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                  CopyFromParent, 0, nullptr);
            XSetSelectionOwner(display, selection, owner, CurrentTime);
        }
        XUngrabServer(display);
        XSync(display, False);
        return free;
    }

    // Destroying the window that owns the selection lets it go.
    void release() override
    {
        if (owner != None) {
            XDestroyWindow(display, owner);
            owner = None;
            XFlush(display);
        }
    }

private:
    Display* display;
    Window owner = None;
};

}

std::unique_ptr<DisplayClaim> x11Claim()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    return std::make_unique<X11Claim>(display);
}
