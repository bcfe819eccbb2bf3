#include "system/posix/PosixDesktop.h"

#include "system/PlatformDesktop.h"
#include "system/posix/ArgumentVector.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

extern char** environ;

namespace {

// Exit statuses by which a dialog tool says it could not show anything: 127 for a program
// that could not be run, zenity's 255 for a failure at start, and xmessage's 1 (its OK button
// is made to answer 0). Any other failing status counts as such when the tool said on its
// standard error that it could not reach the display: zenity exits with 1 then, which is also
// what it says for a box closed without OK. A tool that ends by a signal showed nothing either.
constexpr int notRunStatus = 127;
constexpr int zenityFailedStatus = 255;
constexpr int xmessageFailedStatus = 1;
constexpr int endedBySignal = -1;

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// The stop signals (SIGTERM, SIGINT, SIGHUP) and SIGCHLD, held from before a dialog starts
// until it has ended: a stop request that comes while the dialog is being started still finds
// it to close. The dialog itself starts with the mask the program had.
class HeldForDialog {
public:
    HeldForDialog()
    {
        sigemptyset(&wakers);
        for (const int waker : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) {
            sigaddset(&wakers, waker);
        }
        sigprocmask(SIG_BLOCK, &wakers, &before);
    }
    ~HeldForDialog() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    HeldForDialog(const HeldForDialog&) = delete;
    HeldForDialog& operator=(const HeldForDialog&) = delete;

    const sigset_t& held() const { return wakers; }
    const sigset_t& maskBefore() const { return before; }

private:
    sigset_t wakers;
    sigset_t before;
};

// Starts a program found on PATH, its standard error going to `errorFile` when that is not -1
// and its signal mask `mask` when that is given; returns its process id, or -1 with `error`
// set when it could not be started.
pid_t spawn(std::vector<std::string> arguments, int errorFile, const sigset_t* mask, int& error)
{
    std::vector<char*> argv = argumentVector(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errorFile != -1) {
        posix_spawn_file_actions_adddup2(&actions, errorFile, STDERR_FILENO);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (mask != nullptr) {
        posix_spawnattr_setsigmask(&attributes, mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    pid_t child = -1;
    error = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

// Waits for a dialog started under `signals`. When the program is asked to stop meanwhile
// (SIGTERM, SIGINT, SIGHUP), the dialog is closed first and the program then ends by that
// signal, as it would have. Returns the dialog's exit status, or endedBySignal.
int waitForDialog(pid_t child, const HeldForDialog& signals)
{
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        const int arrived = sigwaitinfo(&signals.held(), nullptr);
        if (arrived == SIGTERM || arrived == SIGINT || arrived == SIGHUP) {
            kill(child, SIGTERM);
            waitpid(child, &status, 0);
            std::signal(arrived, SIG_DFL);
            sigprocmask(SIG_SETMASK, &signals.maskBefore(), nullptr);
            raise(arrived);
            _exit(128 + arrived);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : endedBySignal;
}

// Whether a tool's standard error says that it could not reach the display.
bool saysNoDisplay(int errorFile)
{
    std::string said(4096, '\0');
    const ssize_t count = pread(errorFile, said.data(), said.size(), 0);
    said.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    std::transform(said.begin(), said.end(), said.begin(), [](unsigned char c) { return std::tolower(c); });
    return said.find("display") != std::string::npos;
}

// A file for a tool's standard error, gone from the folder as soon as it is open.
int scratchFile()
{
    char name[] = "/tmp/mosaicDrift-dialog-XXXXXX";
    const int file = mkstemp(name);
    if (file != -1) {
        unlink(name);
    }
    return file;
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

std::string PosixDesktop::openWithDesktop(const std::string& path)
{
    // Not waited for: the desktop's editor may stay open long after this process has ended.
    int error = 0;
    if (spawn(openCommand(path), -1, nullptr, error) == -1) {
        return "xdg-open could not be started: " + std::string(std::strerror(error));
    }
    return {};
}

void PosixDesktop::showMessage(const std::string& text, const std::string& caption, MessageKind kind)
{
    if (hasDisplay()) {
        for (const auto& command : dialogCommands(text, caption, kind)) {
            const int errorFile = scratchFile();
            int status = notRunStatus;
            {
                const HeldForDialog signals;
                int error = 0;
                const pid_t child = spawn(command, errorFile, &signals.maskBefore(), error);
                if (child != -1) {
                    status = waitForDialog(child, signals);
                }
            }
            const bool failedToShow = status == notRunStatus || status == endedBySignal ||
                                      (command[0] == "zenity" && status == zenityFailedStatus) ||
                                      (command[0] == "xmessage" && status == xmessageFailedStatus) ||
                                      (status != 0 && errorFile != -1 && saysNoDisplay(errorFile));
            if (errorFile != -1) {
                close(errorFile);
            }
            if (!failedToShow) {
                return;
            }
        }
    }
    std::cerr << caption << ": " << text << std::endl;
}

std::unique_ptr<Desktop> platformDesktop() { return std::make_unique<PosixDesktop>(); }
