#pragma once

#include "canvas/Canvas.h"
#include "surface/ShownFrame.h"

#include <chrono>
#include <string>

// How the frames keep the display's pace. A double-buffered hardware flip returns at the
// display's next vertical retrace, so no frame is drawn that no display shows; where the runtime's
// flip returns at once, the surface waits for the next refresh itself, by a clock at the rate of
// the monitor that shows the screen. A runtime that already waits gets nothing added, since
// waiting twice would halve the rate; a driver that shows nothing is not paced at all.

// Which SDL 1.2 runtime runs the program: the classic library, or the one on SDL2
// (sdl12-compat), whose versions start at 1.2.50.
enum class SdlRuntime { Classic, OnSdl2 };
SdlRuntime sdlRuntimeOf(int major, int minor, int patch);

// The settings of the runtime on SDL2 that decide how it presents, in force when the screen opens:
// the saver's choices, or the user's own where set (saver/ScreenSaver.cpp, SdlVideo, decides them
// once and hands them to the surface; the environment carries them to the runtime alone).
struct RuntimeSettings {
    // SDL12COMPAT_SYNC_TO_VBLANK, SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION.
    std::string syncToVblank;
    std::string renderDriver;
    std::string framebufferAcceleration;
};

// What decides whether a runtime's flip waits for the display: the runtime, its video driver, the
// screen's flags, and the runtime's settings in force.
struct Presentation {
    SdlRuntime runtime = SdlRuntime::OnSdl2;
    std::string driver;
    // The screen is a double-buffered hardware surface, which the classic runtime flips at the
    // retrace (DirectX, the frame buffer console).
    bool hardwareFlip = false;
    RuntimeSettings settings;
};

enum class Pacing {
    // A driver that shows nothing (the benchmarks' dummy screen): frames as fast as they come.
    Unpaced,
    // The runtime's flip waits for the refresh itself.
    ByRuntime,
    // The flip returns at once: the surface returns from it at the display's next refresh.
    ByRefresh,
};
Pacing pacingOf(const Presentation& presentation);

// Whether a driver of the runtime on SDL2 has a window framebuffer of its own in memory (X11's
// shared memory, Windows' GDI), so that SDL_FRAMEBUFFER_ACCELERATION=0 presents through it
// rather than through OpenGL; elsewhere (Wayland) every window framebuffer is OpenGL's.
bool hasMemoryFramebuffer(const std::string& driver);

// A refresh rate as the system reports it, made fit to pace by: one it does not know (0, as a
// virtual X server's mode says, or not a number) is 60 Hz, and an absurd one is held within
// lowestHz and highestHz, so that no report can make the frames spin or stall.
struct RefreshRate {
    static constexpr double unknownHz = 60;
    static constexpr double lowestHz = 20;
    static constexpr double highestHz = 500;
    static double sane(double reportedHz);
};

// Whether the runtime shows the parts of a frame that SDL_UpdateRects hands it by the display's
// next refresh. The classic runtime shows them at once. The runtime on SDL2 keeps them for its
// next look for events once 1000 / the display's rate whole milliseconds have passed, by a clock
// of whole milliseconds, since its last present ended; and a present redraws and uploads the whole
// window, which takes time. That wait, a tick of its clock and the present are more than a
// refresh of the saver's pace at any rate, so the runtime on SDL2 would show every other frame,
// or merge one in a few into the next, and its frames are shown whole, which it does at once.
bool showsPartsInTime(SdlRuntime runtime, double reportedHz);

// The refresh rate of a display mode from its timings (RandR's mode lines): the pixel clock over
// the pixels of a whole frame, twice for an interlaced mode and half for a doubled scan; 0 when
// the mode gives no clock or totals.
double modeRefreshHz(unsigned long dotClock, unsigned hTotal, unsigned vTotal, bool interlaced, bool doubleScan);

// Which of the display's monitors shows a window: the one that holds most of it, else the first;
// -1 for none. The rates of the monitors follow their rectangles, so a window keeps the pace of
// its own monitor.
int monitorShowing(const Rect& window, const Rect* monitors, int count);

// The display's refreshes, one every period from an origin: the next one after a moment, as a
// vertical retrace comes whatever the frames do. A frame that takes longer than a period is shown
// at the refresh after it ends, as a hardware flip would show it.
class RefreshClock {
public:
    using Clock = std::chrono::steady_clock;

    RefreshClock(double hz, Clock::time_point origin);
    Clock::time_point nextAfter(Clock::time_point now) const;
    Clock::duration period() const { return every; }

private:
    Clock::time_point origin;
    Clock::duration every;
};

// Whether a display shows anything, as Windows reports its console display (0 off, 1 on,
// 2 dimmed, which still shows).
enum class DisplayPower { On, Off, Dimmed };
DisplayPower consoleDisplayPower(unsigned long state);

// What a flip waits for once the frame is presented: nothing, the next refresh, or, while the
// display is off and shows nothing, for it to come back, one short step at a time, looking for a
// stop request after each step so that a key, a button or a close still ends the saver at once.
struct FlipWait {
    enum class Kind { None, Refresh, DisplayBack };
    static constexpr std::chrono::milliseconds displayLookStep{250};

    Kind kind = Kind::None;
    RefreshClock::Clock::time_point until{};
    bool operator==(const FlipWait&) const = default;
};
// A runtime that keeps the pace does so in the present of a whole frame; a flip that showed only
// the parts a frame changed, or nothing, waits for the next refresh itself (the runtime on SDL2
// shows such parts later, at its next look for events).
FlipWait flipWait(Pacing pacing, DisplayPower power, Present present, const RefreshClock& refresh,
                  RefreshClock::Clock::time_point now);
