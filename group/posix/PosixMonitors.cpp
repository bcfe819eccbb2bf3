/*
 * Picks X11 or Wayland from the environment and hands out that display's monitors and claim. Both
 * factories go through displayToShowOn, so the claim is for the same display as the monitors. The
 * reachability check reads the same variables but goes further and opens a connection.
 */
#include "group/LinuxMonitors.h"

#include "group/DisplayCheck.h"

#include <X11/Xlib.h>
#include <wayland-client.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string_view variable(const char* name)
{
    // Unset and empty variables come out alike. The view points into the environment, so it holds
    // only until that variable is changed.
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}

LinuxDisplay displayToShowOn()
{
    const std::string_view driver = variable("SDL_VIDEODRIVER");
    // A named driver decides alone, even with DISPLAY unset; the display variables count only when
    // no driver is named.
    if (driver == "x11" || (driver.empty() && !variable("DISPLAY").empty())) {
        return LinuxDisplay::X11;
    }
    if (driver == "wayland" || (driver.empty() && !variable("WAYLAND_DISPLAY").empty())) {
        return LinuxDisplay::Wayland;
    }
    return LinuxDisplay::Neither;
}

std::unique_ptr<Monitors> Monitors::ofDisplay()
{
    switch (displayToShowOn()) {
    case LinuxDisplay::X11:
        return x11Monitors();
    case LinuxDisplay::Wayland:
        return waylandMonitors();
    default:
        return nullptr;
    }
}

std::unique_ptr<DisplayClaim> DisplayClaim::ofDisplay()
{
    switch (displayToShowOn()) {
    case LinuxDisplay::X11:
        return x11Claim();
    case LinuxDisplay::Wayland:
        return waylandClaim();
    default:
        return nullptr;
    }
}

std::string unreachableDisplay()
{
    const std::string_view driver = variable("SDL_VIDEODRIVER");
    // A driver other than these two leaves both names empty, so nothing is reported for it.
    const std::string_view x11 = driver.empty() || driver == "x11" ? variable("DISPLAY") : std::string_view();
    const std::string_view wayland =
        driver.empty() || driver == "wayland" ? variable("WAYLAND_DISPLAY") : std::string_view();
    if (x11.empty() && wayland.empty()) {
        return {};
    }
    // One display that answers is enough; each connection is only a test and is closed at once.
    // When both fail, the X11 one is named.
    if (!x11.empty()) {
        if (Display* display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            return {};
        }
    }
    if (!wayland.empty()) {
        if (wl_display* display = wl_display_connect(nullptr)) {
            wl_display_disconnect(display);
            return {};
        }
    }
    return x11.empty() ? "the display " + std::string(wayland) + " named by WAYLAND_DISPLAY"
                       : "the display " + std::string(x11) + " named by DISPLAY";
}
