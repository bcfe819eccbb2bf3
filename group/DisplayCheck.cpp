/*
 * Takes the displays in the runtime's order, X11 before Wayland, and returns at the first case
 * that settles the answer, an empty string meaning no problem.
 */
#include "group/DisplayCheck.h"

std::string displayProblem(const DisplayLook& look)
{
    if (look.x11.empty() && look.wayland.empty()) {
        return {};
    }
    if (!look.x11.empty() && look.x11Opens) {
        return {};
    }
    if (!look.wayland.empty() && look.waylandOpens) {
        const std::string named = "the display " + look.wayland + " named by WAYLAND_DISPLAY";
        if (!look.waylandSeat) {
            return named + " offers no seat: no key or button could end the saver there";
        }
        if (!look.waylandOutput) {
            return named + " offers no output to show the saver on";
        }
        return {};
    }
    // Reached when no named display opens; with both named, the message gives the X11 one.
    return look.x11.empty() ? "cannot open the display " + look.wayland + " named by WAYLAND_DISPLAY"
                            : "cannot open the display " + look.x11 + " named by DISPLAY";
}
