/*
 * Supplies the process runner for a group of savers on Windows, and reads from the environment the
 * monitor share handed to a saver that follows a leader.
 */
#include "group/Follower.h"
#include "group/SaverGroup.h"
#include "system/windows/WindowsProcesses.h"

#include <windows.h>

#include <cstdlib>
#include <iostream>

std::unique_ptr<Processes> saverProcesses(const Monitors&)
{
    auto processes = windowsProcesses();
    if (!processes) {
        std::cerr << "mosaicDrift: cannot tie the savers of the monitors together (error " << GetLastError() << ")"
                  << std::endl;
    }
    // Still null after a failure, which is only reported above, so the caller must check it.
    return processes;
}

std::optional<MonitorShare> followLeader()
{
    const std::optional<Follower> follower = readFollower(std::getenv(handover::monitorVariable));
    if (!follower) {
        return std::nullopt;
    }
    return follower->share;
}
