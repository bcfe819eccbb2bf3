#pragma once

#include "idle/IdleWatch.h"

#include <chrono>
#include <optional>

// Whether the display sleeps, where the display tells no news of it and must be asked (the X
// server's DPMS): asked before a saver starts and at every input, and at a slow pace while a
// saver runs on a display that is on, so that a saver nobody sees goes within the pace. Never
// while the watcher waits with no saver, which then costs nothing; a display that sleeps is not
// asked again until input wakes it or the next idle time comes.
class PowerLook {
public:
    // One look is one round trip to the X server.
    static constexpr std::chrono::milliseconds pace{500};

    // Whether a display at DPMS power `level` (0 on, 1 standby, 2 suspend, 3 off) sleeps, with
    // its power management `enabled` or not (disabled, it is always on).
    static bool sleeps(int level, bool enabled) { return enabled && level != 0; }

    // What a look saw, as news for the watch when it is news.
    std::optional<IdleWatch::Event> saw(bool sleeping)
    {
        if (sleeping == asleep) {
            return std::nullopt;
        }
        asleep = sleeping;
        return asleep ? IdleWatch::Event::Asleep : IdleWatch::Event::Awake;
    }
    void saverRuns(bool runs) { running = runs; }
    // Whether to look at the pace now.
    bool paced() const { return running && !asleep; }

private:
    bool running = false;
    bool asleep = false;
};
