#include "platform/WindowsMonitors.h"

#include <windows.h>

namespace {

BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT area, LPARAM data)
{
    auto* found = reinterpret_cast<std::vector<Monitor>*>(data);
    found->push_back({area->left, area->top, area->right - area->left, area->bottom - area->top});
    return TRUE;
}

}

// The monitors of the desktop in the system's order, in pixels of their own (the program is
// aware of each monitor's scale through its manifest).
std::unique_ptr<Monitors> Monitors::ofDisplay()
{
    std::vector<Monitor> found;
    if (!EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&found))) {
        return nullptr;
    }
    return std::make_unique<WindowsMonitors>(std::move(found));
}

std::vector<MonitorPlace> WindowsMonitors::cover()
{
    std::vector<MonitorPlace> places;
    for (const Monitor& monitor : list()) {
        places.push_back({{{"SDL_VIDEO_WINDOW_POS", std::to_string(monitor.x) + "," + std::to_string(monitor.y)}}, monitor});
    }
    return places;
}
