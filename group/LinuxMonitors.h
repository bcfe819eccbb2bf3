#pragma once

#include "group/Monitors.h"

// The two displays a Linux saver may show on; each is null when it cannot be asked.
std::unique_ptr<Monitors> x11Monitors();
std::unique_ptr<Monitors> waylandMonitors();
