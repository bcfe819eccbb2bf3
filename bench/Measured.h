#pragma once

#include <functional>
#include <string>
#include <vector>

// What a benchmark of frames on a real display measures while its frames run: the counter's own
// line (a count of the frames the display showed, made where the display is, such as
// tests/e2e/frame_count.py), and the CPU time per second of this process and of the display
// server. The frames run for as long as the counter does, or for `seconds` without one; with
// DISPLAY_BENCH_MARKS set, between "display_bench: counting" and "display_bench: counted" on
// standard error, for a counter that reads what this process writes there (WAYLAND_DEBUG's
// requests).
struct Measured {
    std::string counted = "-";
    double ownCpuPerSecond = 0;
    double serverCpuPerSecond = 0;
};
Measured measureFrames(const std::function<void()>& frame, double seconds, const std::string& serverPid,
                       const std::vector<std::string>& counter);

// The arguments after "--", the counter's command; `arguments` keeps those before it.
std::vector<std::string> counterOf(std::vector<std::string>& arguments);

// "COUNTED OWN SERVER": the counter's line ("-" without one), and the CPU seconds a second.
void printMeasured(const Measured& measured);
