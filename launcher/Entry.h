#pragma once

#include <string>

class Desktop;

// The configuration file's path beside the program: the program path up to and including its
// last "/" or "\", then "mosaicDrift.conf"; the bare name when the path holds neither.
std::string configPathFor(const std::string& programPath);

// Asks the desktop to open the configuration file with its associated program. Returns 0, or 1
// when the request could not be made (said on standard error and in a box).
int openConfig(const std::string& configPath, Desktop& desktop);

// What the host starts. The second character of the first argument, in either case, selects
// the command: "c" configure, "s" run. Returns 1 without arguments, otherwise the command's
// status: 0, or 1 when the run command refused a setting or could not reset the file, or the
// configure command could not ask the desktop.
int entry(int argc, char** argv, Desktop& desktop);
