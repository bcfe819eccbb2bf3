#pragma once

#include "platform/Monitors.h"
#include "platform/Processes.h"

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
int leadSavers(Monitors& monitors, const std::string& program, const std::vector<std::string>& arguments);

// The platform's processes for the leader of the savers on `monitors`: their wait hears the
// monitors too. Null, after saying why on standard error, when the leader could not keep its
// savers tied to it.
std::unique_ptr<Processes> saverProcesses(const Monitors& monitors);

// The file of the program this process runs, to start it again; `started` names it when the
// system cannot tell.
std::string thisProgram(const std::string& started);

// In a saver that a leader started: the monitor it shows on and its number, with its life tied
// to the leader's from here on (a leader already gone ends it at once). Nothing in any other
// process.
std::optional<MonitorShare> followLeader();
