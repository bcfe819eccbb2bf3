#pragma once

#include "Files.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A copy of this process's environment that a test can change before starting a program.
class Environment {
public:
    static Environment current();
    Environment& set(const std::string& name, const std::string& value);
    Environment& unset(const std::string& name);
    std::vector<std::string> entries() const;
    // For a program run as the unprivileged user: the sanitizers' suppressions file that
    // LSAN_OPTIONS names (in the checkout, which that user may not reach) is copied into
    // `scratch`, a folder that user may enter, and named there.
    Environment& forUnprivileged(const std::filesystem::path& scratch);

private:
    std::map<std::string, std::string> variables;
};

struct ProcessResult {
    // The exit status, or 128 + the signal that ended the program.
    int status = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
};

// A program started with its standard output and error captured and no standard input.
class Process {
public:
    Process(const std::vector<std::string>& arguments, const Environment& environment,
            const std::filesystem::path& workingDirectory);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return child; }
    // Whether the program has installed a handler for `signal` (read from /proc).
    bool catches(int signal) const;
    // Reads one line of the program's standard output, waiting at most `limit`; empty when none came.
    std::string readLine(std::chrono::milliseconds limit);
    // Whether the program is still running.
    bool running();
    // Waits for the program to end, killing it after `limit`; collects what it printed.
    ProcessResult wait(std::chrono::milliseconds limit);

private:
    pid_t child = -1;
    int outPipe = -1;
    int errPipe = -1;
    bool ended = false;
    std::string pendingOut;
};

ProcessResult runProcess(const std::vector<std::string>& arguments, const Environment& environment,
                         const std::filesystem::path& workingDirectory,
                         std::chrono::milliseconds limit = std::chrono::seconds(20));

// Some hosts refuse to run as root, and root writes anywhere: a test that runs as root runs those
// programs as the unprivileged user nobody. This is the prefix that does it (empty for any other
// user), and the hand-over of a path to that user. What that user runs or reads must lie in a
// TempDir that any user may enter.
std::vector<std::string> asUnprivileged(std::vector<std::string> command);
void handToUnprivileged(const std::filesystem::path& path);

// The processes running `program` now, whoever started them (zombies, already ended, do not count).
std::vector<pid_t> runningProgram(const std::filesystem::path& program);

// Of programs started at once, all but one of which must leave at once (within `limit` each)
// with status 0, as later starts that decline do: checks that, and returns the one that stays,
// or null when there is not exactly one.
Process* theOneThatStays(const std::vector<std::unique_ptr<Process>>& started, std::chrono::milliseconds limit);

// A desktop's ways for the scenario below: how the program starts, what waits for its mosaic on
// every monitor, how a key is pressed, and the program's path.
struct StartedThrice {
    std::function<std::unique_ptr<Process>()> start;
    std::function<void()> covered;
    std::function<void()> pressKey;
    std::filesystem::path program;
};
// Started three times at once on one display (two hosts, or a host that fires twice): one saver
// covers the monitors, the later starts leave it the screen at once with status 0, and one key
// ends everything, leaving no saver.
void startedThriceOneCoversAndOneKeyEndsAll(const StartedThrice& desktop);

// The niceness of a running process, read from /proc.
int niceness(pid_t process);

// Asks `condition` every `period` until it holds or `limit` has passed; returns whether it held.
template <typename Condition>
bool waitUntil(std::chrono::milliseconds limit, Condition condition,
               std::chrono::milliseconds period = std::chrono::milliseconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(period);
    }
    return true;
}
