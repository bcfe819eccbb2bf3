#pragma once

#include <string>

// What the environment names for the video library, and what each display named offers: the
// runtime on SDL2 takes X11 first where DISPLAY names one that opens, then Wayland.
struct DisplayLook {
    // The display each names, where the runtime would look for it (SDL_VIDEODRIVER may leave one
    // out); empty for none.
    std::string x11;
    std::string wayland;
    bool x11Opens = false;
    bool waylandOpens = false;
    // What the Wayland display offers among its globals.
    bool waylandSeat = false;
    bool waylandOutput = false;

    bool operator==(const DisplayLook&) const = default;
};

// Why the saver cannot show on the display the runtime would take, said so that the saver can
// end with it before the runtime starts, or empty when it can show there or none is named. A
// display named but out of reach would send the runtime on to a driver that shows nothing (the
// classic one writes a text terminal's controls to standard output first); a Wayland display
// without a seat (a compositor with no input, as weston's headless backend) crashes the
// runtime's start-up, and nothing could end the saver there but a signal; one without an output
// has nowhere to show it.
std::string displayProblem(const DisplayLook& look);

// displayProblem of this process's environment; empty where the system has a single display of
// its own (Windows).
std::string unusableDisplay();
