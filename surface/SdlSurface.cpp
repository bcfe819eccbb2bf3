#include "surface/SdlSurface.h"

#include "surface/ScreenWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

Rect areaOf(const SDL_Rect& rect) { return {rect.x, rect.y, rect.x + rect.w, rect.y + rect.h}; }

// How the runtime that opened the screen presents it, with the runtime's settings in force.
Presentation presentationOf(const SDL_Surface& screen, const RuntimeSettings& settings)
{
    const SDL_version* version = SDL_Linked_Version();
    Presentation presentation;
    presentation.runtime = sdlRuntimeOf(version->major, version->minor, version->patch);
    presentation.driver = videoDriver();
    presentation.hardwareFlip = (screen.flags & SDL_HWSURFACE) != 0 && (screen.flags & SDL_DOUBLEBUF) != 0;
    presentation.settings = settings;
    return presentation;
}

}

static_assert(SdlSurface::windowedFlags == 0x50000001u);
static_assert(SdlSurface::fullscreenFlags == 0xD0000001u);

SdlSurface::SdlSurface(int width, int height, int bitsPerPixel, Mode mode, const RuntimeSettings& runtime)
    : screen(setMode(width, height, bitsPerPixel, mode)), format(screen->format),
      pace(pacingOf(presentationOf(*screen, runtime))),
      timing(pace != Pacing::Unpaced ? DisplayTiming::forScreen(*screen) : nullptr),
      refresh(timing ? timing->reportedRefreshHz() : 0, RefreshClock::Clock::now()),
      shown((screen->flags & SDL_HWSURFACE) != 0 && (screen->flags & SDL_DOUBLEBUF) != 0,
            showsPartsInTime(presentationOf(*screen, runtime).runtime, timing ? timing->reportedRefreshHz() : 0))
{
    damageRects.reserve(ShownFrame::mostDamageRects);
}

std::string videoDriver()
{
    char driver[32] = "";
    return SDL_VideoDriverName(driver, sizeof driver) != nullptr ? driver : "";
}

// A mode that cannot be used ends the process here, without unwinding; the line goes to
// standard output.
SDL_Surface* SdlSurface::setMode(int width, int height, int bitsPerPixel, Mode mode)
{
    // The classic runtime's dummy driver makes its buffer for bpp / 8 bytes a pixel but formats
    // the screen in whole bytes, and its own clear of the new screen runs past the buffer: such
    // a depth is refused there before it is asked for.
    if (bitsPerPixel % 8 != 0 && videoDriver() == "dummy") {
        failMode("the dummy video driver cannot give " + std::to_string(bitsPerPixel) + " bits a pixel", nullptr);
    }
    const Uint32 flags = mode == Mode::FullScreen  ? fullscreenFlags
                         : mode == Mode::Frameless ? framelessFlags
                                                   : windowedFlags;
    SDL_Surface* screen = SDL_SetVideoMode(width, height, bitsPerPixel, flags);
    if (screen == nullptr) {
        failMode(SDL_GetError(), nullptr);
    }
    if (const std::string reason = unusableScreen(*screen); !reason.empty()) {
        failMode(reason, screen);
    }
    if (mode == Mode::Frameless) {
        keepFramelessScreenOnTop();
    }
    return screen;
}

void SdlSurface::failMode(const std::string& reason, SDL_Surface* screen)
{
    std::printf("Can't set video mode: %s\n", reason.c_str());
    std::fflush(stdout);
    if (screen != nullptr) {
        SDL_Quit();
    }
    std::exit(1);
}

