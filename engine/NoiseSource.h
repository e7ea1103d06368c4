#pragma once

#include <cstdint>

namespace marrow
{
// White noise from a 32-bit xorshift generator (shifts 13, 17, 5). One value
// per engine frame is shared by every voice. The engine reseeds it on every
// init, so each reset replays the same noise.
struct NoiseSource
{
    static constexpr uint32_t seed = 12648430u; // 0xC0FFEE

    uint32_t state;
};

inline void seedNoise(NoiseSource& noise) noexcept
{
    noise.state = NoiseSource::seed;
}

// Next value in [-1, 1).
inline float nextNoise(NoiseSource& noise) noexcept
{
    uint32_t x = noise.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise.state = x;
    return static_cast<float>(static_cast<double>(x) * 4.656612873077393e-10 - 1.0);
}
} // namespace marrow
