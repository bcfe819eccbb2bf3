#pragma once

#include "config/ConfigChoice.h"

#include <string>

class Desktop;

// Asks the desktop to open the configuration file with its associated program, writing the
// shipped configuration or the defaults there first when there is no file yet. Returns 0, or 1
// when the file could not be written or the request could not be made (said on standard error
// and in a box).
int openConfig(const ConfigChoice& config, Desktop& desktop);

// What the host starts. The second character of the first argument, in either case, selects
// the command: "c" configure, "s" run. Returns 1 without arguments, otherwise the command's
// status: 0, or 1 when the run command refused a setting or could not reset the file, or the
// configure command could not ask the desktop.
int entry(int argc, char** argv, Desktop& desktop);
