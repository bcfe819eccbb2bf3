#include "group/windows/WindowsMonitors.h"

#include "group/DisplayCheck.h"
#include "system/Handover.h"
#include "system/windows/HiddenWindow.h"
#include "system/windows/WindowsText.h"

#include <cstdlib>
#include <string_view>

namespace {

constexpr const wchar_t* listenerClass = L"mosaicDriftDisplayChanges";

// Each monitor with the name of its display device ("\\.\DISPLAY1").
BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT area, LPARAM data)
{
    auto* found = reinterpret_cast<std::vector<Monitor>*>(data);
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    const std::string name = GetMonitorInfoW(monitor, &info) ? narrow(info.szDevice) : std::string();
    found->push_back({area->left, area->top, area->right - area->left, area->bottom - area->top, name});
    return TRUE;
}

}

bool WindowsMonitors::enumerate(std::vector<Monitor>& found)
{
    found.clear();
    return EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&found)) != 0;
}

// The monitors of the desktop in the system's order, in pixels of their own (the program is
// aware of each monitor's scale through its manifest); none when SDL_VIDEODRIVER names a driver
// other than the desktop's own (the dummy driver's screen in memory shows on no monitor).
std::unique_ptr<Monitors> Monitors::ofDisplay()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string_view named = driver != nullptr ? driver : "";
    if (!named.empty() && named != "windib" && named != "directx") {
        return nullptr;
    }
    std::vector<Monitor> found;
    if (!WindowsMonitors::enumerate(found)) {
        return nullptr;
    }
    return std::make_unique<WindowsMonitors>(std::move(found));
}

WindowsMonitors::WindowsMonitors(std::vector<Monitor> found) : Monitors(std::move(found))
{
    listener = hiddenListener(listenerClass, hear, this);
}

WindowsMonitors::~WindowsMonitors()
{
    if (listener != nullptr) {
        DestroyWindow(listener);
    }
}

LRESULT CALLBACK WindowsMonitors::hear(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DISPLAYCHANGE) {
        if (auto* monitors = reinterpret_cast<WindowsMonitors*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            monitors->news = true;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

MonitorPlace WindowsMonitors::place(std::size_t index) const
{
    const Monitor& monitor = list()[index];
    return {{handover::windowPositionSetting(monitor.x, monitor.y)}, monitor};
}

Monitors::Heard WindowsMonitors::listen()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    Heard heard;
    heard.layoutNews = news;
    news = false;
    return heard;
}

bool WindowsMonitors::refresh()
{
    std::vector<Monitor> found;
    return enumerate(found) && replace(std::move(found));
}

std::string unusableDisplay() { return {}; }
