#pragma once

#include "platform/Monitors.h"

#include <cstddef>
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
