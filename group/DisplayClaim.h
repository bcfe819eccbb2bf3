#pragma once

#include <memory>

// The display's one saver: a standalone start holds the claim for as long as its savers run, so
// that a second start on the same display (two hosts, or a host that fires twice) leaves the
// screen to the first, as a display manager owns its own. X11: a selection of the screen's
// (group/x11/X11Claim.cpp); Wayland: a lock file beside the compositor's socket
// (group/wayland/WaylandClaim.cpp); Windows: a named mutex of the session's
// (group/windows/WindowsClaim.cpp).
class DisplayClaim {
public:
    // For the display the saver would show on, as Monitors::ofDisplay finds it; null where
    // there is none.
    static std::unique_ptr<DisplayClaim> ofDisplay();
    virtual ~DisplayClaim() = default;

    // False when another standalone start already shows a saver on this display; otherwise this
    // process holds the display's saver from now on, until release or the object's end. Where
    // the display cannot be claimed (no runtime folder to lock in, say), every start takes it.
    virtual bool take() = 0;
    // Lets the next standalone start have the display, while this one's savers are still ending.
    virtual void release() = 0;
};
