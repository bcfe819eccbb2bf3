// The saver's frames on a real display, as a host runs them: frames per second, and the CPU
// time each presented frame costs the saver and the display server (the X server, or the Wayland
// compositor) together. Run by scripts/display-bench.sh, which starts the servers and tries the
// runtime settings. The saver covers the display's first monitor, as a host's start on a display
// of one monitor does.
//
//   display_bench CONFIG SECONDS [DISPLAY-SERVER-PID]
#include "group/Monitors.h"
#include "saver/ScreenSaver.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time of another process, from /proc; 0 when there is none.
double cpuSecondsOf(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string field;
    double ticks = 0;
    for (int index = 1; stat >> field; ++index) {
        if (index == 14 || index == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: display_bench CONFIG SECONDS [DISPLAY-SERVER-PID]\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const std::string server = argc > 3 ? argv[3] : "";
    const std::unique_ptr<Monitors> monitors = Monitors::ofDisplay();
    const std::optional<MonitorShare> share =
        monitors ? std::optional<MonitorShare>({0, monitors->list().front()}) : std::nullopt;
    ScreenSaver saver(argv[1], std::nullopt, share);
    for (int warmUp = 0; warmUp < 20; ++warmUp) {
        saver.frame();
    }
    const auto start = std::chrono::steady_clock::now();
    const double ownStart = ownCpuSeconds();
    const double serverStart = server.empty() ? 0 : cpuSecondsOf(server);
    long frames = 0;
    double elapsed = 0;
    while (elapsed < seconds) {
        saver.frame();
        ++frames;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double own = ownCpuSeconds() - ownStart;
    const double serverCpu = server.empty() ? 0 : cpuSecondsOf(server) - serverStart;
    std::printf("%8.1f fps  %7.3f ms CPU/frame (saver %7.3f, server %7.3f)  %5.2f CPU s per second\n",
                static_cast<double>(frames) / elapsed, (own + serverCpu) * 1e3 / static_cast<double>(frames),
                own * 1e3 / static_cast<double>(frames), serverCpu * 1e3 / static_cast<double>(frames),
                (own + serverCpu) / elapsed);
    return 0;
}
