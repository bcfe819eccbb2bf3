#include "launcher/RunCommand.h"

#include "launcher/DefaultConfig.h"
#include "platform/Desktop.h"
#include "saver/ScreenSaver.h"
#include "saver/UnusableSetting.h"
#include "saver/badConfigFile.h"

#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

constexpr const char* readProblemText = "having problems reading the configuration...\nresetting all to default values";
constexpr const char* readProblemCaption = "Error";
constexpr const char* resetDoneText = "Configuration has been reset...\n\nplease restart the screensaver";
constexpr const char* resetDoneCaption = "mosaicDrift";
constexpr const char* backupSuffix = ".bak";

// Copies an existing configuration to its backup. Returns the backup's path, or an empty path
// when there was nothing to keep; a copy that fails is reported through `failure`.
std::string keepBackup(const std::string& configPath, WriteFailure& failure)
{
    std::error_code error;
    if (!std::filesystem::exists(configPath, error)) {
        return {};
    }
    const std::string backupPath = configPath + backupSuffix;
    std::filesystem::copy_file(configPath, backupPath, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        failure.reason = "cannot keep a copy as " + backupPath + ": " + error.message();
        return {};
    }
    return backupPath;
}

}

int resetConfiguration(const std::string& configPath, Desktop& desktop)
{
    desktop.showMessage(readProblemText, readProblemCaption, MessageKind::Error);

    WriteFailure failure;
    const std::string backupPath = keepBackup(configPath, failure);
    if (!failure) {
        failure = writeDefaultConfig(configPath);
    }
    if (failure) {
        desktop.showMessage("The default configuration could not be written to " + configPath + ":\n" + failure.reason,
                            readProblemCaption, MessageKind::Error);
        return 1;
    }

    std::string doneText = resetDoneText;
    if (!backupPath.empty()) {
        doneText += "\n\nThe previous file was kept as " + backupPath;
    }
    desktop.showMessage(doneText, resetDoneCaption, MessageKind::Information);
    return 0;
}

int runCommand(const std::string& configPath, Desktop& desktop)
{
    try {
        ScreenSaver saver(configPath);
        saver.run();
        return 0;
    } catch (const badConfigFile&) {
        // The screen saver is gone, and no video mode was opened.
    } catch (const UnusableSetting& refused) {
        const std::string line = "mosaicDrift: " + configPath + ": " + refused.what;
        std::cerr << line << std::endl;
        desktop.showMessage(line, readProblemCaption, MessageKind::Error);
        return 1;
    }
    return resetConfiguration(configPath, desktop);
}
