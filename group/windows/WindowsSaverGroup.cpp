#include "group/FollowerVariable.h"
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
    return processes;
}

std::optional<MonitorShare> followLeader()
{
    std::optional<Follower> follower = parseFollower(std::getenv(followerVariable));
    if (!follower) {
        return std::nullopt;
    }
    follower->share.window = MonitorWindow::Frameless;
    return follower->share;
}
