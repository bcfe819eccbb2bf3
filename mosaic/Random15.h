#pragma once

#include <cstdint>

// The mosaic's own generator: draws from exactly 0 to 32767, like a 15-bit C library rand.
// A linear congruential generator; the draw is bits 16 to 30 of the state.
class Random15 {
public:
    static constexpr int max = 32767;

    explicit Random15(std::uint32_t seed) : state(seed) {}

    int draw()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t state;
};
