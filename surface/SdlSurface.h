#pragma once

#include "surface/Surface.h"

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

// The Surface on SDL's video surface. Size, format, pitch and pixel address are read from
// `screen` at every call, except by putPixel between lock() and unlock().
//
// On a screen that needs no lock, fillRect and clear are held back and painted when the picture
// is next needed: by flip, lock and putPixel, or by paintPending. A frame's fills arrive tile by
// tile, each a column of short rows a whole screen row apart; written in that order they bring
// every cache line of the screen in several times. Painted row by row from the top, each row is
// written once, and a cleared row that the same fills cover as the row above is a copy of it.
// The pixels that come out are exactly those the calls, in their order, would have left.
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

    // Paints what fillRect and clear hold back. For a reader of the screen's memory; the
    // operations above that need the pixels do it themselves.
    void paintPending();

    // The flags handed to SDL_SetVideoMode for a windowed or a full-screen mode.
    static constexpr Uint32 windowedFlags = SDL_HWSURFACE | SDL_ANYFORMAT | SDL_DOUBLEBUF;
    static constexpr Uint32 fullscreenFlags = windowedFlags | SDL_FULLSCREEN;

private:
    // A fill held back: its corners clipped to the screen, the second one exclusive.
    struct HeldFill {
        int left, top, right, bottom;
        Uint32 value;
    };

    Uint32 mapColour(const Color& colour) const;
    bool holdsBack() const;
    Uint32 partsOf(const Color& colour) const;
    // Out of line, to keep the inlined putPixel short: pixels of 1 to 3 bytes, screens with a
    // palette, and putPixel outside lock() and unlock().
    [[gnu::noinline]] void putPixelSlowly(int x, int y, const Color& colour);
    void putNarrowPixel(Uint8* row, int x, Uint32 value);
    void paintRows();
    template <int BytesPerPixel>
    void paintSpans(Uint8* row) const;

    SDL_Surface* screen;
    // Set between lock() and unlock() when the screen is locked or needs no lock. Pixels are
    // never written to a screen that needs a lock it does not hold.
    bool pixelsOpen = false;
    // Worked out by lock() for the time the pixels are open, which SDL keeps in place while they
    // are. On a screen without a palette, each channel's part of a pixel value for each of its
    // 256 values, so that a value is three look-ups (each part carries the alpha mask). On such
    // a screen with four bytes a pixel, the common case, also where the pixels are: putPixel then
    // writes inline, with one test per pixel.
    std::array<std::array<Uint32, 256>, 3> channelParts{};
    Uint8* openPixels = nullptr;
    std::ptrdiff_t openPitch = 0;

    // The fills held back, in call order, and a clear before them, with the area it covers.
    std::vector<HeldFill> held;
    bool clearHeld = false;
    SDL_Rect clearArea{};
    // Painting's own lists, kept so that a frame allocates nothing: the fills that cover the
    // row being painted, in call order, and the fills by top edge when calls came out of order.
    std::vector<std::size_t> covering;
    std::vector<std::size_t> byTop;
};

// Defined here so that a caller that knows it has an SdlSurface can have it inlined: the pixel
// path calls it once for every pixel of the screen.
inline Uint32 SdlSurface::partsOf(const Color& colour) const
{
    return channelParts[0][static_cast<Uint8>(colour.r)] | channelParts[1][static_cast<Uint8>(colour.g)]
        | channelParts[2][static_cast<Uint8>(colour.b)];
}

inline void SdlSurface::putPixel(int x, int y, const Color& colour)
{
    if (openPixels == nullptr) [[unlikely]] {
        putPixelSlowly(x, y, colour);
        return;
    }
    const Uint32 value = partsOf(colour);
    std::memcpy(openPixels + static_cast<std::ptrdiff_t>(y) * openPitch + static_cast<std::ptrdiff_t>(x) * 4, &value, 4);
}
