#pragma once

#include "config/ConfigFile.h"
#include "mosaic/ColorGrid.h"
#include "surface/Surface.h"

#include <cstdint>
#include <memory>
#include <string>

class SdlSurface;

// Starts and stops SDL's video subsystem with its owner. A failure to start ends the process.
class SdlVideo {
public:
    SdlVideo();
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
};

// Reads the six settings, opens the full-screen surface, owns the mosaic and runs the frame
// loop until a key press, a mouse button press or release, or a close request.
class ScreenSaver {
public:
    // Throws badConfigFile when a setting is missing, UnusableSetting when one cannot work, and
    // std::bad_alloc when the tiles' colours would not fit in memory, all before SDL is started.
    explicit ScreenSaver(const std::string& configPath);
    ~ScreenSaver();

    ScreenSaver(const ScreenSaver&) = delete;
    ScreenSaver& operator=(const ScreenSaver&) = delete;

    // Runs frames until a stopping event; the frame that drained it is completed first.
    void run();
    // One frame: drain the events, recolour `speed` cells, draw, flip, clear.
    void frame();
    // Empties SDL's event queue; a stopping event clears the running flag.
    void pollEvents();

    bool isRunning() const { return running; }
    const ColorGrid& mosaic() const { return *grid; }
    Surface& screen();

private:
    struct Settings {
        int xRes = 0;
        int yRes = 0;
        int bpp = 0;
        int rows = 0;
        int cols = 0;
        int speed = 0;
    };
    static Settings readSettings(const ConfigFile& config);
    static std::uint64_t physicalMemory();

    // Declared in the reverse of the teardown order: the mosaic goes first, then the surface,
    // then SDL, and the configuration store last.
    bool running = true;
    ConfigFile config;
    Settings settings;
    bool fullscreen = true;
    SdlVideo video;
    // The saver created the screen's surface and knows its type, so the mosaic draws on it as
    // that type: see ColorGrid::drawOn.
    std::unique_ptr<SdlSurface> surface;
    std::unique_ptr<ColorGrid> grid;
};
