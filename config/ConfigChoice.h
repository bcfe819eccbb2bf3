#pragma once

#include <string>

// The configuration file's path beside the program: the program path up to and including its
// last "/" or "\", then "mosaicDrift.conf"; the bare name when the path holds neither.
std::string configPathFor(const std::string& programPath);

// The configuration of this start, decided once. `path` is the file that the run reads, the
// reset writes and /c opens: the file beside the program (programPath, which is the same however
// the program was started) when it is there or this user may create it there, and that folder is
// not one of the system's (isSystemFolder: a package's, or another user's); otherwise, for a
// program installed for every user, the user's own file (see userConfigPath), whose folder is
// made for the user alone once a file is written there (makeFolderToWrite). `shipped` is, in that last case, the configuration that a package
// installed for every user (see systemConfigPath): while the user's own file does not exist, the
// run reads it and /c starts the user's file as its copy.
struct ConfigChoice {
    std::string path;
    std::string shipped;

    // The file that the run reads.
    std::string toRead() const;
};
ConfigChoice chooseConfig(const std::string& programPath);

// Before the file at `path` is written: where it is the user's own, makes its folder for the
// user alone (mode 0700); a start that only reads leaves the home as it was.
void makeFolderToWrite(const std::string& path);

// True when nothing, not even a link to nothing, lies at `path`.
bool nothingAt(const std::string& path);
