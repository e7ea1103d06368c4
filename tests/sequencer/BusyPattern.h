#pragma once

#include "sequencer/Pattern.h"

#include <cstdint>

namespace seqtest
{

// A pattern that keeps all eleven lanes and the fill busy: dense steps and
// accents, every rate, odd lengths, swing, pitches on the toms. Different
// `seed`s give different patterns; every field follows from the seed, so a
// copy mixing two seeds is recognisable.
inline marrow::Pattern busyPattern(std::uint64_t seed)
{
    marrow::Pattern p;
    const std::uint64_t mix = (seed + 1) * 0x9E3779B97F4A7C15ull;
    for (int lane = 0; lane < marrow::laneCount; ++lane)
    {
        const auto l = static_cast<std::size_t>(lane);
        const auto shift = static_cast<unsigned>(lane);
        p.steps[l] = lane == 0 ? seed : ~(mix >> shift);
        p.accents[l] = p.steps[l] & (mix << shift);
        p.length[l] = 1 + static_cast<std::int32_t>((seed + l * 7) % 64);
        p.rate[l] = static_cast<std::int32_t>((seed + l) % 6);
        for (std::size_t s = 0; s < marrow::maxSteps; ++s)
        {
            p.vel[l][s] = static_cast<std::uint8_t>(1 + (seed + l + s) % 127);
            p.pitch[l][s] = static_cast<std::int8_t>(static_cast<int>((seed + s) % 49) - 24);
        }
        p.fill[l] = static_cast<std::uint16_t>(mix >> (shift * 3));
        p.fillAccents[l] = p.fill[l] & static_cast<std::uint16_t>(seed);
        for (std::size_t s = 0; s < marrow::fillSteps; ++s)
        {
            p.fillVel[l][s] = static_cast<std::uint8_t>(1 + (seed * 3 + s) % 127);
            p.fillPitch[l][s] = static_cast<std::int8_t>(static_cast<int>((seed + l) % 49) - 24);
        }
    }
    p.fillRequestCounter = static_cast<std::uint32_t>(seed);
    p.fillEvery = static_cast<std::int32_t>(seed % 3 == 0 ? 4 : 2);
    p.mutes = static_cast<std::uint16_t>(seed & 0x7FF);
    p.solos = 0;
    p.bpm = 60.0 + static_cast<double>(seed % 241);
    p.accentAmount = static_cast<double>(seed % 101) / 100.0;
    p.swing = 0.5 + static_cast<double>(seed % 26) / 100.0;
    p.playRequest = true;
    p.enabled = true;
    p.startCounter = seed / 64;
    marrow::normalise(p);
    return p;
}

} // namespace seqtest
