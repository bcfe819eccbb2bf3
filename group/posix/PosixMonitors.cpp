/*
 * Chooses between X11 and Wayland from the environment and hands out the matching monitors and
 * claim. Both factories ask the same function, so with an unchanged environment the two belong to
 * the same kind of display. The check for an unusable display goes further: it really connects,
 * gathers what it learns in a DisplayLook and leaves the verdict to displayProblem.
 */
#include "group/LinuxMonitors.h"

#include "group/DisplayCheck.h"

#include <X11/Xlib.h>
#include <wayland-client.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// An unset variable and an empty one both give an empty view. The view points into the
// environment, so it must not be kept across a change to that variable.
std::string_view variable(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}

LinuxDisplay displayToShowOn()
{
    const std::string_view driver = variable("SDL_VIDEODRIVER");
    // With no driver named, DISPLAY goes first: a session that sets both it and WAYLAND_DISPLAY
    // gets X11. Any other named driver, such as "dummy", ends at Neither even when both are set.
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

namespace {

// The Wayland display's globals that the runtime's start-up needs, after one round trip.
void lookAtWayland(wl_display* display, DisplayLook& look)
{
    wl_registry* registry = wl_display_get_registry(display);
    static constexpr wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            auto& seen = *static_cast<DisplayLook*>(data);
            const std::string_view name = interface;
            // Called once per global, so a flag already set has to survive the names that follow.
            seen.waylandSeat = seen.waylandSeat || name == wl_seat_interface.name;
            seen.waylandOutput = seen.waylandOutput || name == wl_output_interface.name;
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &look);
    // The listener runs during this call; if the round trip fails early, flags not yet set stay as
    // they were.
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
}

}

std::string unusableDisplay()
{
    const std::string_view driver = variable("SDL_VIDEODRIVER");
    DisplayLook look;
    look.x11 = driver.empty() || driver == "x11" ? variable("DISPLAY") : std::string_view();
    look.wayland = driver.empty() || driver == "wayland" ? variable("WAYLAND_DISPLAY") : std::string_view();
    if (!look.x11.empty()) {
        if (Display* display = XOpenDisplay(nullptr)) {
            look.x11Opens = true;
            XCloseDisplay(display);
        }
    }
    // Wayland is tried only when X11 did not open, the same preference as in displayToShowOn.
    if (!look.wayland.empty() && !look.x11Opens) {
        if (wl_display* display = wl_display_connect(nullptr)) {
            look.waylandOpens = true;
            lookAtWayland(display, look);
            wl_display_disconnect(display);
        }
    }
    return displayProblem(look);
}
