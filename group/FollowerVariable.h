#pragma once

#include "group/Monitors.h"

#include <charconv>
#include <string_view>
#include <optional>
#include <string>

// The variable a leader starts each monitor's saver with: the leader's process id and the
// monitor's share, "LEADER INDEX X Y WIDTH HEIGHT" in decimal.
inline constexpr const char* followerVariable = "MOSAICDRIFT_MONITOR";

struct Follower {
    long leader = 0;
    MonitorShare share;
};

inline std::string describeFollower(const Follower& follower)
{
    const Monitor& place = follower.share.monitor;
    return std::to_string(follower.leader) + " " + std::to_string(follower.share.index) + " " + std::to_string(place.x) + " " + std::to_string(place.y) + " " +
           std::to_string(place.width) + " " + std::to_string(place.height);
}

namespace followerDetail {

// Reads one whole number up to the next space (to the end, for the last field).
template <typename Number>
bool readField(std::string_view& rest, Number& number, bool last)
{
    const std::size_t length = last ? rest.size() : rest.find(' ');
    if (length == std::string_view::npos || length == 0) {
        return false;
    }
    const auto [stop, error] = std::from_chars(rest.data(), rest.data() + length, number);
    if (error != std::errc() || stop != rest.data() + length) {
        return false;
    }
    rest.remove_prefix(last ? length : length + 1);
    return true;
}

}

// The follower a value describes, or nothing for any other text.
inline std::optional<Follower> parseFollower(const char* text)
{
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string_view rest = text;
    Follower follower;
    Monitor& place = follower.share.monitor;
    using followerDetail::readField;
    if (!readField(rest, follower.leader, false) || !readField(rest, follower.share.index, false) ||
        !readField(rest, place.x, false) ||
        !readField(rest, place.y, false) || !readField(rest, place.width, false) ||
        !readField(rest, place.height, true) || follower.leader <= 0 || follower.share.index < 0 || place.width <= 0 || place.height <= 0) {
        return std::nullopt;
    }
    return follower;
}
