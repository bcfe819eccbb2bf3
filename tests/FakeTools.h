#pragma once

#include "Process.h"

#include <filesystem>
#include <string>
#include <vector>

// A folder of stand-ins for the desktop's programs (xdg-open, zenity, kdialog, xmessage), to be
// put first on PATH. Each records its name and arguments in a log, prints FAKE_<NAME>_SAYS on
// its standard error and exits with the status named by FAKE_<NAME>_STATUS (0 when unset). With
// FAKE_HOLD_DIR set, each waits before it ends until a file named after the process that
// started it appears there, and removes it: a box held open until the test releases it.
class FakeTools {
public:
    explicit FakeTools(const std::filesystem::path& folder,
                       const std::vector<std::string>& names = {"xdg-open", "zenity", "kdialog", "xmessage"});

    const std::filesystem::path& bin() const { return folder; }
    // Only the stand-ins: no real dialog tool on this machine can answer in their place.
    std::string path() const { return folder.string(); }
    std::string log() const { return (folder / "calls.log").string(); }
    // Each call: the program's name, then its arguments.
    std::vector<std::vector<std::string>> calls() const;
    // An environment with the stand-ins first on PATH and a display that only they use.
    Environment environment() const;

private:
    std::filesystem::path folder;
};
