#pragma once

// The dense groove the benchmarks play: every step of every lane on, lanes
// of different lengths and rates, accents in turn, toms around their own
// pitch, and the fill row's steps given.

#include "sequencer/Pattern.h"

#include <cstddef>
#include <cstdint>

namespace benchtools
{
inline void denseGrooveLanes(marrow::Pattern& p, std::uint64_t fillSteps)
{
    for (int lane = 0; lane < marrow::laneCount; ++lane)
    {
        const auto l = static_cast<std::size_t>(lane);
        p.steps[l] = ~std::uint64_t{0};
        p.accents[l] = 0x1111111111111111ull << (lane % 4);
        p.rate[l] = lane % 6;
        p.length[l] = 12 + lane * 4;
        p.fill[l] = fillSteps;
        for (auto& pitch : p.pitch[l])
            pitch = static_cast<std::int8_t>(lane - 5);
    }
}
} // namespace benchtools
