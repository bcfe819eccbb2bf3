#pragma once

#include <array>

// SIGTERM, SIGINT and SIGHUP as requests to stop the saver, for as long as this object lives:
// a handler records the request and the frame loop reads it. Signals belong to the process, so
// the record is the one piece of state outside any object. Made after SDL starts, so that its
// handlers take the place of SDL's, which do not cover SIGHUP; they are put back on destruction.
class StopSignals {
public:
    // Record: the frame loop ends after its frame, with the usual teardown. EndAtOnce: the
    // process ends with status 0 in the handler, touching nothing (for a host's window that is
    // about to be destroyed).
    enum class OnStop { Record, EndAtOnce };
    explicit StopSignals(OnStop onStop = OnStop::Record);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool requested() const;
    // Ends the process with status 0 at once, printing nothing and running no teardown.
    [[noreturn]] static void endAtOnce();

private:
    using Handler = void (*)(int);
    std::array<Handler, 3> previous{};
};
