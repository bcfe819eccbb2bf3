#include "platform/LinuxMonitors.h"

#include <cstdlib>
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
