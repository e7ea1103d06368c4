// The step details' rules on their own: conditions over passes, the chance
// draws, ratchet counts and ramps, where a step's hits fall.

#include "sequencer/StepDetails.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>

using marrow::ConditionContext;
using marrow::RatchetRamp;
using marrow::StepCondition;
using marrow::StepDetail;

namespace
{

// Lets the tables below hold named conditions and ratios in one std::uint8_t column, since
// ratioCondition already gives a raw code.
constexpr std::uint8_t code(StepCondition condition)
{
    return marrow::conditionCode(condition);
}

// Which of passes 0..7 a condition plays, as "x" (plays) and "." (silent).
std::string passesPlayed(std::uint8_t condition, bool fill = false, bool previous = false)
{
    // Fill and previous stay the same for all eight passes, so a change between characters comes
    // from the pass number alone.
    std::string played;
    for (int pass = 0; pass < 8; ++pass)
        played += marrow::conditionHolds(condition, ConditionContext{pass, fill, previous}) ? 'x' : '.';
    return played;
}

struct PassCase
{
    std::uint8_t condition;
    const char* played;
};

// A ratio of a in b plays on the passes whose remainder by b is a - 1: 2 in 3 plays passes 1, 4
// and 7, giving ".x..x..x". Eight passes cannot tell 1 in 8 from first, as both read "x.......";
// the cycle test further down separates conditions of that kind by their length.
TEST(StepConditions, OverEightPasses)
{
    const PassCase cases[] = {
        {code(StepCondition::always), "xxxxxxxx"},   {code(StepCondition::first), "x......."},
        {code(StepCondition::notFirst), ".xxxxxxx"}, {marrow::ratioCondition(1, 2), "x.x.x.x."},
        {marrow::ratioCondition(2, 2), ".x.x.x.x"},  {marrow::ratioCondition(1, 3), "x..x..x."},
        {marrow::ratioCondition(2, 3), ".x..x..x"},  {marrow::ratioCondition(3, 3), "..x..x.."},
        {marrow::ratioCondition(1, 4), "x...x..."},  {marrow::ratioCondition(4, 4), "...x...x"},
        {marrow::ratioCondition(3, 5), "..x....x"},  {marrow::ratioCondition(6, 7), ".....x.."},
        {marrow::ratioCondition(1, 8), "x......."},  {marrow::ratioCondition(5, 8), "....x..."},
        {marrow::ratioCondition(8, 8), ".......x"},
    };
    // The braces turn the code into an int so that a failure prints a number; a std::uint8_t would
    // be streamed as a character.
    for (const auto& c : cases)
        EXPECT_EQ(passesPlayed(c.condition), c.played) << int{c.condition};
}

// Everything is asked at pass 0, so just the two flags vary. For fill, previous and notPrevious
// the flags are set opposite to each other, so a condition that read the wrong one would give the
// wrong answer. The last two rows show that always and a ratio ignore both flags.
TEST(StepConditions, FillAndPreviousReadTheirContext)
{
    struct Case
    {
        std::uint8_t condition;
        bool fill;
        bool previous;
        bool plays;
    };
    const Case cases[] = {
        {code(StepCondition::fill), true, false, true},         {code(StepCondition::fill), false, true, false},
        {code(StepCondition::notFill), true, true, false},      {code(StepCondition::notFill), false, false, true},
        {code(StepCondition::previous), false, true, true},     {code(StepCondition::previous), true, false, false},
        {code(StepCondition::notPrevious), false, true, false}, {code(StepCondition::notPrevious), true, false, true},
        {code(StepCondition::always), true, false, true},       {marrow::ratioCondition(1, 2), true, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marrow::conditionHolds(c.condition, ConditionContext{0, c.fill, c.previous}), c.plays)
            << int{c.condition} << " fill " << c.fill << " previous " << c.previous;
}

// The table probes both sides of the edges of the known codes: 6 and 7, 17 and 18, 26 and 27, 71
// and 72. An unknown code must never silence a step: it normalises to 0 and plays on every pass.
TEST(StepConditions, CodesOutsideTheVocabularyReadAsAlways)
{
    struct Case
    {
        int code;
        bool known;
    };
    const Case cases[] = {{0, true},  {6, true},   {7, false},  {8, false},  {15, false}, {16, true},
                          {17, true}, {18, false}, {23, false}, {24, true},  {26, true},  {27, false},
                          {64, true}, {71, true},  {72, false}, {80, false}, {255, false}};
    for (const auto& c : cases)
    {
        const auto value = static_cast<std::uint8_t>(c.code);
        EXPECT_EQ(marrow::isConditionCode(value), c.known) << c.code;
        EXPECT_EQ(marrow::normalCondition(value), c.known ? value : 0) << c.code;
        // Known codes are left out here because many of them are silent on some passes.
        if (!c.known)
        {
            EXPECT_EQ(passesPlayed(value), "xxxxxxxx") << c.code;
        }
    }
    // Ratios that make no sense fall back to 0, the code for always: position 0, a position past
    // the length, and a length above 8. 1 in 1 joins them, since it would play on every pass
    // anyway.
    EXPECT_EQ(marrow::ratioCondition(0, 2), 0);
    EXPECT_EQ(marrow::ratioCondition(3, 2), 0);
    EXPECT_EQ(marrow::ratioCondition(1, 9), 0);
    EXPECT_EQ(marrow::ratioCondition(1, 1), 0);
}

// A step sets the previous outcome when it had something to decide: a condition other than always,
// or a probability below 100. Steps that themselves ask about the previous outcome leave it as it
// was, even when a 50 % chance is added, so several of them in a row refer to the same earlier
// step.
TEST(StepConditions, WhichStepsMakeThePreviousOutcome)
{
    struct Case
    {
        std::uint8_t condition;
        std::uint8_t probability;
        bool sets;
    };
    const Case cases[] = {
        {code(StepCondition::always), 100, false},      {code(StepCondition::always), 99, true},
        {code(StepCondition::first), 100, true},        {marrow::ratioCondition(2, 4), 100, true},
        {code(StepCondition::fill), 100, true},         {code(StepCondition::previous), 50, false},
        {code(StepCondition::notPrevious), 100, false}, {200, 100, false}, // unknown: always
    };
    for (const auto& c : cases)
    {
        // A fresh detail for each row keeps the fields that are not set at their defaults.
        StepDetail detail;
        detail.condition = c.condition;
        detail.probability = c.probability;
        EXPECT_EQ(marrow::setsPrevious(detail), c.sets) << int{c.condition} << " at " << int{c.probability};
    }
}

// The draw must depend on its arguments alone. A generator that moved on with each call would give
// the second call of a pair another number and fail here.
TEST(StepChance, TheSameStepDrawsTheSameEveryTime)
{
    for (std::int64_t counter = 0; counter < 200; ++counter)
        EXPECT_EQ(marrow::chanceDraw(42, 3, counter, false), marrow::chanceDraw(42, 3, counter, false));
}

TEST(StepChance, SeedLaneRowAndPositionEachGiveOtherDraws)
{
    // Over 64 positions, any one of them changed gives another sequence.
    const auto sequence = [](std::uint64_t seed, int lane, bool fillRow, std::int64_t from) {
        // Draws lie between 0 and 99, so each fits in one char and a whole run of draws can be
        // compared as a string.
        std::string draws;
        for (std::int64_t counter = from; counter < from + 64; ++counter)
            draws += static_cast<char>(marrow::chanceDraw(seed, lane, counter, fillRow));
        return draws;
    };
    const std::string base = sequence(7, 0, false, 0);
    // The set holds every sequence seen so far, so insert fails if a variant equals the base or
    // any earlier variant, not just the base.
    std::set<std::string> all{base};
    for (const auto& other : {sequence(8, 0, false, 0), sequence(7, 1, false, 0), sequence(7, 10, false, 0),
                              sequence(7, 0, true, 0), sequence(7, 0, false, 64), sequence(0, 0, false, 0)})
        EXPECT_TRUE(all.insert(other).second);
}

// Seeds are fixed, so the counts are the same on every run and the tolerance cannot make the test
// fail now and then.
TEST(StepChance, AboutTheRightShareOverTenThousandPasses)
{
    struct Case
    {
        int probability;
        std::uint64_t seed;
        int lane;
    };
    const Case cases[] = {{0, 1, 0},  {1, 2, 4},   {10, 3, 8}, {25, 4, 1},
                          {50, 5, 2}, {75, 6, 10}, {99, 7, 5}, {100, 8, 6}};
    constexpr int passes = 10000;
    for (const auto& c : cases)
    {
        int played = 0;
        // The counter moves on by 16 a pass, as it would for one step of a 16-step lane. A step
        // plays when its draw is below the probability; with draws of 0 to 99, probability 0 never
        // plays and 100 always does.
        for (int pass = 0; pass < passes; ++pass)
            played += marrow::chanceDraw(c.seed, c.lane, pass * 16 + 5, false) < c.probability ? 1 : 0;
        // Four standard deviations of a binomial share; exact at 0 and 100.
        const double expected = passes * c.probability / 100.0;
        // At 25 % the expected count is 2500 and the spread 4 * sqrt(2500 * 0.75), about 173. At 0
        // and 100 the spread is zero, so the count must match exactly.
        const double spread = 4.0 * std::sqrt(expected * (1.0 - c.probability / 100.0));
        EXPECT_NEAR(played, expected, spread) << c.probability << " %";
    }
}

// 20000 draws over 100 values give 200 a value on average. Asking for more than 100 leaves wide
// room for chance but still catches a value that is missing or clearly too rare.
TEST(StepChance, EveryDrawIsBetween0And99AndEachIsReached)
{
    std::array<int, 100> seen{};
    for (std::int64_t counter = 0; counter < 20000; ++counter)
    {
        const int draw = marrow::chanceDraw(99, 7, counter, true);
        // These must be ASSERTs: the draw indexes the array below, so a value out of range has to
        // end the test before the write.
        ASSERT_GE(draw, 0);
        ASSERT_LT(draw, 100);
        ++seen[static_cast<std::size_t>(draw)];
    }
    for (std::size_t d = 0; d < seen.size(); ++d)
        EXPECT_GT(seen[d], 100) << d;
}

// A rising ramp gives hit h (from 0) the share (h + 1) / hits of the velocity, rounded to the
// nearest whole number; falling is the same list reversed. A single hit keeps the full velocity
// whatever its ramp.
TEST(StepRatchets, VelocityRamps)
{
    struct Case
    {
        int velocity;
        int hits;
        RatchetRamp ramp;
        std::vector<int> velocities;
    };
    // For 127 over 3 hits the shares are 42.33, 84.67 and 127, which round to 42, 85 and 127. For
    // 3 over 8 the first share is 0.375 and would round to 0, so it is raised to 1 and the hit
    // still sounds.
    const Case cases[] = {
        {100, 1, RatchetRamp::rising, {100}},
        {100, 4, RatchetRamp::flat, {100, 100, 100, 100}},
        {100, 4, RatchetRamp::rising, {25, 50, 75, 100}},
        {100, 4, RatchetRamp::falling, {100, 75, 50, 25}},
        {127, 3, RatchetRamp::rising, {42, 85, 127}},
        {90, 2, RatchetRamp::falling, {90, 45}},
        {110, 6, RatchetRamp::rising, {18, 37, 55, 73, 92, 110}},
        {3, 8, RatchetRamp::rising, {1, 1, 1, 2, 2, 2, 3, 3}},
        {1, 8, RatchetRamp::falling, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        std::vector<int> velocities;
        for (int hit = 0; hit < c.hits; ++hit)
            velocities.push_back(marrow::ratchetVelocity(c.velocity, hit, c.hits, c.ramp));
        EXPECT_EQ(velocities, c.velocities) << c.velocity << " x" << c.hits << " ramp " << int(c.ramp);
    }
}

// The low four bits hold the number of hits and the high four the ramp: 0x13 is three hits,
// rising.
TEST(StepRatchets, CodesOfCountAndRamp)
{
    struct Case
    {
        int code;
        int hits;
        RatchetRamp ramp;
        int normal;
    };
    // The two halves are repaired separately. 0x17 has a count of 7, which becomes 1, but keeps
    // its rising ramp and so normalises to 0x11; 0x38 has an unknown ramp, which becomes flat, but
    // keeps its 8 hits.
    const Case cases[] = {
        {0x01, 1, RatchetRamp::flat, 0x01},   {0x02, 2, RatchetRamp::flat, 0x02},
        {0x13, 3, RatchetRamp::rising, 0x13}, {0x24, 4, RatchetRamp::falling, 0x24},
        {0x16, 6, RatchetRamp::rising, 0x16}, {0x28, 8, RatchetRamp::falling, 0x28},
        {0x05, 1, RatchetRamp::flat, 0x01},   {0x17, 1, RatchetRamp::rising, 0x11},
        {0x00, 1, RatchetRamp::flat, 0x01},   {0x38, 8, RatchetRamp::flat, 0x08},
        {0xF3, 3, RatchetRamp::flat, 0x03},
    };
    for (const auto& c : cases)
    {
        const auto value = static_cast<std::uint8_t>(c.code);
        EXPECT_EQ(marrow::ratchetHits(value), c.hits) << c.code;
        EXPECT_EQ(marrow::ratchetRamp(value), c.ramp) << c.code;
        EXPECT_EQ(marrow::normalRatchet(value), c.normal) << c.code;
    }
    EXPECT_EQ(marrow::ratchetCode(6, RatchetRamp::falling), 0x26);
}

// The offset is measured against the straight step, so swing does not stretch it, while the hits
// share the swung length. Timing -5 with 8 hits, a straight step of 3000 and a swung one of 1500
// gives -5 / 24 * 3000 = -625 and 1500 / 8 = 187.5.
TEST(StepTimes, OffsetInTwentyFourthsOfTheStraightStepHitsOverTheSwungStep)
{
    struct Case
    {
        int timing;
        std::uint8_t ratchet;
        double straight;
        double swung;
        double offset;
        double spacing;
    };
    const Case cases[] = {
        {0, 1, 6000, 6000, 0, 6000},         {12, 1, 6000, 6000, 3000, 6000},
        {-12, 1, 6000, 9000, -3000, 9000},   {1, 0x13, 4000, 4000, 4000.0 / 24, 4000.0 / 3},
        {-5, 0x28, 3000, 1500, -625, 187.5}, {30, 1, 2400, 2400, 1200, 2400}, // beyond half a step counts as half
    };
    for (const auto& c : cases)
    {
        StepDetail detail;
        detail.timing = static_cast<std::int8_t>(c.timing);
        detail.ratchet = c.ratchet;
        const auto times = marrow::hitTimes(detail, c.straight, c.swung);
        EXPECT_DOUBLE_EQ(times.offset, c.offset) << c.timing;
        EXPECT_DOUBLE_EQ(times.spacing, c.spacing) << c.timing;
    }
}

// Neutral means that the detail has no effect on playback, which is wider than being equal to the
// default: the last two checks differ from it and still count as neutral.
TEST(StepDetailsNeutral, OnlyTheDefaultDetailIsNeutral)
{
    EXPECT_TRUE(marrow::isNeutral(StepDetail{}));
    // Applies one change to a fresh default detail, so each check depends on a single field.
    const auto with = [](auto change) {
        StepDetail detail;
        change(detail);
        return marrow::isNeutral(detail);
    };
    EXPECT_FALSE(with([](StepDetail& d) { d.probability = 99; }));
    EXPECT_FALSE(with([](StepDetail& d) { d.condition = 1; }));
    EXPECT_FALSE(with([](StepDetail& d) { d.ratchet = 2; }));
    EXPECT_FALSE(with([](StepDetail& d) { d.timing = -1; }));
    // A lock at 0 is a real value and differs from a lock that was never set.
    EXPECT_FALSE(with([](StepDetail& d) { d.locks[15] = 0; }));
    EXPECT_TRUE(with([](StepDetail& d) { d.ratchet = 0x11; })) << "a ramp over one hit changes nothing";
    EXPECT_TRUE(with([](StepDetail& d) { d.condition = 99; })) << "an unknown condition reads as always";
}

} // namespace

namespace
{
// The cycle is the number of passes needed to see both outcomes that depend on the pass. First
// needs 2, one that plays and one that does not; a ratio needs its full length. Fill and previous
// do not look at the pass, so they give 1, as does the unknown code 99.
TEST(StepConditions, CyclesThatShowEveryOutcome)
{
    struct Case
    {
        std::uint8_t condition;
        int cycle;
    };
    const Case cases[] = {
        {code(StepCondition::always), 1},   {code(StepCondition::first), 2},
        {code(StepCondition::notFirst), 2}, {code(StepCondition::fill), 1},
        {code(StepCondition::previous), 1}, {marrow::ratioCondition(1, 2), 2},
        {marrow::ratioCondition(3, 3), 3},  {marrow::ratioCondition(2, 7), 7},
        {marrow::ratioCondition(8, 8), 8},  {99, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marrow::conditionCycle(c.condition), c.cycle) << int{c.condition};
}
} // namespace
