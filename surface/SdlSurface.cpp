#include "surface/SdlSurface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A palette needs SDL's search for the nearest entry. Kept out of line so that the direct-colour
// path stays a short leaf.
[[gnu::cold, gnu::noinline]] Uint32 mapThroughPalette(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b)
{
    // SDL 1.2 declares the format it reads without const.
    return SDL_MapRGB(const_cast<SDL_PixelFormat*>(format), r, g, b);
}

// One pixel of three bytes, at increasing addresses, lowest byte of the value first.
void storeThreeBytes(Uint8* at, Uint32 value)
{
    at[0] = static_cast<Uint8>(value);
    at[1] = static_cast<Uint8>(value >> 8);
    at[2] = static_cast<Uint8>(value >> 16);
}

// At most this many fills are held back; one more paints them first. Keeps the memory for a
// mosaic of very many tiles small.
constexpr std::size_t heldFillLimit = std::size_t{1} << 16;

// Writes `count` pixels of one value, 16 bytes at a time where it can, with the pattern held in
// a vector register.
template <typename Pixel>
void fillPixels(Uint8* at, std::size_t count, Pixel value)
{
#if defined(__SSE2__)
    constexpr std::size_t perStore = 16 / sizeof(Pixel);
    __m128i pattern;
    if constexpr (sizeof(Pixel) == 4) {
        pattern = _mm_set1_epi32(static_cast<int>(value));
    } else {
        pattern = _mm_set1_epi16(static_cast<short>(value));
    }
    // A cache line at a time, then 16 bytes at a time.
    for (; count >= 4 * perStore; count -= 4 * perStore, at += 64) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pattern);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), pattern);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), pattern);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 48), pattern);
    }
    for (; count >= perStore; count -= perStore, at += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pattern);
    }
#endif
    for (; count > 0; --count, at += sizeof(Pixel)) {
        std::memcpy(at, &value, sizeof(Pixel));
    }
}


}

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

// The value SDL_MapRGB gives, worked out from the screen's format where it has no palette: the
// same shifts and masks that SDL applies, without a call into the library for every pixel.
inline Uint32 SdlSurface::mapColour(const Color& colour) const
{
    const SDL_PixelFormat* format = screen->format;
    const auto r = static_cast<Uint8>(colour.r);
    const auto g = static_cast<Uint8>(colour.g);
    const auto b = static_cast<Uint8>(colour.b);
    if (format->palette != nullptr) [[unlikely]] {
        return mapThroughPalette(format, r, g, b);
    }
    return static_cast<Uint32>(r >> format->Rloss) << format->Rshift
        | static_cast<Uint32>(g >> format->Gloss) << format->Gshift
        | static_cast<Uint32>(b >> format->Bloss) << format->Bshift | format->Amask;
}

void SdlSurface::flip()
{
    paintPending();
    SDL_Flip(screen);
}

void SdlSurface::clear()
{
    paintPending();
    if (!holdsBack()) {
        SDL_FillRect(screen, nullptr, 0);
        return;
    }
    clearHeld = true;
    clearArea = screen->clip_rect;
}

int SdlSurface::getHeight() { return screen->h; }

int SdlSurface::getWidth() { return screen->w; }

void SdlSurface::lock()
{
    paintPending();
    pixelsOpen = SDL_MUSTLOCK(screen) ? SDL_LockSurface(screen) == 0 : true;
    const SDL_PixelFormat* format = screen->format;
    const bool partsReady = pixelsOpen && format->palette == nullptr;
    openPixels = partsReady && format->BytesPerPixel == 4 ? static_cast<Uint8*>(screen->pixels) : nullptr;
    openPitch = screen->pitch;
    if (partsReady) {
        for (int value = 0; value < 256; ++value) {
            channelParts[0][static_cast<std::size_t>(value)] = mapColour(Color{value, 0, 0});
            channelParts[1][static_cast<std::size_t>(value)] = mapColour(Color{0, value, 0});
            channelParts[2][static_cast<std::size_t>(value)] = mapColour(Color{0, 0, value});
        }
    }
}

void SdlSurface::unlock()
{
    if (SDL_MUSTLOCK(screen)) {
        SDL_UnlockSurface(screen);
    }
    pixelsOpen = false;
    openPixels = nullptr;
}

