/*
 * Turns the stop signals into a flag that requested() reads, or into an immediate exit, through
 * handlers set in the constructor and put back in the destructor.
 */
#include "saver/StopSignals.h"

#include <csignal>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void recordStop(int) { stopRequested = 1; }

extern "C" void endNow(int) { StopSignals::endAtOnce(); }

// SIGHUP is not known everywhere; -1 stands for a signal this system does not have.
#if defined(SIGHUP)
constexpr int hangUp = SIGHUP;
#else
constexpr int hangUp = -1;
#endif
constexpr std::array<int, 3> stopSignals = {SIGTERM, SIGINT, hangUp};

}

StopSignals::StopSignals(OnStop onStop)
{
    // A request left by an earlier object must not stop this one. Reset before the handlers go in,
    // so that none they record is lost.
    stopRequested = 0;
    for (std::size_t i = 0; i < stopSignals.size(); ++i) {
        if (stopSignals[i] != -1) {
            previous[i] = std::signal(stopSignals[i], onStop == OnStop::EndAtOnce ? endNow : recordStop);
        }
    }
}

void StopSignals::endAtOnce() { std::_Exit(0); }

StopSignals::~StopSignals()
{
    for (std::size_t i = 0; i < stopSignals.size(); ++i) {
        if (stopSignals[i] != -1 && previous[i] != SIG_ERR) {
            std::signal(stopSignals[i], previous[i]);
        }
    }
}

bool StopSignals::requested() const { return stopRequested != 0; }
