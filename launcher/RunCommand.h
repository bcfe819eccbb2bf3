#pragma once

#include <string>
#include <vector>

class Desktop;

// Runs the screen saver on the configuration read from `readPath` (`configPath` when empty). A
// missing setting resets the file at `configPath` to the defaults (keeping the old one as
// configPath + ".bak") and asks for a restart. Returns 0, or 1 when a setting was refused or the
// reset could not write the file. With the program's `arguments`, on a display of several
// monitors and outside a host's window, it starts the program again for each monitor and leads
// those savers; without them it runs one saver.
int runCommand(const std::string& configPath, Desktop& desktop, const std::string& readPath = {},
               const std::vector<std::string>& arguments = {});

// Backs the old file up and writes the defaults, with the two messages around it.
int resetConfiguration(const std::string& configPath, Desktop& desktop);
