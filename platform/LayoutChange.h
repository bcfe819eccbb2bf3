#pragma once

#include "platform/Monitors.h"

#include <cstddef>
#include <optional>
#include <vector>

// What the savers do when the monitors change from `before` to `after`: the saver of each
// monitor of `before` that is not in `after` ends (`ended`, its positions in `before`), and each
// monitor of `after` that was not in `before` gets a saver (`started`, its positions in `after`).
// A monitor is known by its rectangle, so one that moved or changed size is both ended and
// started; one that stays keeps its saver. Each rectangle is matched once, so of two identical
// monitors on one side only as many are kept as the other side has.
struct LayoutChange {
    std::vector<std::size_t> ended;
    std::vector<std::size_t> started;

    bool operator==(const LayoutChange&) const = default;
};

LayoutChange changeOf(const std::vector<Monitor>& before, const std::vector<Monitor>& after);

// The change for savers that each cover the `monitor` of their own, but for those already
// `retired` (ending for a monitor that went), which count as covering nothing: `ended` holds
// positions in `savers`.
template <typename Saver>
LayoutChange changeForSavers(const std::vector<Saver>& savers, const std::vector<Monitor>& after)
{
    std::vector<std::size_t> active;
    std::vector<Monitor> covered;
    for (std::size_t i = 0; i < savers.size(); ++i) {
        if (!savers[i].retired) {
            active.push_back(i);
            covered.push_back(savers[i].monitor);
        }
    }
    LayoutChange change = changeOf(covered, after);
    for (std::size_t& ended : change.ended) {
        ended = active[ended];
    }
    return change;
}

// How the saver of a display's only monitor shows: full screen, unless the screen that a
// full-screen window fills is more than the monitor; then the monitor is covered where it is, by
// a window of the saver's own over it.
enum class LoneSaver { FullScreen, InCover };
LoneSaver loneSaver(const Monitor& monitor, const std::optional<Monitor>& screen);
