#include "surface/SdlSurface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

template <typename Fill>
void fillRows(Uint8* row, int pitch, int rows, Fill fill)
{
    for (int y = 0; y < rows; ++y, row += pitch) {
        fill(row);
    }
}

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

void SdlSurface::flip() { SDL_Flip(screen); }

void SdlSurface::clear()
{
    if (!fillDirectly(screen->clip_rect, 0)) {
        SDL_FillRect(screen, nullptr, 0);
    }
}

int SdlSurface::getHeight() { return screen->h; }

int SdlSurface::getWidth() { return screen->w; }

void SdlSurface::lock()
{
    pixelsOpen = SDL_MUSTLOCK(screen) ? SDL_LockSurface(screen) == 0 : true;
}

void SdlSurface::unlock()
{
    if (SDL_MUSTLOCK(screen)) {
        SDL_UnlockSurface(screen);
    }
    pixelsOpen = false;
}

bool SdlSurface::pixelsWritable() const { return pixelsOpen || !SDL_MUSTLOCK(screen); }

void SdlSurface::putPixel(int x, int y, const Color& colour)
{
    if (!pixelsWritable()) {
        return;
    }
    const Uint32 value = mapColour(colour);
    Uint8* row = static_cast<Uint8*>(screen->pixels) + static_cast<std::ptrdiff_t>(y) * screen->pitch;
    const auto column = static_cast<std::ptrdiff_t>(x);
    // Each case works out its own address, so that the usual 4-byte pixel is a shift and a store.
    switch (screen->format->BytesPerPixel) {
    case 4:
        std::memcpy(row + column * 4, &value, 4);
        break;
    case 3: {
        // Three bytes at increasing addresses, lowest byte of the value first.
        Uint8* pixel = row + column * 3;
        pixel[0] = static_cast<Uint8>(value);
        pixel[1] = static_cast<Uint8>(value >> 8);
        pixel[2] = static_cast<Uint8>(value >> 16);
        break;
    }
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
    if (!fillDirectly(rect, value)) {
        SDL_FillRect(screen, &rect, value);
    }
}

// Fills a rectangle of a screen that needs no lock straight in its memory, clipped to the clip
// rectangle as SDL_FillRect clips it. Some runtimes fill narrow rectangles one pixel at a time;
// this writes whole rows. Returns false, leaving the fill to SDL, for a screen that must be locked
// or a pixel size it does not handle.
bool SdlSurface::fillDirectly(const SDL_Rect& rect, Uint32 value)
{
    const int bytesPerPixel = screen->format->BytesPerPixel;
    if (SDL_MUSTLOCK(screen) || bytesPerPixel < 1 || bytesPerPixel > 4) {
        return false;
    }
    const SDL_Rect& clip = screen->clip_rect;
    const int left = std::max<int>(rect.x, clip.x);
    const int right = std::min<int>(rect.x + rect.w, clip.x + clip.w);
    const int top = std::max<int>(rect.y, clip.y);
    const int bottom = std::min<int>(rect.y + rect.h, clip.y + clip.h);
    if (left >= right || top >= bottom) {
        return true;
    }
    const auto width = static_cast<std::size_t>(right - left);
    const int pitch = screen->pitch;
    Uint8* row = static_cast<Uint8*>(screen->pixels) + static_cast<std::ptrdiff_t>(top) * pitch
        + static_cast<std::ptrdiff_t>(left) * bytesPerPixel;
    // One byte a pixel, or value 0 (the clear) at any size: a memset, over the whole area at once
    // when its rows follow each other without padding.
    if (bytesPerPixel == 1 || value == 0) {
        const auto rowBytes = width * static_cast<std::size_t>(bytesPerPixel);
        const auto fill = static_cast<Uint8>(value);
        if (rowBytes == static_cast<std::size_t>(pitch)) {
            std::memset(row, fill, rowBytes * static_cast<std::size_t>(bottom - top));
        } else {
            fillRows(row, pitch, bottom - top, [&](Uint8* at) { std::memset(at, fill, rowBytes); });
        }
        return true;
    }
    switch (bytesPerPixel) {
    case 2:
        fillRows(row, pitch, bottom - top, [&](Uint8* at) { fillPixels<Uint16>(at, width, static_cast<Uint16>(value)); });
        break;
    case 3:
        fillRows(row, pitch, bottom - top, [&](Uint8* at) {
            for (std::size_t x = 0; x < width; ++x, at += 3) {
                at[0] = static_cast<Uint8>(value);
                at[1] = static_cast<Uint8>(value >> 8);
                at[2] = static_cast<Uint8>(value >> 16);
            }
        });
        break;
    default:
        fillRows(row, pitch, bottom - top, [&](Uint8* at) { fillPixels<Uint32>(at, width, value); });
        break;
    }
    return true;
}
