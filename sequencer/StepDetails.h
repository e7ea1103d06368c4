#pragma once

// What a step does beyond sounding, as plain functions: whether it plays this
// time (its condition and its chance), how many hits it makes within its
// length and how loud each is (its ratchet), and where it sits (its timing).
// The record is StepDetail in Pattern.h; the sequencer calls these on the
// audio thread, the MIDI export on the message thread, so they allocate
// nothing and depend on nothing but their arguments.
//
// Conditions are one code each:
//   0 always, 1 first pass, 2 not the first pass, 3 only while a fill plays,
//   4 never while a fill plays, 5 the previous condition held, 6 it did not,
//   8 x M + (N - 1) for "N:M", the N-th of every M passes (2 <= M <= 8,
//   1 <= N <= M): 16 is 1:2, 17 is 2:2, 24 is 1:3 ... 71 is 8:8.
// A pass is one loop of the step's own lane since the transport started
// (lanes of different lengths count their own); for a fill step it is the
// number of fills played before the one it belongs to.
//
// "Previous" follows the hardware convention: it is the outcome of the most
// recent step on the same lane (main row or fill row) that had a condition of
// its own or a chance below 100 %; steps whose condition is "previous" read it
// without changing it, and it is false until such a step was evaluated.
//
// Chance draws come from the state's seed, the lane and the step's position
// since the transport started (its clock's step counter), never from a
// running generator, so the same positions give the same hits whatever the
// block sizes, and a render or a locate in a host gives the same hits again.

#include "sequencer/Pattern.h"

#include <cstdint>

namespace marrow
{

enum class StepCondition : std::uint8_t
{
    always = 0,
    first = 1,
    notFirst = 2,
    fill = 3,
    notFill = 4,
    previous = 5,
    notPrevious = 6,
};

inline constexpr int maxConditionPasses = 8;

// The code of "N:M"; 0 (always) when N or M is out of range.
constexpr std::uint8_t ratioCondition(int n, int m) noexcept
{
    if (m < 2 || m > maxConditionPasses || n < 1 || n > m)
        return 0;
    return static_cast<std::uint8_t>(m * 8 + n - 1);
}

constexpr std::uint8_t conditionCode(StepCondition condition) noexcept
{
    return static_cast<std::uint8_t>(condition);
}

// Any other code reads as always.
bool isConditionCode(std::uint8_t code) noexcept;
std::uint8_t normalCondition(std::uint8_t code) noexcept;

// What a condition is evaluated against.
struct ConditionContext
{
    std::int64_t pass = 0; // 0 on the first pass
    bool fill = false;     // a fill plays at the step
    bool previous = false; // the lane's previous outcome
};

bool conditionHolds(std::uint8_t code, const ConditionContext& context) noexcept;

// Whether a step's outcome becomes the lane's "previous".
bool setsPrevious(const StepDetail& detail) noexcept;

// The draw for one step, 0..99: it plays when the draw is below its
// probability, so 100 always plays and 0 never does.
int chanceDraw(std::uint64_t seed, int lane, std::int64_t counter, bool fillRow) noexcept;

// Where one step is evaluated: the chance draw's inputs (the lane is its
// engine slot, the counter its clock's steps since the restart), its pass
// and whether a fill plays there.
struct StepOccasion
{
    std::uint64_t seed = 0;
    int lane = 0;
    std::int64_t counter = 0;
    bool fillRow = false;
    std::int64_t pass = 0;
    bool fill = false;
};

// Whether a step plays on an occasion: its condition holds (with `previous`,
// the lane's previous outcome) and its chance draw is below its probability.
// Updates `previous` when the step is one that sets it.
bool stepPlays(const StepDetail& detail, const StepOccasion& occasion, bool& previous) noexcept;

// How many passes a condition needs before it has shown every outcome: M for
// "N:M", 2 for "first" and "not first", otherwise 1.
int conditionCycle(std::uint8_t code) noexcept;

// Ratchets: the hit count in the low four bits (1, 2, 3, 4, 6 or 8), the ramp
// above them.
enum class RatchetRamp : std::uint8_t
{
    flat = 0,
    rising = 1,
    falling = 2,
};

inline constexpr int maxRatchetHits = 8;

constexpr std::uint8_t ratchetCode(int hits, RatchetRamp ramp) noexcept
{
    return static_cast<std::uint8_t>((hits & 0x0F) | (static_cast<int>(ramp) << 4));
}

bool isRatchetHitCount(int hits) noexcept;
// A code with a count or ramp it does not know reads as one flat hit, or as
// its count with a flat ramp.
std::uint8_t normalRatchet(std::uint8_t code) noexcept;
int ratchetHits(std::uint8_t code) noexcept;
RatchetRamp ratchetRamp(std::uint8_t code) noexcept;

// The velocity of hit `hit` (0-based) of `hits`: flat keeps the step's,
// rising climbs from v/hits to v, falling comes down from v to v/hits (never
// below 1).
int ratchetVelocity(int velocity, int hit, int hits, RatchetRamp ramp) noexcept;

// Where a step's hits fall, in frames from its place on the grid: the
// timing offset in 24ths of the step's straight length, then `hits` hits
// spread evenly over the step's own length (swung, when its lane swings).
struct HitTimes
{
    double offset = 0.0;  // of the first hit
    double spacing = 0.0; // between hits
};

HitTimes hitTimes(const StepDetail& detail, double straightLength, double swungLength) noexcept;

// True for a step whose details change nothing: it plays once, on the grid,
// with its own velocity and the knobs' sound.
bool isNeutral(const StepDetail& detail) noexcept;
bool hasLocks(const StepDetail& detail) noexcept;

} // namespace marrow
