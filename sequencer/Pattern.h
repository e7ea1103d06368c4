#pragma once

#include "engine/EngineSlot.h"
#include "engine/SoundLocks.h"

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

// Step details: what a step does beyond sounding. Every value has a neutral
// form that plays exactly as a step without details.
inline constexpr int lockCount = soundLockCount; // sound locks per step: the instrument's own parameters, host order
inline constexpr std::uint8_t notLocked = 0xFF;
inline constexpr std::uint8_t neutralProbability = 100; // percent
inline constexpr std::uint8_t neutralCondition = 0;     // always
inline constexpr std::uint8_t neutralRatchet = 1;       // one hit, flat
inline constexpr int maxTimingOffset = 12;              // 24ths of a step, either way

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

// The details of one step (main or fill). Probability 0..100, a condition
// code, a ratchet (hit count in the low four bits, ramp above them), a
// timing offset in 24ths of a step and one raw value per lockable parameter
// (controller position, choice index or switch; `notLocked` when not locked).
struct StepDetail
{
    std::uint8_t probability = neutralProbability;
    std::uint8_t condition = neutralCondition;
    std::uint8_t ratchet = neutralRatchet;
    std::int8_t timing = 0;
    std::array<std::uint8_t, lockCount> locks = uniformArray<std::uint8_t, lockCount>(notLocked);

    bool operator==(const StepDetail&) const = default;
};

// One pattern, a slot of the bank: eleven lanes of up to 64 steps with
// accent, velocity, pitch and details per step, and a one-bar fill per lane
// with the same per step. Bit s of a step mask is step s. Tempo, swing, solos
// and the transport are the sequencer's settings, shared by every pattern.
// Plain data of a fixed size: copied by value, compared with ==.
struct Pattern
{
    using VelocityRow = std::array<std::uint8_t, maxSteps>;
    using PitchRow = std::array<std::int8_t, maxSteps>;
    using DetailRow = std::array<StepDetail, maxSteps>;
    using FillVelocityRow = std::array<std::uint8_t, fillSteps>;
    using FillPitchRow = std::array<std::int8_t, fillSteps>;
    using FillDetailRow = std::array<StepDetail, fillSteps>;

    std::array<std::uint64_t, laneCount> steps{};
    std::array<std::uint64_t, laneCount> accents{};
    std::array<std::int32_t, laneCount> length = uniformArray<std::int32_t, laneCount>(defaultLength);
    std::array<std::int32_t, laneCount> rate = uniformArray<std::int32_t, laneCount>(defaultRate);
    std::array<VelocityRow, laneCount> vel = uniformTable<std::uint8_t, laneCount, maxSteps>(defaultVelocity);
    std::array<PitchRow, laneCount> pitch{};
    std::array<DetailRow, laneCount> details{};

    std::array<std::uint16_t, laneCount> fill{};
    std::array<std::uint16_t, laneCount> fillAccents{};
    std::array<FillVelocityRow, laneCount> fillVel = uniformTable<std::uint8_t, laneCount, fillSteps>(defaultVelocity);
    std::array<FillPitchRow, laneCount> fillPitch{};
    std::array<FillDetailRow, laneCount> fillDetails{};

    bool operator==(const Pattern&) const = default;
};

// Clamps every field into its range; values are never rejected. Lengths 1..64,
// rates 0..5, accents within their steps, velocities 1..127, pitches -24..24;
// step details: probability at most 100, a condition code StepDetails.h
// knows (always otherwise), a ratchet of 1, 2, 3, 4, 6 or 8 hits (1
// otherwise) with a ramp 0..2 (0 otherwise), timing -12..12, a locked value
// at most 127.
void normalise(Pattern& pattern) noexcept;

// The pattern's loop in 24ths of a beat: the longest lane's length times its
// step (every rate is a whole number of 24ths).
int patternLoopTicks(const Pattern& pattern) noexcept;
inline constexpr int ticksPerBeat = 24;

// Rate table: beats (quarter notes) per step for rate 0..5, i.e. quarters,
// eighths, eighth triplets, sixteenths, sixteenth triplets, thirty-seconds.
// Out-of-range rates are clamped.
double beatsPerStep(int rate) noexcept;
// The same in 24ths of a beat: 24, 12, 8, 6, 4, 3.
int ticksPerStep(int rate) noexcept;

// Swing applies to the straight even divisions only: eighths, sixteenths and
// thirty-seconds (rates 1, 3, 5).
bool rateSwings(int rate) noexcept;

// The `fill_every` choice: option 0..4 means 0, 2, 4, 8, 16 bars; any other
// option means 0. The reverse maps 16, 8, 4, 2 to 4, 3, 2, 1 and anything else
// to 0.
int fillEveryBarsForOption(int option) noexcept;
int fillEveryOptionForBars(int bars) noexcept;

} // namespace marrow
