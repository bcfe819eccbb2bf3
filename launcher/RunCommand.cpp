#include "launcher/RunCommand.h"

#include "config/ConfigChoice.h"
#include "config/ConfigFile.h"
#include "group/DisplayClaim.h"
#include "group/LayoutChange.h"
#include "group/Monitors.h"
#include "group/SaverGroup.h"
#include "launcher/DefaultConfig.h"
#include "saver/ScreenSaver.h"
#include "saver/Settings.h"
#include "saver/UnusableSetting.h"
#include "saver/badConfigFile.h"
#include "system/Desktop.h"
#include "system/Handover.h"
#include "system/HostWindow.h"
#include "system/System.h"
#include "system/Utf8Path.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr const char* readProblemText = "having problems reading the configuration...\nresetting all to default values";
constexpr const char* readProblemCaption = "Error";
constexpr const char* resetDoneText = "Configuration has been reset...\n\nplease restart the screensaver";
constexpr const char* resetDoneCaption = "mosaicDrift";
constexpr const char* backupSuffix = ".bak";

// Keeps an existing configuration as its backup, replacing an older backup (or a link of that
// name, never what it points to). Returns the backup's path, or an empty path when there was
// nothing to keep: no file, or a file that holds just the defaults, which must never push a
// user's file out of the backup. A backup that fails is reported through `failure`.
std::string keepBackup(const std::string& configPath, WriteFailure& failure)
{
    std::error_code error;
    if (!std::filesystem::exists(pathFromUtf8(configPath), error)) {
        return {};
    }
    std::string content;
    if (const std::string refused = ConfigFile::readText(configPath, content); !refused.empty()) {
        failure.reason = "cannot keep a copy: the file is " + refused;
        return {};
    }
    if (content == defaultConfigFileText()) {
        return {};
    }
    const std::string backupPath = configPath + backupSuffix;
    if (const WriteFailure written = replaceFile(backupPath, content)) {
        failure.reason = "cannot keep a copy as " + backupPath + ": " + written.reason;
        return {};
    }
    return backupPath;
}

}

