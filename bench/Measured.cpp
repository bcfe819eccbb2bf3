/*
 * Runs a frame callback for a given time, or until a counter process exits, and turns CPU readings
 * taken before and after into CPU seconds per second of wall time. The counter's command is first
 * split off the arguments by counterOf; measureFrames then spawns it, polls it between frames and
 * collects its output from a pipe. An empty counter command selects the timed run.
 */
#include "Measured.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace {

double ownCpuSeconds()
{
    // RUSAGE_SELF leaves out child processes, so the counter's own CPU time is not charged to the
    // frames.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time of another process, from /proc; 0 when there is none.
double cpuSecondsOf(const std::string& pid)
{
    if (pid.empty()) {
        return 0;
    }
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string field;
    double ticks = 0;
    // Fields count from 1; the 14th and 15th are user and system time in clock ticks. At 100 ticks
    // a second, 150 and 50 give 2 seconds. If the file cannot be opened, the loop never runs and
    // the result is 0.
    for (int index = 1; stat >> field; ++index) {
        if (index == 14 || index == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The counter, started with its standard output into a pipe: its process and the pipe's end.
std::pair<pid_t, int> startCounter(const std::vector<std::string>& counter)
{
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("no pipe for the counter");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& argument : counter) {
        // The pointers borrow from `counter`, which outlives the spawn call; the list must end in
        // a null pointer.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a read after the counter has gone meets end of file
    // instead of blocking when nothing was written.
    close(out[1]);
    if (failed != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start the counter " + counter.front());
    }
    return {pid, out[0]};
}

}

Measured measureFrames(const std::function<void()>& frame, double seconds, const std::string& serverPid,
                       const std::vector<std::string>& counter)
{
    const bool marked = std::getenv("DISPLAY_BENCH_MARKS") != nullptr;
    if (marked) {
        std::fputs("display_bench: counting\n", stderr);
        std::fflush(stderr);
    }
    const auto start = std::chrono::steady_clock::now();
    const double ownStart = ownCpuSeconds();
    const double serverStart = cpuSecondsOf(serverPid);
    Measured measured;
    if (counter.empty()) {
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            frame();
        }
    } else {
        const auto [pid, out] = startCounter(counter);
        int status = 0;
        // WNOHANG makes waitpid return 0 while the counter runs, so one frame is drawn between two
        // polls and `seconds` plays no part here.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            frame();
        }
        // The output has waited in the pipe since it was written. A single read takes at most 255
        // bytes; with none, `counted` keeps its default.
        char buffer[256];
        const ssize_t got = read(out, buffer, sizeof buffer - 1);
        close(out);
        if (got > 0) {
            measured.counted.assign(buffer, static_cast<std::size_t>(got));
        }
        while (!measured.counted.empty() && measured.counted.back() == '\n') {
            measured.counted.pop_back();
        }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (marked) {
        std::fputs("display_bench: counted\n", stderr);
        std::fflush(stderr);
    }
    // For example, 0.5 CPU seconds over 10 seconds elapsed gives 0.05.
    measured.ownCpuPerSecond = (ownCpuSeconds() - ownStart) / elapsed;
    measured.serverCpuPerSecond = (cpuSecondsOf(serverPid) - serverStart) / elapsed;
    return measured;
}

std::vector<std::string> counterOf(std::vector<std::string>& arguments)
{
    const auto dashes = std::find(arguments.begin(), arguments.end(), "--");
    if (dashes == arguments.end()) {
        return {};
    }
    // Copied before the erase, which drops these elements along with the "--" itself.
    std::vector<std::string> counter(dashes + 1, arguments.end());
    arguments.erase(dashes, arguments.end());
    return counter;
}

void printMeasured(const Measured& measured)
{
    std::printf("%s %.3f %.3f\n", measured.counted.c_str(), measured.ownCpuPerSecond, measured.serverCpuPerSecond);
}
