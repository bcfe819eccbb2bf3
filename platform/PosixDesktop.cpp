#include "platform/PosixDesktop.h"

#include "platform/ArgumentVector.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

extern char** environ;

namespace {

// Exit statuses by which a dialog tool says it could not show anything: 127 for a program
// that could not be run, zenity's 255 for a failure such as a display it cannot open, and
// xmessage's 1 when it cannot open its display (its OK button is made to answer 0).
constexpr int notRunStatus = 127;
constexpr int zenityFailedStatus = 255;
constexpr int xmessageFailedStatus = 1;

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Starts a program found on PATH; returns its process id, or -1 when it could not be started.
pid_t spawn(std::vector<std::string> arguments)
{
    std::vector<char*> argv = argumentVector(arguments);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return child;
}

// The exit status of a child, or -1 when it ended by a signal.
int waitFor(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) == -1) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}

std::vector<std::string> PosixDesktop::openCommand(const std::string& path)
{
    // A path that begins with "-" must not be read as an option.
    return {"xdg-open", path.starts_with('-') ? "./" + path : path};
}

std::vector<std::vector<std::string>> PosixDesktop::dialogCommands(const std::string& text, const std::string& caption,
                                                                   MessageKind kind)
{
    const bool error = kind == MessageKind::Error;
    return {
        {"zenity", error ? "--error" : "--info", "--no-markup", "--title=" + caption, "--text=" + text},
        {"kdialog", "--title", caption, error ? "--error" : "--msgbox", text},
        {"xmessage", "-title", caption, "-buttons", "OK:0", "-default", "OK", "-center", text},
    };
}

void PosixDesktop::openWithDesktop(const std::string& path)
{
    // Not waited for: the desktop's editor may stay open long after this process has ended.
    spawn(openCommand(path));
}

void PosixDesktop::showMessage(const std::string& text, const std::string& caption, MessageKind kind)
{
    if (hasDisplay()) {
        for (const auto& command : dialogCommands(text, caption, kind)) {
            const pid_t child = spawn(command);
            if (child == -1) {
                continue;
            }
            const int status = waitFor(child);
            const bool failedToShow = status == notRunStatus
                || (command[0] == "zenity" && status == zenityFailedStatus)
                || (command[0] == "xmessage" && status == xmessageFailedStatus);
            if (!failedToShow) {
                return;
            }
        }
    }
    std::cerr << caption << ": " << text << std::endl;
}
