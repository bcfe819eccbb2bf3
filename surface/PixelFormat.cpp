#include "surface/PixelFormat.h"

#include <cstddef>

// The shifts and losses that SDL_MapRGB applies to a direct-colour format, one channel at a time.
PixelFormat::PixelFormat(SDL_PixelFormat* format) : format(format)
{
    for (std::size_t value = 0; value < 256; ++value) {
        const auto channel = static_cast<Uint32>(value);
        channelParts[0][value] = (channel >> format->Rloss) << format->Rshift | format->Amask;
        channelParts[1][value] = (channel >> format->Gloss) << format->Gshift | format->Amask;
        channelParts[2][value] = (channel >> format->Bloss) << format->Bshift | format->Amask;
    }
}

[[gnu::noinline]] Uint32 PixelFormat::mapThroughPalette(const Color& colour) const
{
    return SDL_MapRGB(format, static_cast<Uint8>(colour.r), static_cast<Uint8>(colour.g), static_cast<Uint8>(colour.b));
}
