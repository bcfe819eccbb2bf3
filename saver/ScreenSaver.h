#pragma once

#include "config/ConfigFile.h"
#include "group/Monitors.h"
#include "mosaic/ColorGrid.h"
#include "saver/Settings.h"
#include "saver/StopSignals.h"
#include "surface/FramePace.h"
#include "surface/Surface.h"
#include "system/Handover.h"
#include "system/HostWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class SdlSurface;

// Starts and stops SDL's video subsystem with its owner. A failure to start ends the process,
// and so does a driver that would show nothing (dummy, off-screen) unless SDL_VIDEODRIVER asked
// for it. Before SDL starts, it tells the runtime what the saver needs, each only when the user
// has not set it: to let the display sleep (SDL_VIDEO_ALLOW_SCREENSAVER), to start no session
// bus of its own where there is none (DBUS_SESSION_BUS_ADDRESS), to draw through the software
// renderer and present with vertical sync where the runtime's framebuffer is OpenGL's
// (SDL_RENDER_DRIVER, SDL12COMPAT_SYNC_TO_VBLANK), through the window's framebuffer in memory where
// the driver has one (SDL_FRAMEBUFFER_ACCELERATION, once the driver is known), without OpenGL's
// shader cache on the disk (MESA_SHADER_CACHE_DISABLE); and, in a host's window, that window
// (SDL_WINDOWID).
class SdlVideo {
public:
    explicit SdlVideo(const HostWindow* host = nullptr);
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;

    // The settings of the runtime's that decide how it presents, as they stand in force: the
    // saver's choices, or the user's own.
    const RuntimeSettings& runtimeSettings() const { return inForce; }

private:
    RuntimeSettings inForce;
};

// Reads the six settings, opens the full-screen surface, owns the mosaic and runs the frame
// loop until a key press, a mouse button press or release, or a close request.
class ScreenSaver {
public:
    // Throws what readSettings throws, before SDL is started, then what HostWindow::named throws.
    // In the window a host named (`hostWindow`, as XSCREENSAVER_WINDOW names it), or a cover of
    // a monitor this process made, the saver draws at the window's size. Given its `share` of the monitors, it covers that monitor at the
    // monitor's own size instead of the configured one, in colours of its own (by the number of
    // its share); without one, or on a video driver that offers no monitors, it opens the
    // configured size (group/LayoutChange.h, saverScreen).
    explicit ScreenSaver(const std::string& configPath, const std::optional<WindowToDrawIn>& hostWindow = std::nullopt,
                         const std::optional<MonitorShare>& share = std::nullopt);
    ~ScreenSaver();

    ScreenSaver(const ScreenSaver&) = delete;
    ScreenSaver& operator=(const ScreenSaver&) = delete;

    // Runs frames until a stopping event or signal; the frame that drained it is completed
    // first, unless it is so long that finishing it would keep the screen blank for long.
    void run();
    // Runs frames as run() does, and asks `handOver` about four times a second whether the
    // screen should be given up. True when it was, false when a stop ended the frames.
    bool runUntil(const std::function<bool()>& handOver);
    // Ends the frames after this one, as a stopping event does.
    void stop() { running = false; }
    // For a test: after the frame of the request's number, writes what the screen shows to its
    // file and recolours no tile from then on, so that the display can be read back and compared.
    void writePictureAfter(const handover::PictureRequest& request) { picture = request; }
    // One frame: drain the events, recolour `speed` cells, draw, flip, clear.
    void frame();
    // Empties SDL's event queue; a stopping event or a stop signal clears the running flag.
    void pollEvents();

    bool isRunning() const { return running; }
    const ColorGrid& mosaic() const { return *grid; }
    Surface& screen();

private:
    // Whether a stop request waits: a stop signal, or a stopping event in SDL's queue. A long
    // draw and a long flip look at it now and then.
    bool stopRequested();
    // False when the frame was given up for a stop request.
    bool recolourAndDraw();
    // Before the screen goes: what the display still owes a window that opened a moment ago.
    void settle();
    // After the frames: settles, and on Wayland ends the program at once if a stop request
    // ended them.
    void leave();

    // Declared in the reverse of the teardown order: the mosaic goes first, then the surface,
    // then SDL, and the configuration store last.
    bool running = true;
    ConfigFile config;
    Settings settings;
    // A host's window the saver draws in, at its size.
    std::optional<HostWindow> host;
    SdlVideo video;
    StopSignals stopSignals;
    // The saver created the screen's surface and knows its type, so the mosaic draws on it as
    // that type: see ColorGrid::drawOn.
    std::unique_ptr<SdlSurface> surface;
    std::unique_ptr<ColorGrid> grid;
    // When the screen opened, in SDL's ticks.
    std::uint32_t openedAt;
    // The frames shown so far, and a test's request for the picture of one of them.
    long framesShown = 0;
    std::optional<handover::PictureRequest> picture;
    bool recolouring = true;
};
