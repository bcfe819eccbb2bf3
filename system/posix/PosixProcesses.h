#pragma once

#include "system/Processes.h"
#include "system/posix/Descriptor.h"

#include <sys/types.h>

#include <array>
#include <map>
#include <signal.h>
#include <string>
#include <vector>

// Processes on a POSIX system: each started with fork and exec, its standard output and error
// read through pipes, tied to this process (it is killed when this process ends, even by
// SIGKILL); one poll over the pipes, the descriptors the caller watches, and a pipe that the
// handlers of SIGTERM, SIGINT, SIGHUP and SIGCHLD write to. One object at a time per process:
// signals belong to the process.
class PosixProcesses final : public Processes {
public:
    PosixProcesses();
    ~PosixProcesses() override;
    PosixProcesses(const PosixProcesses&) = delete;
    PosixProcesses& operator=(const PosixProcesses&) = delete;

    // False when the signals cannot be watched; the system's reason is in `failure`.
    bool ready() const { return failure.empty(); }
    const std::string& whyNotReady() const { return failure; }

    // What wait() reports as Input: each descriptor readable (or writable, when `write`).
    struct Watched {
        int descriptor = -1;
        bool write = false;
    };
    void watch(std::vector<Watched> watched) { this->watched = std::move(watched); }

    Moment now() const override;
    long ownId() const override;
    Started start(const std::string& file, const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& environment) override;
    void askToEnd(int process) override;
    void kill(int process) override;
    ProcessEvent wait(Moment deadline) override;

private:
    struct Child {
        pid_t pid = -1;
        std::array<Descriptor, 2> output;
        std::array<std::string, 2> printed;
        bool reaped = false;
        int status = 0;
        // Once it has ended, its output is read until then at most: what it started may hold
        // the pipes open.
        Moment drainUntil;
    };

    // Polls once, until `deadline` at most; reads what came.
    void pollOnce(Moment deadline, ProcessEvent& heard);
    void readSome(Child& child, std::size_t stream);
    void reap();
    // The first child whose end can be told now, or none.
    std::map<int, Child>::iterator toldEnd();
    static void closeOutput(Child& child);

    std::string failure;
    std::array<struct sigaction, 4> previous{};
    std::vector<Watched> watched;
    std::map<int, Child> children;
    int nextProcess = 0;
};
