#include "surface/SdlSurface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static_assert(SdlSurface::windowedFlags == 0x50000001u);
static_assert(SdlSurface::fullscreenFlags == 0xD0000001u);

SdlSurface::SdlSurface(int width, int height, int bitsPerPixel, bool fullscreen)
    : screen(SDL_SetVideoMode(width, height, bitsPerPixel, fullscreen ? fullscreenFlags : windowedFlags))
{
    if (screen == nullptr) {
        // A refused mode ends the process here, without unwinding; the line goes to standard output.
        std::printf("Can't set video mode: %s\n", SDL_GetError());
        std::fflush(stdout);
        std::exit(1);
    }
}

// SDL keeps its video surface through SDL_FreeSurface; SDL_Quit releases it.
SdlSurface::~SdlSurface() { SDL_FreeSurface(screen); }

void SdlSurface::flip() { SDL_Flip(screen); }

void SdlSurface::clear() { SDL_FillRect(screen, nullptr, 0); }

int SdlSurface::getHeight() { return screen->h; }

int SdlSurface::getWidth() { return screen->w; }

void SdlSurface::lock()
{
    if (SDL_MUSTLOCK(screen)) {
        lockHeld = SDL_LockSurface(screen) == 0;
    }
}

void SdlSurface::unlock()
{
    if (SDL_MUSTLOCK(screen)) {
        SDL_UnlockSurface(screen);
        lockHeld = false;
    }
}

Uint32 SdlSurface::mapColour(const Color& colour) const
{
    return SDL_MapRGB(screen->format, static_cast<Uint8>(colour.r), static_cast<Uint8>(colour.g),
                      static_cast<Uint8>(colour.b));
}

bool SdlSurface::pixelsWritable() const { return lockHeld || !SDL_MUSTLOCK(screen); }

void SdlSurface::putPixel(int x, int y, const Color& colour)
{
    if (!pixelsWritable()) {
        return;
    }
    const Uint32 value = mapColour(colour);
    const int bytesPerPixel = screen->format->BytesPerPixel;
    Uint8* pixel = static_cast<Uint8*>(screen->pixels) + static_cast<std::ptrdiff_t>(y) * screen->pitch
        + static_cast<std::ptrdiff_t>(x) * bytesPerPixel;
    switch (bytesPerPixel) {
    case 1:
        *pixel = static_cast<Uint8>(value);
        break;
    case 2: {
        const auto half = static_cast<Uint16>(value);
        std::memcpy(pixel, &half, sizeof half);
        break;
    }
    case 3:
        // Three bytes at increasing addresses, lowest byte of the value first.
        pixel[0] = static_cast<Uint8>(value);
        pixel[1] = static_cast<Uint8>(value >> 8);
        pixel[2] = static_cast<Uint8>(value >> 16);
        break;
    case 4:
        std::memcpy(pixel, &value, sizeof value);
        break;
    default:
        break;
    }
}

void SdlSurface::drawLine(int, int, int, int, const Color&)
{
    std::fputs("WARNING: SdlSurface::drawLine() not implemented\n", stderr);
}

void SdlSurface::drawCircle(int, int, int, const Color&)
{
    std::fputs("WARNING: SdlSurface::drawCircle() not implemented\n", stderr);
}

void SdlSurface::fillRect(int x1, int y1, int x2, int y2, const Color& colour)
{
    SDL_Rect rect;
    rect.x = static_cast<Sint16>(x1);
    rect.y = static_cast<Sint16>(y1);
    rect.w = static_cast<Uint16>(x2 - x1);
    rect.h = static_cast<Uint16>(y2 - y1);
    SDL_FillRect(screen, &rect, mapColour(colour));
}
