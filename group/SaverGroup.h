#pragma once

// group/: one saver per monitor. The process a host starts finds the display's monitors
// (Monitors.h), starts a saver for each and leads them (this header, Leader.h), follows the
// monitors as they come and go (LayoutChange.h); the monitors' calls lie in x11/, wayland/ and
// windows/, the group's processes in posix/ and windows/.

#include "group/DisplayClaim.h"
#include "group/Monitors.h"
#include "system/Processes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One saver per monitor, each a process of its own that this process starts and leads (see
// Leader for what ends them); no saver outlives the leader, however the leader ends.

// Covers the monitors, starts `program` with `arguments` (the first is its name) once for each,
// and waits. Returns 0 when they were ended as a saver is ended; 1 when one of them failed, after
// passing on what that one printed (what the others printed is dropped, so a failure is
// reported once).
int leadSavers(Monitors& monitors, DisplayClaim* claim, const std::string& program,
               const std::vector<std::string>& arguments);

// The platform's processes for the leader of the savers on `monitors`: their wait hears the
// monitors too. Null, after saying why on standard error, when the leader could not keep its
// savers tied to it.
std::unique_ptr<Processes> saverProcesses(const Monitors& monitors);

// In a saver that a leader started: the monitor it shows on and its number, with its life tied
// to the leader's from here on (a leader already gone ends it at once). Nothing in any other
// process.
std::optional<MonitorShare> followLeader();