// SDL 1.2 keeps the row length in 16 bits, so a wide mode can come back with rows of 0 bytes;
// and a runtime can hand back pixels of another size than its buffer was made for, whose rows
// are then too short. Writing by either would run past the screen.
std::string SdlSurface::unusableScreen(const SDL_Surface& screen)
{
    const int bytesPerPixel = screen.format != nullptr ? screen.format->BytesPerPixel : 0;
    if (bytesPerPixel < 1 || bytesPerPixel > 4) {
        return "the screen has pixels of " + std::to_string(bytesPerPixel) + " bytes, which cannot be drawn";
    }
    if (screen.w < 0 || screen.h < 0 || screen.pitch < screen.w * bytesPerPixel) {
        return "the screen's rows are " + std::to_string(screen.pitch) + " bytes long, too short for " +
               std::to_string(screen.w) + " pixels of " + std::to_string(bytesPerPixel) + " bytes";
    }
    const SDL_Surface* surface = &screen;
    if (screen.pixels == nullptr && !SDL_MUSTLOCK(surface)) {
        return "the screen has no pixels";
    }
    return {};
}

// SDL keeps its video surface through SDL_FreeSurface; SDL_Quit releases it.
SdlSurface::~SdlSurface() { SDL_FreeSurface(screen); }

void SdlSurface::flip() { flip({}); }

void SdlSurface::flip(const std::function<bool()>& stopRequested)
{
    paintHeldBack();
    keepPace(present(), stopRequested);
}

Present SdlSurface::present()
{
    const Present present = shown.flip(static_cast<long long>(screen->w) * screen->h);
    if (present == Present::Whole) {
        SDL_Flip(screen);
    } else if (present == Present::Damage) {
        damageRects.clear();
        for (const Rect& area : shown.damage()) {
            damageRects.push_back({static_cast<Sint16>(area.x1), static_cast<Sint16>(area.y1),
                                   static_cast<Uint16>(area.x2 - area.x1), static_cast<Uint16>(area.y2 - area.y1)});
        }
        SDL_UpdateRects(screen, static_cast<int>(damageRects.size()), damageRects.data());
    }
    if (format.hasPalette()) {
        const SDL_Palette& palette = *screen->format->palette;
        paletteShown.assign(palette.colors, palette.colors + palette.ncolors);
    }
    return present;
}

// Where the pixels are a palette's entries, a changed palette changes every pixel shown.
bool SdlSurface::paletteUnchanged()
{
    if (!format.hasPalette()) {
        return true;
    }
    const SDL_Palette& palette = *screen->format->palette;
    return std::equal(palette.colors, palette.colors + palette.ncolors, paletteShown.begin(), paletteShown.end(),
                      [](const SDL_Color& a, const SDL_Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; });
}

bool SdlSurface::restoreShownFrame()
{
    const bool restored = shown.restore(holdsDrawingBack() && heldBack.onlyAClearHeld(), paletteUnchanged());
    if (restored) {
        heldBack.forget();
    }
    return restored;
}

std::string SdlSurface::picture()
{
    lock();
    std::string rgb;
    if (pixelsLocked) {
        const int bytesPerPixel = format.bytesPerPixel();
        rgb.reserve(static_cast<std::size_t>(screen->w) * static_cast<std::size_t>(screen->h) * 3);
        for (int y = 0; y < screen->h; ++y) {
            const Uint8* at =
                static_cast<const Uint8*>(screen->pixels) + static_cast<std::ptrdiff_t>(y) * screen->pitch;
            for (int x = 0; x < screen->w; ++x, at += bytesPerPixel) {
                Uint8 r = 0;
                Uint8 g = 0;
                Uint8 b = 0;
                SDL_GetRGB(loadPixel(at, bytesPerPixel), screen->format, &r, &g, &b);
                rgb.push_back(static_cast<char>(r));
                rgb.push_back(static_cast<char>(g));
                rgb.push_back(static_cast<char>(b));
            }
        }
    }
    unlock();
    return rgb;
}

// A refresh is one wait; a display that is off is waited for step by step, with a look for a stop
// request after each.
void SdlSurface::keepPace(Present presented, const std::function<bool()>& stopRequested)
{
    while (timing) {
        const FlipWait wait = flipWait(pace, timing->power(), presented, refresh, RefreshClock::Clock::now());
        if (wait.kind == FlipWait::Kind::None) {
            return;
        }
        timing->sleepUntil(wait.until, wait.kind);
        if (wait.kind == FlipWait::Kind::Refresh || (stopRequested && stopRequested())) {
            return;
        }
    }
}

