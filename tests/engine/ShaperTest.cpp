/*
 * Checks the curves behind shape, which maps one input value to one output value for a given drive
 * and type number. shaperType picks the curve, the drive is held at 0.01 or more, and a
 * ShaperState passed from call to call keeps the tanh cache of type 0 and the hold counter of type
 * 6. Output can therefore depend on earlier calls, so comparisons between two calls give each its
 * own zeroed state.
 */
#include "engine/Shaper.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace marrow;

TEST(Shaper, CurvesAtReferencePoints)
{
    struct Case
    {
        float type;
        float drive;
        float x;
        double y;
    };
    // Reference values computed in double precision from the curve definitions.
    const Case cases[] = {
        {0, 2.0f, 0.3f, 0.557089422},   {0, 0.85f, -0.7f, -0.771965991}, {1, 0.5f, 0.3f, 0.240912393},
        {1, 3.0f, -0.4f, -0.984296592}, {2, 0.5f, 0.6f, 0.614895009},    {2, 4.0f, -0.25f, -0.521818182},
        {3, 0.85f, 0.5f, 0.5},          {3, 2.0f, 0.5f, 0.578395435},    {3, 5.0f, -0.3f, -1.00755842},
        {4, 2.0f, 0.2f, 0.358728877},   {4, 6.0f, 0.9f, 0.555012856},    {5, 0.5f, 0.8f, 0.8},
        {5, 3.0f, 0.9f, -0.054},        {5, 12.0f, 0.5f, 0.38},
    };
    for (const auto& c : cases)
    {
        ShaperState state{};
        EXPECT_NEAR(shape(c.x, c.drive, c.type, state), c.y, 2e-6)
            << "type " << c.type << " drive " << c.drive << " x " << c.x;
    }
}

TEST(Shaper, AsymmetricCurvesHaveNoOffsetAtZero)
{
    // Type 4, for one, adds 0.12 to its input and later subtracts 0.119424, which is 0.12 - 0.12^3
    // / 3, so silence stays silent at every drive.
    for (const float type : {1.0f, 3.0f, 4.0f})
        for (const float drive : {0.85f, 2.0f, 12.0f})
        {
            ShaperState state{};
            EXPECT_NEAR(shape(0.0f, drive, type, state), 0.0f, 1e-5f) << type << " " << drive;
        }
}

TEST(Shaper, TypeRounding)
{
    struct Case
    {
        float type;
        int selected;
    };
    // Halves round up, so 0.5 selects 1 and 5.5 selects 6; 6.5 would reach 7 and falls back to 0,
    // as do the negative values, 1e30 and NaN.
    const Case cases[] = {
        {0.0f, 0},  {0.49f, 0}, {0.5f, 1}, {2.6f, 3},  {5.49f, 5}, {5.5f, 6},  {6.0f, 6},
        {6.49f, 6}, {6.5f, 0},  {7.0f, 0}, {-0.4f, 0}, {-3.0f, 0}, {1e30f, 0}, {std::nanf(""), 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(shaperType(c.type), c.selected) << c.type;
        // And the curve used is the selected one.
        ShaperState a{}, b{};
        EXPECT_EQ(shape(0.37f, 2.5f, c.type, a), shape(0.37f, 2.5f, static_cast<float>(c.selected), b)) << c.type;
    }
}

TEST(Shaper, DriveHasAFloor)
{
    for (const float type : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        for (const float drive : {0.0f, -4.0f, 0.001f, std::nanf("")})
        {
            ShaperState a{}, b{};
            // Type 0 divides by tanh(drive) and type 6 uses 9 / drive, so a drive of 0 would break
            // both without the floor.
            const float floored = shape(0.2f, 0.01f, type, b);
            EXPECT_EQ(shape(0.2f, drive, type, a), floored) << "type " << type << " drive " << drive;
            EXPECT_TRUE(std::isfinite(floored));
        }
}

TEST(Shaper, DiodeCachesTanhOfTheDrive)
{
    ShaperState state{};
    shape(0.1f, 3.0f, 0.0f, state);
    EXPECT_EQ(state.cachedDrive, 3.0f);
    EXPECT_EQ(state.cachedTanh, std::tanh(3.0f));
    shape(0.1f, 0.0f, 0.0f, state);
    // The cache is keyed by the drive after flooring, so a drive of 0 is stored as 0.01.
    EXPECT_EQ(state.cachedDrive, 0.01f);
}

TEST(Shaper, BitcrushQuantisesAndHolds)
{
    // Drive 0.85: rate 1, every frame passes, quantised to steps of 1/(9/0.85 + 1.5).
    {
        ShaperState state{};
        const float q = 9.0f / 0.85f + 1.5f;
        for (const float x : {0.1f, -0.33f, 0.77f, 0.0f})
            EXPECT_FLOAT_EQ(shape(x, 0.85f, 6.0f, state), std::floor(x * q + 0.5f) / q);
    }
    // Drive 3: a new value every 4.4 frames on average, 2.5 levels per unit.
    {
        ShaperState state{};
        int updates = 0;
        float previous = -100.0f;
        for (int i = 0; i < 440; ++i)
        {
            const auto x = static_cast<float>(i); // rising, so every update is a new value
            const float y = shape(x, 3.0f, 6.0f, state);
            // The first frame would differ from the -100 start value whatever it returned, so it
            // is not counted; 440 / 4.4 gives the 100 updates expected below.
            if (y != previous && i > 0)
                ++updates;
            previous = y;
        }
        EXPECT_NEAR(updates, 100, 1);
    }
    {
        // Drive 12: q = 2.25, the coarsest grid.
        ShaperState state{};
        state.holdCounter = 100.0f; // force a fresh sample this frame
        // 0.5 * 2.25 + 0.5 is 1.625, floored to 1, so the output is 1 / 2.25, about 0.444.
        EXPECT_FLOAT_EQ(shape(0.5f, 12.0f, 6.0f, state), std::floor(0.5f * 2.25f + 0.5f) / 2.25f);
    }
}
