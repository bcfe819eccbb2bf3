/*
 * Ties the idle watch to the saver: it finds the saver beside this program, works out the delay
 * from the configuration and the desktop's own blanking, opens the session's idle source and then
 * hands everything to watchIdle, whose result is the exit status. The configuration files are
 * watched too, as one more connection of the session, so a new delay reaches the idle source while
 * the program runs. A step that fails on the way ends the program with status 1.
 */
#include "config/ConfigChoice.h"
#include "config/ConfigFile.h"
#include "idle/IdleCommand.h"
#include "system/System.h"
#include "system/posix/PosixProcesses.h"

#include <unistd.h>

#include <exception>
#include <iostream>
#include <new>

// mosaicDrift-idle: starts the saver installed beside it whenever the graphical session has
// been idle for the delay, on desktops that start no screen saver of their own.
int main(int argc, char** argv)
{
    reportWriteFailuresAsErrors();
    if (argc > 1) {
        std::cerr << "usage: mosaicDrift-idle\n"
                     "Starts mosaicDrift when the session has been idle for idleDelay seconds (set in\n"
                     "mosaicDrift's configuration, which mosaicDrift /c opens; without it, 300, or one\n"
                     "minute before the desktop blanks the screen when that comes sooner, never less than 60)."
                  << std::endl;
        return 1;
    }
    try {
        const std::string self = thisProgram(programPath(argc > 0 ? argv[0] : nullptr));
        // The part up to and including the last slash is kept: /usr/bin/mosaicDrift-idle gives
        // /usr/bin/mosaicDrift. Without a slash, npos + 1 wraps to 0 and the bare name is left.
        const std::string saver = self.substr(0, self.find_last_of('/') + 1) + "mosaicDrift";
        // Checked at the start, so that a missing saver is reported now and not at the first idle
        // time.
        if (access(saver.c_str(), X_OK) != 0) {
            std::cerr << "mosaicDrift-idle: the saver " << saver << " is missing beside it" << std::endl;
            return 1;
        }
        const ConfigChoice choice = chooseConfig(saver);
        const DesktopBlank blank = desktopBlank();
        const std::optional<std::chrono::seconds> delay = idleDelayOf(ConfigFile(choice.toRead()), blank.after);
        if (!delay) {
            return 1;
        }
        PosixProcesses processes;
        if (!processes.ready()) {
            std::cerr << "mosaicDrift-idle: cannot watch for signals: " << processes.whyNotReady() << std::endl;
            return 1;
        }
        // Declared before the session, and so destroyed after it: an idle source may keep a
        // reference to this queue for as long as it lives.
        IdleNews news;
        std::string failure;
        const std::unique_ptr<IdleSession> session = openIdleSession(*delay, news, failure);
        if (!session) {
            std::cerr << "mosaicDrift-idle: " << failure << std::endl;
            return 1;
        }
        // A changed delay takes effect without a restart: the user's own file, and the one for
        // every user that serves while the user has none.
        DelayFollower follower(*delay, blank.after);
        std::vector<std::string> files = {choice.path};
        if (!choice.shipped.empty()) {
            files.push_back(choice.shipped);
        }
        std::unique_ptr<SessionConnection> configuration = watchFiles(
            files,
            [&] {
                // An empty answer leaves the running delay as it is.
                if (const std::optional<std::chrono::seconds> changed = follower.reread(ConfigFile(choice.toRead()))) {
                    session->idle().changeDelay(*changed);
                    std::cerr << "mosaicDrift-idle: the saver now starts after " << changed->count() << " s idle"
                              << std::endl;
                }
            },
            failure);
        if (!configuration) {
            std::cerr << "mosaicDrift-idle: " << failure << std::endl;
            return 1;
        }
        // Joins the session before listened() is asked below, so that its descriptor can be waited
        // on with the others.
        session->connections.push_back(std::move(configuration));
        std::vector<PosixProcesses::Watched> watched;
        for (const SessionConnection* connection : session->listened()) {
            watched.push_back({connection->descriptor(), false});
        }
        processes.watch(std::move(watched));
        std::cerr << "mosaicDrift-idle: watching " << describe(session->way) << "; the saver starts after "
                  << delay->count() << " s idle" << std::endl;
        // Judged once, on the delay at the start; a later change of the delay does not repeat it.
        if (const std::string warning = blankWarning(blank.after, *delay, blank.where); !warning.empty()) {
            std::cerr << "mosaicDrift-idle: " << warning << std::endl;
        }
        return watchIdle(saver, processes, *session, news);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise take it first.
        std::cerr << "mosaicDrift-idle: out of memory" << std::endl;
    } catch (const std::exception& failure) {
        std::cerr << "mosaicDrift-idle: " << failure.what() << std::endl;
    }
    return 1;
}
