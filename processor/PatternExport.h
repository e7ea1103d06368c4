#pragma once

#include "sequencer/Pattern.h"

#include <array>
#include <cstdint>

namespace marrow
{
// One lane of the pattern as the MIDI writer sees it.
struct ExportLane
{
    std::array<std::uint8_t, maxSteps> steps{}; // 0 off, 1 on, 2 on and accented
    std::array<std::uint8_t, maxSteps> velocities{};
    std::array<std::int8_t, maxSteps> pitches{};
    std::array<StepDetail, maxSteps> details{};
    int tomChannel = 0; // 2, 3, 4 for the toms, else 0
    int slot = 0;       // the lane's engine slot, which its chance draws are made for
    int length = defaultLength;
    double beatsPerStep = 0.25;
    bool swung = false;

    bool operator==(const ExportLane&) const = default;
};

// The pattern as a MIDI file is written from it: every lane in catalogue
// order (lane i is instrument i), without fills, mutes or solos; `seed` is
// the chance draws' (the sequencer's settings).
struct PatternExport
{
    std::array<ExportLane, laneCount> lanes{};
    double bpm = 120.0;
    double swing = 0.5;
    std::uint64_t seed = 0;
    int stepsPerLane = maxSteps;
    bool melodicToms = false;
};

// The snapshot of a (normalised) pattern at a given tempo, swing and seed.
PatternExport makePatternExport(const Pattern& pattern, double bpm, double swing, bool melodicToms,
                                std::uint64_t seed = 0) noexcept;
} // namespace marrow
