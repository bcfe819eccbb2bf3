#pragma once

#include "surface/Surface.h"

#include <SDL.h>

// The Surface on SDL's video surface. Nothing of the screen is cached: size, format,
// pitch and pixel address are read from `screen` at every call.
class SdlSurface final : public Surface {
public:
    // Sets the video mode; when SDL refuses it, prints why and ends the process with status 1.
    SdlSurface(int width, int height, int bitsPerPixel, bool fullscreen);
    ~SdlSurface() override;

    SdlSurface(const SdlSurface&) = delete;
    SdlSurface& operator=(const SdlSurface&) = delete;

    void flip() override;
    void clear() override;
    int getHeight() override;
    int getWidth() override;
    void lock() override;
    void unlock() override;
    void putPixel(int x, int y, const Color& colour) override;
    void drawLine(int x1, int y1, int x2, int y2, const Color& colour) override;
    void drawCircle(int x, int y, int radius, const Color& colour) override;
    void fillRect(int x1, int y1, int x2, int y2, const Color& colour) override;

    // The flags handed to SDL_SetVideoMode for a windowed or a full-screen mode.
    static constexpr Uint32 windowedFlags = SDL_HWSURFACE | SDL_ANYFORMAT | SDL_DOUBLEBUF;
    static constexpr Uint32 fullscreenFlags = windowedFlags | SDL_FULLSCREEN;

private:
    Uint32 mapColour(const Color& colour) const;
    bool pixelsWritable() const;
    bool fillDirectly(const SDL_Rect& rect, Uint32 value);

    SDL_Surface* screen;
    // Set between lock() and unlock() when the screen is locked or needs no lock; checked first
    // so that the pixel path pays one test per pixel. Pixels are never written to a screen that
    // needs a lock it does not hold.
    bool pixelsOpen = false;
};
