#pragma once

#include "sequencer/Pattern.h"
#include "sequencer/SequencerSettings.h"
#include "sequencer/StepDetails.h"

#include <array>
#include <cstdint>

namespace seqtest
{

// A pattern that keeps all eleven lanes and the fill busy: dense steps and
// accents, every rate, odd lengths, pitches on the toms, step details of
// every kind (chances mostly high, conditions, ratchets, timing, a lock per
// step).
// Different `seed`s give different patterns; every field follows from the
// seed, so a copy mixing two seeds is recognisable.
inline marrow::Pattern busyPattern(std::uint64_t seed)
{
    using marrow::RatchetRamp;
    constexpr std::array<std::uint8_t, 9> conditions{
        0, 0, 0, 0, 1, 2, marrow::ratioCondition(1, 2), marrow::ratioCondition(3, 4), 6};
    constexpr std::array<std::uint8_t, 8> ratchets{1,
                                                   1,
                                                   1,
                                                   marrow::ratchetCode(2, RatchetRamp::flat),
                                                   marrow::ratchetCode(3, RatchetRamp::rising),
                                                   marrow::ratchetCode(4, RatchetRamp::falling),
                                                   marrow::ratchetCode(6, RatchetRamp::flat),
                                                   marrow::ratchetCode(8, RatchetRamp::rising)};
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
        for (std::size_t s = 0; s < marrow::maxSteps; ++s)
        {
            auto& detail = p.details[l][s];
            detail.probability = static_cast<std::uint8_t>(40 + (seed + s) % 61);
            detail.condition = conditions[(seed + l + s) % conditions.size()];
            detail.ratchet = ratchets[(seed * 3 + l + s) % ratchets.size()];
            detail.timing = static_cast<std::int8_t>(static_cast<int>((seed + l + s) % 25) - 12);
            detail.locks[(seed + s) % marrow::lockCount] = static_cast<std::uint8_t>((seed + l) % 128);
        }
        for (std::size_t s = 0; s < marrow::fillSteps; ++s)
        {
            auto& detail = p.fillDetails[l][s];
            detail.ratchet = ratchets[(seed + l + s * 5) % ratchets.size()];
            detail.timing = static_cast<std::int8_t>(static_cast<int>((seed * 7 + l + s) % 25) - 12);
            detail.locks[(seed + l + s) % marrow::lockCount] = static_cast<std::uint8_t>((seed + s) % 128);
        }
        p.fillDetails[l][seed % marrow::fillSteps].probability = static_cast<std::uint8_t>(seed % 100);
    }
    marrow::normalise(p);
    return p;
}

// Settings to go with a busy pattern: playing, a tempo, swing and accent
// amount from the seed.
inline marrow::SequencerSettings busySettings(std::uint64_t seed)
{
    marrow::SequencerSettings s;
    s.fillRequestCounter = static_cast<std::uint32_t>(seed);
    s.solos = 0;
    s.bpm = 60.0 + static_cast<double>(seed % 241);
    s.accentAmount = static_cast<double>(seed % 101) / 100.0;
    s.swing = 0.5 + static_cast<double>(seed % 26) / 100.0;
    s.playRequest = true;
    s.enabled = true;
    s.startCounter = seed / 64;
    marrow::normalise(s);
    return s;
}

// The automatic fill and the mutes a busy pattern's state would carry.
inline int busyFillEvery(std::uint64_t seed)
{
    return seed % 3 == 0 ? 4 : 2;
}

inline int busyMutes(std::uint64_t seed)
{
    return static_cast<int>(seed & 0x7FF);
}

} // namespace seqtest
