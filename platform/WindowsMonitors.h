#pragma once

#include "platform/Monitors.h"

// Windows' monitors: each saver opens a window without a frame over its monitor, at the place
// SDL_VIDEO_WINDOW_POS gives the video library, and hears its own keys and buttons.
class WindowsMonitors final : public Monitors {
public:
    explicit WindowsMonitors(std::vector<Monitor> found) : Monitors(std::move(found)) {}

    std::vector<MonitorPlace> cover() override;
};