void SdlSurface::clear()
{
    shown.drawnAnywhere();
    if (holdsDrawingBack()) {
        heldBack.clear(view());
        return;
    }
    paintHeldBack();
    SDL_FillRect(screen, nullptr, 0);
}

int SdlSurface::getHeight() { return screen->h; }

int SdlSurface::getWidth() { return screen->w; }

void SdlSurface::lock()
{
    shown.drawnAnywhere();
    paintHeldBack();
    pixelsLocked = SDL_MUSTLOCK(screen) ? SDL_LockSurface(screen) == 0 && screen->pixels != nullptr : true;
    const bool inline4Bytes = pixelsLocked && !format.hasPalette() && format.bytesPerPixel() == 4;
    lockedPixels = inline4Bytes ? static_cast<Uint8*>(screen->pixels) : nullptr;
    lockedPitch = screen->pitch;
}

void SdlSurface::unlock()
{
    if (SDL_MUSTLOCK(screen)) {
        SDL_UnlockSurface(screen);
    }
    pixelsLocked = false;
    lockedPixels = nullptr;
}

// Held back only while the pixels are not open to putPixel, so that nothing is ever pending
// between lock() and unlock().
bool SdlSurface::holdsDrawingBack() const { return !pixelsLocked && !SDL_MUSTLOCK(screen); }

PixelView SdlSurface::view() const
{
    return {static_cast<std::uint8_t*>(screen->pixels), screen->pitch, format.bytesPerPixel(),
            areaOf(screen->clip_rect)};
}

// Outside lock() and unlock(): nothing on a screen that needs the lock; otherwise the pixel is
// written once what is held back has been painted.
void SdlSurface::putPixelSlowly(int x, int y, const Color& colour)
{
    shown.drawnAnywhere();
    if (!pixelsLocked) {
        if (SDL_MUSTLOCK(screen)) {
            return;
        }
        paintHeldBack();
    }
    const int bytesPerPixel = format.bytesPerPixel();
    Uint8* at = static_cast<Uint8*>(screen->pixels) + static_cast<std::ptrdiff_t>(y) * screen->pitch +
                static_cast<std::ptrdiff_t>(x) * bytesPerPixel;
    storePixel(at, bytesPerPixel, format.map(colour));
}

void SdlSurface::drawLine(int, int, int, int, const Color&)
{
    std::fputs("WARNING: SdlSurface::drawLine() not implemented\n", stderr);
}

void SdlSurface::drawCircle(int, int, int, const Color&)
{
    std::fputs("WARNING: SdlSurface::drawCircle() not implemented\n", stderr);
}

// The rectangle as SDL takes it: a corner of signed and a size of unsigned 16-bit fields.
void SdlSurface::fillRect(int x1, int y1, int x2, int y2, const Color& colour)
{
    SDL_Rect rect;
    rect.x = static_cast<Sint16>(x1);
    rect.y = static_cast<Sint16>(y1);
    rect.w = static_cast<Uint16>(x2 - x1);
    rect.h = static_cast<Uint16>(y2 - y1);
    const Uint32 value = format.map(colour);
    shown.filled(areaOf(rect).within(areaOf(screen->clip_rect)));
    // The few tiles of a frame drawn over the frame shown last gain nothing from painting by rows.
    if (holdsDrawingBack() && !shown.overShownFrame()) {
        if (heldBack.full()) {
            paintHeldBack();
        }
        heldBack.fill(areaOf(rect), areaOf(screen->clip_rect), value);
        return;
    }
    paintHeldBack();
    SDL_FillRect(screen, &rect, value);
}

// Only a test that changes the screen's flags meets a screen needing a lock here.
void SdlSurface::paintHeldBack()
{
    if (!heldBack.pending()) {
        return;
    }
    const bool mustLock = SDL_MUSTLOCK(screen);
    if (!mustLock || SDL_LockSurface(screen) == 0) {
        heldBack.paint(view());
        if (mustLock) {
            SDL_UnlockSurface(screen);
        }
    } else {
        heldBack.forget();
    }
}
