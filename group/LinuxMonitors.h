#pragma once

#include "group/DisplayClaim.h"
#include "group/Monitors.h"

// The display the runtime will choose: the one SDL_VIDEODRIVER names, otherwise X11 when there is
// an X display (both runtimes take it first, on a Wayland desktop through Xwayland), otherwise
// Wayland. Any other driver shows on no monitor of ours.
enum class LinuxDisplay { X11, Wayland, Neither };
LinuxDisplay displayToShowOn();

// The two displays a Linux saver may show on, their monitors and their claim; each is null when
// it cannot be asked.
std::unique_ptr<Monitors> x11Monitors();
std::unique_ptr<Monitors> waylandMonitors();
std::unique_ptr<DisplayClaim> x11Claim();
std::unique_ptr<DisplayClaim> waylandClaim();
