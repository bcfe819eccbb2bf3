/*
 * Ties the group to its processes on POSIX: the leader's wait also hears the monitors' descriptor,
 * and a saver checks that its leader is still its parent.
 */
#include "group/Follower.h"
#include "group/SaverGroup.h"
#include "system/posix/PosixProcesses.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

std::unique_ptr<Processes> saverProcesses(const Monitors& monitors)
{
    auto processes = std::make_unique<PosixProcesses>();
    if (!processes->ready()) {
        std::cerr << "mosaicDrift: cannot watch for signals: " << processes->whyNotReady() << std::endl;
        return nullptr;
    }
    // Monitors without a descriptor return -1, which must not be watched.
    if (monitors.descriptor() >= 0) {
        processes->watch({{monitors.descriptor(), false}});
    }
    return processes;
}

std::optional<MonitorShare> followLeader()
{
    const std::optional<Follower> follower = readFollower(std::getenv(handover::monitorVariable));
    if (!follower) {
        return std::nullopt;
    }
    // The leader started it killed with itself; one that is not its parent any more has gone.
    if (getppid() != static_cast<pid_t>(follower->leader)) {
        // Ends at once, without running exit handlers or static destructors.
        std::_Exit(0);
    }
    return follower->share;
}
