#include "surface/DisplayTiming.h"

#include "surface/SdlSurface.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <thread>
#include <vector>

namespace {

// A window gone meanwhile is no reason to end the program: its monitor is then unknown.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// The rate of the CRTC that shows most of the area, asked on a connection of its own: RandR's
// CRTCs carry the modes, and a monitor of the group is one CRTC or a part of one.
double crtcRefreshHz(Display* display, Rect area)
{
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr) {
        return 0;
    }
    std::vector<Rect> shown;
    std::vector<double> rates;
    for (int index = 0; index < resources->ncrtc; ++index) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[index]);
        if (crtc == nullptr) {
            continue;
        }
        for (int mode = 0; crtc->mode != None && mode < resources->nmode; ++mode) {
            const XRRModeInfo& info = resources->modes[mode];
            if (info.id == crtc->mode) {
                shown.push_back({crtc->x, crtc->y, crtc->x + static_cast<int>(crtc->width),
                                 crtc->y + static_cast<int>(crtc->height)});
                rates.push_back(modeRefreshHz(info.dotClock, info.hTotal, info.vTotal,
                                              (info.modeFlags & RR_Interlace) != 0,
                                              (info.modeFlags & RR_DoubleScan) != 0));
            }
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    const int showing = monitorShowing(area, shown.data(), static_cast<int>(shown.size()));
    return showing >= 0 ? rates[static_cast<std::size_t>(showing)] : 0;
}

// Where SDL's window lies on the screen; the screen's corner when SDL does not say.
Rect windowArea(Display* display, const SDL_Surface& screen)
{
    int x = 0;
    int y = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 && info.info.x11.window != None) {
        Window child = None;
        XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    }
    return {x, y, x + screen.w, y + screen.h};
}

class LinuxDisplayTiming final : public DisplayTiming {
public:
    explicit LinuxDisplayTiming(double hz) : hz(hz) {}
    double reportedRefreshHz() const override { return hz; }
    void sleepUntil(RefreshClock::Clock::time_point until, FlipWait::Kind) override
    {
        std::this_thread::sleep_until(until);
    }

private:
    double hz;
};

}

// On X11 the rate of the monitor that shows SDL's window; elsewhere (a Wayland compositor whose
// pace the runtime was told not to keep) unknown.
std::unique_ptr<DisplayTiming> DisplayTiming::forScreen(const SDL_Surface& screen)
{
    double hz = 0;
    if (videoDriver() == "x11") {
        if (Display* display = XOpenDisplay(nullptr)) {
            const auto previous = XSetErrorHandler(ignoreError);
            int eventBase = 0;
            int errorBase = 0;
            int major = 0;
            int minor = 0;
            // CRTCs came with RandR 1.2.
            if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
                (major > 1 || minor >= 2)) {
                hz = crtcRefreshHz(display, windowArea(display, screen));
            }
            XSync(display, False);
            XSetErrorHandler(previous);
            XCloseDisplay(display);
        }
    }
    return std::make_unique<LinuxDisplayTiming>(hz);
}
