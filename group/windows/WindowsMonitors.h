#pragma once

#include "group/Monitors.h"

#include <windows.h>

// Windows' monitors: each saver opens a window without a frame over its monitor, at the place
// SDL_VIDEO_WINDOW_POS gives the video library, and hears its own keys and buttons. A hidden
// window of the leader's hears WM_DISPLAYCHANGE, which the system sends to every top-level
// window when a monitor comes, goes or changes its mode; the messages are taken in listen(), or
// by the video library's own pump in a saver that runs alone.
class WindowsMonitors final : public Monitors {
public:
    explicit WindowsMonitors(std::vector<Monitor> found);
    ~WindowsMonitors() override;
    WindowsMonitors(const WindowsMonitors&) = delete;
    WindowsMonitors& operator=(const WindowsMonitors&) = delete;

    MonitorPlace place(std::size_t index) const override;
    Heard listen() override;
    bool refresh() override;

    // The desktop's monitors in the system's order; false when it cannot tell.
    static bool enumerate(std::vector<Monitor>& found);

private:
    static LRESULT CALLBACK hear(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND listener = nullptr;
    bool news = false;
};
