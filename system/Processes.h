#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

// The processes a program starts and leads, and the one wait that hears everything it waits
// for: a process that ended, a stop request for the program itself, and input on what the
// program watches besides (the covers and the display's news for the leader of the savers, the
// session for the idle watcher). Every time and deadline comes from here, so that a policy over
// it can be driven by a clock of a test's own.
using Moment = std::chrono::steady_clock::time_point;

// How a process ended, and what it printed (at most the first 64 KiB of each stream; nothing
// where the system keeps a program's output to itself).
struct ProcessEnd {
    // Its exit status; or, when a signal ended it, that signal's number in `signal`.
    int status = 0;
    int signal = 0;
    std::string out;
    std::string err;

    bool succeeded() const { return status == 0 && signal == 0; }
};

struct ProcessEvent {
    enum class Kind {
        // The deadline came first.
        Deadline,
        // A process that this layer started ended: `process`, `end`.
        Ended,
        // The program was asked to stop (SIGTERM, SIGINT, SIGHUP).
        Stop,
        // What the program watches besides may have something to read.
        Input,
    };
    Kind kind = Kind::Deadline;
    int process = -1;
    ProcessEnd end;
};

class Processes {
public:
    virtual ~Processes() = default;

    virtual Moment now() const = 0;
    // This process's id, by which what it starts knows it.
    virtual long ownId() const = 0;

    // Starts the program in `file` with `arguments` (the first is the name it is started by) and
    // `environment` over this process's own. The number it is known by here from now on, or why
    // it could not be started.
    struct Started {
        int process = -1;
        std::string failure;
    };
    virtual Started start(const std::string& file, const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment) = 0;
    // Asks it to end as a host does (SIGTERM; a close request for its window on Windows).
    virtual void askToEnd(int process) = 0;
    // Ends it at once.
    virtual void kill(int process) = 0;
    // Waits until the next event, or until `deadline` (at once for a deadline passed already).
    // Each end of a process is told once.
    virtual ProcessEvent wait(Moment deadline) = 0;
};

// The file of the program this process runs, to start it again; `started` names it when the
// system cannot tell.
std::string thisProgram(const std::string& started);
