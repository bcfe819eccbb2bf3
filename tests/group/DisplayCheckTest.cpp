// Which display the runtime would take, and why the saver cannot show there: out of reach, or a
// Wayland compositor without a seat or an output.
#include "group/DisplayCheck.h"

#include <gtest/gtest.h>

namespace {

// Each row hands displayProblem a DisplayLook filled in by hand and compares the whole message, so
// a change of wording fails here too; an empty string means the saver can show.
TEST(DisplayCheck, TheSaverSaysWhyTheDisplayCannotShowIt)
{
    const std::string wayland = "the display wayland-1 named by WAYLAND_DISPLAY";
    // Displays named, none looked at yet.
    const auto named = [](const char* x11, const char* wayland) {
        // The flags keep their defaults, which the out-of-reach rows rely on to mean that nothing
        // opened.
        DisplayLook look;
        look.x11 = x11;
        look.wayland = wayland;
        return look;
    };
    DisplayLook x11 = named(":5", "");
    x11.x11Opens = true;
    DisplayLook compositor = named("", "wayland-1");
    // All three flags must be set before the copies below, which inherit them.
    compositor.waylandOpens = compositor.waylandSeat = compositor.waylandOutput = true;
    DisplayLook seatless = compositor;
    seatless.waylandSeat = false;
    DisplayLook outputless = compositor;
    outputless.waylandOutput = false;
    // X is named but x11Opens stays unset, while the compositor opens: the answer is then about
    // the missing seat, not about :5.
    DisplayLook xwaylandGone = seatless;
    xwaylandGone.x11 = ":5";
    DisplayLook bothFine = compositor;
    bothFine.x11 = ":5";
    bothFine.x11Opens = true;
    // Differs from xwaylandGone in x11Opens alone, and that flag turns the seat message into an
    // empty one.
    DisplayLook seatlessBesideX11 = seatless;
    seatlessBesideX11.x11 = ":5";
    seatlessBesideX11.x11Opens = true;
    struct Case {
        const char* name;
        DisplayLook look;
        std::string problem;
    };
    // The braced looks fill x11 and wayland by position, so reordering those members would swap
    // the names.
    const Case cases[] = {
        {"none named: the runtime's own choice", named("", ""), ""},
        {"an X display that opens", x11, ""},
        {"an X display out of reach", named(":69", ""), "cannot open the display :69 named by DISPLAY"},
        {"a Wayland display out of reach",
         {"", "nowhere-69"},
         "cannot open the display nowhere-69 named by WAYLAND_DISPLAY"},
        {"both out of reach: the X display is said",
         {":69", "nowhere-69"},
         "cannot open the display :69 named by DISPLAY"},
        {"a compositor with a seat and an output", compositor, ""},
        {"a compositor without a seat", seatless,
         wayland + " offers no seat: no key or button could end the saver there"},
        {"a compositor without an output", outputless, wayland + " offers no output to show the saver on"},
        {"an X display out of reach beside a seatless compositor", xwaylandGone,
         wayland + " offers no seat: no key or button could end the saver there"},
        {"an X display that opens beside a compositor", bothFine, ""},
        {"the X display is taken first: its compositor's seat does not matter", seatlessBesideX11, ""},
    };
    for (const Case& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the name tells which row
        // failed.
        EXPECT_EQ(displayProblem(c.look), c.problem) << c.name;
    }
}

}
