#pragma once

#include "canvas/Canvas.h"
#include "surface/SdlSurface.h"

#include <SDL.h>

#include <memory>

// SDL's video subsystem on the dummy driver with one SdlSurface, for the length of a test.
// Pixels are read back from the screen's own memory, once the surface has painted what it holds
// back.
class SdlScreen {
public:
    SdlScreen(int width, int height, int bitsPerPixel, bool fullscreen = false);
    ~SdlScreen();
    SdlScreen(const SdlScreen&) = delete;
    SdlScreen& operator=(const SdlScreen&) = delete;

    SdlSurface& surface() { return *drawing; }
    SDL_Surface* screen() const { return SDL_GetVideoSurface(); }
    Uint32 pixelAt(int x, int y) const;
    // The pixel as the screen's memory holds it now, with nothing painted first.
    Uint32 memoryAt(int x, int y) const;
    Uint32 mapped(const Color& colour) const;
    // Whether every pixel of the screen holds `value`.
    bool allPixelsAre(Uint32 value) const;
    // Whether any pixel of the screen holds `value`.
    bool anyPixelIs(Uint32 value) const;

private:
    std::unique_ptr<SdlSurface> drawing;
};
