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
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}

// The display the runtime will choose: the one SDL_VIDEODRIVER names, otherwise X11 when there is
// an X display (both runtimes take it first, on a Wayland desktop through Xwayland), otherwise
// Wayland. Any other driver shows on no monitor of ours.
std::unique_ptr<Monitors> Monitors::ofDisplay()
{
    const std::string_view driver = variable("SDL_VIDEODRIVER");
    if (driver == "x11" || (driver.empty() && !variable("DISPLAY").empty())) {
        return x11Monitors();
    }
    if (driver == "wayland" || (driver.empty() && !variable("WAYLAND_DISPLAY").empty())) {
        return waylandMonitors();
    }
    return nullptr;
}

std::string unreachableDisplay()
{
    const std::string_view driver = variable("SDL_VIDEODRIVER");
    const std::string_view x11 = driver.empty() || driver == "x11" ? variable("DISPLAY") : std::string_view();
    const std::string_view wayland =
        driver.empty() || driver == "wayland" ? variable("WAYLAND_DISPLAY") : std::string_view();
    if (x11.empty() && wayland.empty()) {
        return {};
    }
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
