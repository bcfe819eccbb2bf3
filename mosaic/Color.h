#pragma once

#include <cstdint>

// One colour. The mosaic keeps each channel in 0 to 254; drawing uses only the low 8 bits.
struct Color {
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
};
