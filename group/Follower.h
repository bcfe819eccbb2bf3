#pragma once

#include "group/Monitors.h"
#include "system/Handover.h"

#include <optional>

// A saver that follows a leader: the leader's process id and the monitor it was given.
struct Follower {
    long leader = 0;
    MonitorShare share;
};

// What a leader starts a follower with (MOSAICDRIFT_MONITOR).
inline handover::Setting followerSetting(const Follower& follower)
{
    const Monitor& place = follower.share.monitor;
    return handover::monitorSetting(
        {follower.leader, follower.share.index, place.x, place.y, place.width, place.height, follower.share.drawScale});
}

// The follower a value of MOSAICDRIFT_MONITOR describes, or nothing for any other text.
inline std::optional<Follower> readFollower(const char* text)
{
    const std::optional<handover::MonitorOfLeader> given = handover::readMonitor(text);
    if (!given) {
        return std::nullopt;
    }
    Follower follower;
    follower.leader = given->leader;
    follower.share.index = given->index;
    follower.share.monitor.x = given->x;
    follower.share.monitor.y = given->y;
    follower.share.monitor.width = given->width;
    follower.share.monitor.height = given->height;
    follower.share.drawScale = given->scale;
    return follower;
}
