#pragma once

#include <string>

class Desktop;

// Runs the screen saver on the configuration read from `readPath` (`configPath` when empty). A
// missing setting resets the file at `configPath` to the defaults (keeping the old one as
// configPath + ".bak") and asks for a restart. Returns 0, or 1 when a setting was refused or the
// reset could not write the file.
int runCommand(const std::string& configPath, Desktop& desktop, const std::string& readPath = {});

// Backs the old file up and writes the defaults, with the two messages around it.
int resetConfiguration(const std::string& configPath, Desktop& desktop);
