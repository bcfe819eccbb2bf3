#include "launcher/Entry.h"

#include "launcher/DefaultConfig.h"
#include "launcher/RunCommand.h"
#include "platform/Desktop.h"
#include "platform/Utf8Path.h"

#include <filesystem>
#include <iostream>
#include <string_view>

namespace {

constexpr std::string_view configFileName = "mosaicDrift.conf";

char lowerCase(char letter)
{
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

bool nothingAt(const std::string& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(pathFromUtf8(path), error).type() == std::filesystem::file_type::not_found;
}

int reportOpenFailure(const std::string& configPath, const std::string& reason, Desktop& desktop)
{
    const std::string line = "mosaicDrift: cannot open " + configPath + ": " + reason;
    std::cerr << line << std::endl;
    desktop.showMessage(line, "Error", MessageKind::Error);
    return 1;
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

std::string chooseConfigPath(const std::string& programPath)
{
    const std::string beside = configPathFor(programPath);
    const std::string folder = utf8FromPath(pathFromUtf8(beside).parent_path());
    if (!nothingAt(beside) || canCreateFilesIn(folder.empty() ? "." : folder)) {
        return beside;
    }
    const std::string own = userConfigPath();
    if (own.empty()) {
        return beside;
    }
    makeFolderFor(own);
    return own;
}

int openConfig(const std::string& configPath, Desktop& desktop)
{
    // A file that is not there yet cannot be opened: it starts as the defaults.
    if (nothingAt(configPath)) {
        if (const WriteFailure written = writeDefaultConfig(configPath)) {
            return reportOpenFailure(configPath, "cannot write the defaults there: " + written.reason, desktop);
        }
    }
    const std::string failure = desktop.openWithDesktop(configPath);
    return failure.empty() ? 0 : reportOpenFailure(configPath, failure, desktop);
}

int entry(int argc, char** argv, Desktop& desktop)
{
    if (argc < 2) {
        return 1;
    }
    const std::string configPath = chooseConfigPath(argv[0] != nullptr ? argv[0] : "");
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
