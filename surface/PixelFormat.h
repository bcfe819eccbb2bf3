#pragma once

#include "canvas/Canvas.h"

#include <SDL.h>

#include <array>

// How a Color becomes a pixel value of the screen's format: the value SDL_MapRGB gives for the
// low 8 bits of each channel, worked out once per channel value; a palette still asks SDL.
class PixelFormat {
public:
    // `format` belongs to SDL and must outlive this value.
    explicit PixelFormat(SDL_PixelFormat* format);

    Uint32 map(const Color& colour) const;
    // The same, for a caller that knows the format has no palette.
    Uint32 mapDirect(const Color& colour) const;
    bool hasPalette() const { return format->palette != nullptr; }
    int bytesPerPixel() const { return format->BytesPerPixel; }

private:
    // SDL's search for the nearest palette entry, out of line to keep map() short.
    Uint32 mapThroughPalette(const Color& colour) const;

    SDL_PixelFormat* format;
    // Each channel's part of a pixel value for each of its 256 values, the alpha mask included,
    // so that a value is three look-ups. Unused on a screen with a palette.
    std::array<std::array<Uint32, 256>, 3> channelParts{};
};

inline Uint32 PixelFormat::map(const Color& colour) const
{
    if (hasPalette()) [[unlikely]] {
        return mapThroughPalette(colour);
    }
    return mapDirect(colour);
}

inline Uint32 PixelFormat::mapDirect(const Color& colour) const
{
    return channelParts[0][static_cast<Uint8>(colour.r)] | channelParts[1][static_cast<Uint8>(colour.g)] |
           channelParts[2][static_cast<Uint8>(colour.b)];
}
