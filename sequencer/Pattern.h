#pragma once

#include "engine/EngineSlot.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace marrow
{

// Sizes of the step pattern. Lanes are indexed by engine slot (bd, sd, lt, mt,
// ht, rs, hc, ohh, chh, rc, cr), not by catalogue order.
inline constexpr int laneCount = engineSlotCount;
inline constexpr int maxSteps = 64;
inline constexpr int fillSteps = 16;
inline constexpr int allSlotsMask = static_cast<int>(slotMaskBits);

inline constexpr int defaultLength = 16;
inline constexpr int defaultRate = 3;
inline constexpr int defaultVelocity = 110;

// A step's velocity is a MIDI note-on's: 1..127.
inline constexpr int minimumVelocity = 1;
inline constexpr int maximumVelocity = 127;
constexpr int clampVelocity(int velocity) noexcept
{
    return std::clamp(velocity, minimumVelocity, maximumVelocity);
}

// The tempo range, in beats per minute.
inline constexpr double minimumTempo = 30.0;
inline constexpr double maximumTempo = 300.0;

template <typename T, std::size_t n>
constexpr std::array<T, n> uniformArray(T value)
{
    std::array<T, n> result{};
    result.fill(value);
    return result;
}

template <typename T, std::size_t rows, std::size_t columns>
constexpr std::array<std::array<T, columns>, rows> uniformTable(T value)
{
    std::array<std::array<T, columns>, rows> result{};
    for (auto& row : result)
        row.fill(value);
    return result;
}

// The step sequencer's record: eleven lanes of up to 64 steps with accent,
// velocity and pitch per step, a one-bar fill per lane, and the shared tempo,
// swing, accent amount, solo mask and transport fields. Bit s of a step mask
// is step s. Plain data: copied by value, compared with ==.
struct Pattern
{
    using VelocityRow = std::array<std::uint8_t, maxSteps>;
    using PitchRow = std::array<std::int8_t, maxSteps>;
    using FillVelocityRow = std::array<std::uint8_t, fillSteps>;
    using FillPitchRow = std::array<std::int8_t, fillSteps>;

    std::array<std::uint64_t, laneCount> steps{};
    std::array<std::uint64_t, laneCount> accents{};
    std::array<std::int32_t, laneCount> length = uniformArray<std::int32_t, laneCount>(defaultLength);
    std::array<std::int32_t, laneCount> rate = uniformArray<std::int32_t, laneCount>(defaultRate);
    std::array<VelocityRow, laneCount> vel = uniformTable<std::uint8_t, laneCount, maxSteps>(defaultVelocity);
    std::array<PitchRow, laneCount> pitch{};

    std::array<std::uint16_t, laneCount> fill{};
    std::array<std::uint16_t, laneCount> fillAccents{};
    std::array<FillVelocityRow, laneCount> fillVel = uniformTable<std::uint8_t, laneCount, fillSteps>(defaultVelocity);
    std::array<FillPitchRow, laneCount> fillPitch{};

    std::uint32_t fillRequestCounter = 0;
    std::int32_t fillEvery = 0; // bars; travels with states and presets only
    std::uint16_t mutes = 0;    // travels with states and presets only
    std::uint16_t solos = 0;

    double bpm = 120.0;
    double accentAmount = 0.5;
    double swing = 0.5;

    bool playRequest = false;
    bool enabled = true;
    std::uint64_t startCounter = 0;

    // The sequencer runs only when it is allowed to and was asked to.
    bool playing() const noexcept { return enabled && playRequest; }

    bool operator==(const Pattern&) const = default;
};

// Clamps every field into its range; values are never rejected. Lengths 1..64,
// rates 0..5, accents within their steps, velocities 1..127, pitches -24..24,
// masks within 11 bits, bpm in the tempo range (120 when not finite), swing 0.5..0.75,
// accent amount 0..1 (0.5 when not finite), fill every one of 0, 2, 4, 8, 16.
void normalise(Pattern& pattern) noexcept;

// Rate table: beats (quarter notes) per step for rate 0..5, i.e. quarters,
// eighths, eighth triplets, sixteenths, sixteenth triplets, thirty-seconds.
// Out-of-range rates are clamped.
double beatsPerStep(int rate) noexcept;

// Swing applies to the straight even divisions only: eighths, sixteenths and
// thirty-seconds (rates 1, 3, 5).
bool rateSwings(int rate) noexcept;

// The `fill_every` choice: option 0..4 means 0, 2, 4, 8, 16 bars; any other
// option means 0. The reverse maps 16, 8, 4, 2 to 4, 3, 2, 1 and anything else
// to 0.
int fillEveryBarsForOption(int option) noexcept;
int fillEveryOptionForBars(int bars) noexcept;

} // namespace marrow