int resetConfiguration(const std::string& configPath, Desktop& desktop)
{
    desktop.showMessage(readProblemText, readProblemCaption, MessageKind::Error);

    // Another start may have reset the file while the box was up: then there is nothing to do.
    if (holdsEverySetting(ConfigFile(configPath))) {
        desktop.showMessage(resetDoneText, resetDoneCaption, MessageKind::Information);
        return 0;
    }
    makeFolderToWrite(configPath);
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

namespace {

// Runs `run` on the settings read from `read` and answers what it throws: a missing setting
// resets the file at `configPath`, a refused one is said on standard error and in a box.
template <typename Run>
int answeringRefusals(const std::string& configPath, const std::string& read, Desktop& desktop, Run run)
{
    try {
        return run();
    } catch (const badConfigFile&) {
        // The screen saver is gone, and no video mode was opened.
    } catch (const HostWindow::Refused& refused) {
        std::cerr << "mosaicDrift: " << refused.what << std::endl;
        return 1;
    } catch (const UnusableSetting& refused) {
        const std::string line = "mosaicDrift: " + read + ": " + refused.what;
        std::cerr << line << std::endl;
        desktop.showMessage(line, readProblemCaption, MessageKind::Error);
        return 1;
    }
    return resetConfiguration(configPath, desktop);
}

// The saver of one of several monitors, started by the leader, which has read the settings and
// reset the file already: a refusal now (the file changed in between) is said on standard error
// for the leader to pass on, and the file is not reset again.
int runOnMonitor(const std::string& read, const MonitorShare& share, const std::optional<WindowToDrawIn>& hostWindow)
{
    try {
        ScreenSaver saver(read, hostWindow, share);
        saver.run();
        return 0;
    } catch (const badConfigFile&) {
        std::cerr << "mosaicDrift: " << read << ": a setting is missing" << std::endl;
    } catch (const HostWindow::Refused& refused) {
        std::cerr << "mosaicDrift: " << refused.what << std::endl;
    } catch (const UnusableSetting& refused) {
        std::cerr << "mosaicDrift: " << read << ": " << refused.what << std::endl;
    }
    return 1;
}

// Sets the runtime's settings of a place on this process, as a leader sets them on a saver it
// starts, for as long as the object lives; then gives each variable back its value from before,
// so that a leader this process becomes still tells the user's settings from its own.
class PlaceSettings {
public:
    explicit PlaceSettings(const std::vector<handover::Setting>& settings)
    {
        for (const auto& [name, value] : settings) {
            const char* before = std::getenv(name.c_str());
            kept.push_back({name, before != nullptr ? std::optional<std::string>(before) : std::nullopt});
            setEnvironment(name, value, Overwrite::Yes);
        }
    }
    ~PlaceSettings()
    {
        for (const auto& [name, before] : kept) {
            if (before) {
                setEnvironment(name, *before, Overwrite::Yes);
            } else {
                unsetEnvironment(name);
            }
        }
    }
    PlaceSettings(const PlaceSettings&) = delete;
    PlaceSettings& operator=(const PlaceSettings&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> kept;
};

// The saver of a display of one monitor, in this process, as it always was: it covers the
// monitor at its own size, hears news of the layout now and then and, once there is more than one
// monitor, gives its screen up so that this process can lead a saver on each. True when it did.
// A monitor that is only a part of the screen is covered where it is, and the saver draws in that
// cover, as it would in a host's.
bool runAloneUntilMoreMonitors(const std::string& read, Monitors& monitors,
                               const std::optional<handover::PictureRequest>& picture)
{
    const Monitor monitor = monitors.list().front();
    const bool covered = loneSaver(monitor, monitors.screen()) == LoneSaver::InCover;
    const MonitorPlace place = covered ? monitors.cover(0) : monitors.place(0);
    // The saver draws in the cover as it would in a host's window (only X11 covers a part of the
    // screen, and its place holds the window alone).
    std::optional<WindowToDrawIn> cover;
    if (place.window) {
        cover = *place.window;
        monitors.holdInput();
    }
    bool handedOver = false;
    {
        const PlaceSettings runtime(place.environment);
        ScreenSaver saver(read, cover, MonitorShare{0, monitor, place.drawScale});
        if (picture) {
            saver.writePictureAfter(*picture);
        }
        bool news = false;
        handedOver = saver.runUntil([&] {
            const Monitors::Heard heard = monitors.listen();
            if (heard.stopInput) {
                saver.stop();
                return false;
            }
            // News is acted on a look after it came, once the change has settled.
            const bool settled = news;
            news = heard.layoutNews;
            return settled && monitors.refresh() && monitors.list().size() > 1;
        });
    }
    // The saver has let go of its cover.
    if (handedOver && covered) {
        monitors.uncover(monitor);
    }
    return handedOver;
}

}

int runCommand(const std::string& configPath, Desktop& desktop, const std::string& readPath,
               const std::vector<std::string>& arguments)
{
    // Whoever started it, the saver yields the processor to the work people leave running.
    lowerPriority();
    const std::string& read = readPath.empty() ? configPath : readPath;
    // The window a host hands the saver to draw in (XScreenSaver's, or for a monitor's saver the
    // leader's cover of that monitor), read once, here.
    const std::optional<std::string> offered = HostWindow::offered();
    const std::optional<WindowToDrawIn> hostWindow = offered ? std::optional<WindowToDrawIn>(*offered) : std::nullopt;
    // A test's request for the picture of a frame, for the saver of a single screen.
    const std::optional<handover::PictureRequest> picture =
        handover::readPicture(std::getenv(handover::pictureVariable));
    if (const std::optional<MonitorShare> share = followLeader()) {
        return runOnMonitor(read, *share, hostWindow);
    }
    // A host's window is one monitor's; a standalone host relies on the saver to cover them all,
    // for as long as it runs.
    // A display that tells no monitor (a compositor without an output) has nothing to lead; the
    // saver then says why it cannot show there.
    if (!arguments.empty() && !hostWindow) {
        if (const std::unique_ptr<Monitors> monitors = Monitors::ofDisplay(); monitors && !monitors->list().empty()) {
            const std::unique_ptr<DisplayClaim> claim = DisplayClaim::ofDisplay();
            if (claim && !claim->take()) {
                std::cerr << "mosaicDrift: a saver already shows on this display; it keeps the screen" << std::endl;
                return 0;
            }
            return answeringRefusals(configPath, read, desktop, [&] {
                if (monitors->list().size() > 1) {
                    // Refused or reset here, once, before any saver starts.
                    readSettings(ConfigFile(read));
                } else if (!runAloneUntilMoreMonitors(read, *monitors, picture)) {
                    return 0;
                }
                return leadSavers(*monitors, claim.get(), thisProgram(arguments.front()), arguments);
            });
        }
    }
    return answeringRefusals(configPath, read, desktop, [&] {
        ScreenSaver saver(read, hostWindow);
        if (picture) {
            saver.writePictureAfter(*picture);
        }
        saver.run();
        return 0;
    });
}
