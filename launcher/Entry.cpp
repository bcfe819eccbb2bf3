#include "launcher/Entry.h"

#include "config/ConfigFile.h"
#include "launcher/DefaultConfig.h"
#include "launcher/RunCommand.h"
#include "system/Desktop.h"
#include "system/Utf8Path.h"

#include <filesystem>
#include <iostream>
#include <string_view>

namespace {

char lowerCase(char letter) { return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter; }

int reportOpenFailure(const std::string& configPath, const std::string& reason, Desktop& desktop)
{
    const std::string line = "mosaicDrift: cannot open " + configPath + ": " + reason;
    std::cerr << line << std::endl;
    desktop.showMessage(line, "Error", MessageKind::Error);
    return 1;
}

}

int openConfig(const ConfigChoice& config, Desktop& desktop)
{
    // A file that is not there yet cannot be opened: it starts as a copy of the shipped
    // configuration, or as the defaults.
    const std::string& path = config.path;
    if (nothingAt(path)) {
        makeFolderToWrite(path);
        // A shipped file that is gone by now leaves the defaults, never an empty copy.
        const bool copyShipped = !config.shipped.empty() && !nothingAt(config.shipped);
        std::string shipped;
        if (copyShipped) {
            if (const std::string refused = ConfigFile::readText(config.shipped, shipped); !refused.empty()) {
                return reportOpenFailure(path, "cannot copy " + config.shipped + ": the file is " + refused, desktop);
            }
        }
        const WriteFailure written = copyShipped ? replaceFile(path, shipped) : writeDefaultConfig(path);
        if (written) {
            return reportOpenFailure(path, "cannot write the defaults there: " + written.reason, desktop);
        }
    }
    const std::string failure = desktop.openWithDesktop(path);
    return failure.empty() ? 0 : reportOpenFailure(path, failure, desktop);
}

int entry(int argc, char** argv, Desktop& desktop)
{
    if (argc < 2) {
        return 1;
    }
    const std::string_view commandSwitch = argv[1] != nullptr ? argv[1] : "";
    const char command = commandSwitch.size() < 2 ? '\0' : lowerCase(commandSwitch[1]);
    // Any other switch (the Windows dialog's /p preview among them) reads, writes and makes
    // nothing: the configuration is chosen, and its folder made, only for a command that uses it.
    if (command != 'c' && command != 's') {
        return 0;
    }
    const ConfigChoice config = chooseConfig(argv[0] != nullptr ? argv[0] : "");
    if (command == 'c') {
        return openConfig(config, desktop);
    }
    return runCommand(config.path, desktop, config.toRead(), std::vector<std::string>(argv, argv + argc));
}
