// The saver's frames on a real display, as a host runs them: the frames the display showed,
// counted where it shows them by the counter given after "--", and the CPU time a second of the
// saver and of the display server (the X server, or the Wayland compositor). Run by
// scripts/display-bench.sh, which starts the servers and tries the runtime settings. The saver
// covers the display's first monitor, as a host's start on a display of one monitor does.
//
//   display_bench CONFIG SECONDS [DISPLAY-SERVER-PID] [-- COUNTER...]
#include "Measured.h"
#include "group/Monitors.h"
#include "saver/ScreenSaver.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::vector<std::string> counter = counterOf(arguments);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: display_bench CONFIG SECONDS [DISPLAY-SERVER-PID] [-- COUNTER...]\n");
        return 2;
    }
    const std::unique_ptr<Monitors> monitors = Monitors::ofDisplay();
    const std::optional<MonitorShare> share = monitors && !monitors->list().empty()
                                                  ? std::optional<MonitorShare>({0, monitors->list().front()})
                                                  : std::nullopt;
    ScreenSaver saver(arguments[0], std::nullopt, share);
    for (int warmUp = 0; warmUp < 20; ++warmUp) {
        saver.frame();
    }
    printMeasured(measureFrames([&] { saver.frame(); }, std::atof(arguments[1].c_str()),
                                arguments.size() > 2 ? arguments[2] : "", counter));
    return 0;
}
