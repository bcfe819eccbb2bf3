/*
 * Brings up SDL video on the dummy driver with one surface and turns its pixels into numbers that
 * tests can compare. The whole-screen checks go through pixelAt, which has held-back drawing
 * painted before memoryAt reads; mapped gives the value to expect in the screen's own format.
 */
#include "SdlScreen.h"
#include "system/System.h"

#include <cstdlib>
#include <stdexcept>

SdlScreen::SdlScreen(int width, int height, int bitsPerPixel, bool fullscreen)
{
    // SDL picks its driver during SDL_Init, so this has to come first.
    setEnvironment("SDL_VIDEODRIVER", "dummy", Overwrite::Yes);
    if (SDL_Init(SDL_INIT_VIDEO) == -1) {
        throw std::runtime_error(SDL_GetError());
    }
    drawing = std::make_unique<SdlSurface>(width, height, bitsPerPixel,
                                           fullscreen ? SdlSurface::Mode::FullScreen : SdlSurface::Mode::Windowed);
    // A new dummy screen can hold what an earlier one left in memory.
    drawing->clear();
}

SdlScreen::~SdlScreen()
{
    // As a member, the surface would otherwise be destroyed only after SDL_Quit.
    drawing.reset();
    SDL_Quit();
}

Uint32 SdlScreen::pixelAt(int x, int y) const
{
    drawing->paintHeldBack();
    return memoryAt(x, y);
}

Uint32 SdlScreen::memoryAt(int x, int y) const
{
    const SDL_Surface* s = screen();
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1:
        return p[0];
    case 2:
        // Low byte first: bytes 0x34, 0x12 give 0x1234.
        return static_cast<Uint32>(p[0] | p[1] << 8);
    case 3:
        return static_cast<Uint32>(p[0] | p[1] << 8 | p[2] << 16);
    default:
        // Widened before the shift, since a top byte of 0x80 or more overflows a signed int.
        return static_cast<Uint32>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<Uint32>(p[3]) << 24);
    }
}

Uint32 SdlScreen::mapped(const Color& colour) const
{
    return SDL_MapRGB(screen()->format, static_cast<Uint8>(colour.r), static_cast<Uint8>(colour.g),
                      static_cast<Uint8>(colour.b));
}

bool SdlScreen::allPixelsAre(Uint32 value) const
{
    for (int y = 0; y < screen()->h; ++y) {
        for (int x = 0; x < screen()->w; ++x) {
            if (pixelAt(x, y) != value) {
                return false;
            }
        }
    }
    return true;
}

bool SdlScreen::anyPixelIs(Uint32 value) const
{
    for (int y = 0; y < screen()->h; ++y) {
        for (int x = 0; x < screen()->w; ++x) {
            if (pixelAt(x, y) == value) {
                return true;
            }
        }
    }
    return false;
}
