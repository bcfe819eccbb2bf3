#pragma once

#include "surface/FramePace.h"

#include <SDL.h>

#include <memory>

// What the platform tells of the display that shows SDL's screen, for the flips that keep its
// pace: the refresh rate of the monitor that shows it, whether the display is on, and the sleep
// until a moment.
class DisplayTiming {
public:
    // For the screen that SDL has just opened.
    static std::unique_ptr<DisplayTiming> forScreen(const SDL_Surface& screen);
    virtual ~DisplayTiming() = default;

    // The refresh rate of the monitor that shows the screen, as the system reports it; 0 when it
    // does not.
    virtual double reportedRefreshHz() const = 0;
    // Whether the display shows anything now; where the system does not say, it does.
    virtual DisplayPower power() { return DisplayPower::On; }
    // Sleeps until the moment; while the display is off (DisplayBack), a message for the
    // program's windows, such as a key, ends the sleep early.
    virtual void sleepUntil(RefreshClock::Clock::time_point until, FlipWait::Kind waitingFor) = 0;
};
