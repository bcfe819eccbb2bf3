#pragma once

#include "surface/DisplayTiming.h"
#include "surface/FramePace.h"
#include "surface/PixelFormat.h"
#include "surface/RowPainter.h"
#include "surface/ShownFrame.h"
#include "surface/Surface.h"

#include <SDL.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The name of the video driver SDL runs on ("x11", "wayland", "dummy", ...); empty before
// SDL_Init.
std::string videoDriver();

// The Surface on SDL's video surface: sets and checks the mode, locks, flips and talks to SDL.
// Colours become pixel values through a PixelFormat; on a screen that needs no lock, fills and
// clears are held by a RowPainter and painted when the picture is next needed (flip, lock,
// putPixel or paintHeldBack), exactly as the calls in their order would have left the pixels.
// flip presents at the display's pace, as a double-buffered hardware flip does (see FramePace),
// and shows only what a frame drawn over the frame shown last changed (see ShownFrame).
class SdlSurface final : public Surface {
public:
    // A window (a host's, where the runtime is given one), the whole screen, or a window without
    // a frame at a place set beforehand (SDL_VIDEO_WINDOW_POS).
    enum class Mode { Windowed, FullScreen, Frameless };

    // Sets the video mode; when SDL refuses it, or hands back a screen that cannot be drawn on
    // safely, prints why and ends the process with status 1. The runtime's settings in force
    // decide how the flips keep the display's pace.
    SdlSurface(int width, int height, int bitsPerPixel, Mode mode, const RuntimeSettings& runtime = {});
    ~SdlSurface() override;

    SdlSurface(const SdlSurface&) = delete;
    SdlSurface& operator=(const SdlSurface&) = delete;

    void flip() override;
    // The same, looking at `stopRequested` now and then while the display is off and the flip waits
    // for it, and returning when it answers true; without it, the flip waits until the display is
    // back.
    void flip(const std::function<bool()>& stopRequested);
    void clear() override;
    int getHeight() override;
    int getWidth() override;
    void lock() override;
    void unlock() override;
    void putPixel(int x, int y, const Color& colour) override;
    void drawLine(int x1, int y1, int x2, int y2, const Color& colour) override;
    void drawCircle(int x, int y, int radius, const Color& colour) override;
    void fillRect(int x1, int y1, int x2, int y2, const Color& colour) override;
    bool restoreShownFrame() override;

    // What the screen holds, as 8-bit RGB triples row after row, for a test to compare with what
    // the display shows.
    std::string picture();

    // The window lost what it showed and the runtime tells of it (SDL_VIDEOEXPOSE): the next flip
    // shows the whole screen. (The classic runtime and SDL's Windows driver repaint an exposed
    // window from the screen themselves, which always holds the frame shown.)
    void exposed() { shown.exposed(); }
    // Paints what fillRect and clear hold back. For a reader of the screen's memory; the
    // operations above that need the pixels do it themselves.
    void paintHeldBack();

    // Why a screen that SDL handed back cannot be drawn on without writing outside it, or empty
    // when it can: it needs pixels, 1 to 4 bytes a pixel, and rows that hold its width.
    static std::string unusableScreen(const SDL_Surface& screen);

    // The flags handed to SDL_SetVideoMode for each mode.
    static constexpr Uint32 windowedFlags = SDL_HWSURFACE | SDL_ANYFORMAT | SDL_DOUBLEBUF;
    static constexpr Uint32 fullscreenFlags = windowedFlags | SDL_FULLSCREEN;
    static constexpr Uint32 framelessFlags = windowedFlags | SDL_NOFRAME;

private:
    static SDL_Surface* setMode(int width, int height, int bitsPerPixel, Mode mode);
    // Shows what the frame changed, as ShownFrame decides.
    Present present();
    // Returns once the display may show the next frame, or a stop request waits.
    void keepPace(Present presented, const std::function<bool()>& stopRequested);
    bool paletteUnchanged();
    // Prints "Can't set video mode: " and the reason, and ends the process with status 1.
    [[noreturn]] static void failMode(const std::string& reason, SDL_Surface* screen);
    bool holdsDrawingBack() const;
    PixelView view() const;
    // Out of line, to keep the inlined putPixel short: pixels of 1 to 3 bytes, screens with a
    // palette, and putPixel outside lock() and unlock().
    [[gnu::noinline]] void putPixelSlowly(int x, int y, const Color& colour);

    SDL_Surface* screen;
    PixelFormat format;
    RowPainter heldBack;
    // Set between lock() and unlock() when the screen is locked or needs no lock. Pixels are
    // never written to a screen that needs a lock it does not hold.
    bool pixelsLocked = false;
    // Between lock() and unlock() on a screen of four bytes a pixel without a palette, the
    // common case: where the pixels are, which SDL keeps in place while they are open. putPixel
    // then writes inline, with one test a pixel.
    Uint8* lockedPixels = nullptr;
    std::ptrdiff_t lockedPitch = 0;

    Pacing pace;
    // Where the surface keeps the pace or the display can be off: the display's rate and power.
    std::unique_ptr<DisplayTiming> timing;
    RefreshClock refresh;

    ShownFrame shown;
    // What flip hands SDL_UpdateRects, kept from frame to frame; and the palette of an 8-bit
    // screen as it was at the frame shown last.
    std::vector<SDL_Rect> damageRects;
    std::vector<SDL_Color> paletteShown;
};

// Defined here so that a caller that knows it has an SdlSurface can have it inlined: the pixel
// path calls it once for every pixel of the screen.
inline void SdlSurface::putPixel(int x, int y, const Color& colour)
{
    if (lockedPixels == nullptr) [[unlikely]] {
        putPixelSlowly(x, y, colour);
        return;
    }
    const Uint32 value = format.mapDirect(colour);
    std::memcpy(lockedPixels + static_cast<std::ptrdiff_t>(y) * lockedPitch + static_cast<std::ptrdiff_t>(x) * 4,
                &value, 4);
}
