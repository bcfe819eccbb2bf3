// A CPU-bound job, as people leave running while the saver runs: PROCESSES processes that each
// count through a small computation for SECONDS, at the niceness this program was started
// with. Prints the rounds they did in all, for scripts/display-bench.sh to compare with and
// without the saver beside it.
//
//   work_rate SECONDS PROCESSES
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Rounds of a little arithmetic between two looks at the clock.
constexpr std::uint64_t roundsBetweenLooks = 1 << 16;

std::uint64_t work(double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::uint64_t rounds = 0;
    std::uint64_t state = 1;
    while (std::chrono::steady_clock::now() < until) {
        for (std::uint64_t i = 0; i < roundsBetweenLooks; ++i) {
            state = state * 6364136223846793005u + 1442695040888963407u;
        }
        rounds += roundsBetweenLooks;
    }
    // The state is printed nowhere, but kept from being optimised away.
    return rounds + (state == 0 ? 1 : 0);
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: work_rate SECONDS PROCESSES\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const int processes = std::atoi(argv[2]);
    int results[2];
    if (seconds <= 0 || processes < 1 || pipe(results) != 0) {
        std::fprintf(stderr, "work_rate: needs a time above 0, one process at least, and a pipe\n");
        return 2;
    }
    std::vector<pid_t> workers;
    for (int i = 0; i < processes; ++i) {
        const pid_t worker = fork();
        if (worker == 0) {
            const std::uint64_t rounds = work(seconds);
            [[maybe_unused]] const ssize_t written = write(results[1], &rounds, sizeof rounds);
            _exit(0);
        }
        workers.push_back(worker);
    }
    close(results[1]);
    std::uint64_t total = 0;
    std::uint64_t rounds = 0;
    while (read(results[0], &rounds, sizeof rounds) == static_cast<ssize_t>(sizeof rounds)) {
        total += rounds;
    }
    for (const pid_t worker : workers) {
        waitpid(worker, nullptr, 0);
    }
    std::printf("%llu\n", static_cast<unsigned long long>(total));
    return 0;
}
