#pragma once

#include "idle/IdleSession.h"
#include "system/Processes.h"

#include <chrono>
#include <optional>
#include <string>

class ConfigFile;

// The idle watcher's delay: the saver's configuration's idleDelay, in seconds, from 1 to a day,
// read as every setting of the file is (the whole number the value starts with).
// When the file has none, five minutes or one minute before the desktop blanks the screen
// (`blank`), whichever comes first, and never less than a minute. Nothing, after saying why on
// standard error, when the value is not such a number.
std::optional<std::chrono::seconds> idleDelayOf(const ConfigFile& config,
                                                std::optional<std::chrono::seconds> blank = std::nullopt);
// The delay when the user sets none.
std::chrono::seconds defaultIdleDelay(std::optional<std::chrono::seconds> blank);

// Follows the configuration as it changes: `reread` tells the new delay when the file's changed
// it, and nothing otherwise. A value it refuses is said once (idleDelayOf says why), and the
// delay it had is kept.
class DelayFollower {
public:
    DelayFollower(std::chrono::seconds delay, std::optional<std::chrono::seconds> blank) : delay(delay), blank(blank) {}
    std::optional<std::chrono::seconds> reread(const ConfigFile& config);
    std::chrono::seconds current() const { return delay; }

private:
    std::chrono::seconds delay;
    std::optional<std::chrono::seconds> blank;
    // The value refused last, so that it is said once.
    std::optional<std::string> refused;
};

// Watches the session until the watcher is asked to stop, starting `saver` with "/s" whenever
// the session has been idle for the delay and ending it at the next activity. Returns 0 once
// stopped (the saver it started has ended by then), or 1 when the session went away.
int watchIdle(const std::string& saver, Processes& processes, IdleSession& session, IdleNews& news);
