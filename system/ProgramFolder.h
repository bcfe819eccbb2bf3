#pragma once

#include <string>
#include <string_view>

// Where the program lies, as its configuration is chosen from it (config/ConfigChoice.h): pure
// decisions, which system/posix/ feeds with what the system tells.

// The program's own path on a POSIX system: `argumentZero` where it names a folder
// ("./mosaicDrift", "build/mosaicDrift", a full path); a bare name, which the shell found on
// PATH, names no folder, and is the program's own file as the system tells it (`ownFile`, from
// /proc/self/exe), so that the program finds the same folder however it was started. A bare name
// stays what it is where the system tells nothing.
std::string posixProgramPath(std::string_view argumentZero, std::string_view ownFile);

// Whether a program in `folder` (an absolute path, "." and ".." taken out) lies in a folder of
// the system's, where a program never writes beside itself: under /usr, /bin, /sbin or /opt,
// where a package installs it for every user, or in any folder this user does not own.
bool isPosixSystemFolder(std::string_view folder, bool ownedByThisUser);
