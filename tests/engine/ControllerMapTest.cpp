/*
 * Checks the conversion between controller positions 0..127 and values in a parameter's own units,
 * plus the key lookup that picks the row for it. A key resolves to a row index, and that row then
 * supplies the range for both directions. Fixed cases pin each direction on its own, and a sweep
 * over the whole map ties the two together.
 */
#include "engine/ControllerMap.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace marrow;

namespace
{
// The key must have a row: an unknown one yields -1, which the cast turns into a huge index.
const ControllerRow& rowOf(const char* key)
{
    return controllerMap()[static_cast<size_t>(controllerRowForKey(key))];
}
} // namespace

TEST(ControllerMap, ValueToPosition)
{
    struct Case
    {
        const char* key;
        float value;
        int position;
    };
    const Case cases[] =
        {
            {"lt_c_decay", 1700.0f, 111}, // 111.9997 truncates
            {"chh_pitch", 1.0f, 64},      // exactly the middle of 0.25..4
            {"rc_pitch", 4.0f, 127},
            {"bd_c_decay", 1380.0f, 90},
            {"bd_c_decay", 50.0f, 0}, // below the minimum
            {"bd_c_decay", 99999.0f, 127},
            {"hc_tone_decay", 50.0f, 127}, // the engine's initial value lies above the range
            {"bd_c_tune", 13.0f, 34},
            {"volume", 0.35f, 44},
            {"bd_c_pan", 0.0f, 64},
            {"bd_c_pan", -3.0f, 0},
            {"bd_c_sweep_time", 0.0f, 0}, // below an exponential minimum
            {"bd_c_tune2", std::nanf(""), 0},
        };
    for (const auto& c : cases)
        EXPECT_EQ(valueToPosition(rowOf(c.key), c.value), c.position) << c.key << " " << c.value;
}

TEST(ControllerMap, PositionToValue)
{
    struct Case
    {
        const char* key;
        float position;
        double value;
    };
    // Decay is exponential, 100 * 40^(p/127), while volume and pan are linear. Fractional
    // positions are not rounded here: 63.5 is exactly half way, so chh_pitch gives 0.25 * 16^0.5 =
    // 1.
    const Case cases[] = {
        {"bd_c_decay", 0.0f, 100.0},
        {"bd_c_decay", 127.0f, 4000.0},
        {"bd_c_decay", 64.0f, 100.0 * std::pow(40.0, 64.0 / 127.0)},
        {"bd_c_decay", 300.0f, 4000.0}, // above 127 counts as 127
        {"chh_pitch", 63.5f, 1.0},
        {"volume", 127.0f, 1.0},
        {"bd_c_pan", 0.0f, -1.0},
        {"bd_c_pan", 127.0f, 1.0},
        {"rev_decay", 63.5f, 0.565},
        {"master_comp", 12.7f, 0.1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(positionToValue(rowOf(c.key), c.position), c.value, std::abs(c.value) * 1e-6 + 1e-6)
            << c.key << " " << c.position;
}

TEST(ControllerMap, PositionsSurviveARoundTrip)
{
    // Holds only if each position's value, after float rounding, still converts back to the same
    // step.
    for (const auto& row : controllerMap())
        for (int p = 0; p <= 127; ++p)
            ASSERT_EQ(valueToPosition(row, positionToValue(row, static_cast<float>(p))), p) << row.key;
}

TEST(ControllerMap, LookupIsExactWithOneAlias)
{
    EXPECT_EQ(controllerRowForKey("bd_c_tune"), 0);
    EXPECT_EQ(controllerRowForKey("cr_pan"), 126);
    EXPECT_EQ(controllerRowForKey("ohh_decay_closed"), controllerRowForKey("chh_decay"));
    EXPECT_EQ(controllerRowForKey("chh_decay"), 69);
    EXPECT_EQ(controllerRowForKey("bd_c_tun"), -1);
    EXPECT_EQ(controllerRowForKey("BD_C_TUNE"), -1);
    EXPECT_EQ(controllerRowForKey("dly_time"), -1);
    EXPECT_EQ(controllerRowForKey(""), -1);
}
