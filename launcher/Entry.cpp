#include "launcher/Entry.h"

#include "launcher/RunCommand.h"
#include "platform/Desktop.h"

#include <iostream>
#include <string_view>

namespace {

constexpr std::string_view configFileName = "mosaicDrift.conf";

char lowerCase(char letter)
{
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

}

std::string configPathFor(const std::string& programPath)
{
    const std::size_t separator = programPath.find_last_of("/\\");
    if (separator == std::string::npos) {
        return std::string(configFileName);
    }
    return programPath.substr(0, separator + 1) + std::string(configFileName);
}

int openConfig(const std::string& configPath, Desktop& desktop)
{
    const std::string failure = desktop.openWithDesktop(configPath);
    if (failure.empty()) {
        return 0;
    }
    const std::string line = "mosaicDrift: cannot open " + configPath + ": " + failure;
    std::cerr << line << std::endl;
    desktop.showMessage(line, "Error", MessageKind::Error);
    return 1;
}

int entry(int argc, char** argv, Desktop& desktop)
{
    if (argc < 2) {
        return 1;
    }
    const std::string configPath = configPathFor(argv[0] != nullptr ? argv[0] : "");
    const std::string_view commandSwitch = argv[1] != nullptr ? argv[1] : "";
    if (commandSwitch.size() < 2) {
        return 0;
    }
    switch (lowerCase(commandSwitch[1])) {
    case 'c':
        return openConfig(configPath, desktop);
    case 's':
        return runCommand(configPath, desktop);
    default:
        return 0;
    }
}
