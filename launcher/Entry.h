#pragma once

#include <string>

class Desktop;

// The configuration file's path beside the program: the program path up to and including its
// last "/" or "\", then "mosaicDrift.conf"; the bare name when the path holds neither.
std::string configPathFor(const std::string& programPath);

// The configuration of this start, decided once. `path` is the file that the run reads, the
// reset writes and /c opens: the file beside the program when it is there or this user may
// create it there (a program in a folder of the user's own, or started by a bare name from the
// working directory); otherwise, for a program installed for every user, the user's own file
// (see userConfigPath), whose folder is made for the user alone. `shipped` is, in that last
// case, the configuration that a package installed for every user (see systemConfigPath): while
// the user's own file does not exist, the run reads it and /c starts the user's file as its copy.
struct ConfigChoice {
    std::string path;
    std::string shipped;

    // The file that the run reads.
    std::string toRead() const;
};
ConfigChoice chooseConfig(const std::string& programPath);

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