// Held back only while the pixels are not open to putPixel, so that nothing is ever pending
// between lock() and unlock().
bool SdlSurface::holdsBack() const
{
    const int bytesPerPixel = screen->format->BytesPerPixel;
    return !pixelsOpen && !SDL_MUSTLOCK(screen) && bytesPerPixel >= 1 && bytesPerPixel <= 4;
}

// Outside lock() and unlock(): nothing on a screen that needs the lock; otherwise the pixel is
// written once what is held back has been painted. Inside them on a screen with a palette: the
// value comes from SDL.
void SdlSurface::putPixelSlowly(int x, int y, const Color& colour)
{
    if (!pixelsOpen) {
        if (SDL_MUSTLOCK(screen)) {
            return;
        }
        paintPending();
    }
    Uint8* row = static_cast<Uint8*>(screen->pixels) + static_cast<std::ptrdiff_t>(y) * screen->pitch;
    const Uint32 value = pixelsOpen && screen->format->palette == nullptr ? partsOf(colour) : mapColour(colour);
    if (screen->format->BytesPerPixel == 4) {
        std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &value, 4);
    } else {
        putNarrowPixel(row, x, value);
    }
}

void SdlSurface::putNarrowPixel(Uint8* row, int x, Uint32 value)
{
    const auto column = static_cast<std::ptrdiff_t>(x);
    switch (screen->format->BytesPerPixel) {
    case 3:
        storeThreeBytes(row + column * 3, value);
        break;
    case 2: {
        const auto half = static_cast<Uint16>(value);
        std::memcpy(row + column * 2, &half, 2);
        break;
    }
    case 1:
        row[column] = static_cast<Uint8>(value);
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
    const Uint32 value = mapColour(colour);
    if (!holdsBack()) {
        paintPending();
        SDL_FillRect(screen, &rect, value);
        return;
    }
    // Clipped to the clip rectangle as SDL_FillRect clips.
    const SDL_Rect& clip = screen->clip_rect;
    const HeldFill fill{std::max<int>(rect.x, clip.x), std::max<int>(rect.y, clip.y),
                        std::min<int>(rect.x + rect.w, clip.x + clip.w), std::min<int>(rect.y + rect.h, clip.y + clip.h),
                        value};
    if (fill.left >= fill.right || fill.top >= fill.bottom) {
        return;
    }
    if (held.size() == heldFillLimit) {
        paintPending();
    }
    held.push_back(fill);
}

void SdlSurface::paintPending()
{
    if (held.empty() && !clearHeld) {
        return;
    }
    // Only a test that changes the screen's flags meets a screen needing a lock here.
    const bool mustLock = SDL_MUSTLOCK(screen);
    if (!mustLock || SDL_LockSurface(screen) == 0) {
        paintRows();
        if (mustLock) {
            SDL_UnlockSurface(screen);
        }
    }
    held.clear();
    clearHeld = false;
}

// The covering fills' parts of one row, in call order.
template <int BytesPerPixel>
void SdlSurface::paintSpans(Uint8* row) const
{
    for (const std::size_t index : covering) {
        const HeldFill& fill = held[index];
        Uint8* at = row + static_cast<std::ptrdiff_t>(fill.left) * BytesPerPixel;
        auto count = static_cast<std::size_t>(fill.right - fill.left);
        if constexpr (BytesPerPixel == 4) {
            if (count == 1) {
                std::memcpy(at, &fill.value, 4);
                continue;
            }
            fillPixels<Uint32>(at, count, fill.value);
        } else if constexpr (BytesPerPixel == 2) {
            fillPixels<Uint16>(at, count, static_cast<Uint16>(fill.value));
        } else if constexpr (BytesPerPixel == 1) {
            std::memset(at, static_cast<Uint8>(fill.value), count);
        } else {
            for (; count > 0; --count, at += 3) {
                storeThreeBytes(at, fill.value);
            }
        }
    }
}

void SdlSurface::paintRows()
{
    const int bytesPerPixel = screen->format->BytesPerPixel;
    const int pitch = screen->pitch;
    Uint8* const pixels = static_cast<Uint8*>(screen->pixels);
    const auto rowAt = [&](int y) { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; };
    const auto bytes = [&](int pixelCount) { return static_cast<std::size_t>(pixelCount) * static_cast<std::size_t>(bytesPerPixel); };

    const int clearLeft = clearHeld ? clearArea.x : 0;
    const int clearRight = clearHeld ? clearArea.x + clearArea.w : 0;
    const int clearTop = clearHeld ? clearArea.y : 0;
    const int clearBottom = clearHeld ? clearArea.y + clearArea.h : 0;
    // A clear alone over rows that follow each other without padding: one memset.
    if (held.empty() && bytes(clearRight - clearLeft) == static_cast<std::size_t>(pitch)) {
        std::memset(rowAt(clearTop), 0, bytes(clearRight - clearLeft) * static_cast<std::size_t>(clearBottom - clearTop));
        return;
    }

    // Fills by top edge, equal tops in call order. The tile path calls in this order already.
    const std::size_t count = held.size();
    const bool inOrder = std::is_sorted(held.begin(), held.end(),
                                        [](const HeldFill& a, const HeldFill& b) { return a.top < b.top; });
    if (!inOrder) {
        byTop.resize(count);
        std::iota(byTop.begin(), byTop.end(), std::size_t{0});
        std::sort(byTop.begin(), byTop.end(), [&](std::size_t a, std::size_t b) {
            return held[a].top != held[b].top ? held[a].top < held[b].top : a < b;
        });
    }
    const auto nth = [&](std::size_t k) { return inOrder ? k : byTop[k]; };

    int top = clearTop < clearBottom ? clearTop : std::numeric_limits<int>::max();
    int bottom = clearTop < clearBottom ? clearBottom : std::numeric_limits<int>::min();
    if (count != 0) {
        top = std::min(top, held[nth(0)].top);
        for (const HeldFill& fill : held) {
            bottom = std::max(bottom, fill.bottom);
        }
    }

    covering.clear();
    covering.reserve(count);
    std::size_t next = 0;
    int nextEnd = std::numeric_limits<int>::max();
    // Whether every covering fill lies within the cleared columns, and whether the row above
    // came out of the clear and those fills alone: then a cleared row under the same fills is
    // its copy.
    const auto withinClear = [&](const HeldFill& fill) { return fill.left >= clearLeft && fill.right <= clearRight; };
    bool coveredWithinClear = true;
    bool aboveIsCopyable = false;
    for (int y = top; y < bottom; ++y) {
        bool changed = false;
        if (y >= nextEnd) {
            // Drop the fills that end above this row, in one pass that also takes stock of the rest.
            nextEnd = std::numeric_limits<int>::max();
            coveredWithinClear = true;
            std::size_t kept = 0;
            for (const std::size_t index : covering) {
                const HeldFill& fill = held[index];
                if (fill.bottom > y) {
                    covering[kept++] = index;
                    nextEnd = std::min(nextEnd, fill.bottom);
                    coveredWithinClear = coveredWithinClear && withinClear(fill);
                }
            }
            covering.resize(kept);
            changed = true;
        }
        bool outOfOrder = false;
        for (; next < count && held[nth(next)].top <= y; ++next) {
            const std::size_t index = nth(next);
            outOfOrder = outOfOrder || (!covering.empty() && index < covering.back());
            covering.push_back(index);
            nextEnd = std::min(nextEnd, held[index].bottom);
            coveredWithinClear = coveredWithinClear && withinClear(held[index]);
            changed = true;
        }
        if (outOfOrder) {
            std::sort(covering.begin(), covering.end());
        }
        Uint8* const row = rowAt(y);
        const bool cleared = y >= clearTop && y < clearBottom;
        if (cleared && aboveIsCopyable && !changed) {
            std::memcpy(row + bytes(clearLeft), row - pitch + bytes(clearLeft), bytes(clearRight - clearLeft));
            continue;
        }
        if (cleared) {
            std::memset(row + bytes(clearLeft), 0, bytes(clearRight - clearLeft));
        }
        switch (bytesPerPixel) {
        case 1:
            paintSpans<1>(row);
            break;
        case 2:
            paintSpans<2>(row);
            break;
        case 3:
            paintSpans<3>(row);
            break;
        default:
            paintSpans<4>(row);
            break;
        }
        aboveIsCopyable = cleared && coveredWithinClear;
    }
}
