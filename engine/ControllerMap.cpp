/*
 * Holds the fixed table that ties each controller slot to a parameter key and a physical range,
 * and converts between 0..127 positions and physical values. A caller finds a row by key or
 * through the span, then passes that row to the conversions, which keep no state and read nothing
 * but the row and the number given. Both directions choose between the linear and the exponential
 * formula through the same test, so they stay inverses of each other within the range, apart from
 * rounding to whole positions.
 */
#include "engine/ControllerMap.h"

#include <array>
#include <cmath>

namespace marrow
{
namespace
{
constexpr auto lin = ControllerCurve::linear;
// Within this namespace the short name hides the C library's exp function, so maths calls here are
// written with std::.
constexpr auto exp = ControllerCurve::exponential;
constexpr bool host = true;
constexpr bool engineOnly = false;

// Columns are key, minimum, maximum, curve and whether a host parameter reaches the row. A row's
// place in the table is the index that key lookup returns, so inserting or reordering rows
// renumbers the ones after them. The array size is fixed: an extra row fails to compile, but a
// missing one leaves an empty-keyed row with a 0..0 range at the end.
constexpr std::array<ControllerRow, controllerRowCount> rows{{
    {"bd_c_tune", 6.0f, 32.0f, lin, host},
    {"bd_c_decay", 100.0f, 4000.0f, exp, host},
    {"bd_c_attack", 0.0f, 1.0f, lin, host},
    {"bd_c_sweep_depth", 0.0f, 1.0f, lin, host},
    {"bd_c_pitch_mod", 0.43f, 4.7f, exp, host},
    {"bd_c_sweep_time", 8.0f, 136.0f, exp, engineOnly},
    {"bd_c_drive", 0.85f, 12.0f, exp, host},
    {"bd_c_level", 0.0f, 1.35f, lin, host},
    {"bd_c_click_tone", 500.0f, 8000.0f, exp, engineOnly},
    {"bd_c_tune2", 20.0f, 200.0f, exp, engineOnly},
    {"bd_c_osc2_mix", 0.0f, 1.0f, lin, engineOnly},
    {"sd_c_tune", 130.0f, 320.0f, exp, host},
    {"sd_c_decay", 60.0f, 700.0f, exp, engineOnly},
    {"sd_c_attack", 0.0f, 1.0f, lin, engineOnly},
    {"sd_c_sweep_depth", 1.0f, 6.0f, lin, engineOnly},
    {"sd_c_sweep_time", 1.0f, 60.0f, exp, engineOnly},
    {"sd_c_drive", 0.85f, 12.0f, exp, host},
    {"sd_c_level", 0.0f, 1.35f, lin, host},
    {"sd_c_click_tone", 500.0f, 8000.0f, exp, engineOnly},
    {"sd_c_tune2", 150.0f, 800.0f, exp, engineOnly},
    {"sd_c_osc2_mix", 0.0f, 1.0f, lin, engineOnly},
    {"sd_c_snappy", 0.0f, 1.0f, lin, host},
    {"sd_c_noise_decay", 300.0f, 4000.0f, exp, host},
    {"sd_c_noise_hp", 200.0f, 6000.0f, exp, engineOnly},
    {"lt_c_tune", 50.0f, 90.0f, exp, host},
    {"lt_c_decay", 80.0f, 2600.0f, exp, host},
    {"lt_c_attack", 0.0f, 1.0f, lin, host},
    {"lt_c_sweep_depth", 1.0f, 6.0f, lin, engineOnly},
    {"lt_c_sweep_time", 1.0f, 250.0f, exp, engineOnly},
    {"lt_c_drive", 0.85f, 12.0f, exp, host},
    {"lt_c_level", 0.0f, 1.35f, lin, host},
    {"lt_c_tune2", 20.0f, 300.0f, exp, engineOnly},
    {"lt_c_osc2_mix", 0.0f, 1.0f, lin, engineOnly},
    {"mt_c_tune", 80.0f, 125.0f, exp, host},
    {"mt_c_decay", 70.0f, 2200.0f, exp, host},
    {"mt_c_attack", 0.0f, 1.0f, lin, host},
    {"mt_c_sweep_depth", 1.0f, 6.0f, lin, engineOnly},
    {"mt_c_sweep_time", 1.0f, 250.0f, exp, engineOnly},
    {"mt_c_drive", 0.85f, 12.0f, exp, host},
    {"mt_c_level", 0.0f, 1.35f, lin, host},
    {"mt_c_tune2", 30.0f, 400.0f, exp, engineOnly},
    {"mt_c_osc2_mix", 0.0f, 1.0f, lin, engineOnly},
    {"ht_c_tune", 110.0f, 170.0f, exp, host},
    {"ht_c_decay", 60.0f, 2000.0f, exp, host},
    {"ht_c_attack", 0.0f, 1.0f, lin, host},
    {"ht_c_sweep_depth", 1.0f, 6.0f, lin, engineOnly},
    {"ht_c_sweep_time", 1.0f, 250.0f, exp, engineOnly},
    {"ht_c_drive", 0.85f, 12.0f, exp, host},
    {"ht_c_level", 0.0f, 1.35f, lin, host},
    {"ht_c_tune2", 50.0f, 600.0f, exp, engineOnly},
    {"ht_c_osc2_mix", 0.0f, 1.0f, lin, engineOnly},
    {"rs_tune", 150.0f, 300.0f, exp, host},
    {"rs_tune2", 340.0f, 680.0f, exp, engineOnly},
    {"rs_res", 4.0f, 20.0f, exp, engineOnly},
    {"rs_decay", 40.0f, 700.0f, exp, engineOnly},
    {"rs_noise", 0.0f, 1.0f, lin, engineOnly},
    {"rs_saturation", 0.85f, 12.0f, exp, host},
    {"rs_volume", 0.0f, 1.35f, lin, host},
    {"hc_tune", 650.0f, 1400.0f, exp, host},
    {"hc_spread", 2.0f, 30.0f, exp, engineOnly},
    {"hc_tone_decay", 2.0f, 40.0f, exp, engineOnly},
    {"hc_decay", 120.0f, 1000.0f, exp, host},
    {"hc_tail", 0.0f, 1.0f, lin, engineOnly},
    {"hc_drive", 0.85f, 12.0f, exp, host},
    {"hc_volume", 0.0f, 1.35f, lin, host},
    {"ohh_decay", 20.0f, 1200.0f, exp, host},
    {"ohh_pitch", 0.25f, 4.0f, exp, host},
    {"ohh_volume", 0.0f, 1.35f, lin, host},
    {"ohh_drive", 0.85f, 12.0f, exp, host},
    {"chh_decay", 15.0f, 300.0f, exp, host},
    {"chh_pitch", 0.25f, 4.0f, exp, host},
    {"chh_volume", 0.0f, 1.35f, lin, host},
    {"chh_drive", 0.85f, 12.0f, exp, host},
    {"rc_decay", 100.0f, 3000.0f, exp, host},
    {"rc_pitch", 0.25f, 4.0f, exp, host},
    {"rc_volume", 0.0f, 1.35f, lin, host},
    {"rc_drive", 0.85f, 12.0f, exp, host},
    {"cr_decay", 100.0f, 3000.0f, exp, host},
    {"cr_pitch", 0.25f, 4.0f, exp, host},
    {"cr_volume", 0.0f, 1.35f, lin, host},
    {"cr_drive", 0.85f, 12.0f, exp, host},
    {"sd_c_rev", 0.0f, 1.0f, lin, host},
    {"sd_c_dly", 0.0f, 1.0f, lin, host},
    {"lt_c_rev", 0.0f, 1.0f, lin, host},
    {"lt_c_dly", 0.0f, 1.0f, lin, host},
    {"mt_c_rev", 0.0f, 1.0f, lin, host},
    {"mt_c_dly", 0.0f, 1.0f, lin, host},
    {"ht_c_rev", 0.0f, 1.0f, lin, host},
    {"ht_c_dly", 0.0f, 1.0f, lin, host},
    {"rs_rev", 0.0f, 1.0f, lin, host},
    {"rs_dly", 0.0f, 1.0f, lin, host},
    {"hc_rev", 0.0f, 1.0f, lin, host},
    {"hc_dly", 0.0f, 1.0f, lin, host},
    {"ohh_rev", 0.0f, 1.0f, lin, host},
    {"ohh_dly", 0.0f, 1.0f, lin, host},
    {"chh_rev", 0.0f, 1.0f, lin, host},
    {"chh_dly", 0.0f, 1.0f, lin, host},
    {"rc_rev", 0.0f, 1.0f, lin, host},
    {"rc_dly", 0.0f, 1.0f, lin, host},
    {"cr_rev", 0.0f, 1.0f, lin, host},
    {"cr_dly", 0.0f, 1.0f, lin, host},
    {"rev_decay", 0.2f, 0.93f, lin, host},
    {"rev_tone", 0.0f, 1.0f, lin, host},
    {"rev_hpf", 30.0f, 800.0f, exp, host},
    {"rev_level", 0.0f, 1.2f, lin, host},
    {"dly_fdbk", 0.0f, 0.85f, lin, host},
    {"dly_tone", 0.0f, 1.0f, lin, host},
    {"dly_hpf", 30.0f, 800.0f, exp, host},
    {"dly_level", 0.0f, 1.2f, lin, host},
    {"master_drive", 0.85f, 12.0f, exp, host},
    {"master_comp", 0.0f, 1.0f, lin, host},
    {"accent", 1.0f, 4.0f, lin, engineOnly},
    {"vel_depth", 0.0f, 1.0f, lin, host},
    {"volume", 0.0f, 1.0f, lin, host},
    {"bd_c_rev", 0.0f, 1.0f, lin, host},
    {"bd_c_dly", 0.0f, 1.0f, lin, host},
    {"bd_c_pan", -1.0f, 1.0f, lin, host},
    {"sd_c_pan", -1.0f, 1.0f, lin, host},
    {"lt_c_pan", -1.0f, 1.0f, lin, host},
    {"mt_c_pan", -1.0f, 1.0f, lin, host},
    {"ht_c_pan", -1.0f, 1.0f, lin, host},
    {"rs_pan", -1.0f, 1.0f, lin, host},
    {"hc_pan", -1.0f, 1.0f, lin, host},
    {"chh_pan", -1.0f, 1.0f, lin, host},
    {"ohh_pan", -1.0f, 1.0f, lin, host},
    {"rc_pan", -1.0f, 1.0f, lin, host},
    {"cr_pan", -1.0f, 1.0f, lin, host},
}};

// The exponential formula needs a positive minimum; rows at or near zero
// fall back to the linear one.
bool usesExponential(const ControllerRow& row)
{
    // Each exponential row in the table starts at 0.25 or higher and passes this test; the pan
    // rows, which start at -1, have to be linear.
    return row.curve == ControllerCurve::exponential && row.minimum > 0.0001f;
}
} // namespace

std::span<const ControllerRow> controllerMap() noexcept
{
    // The span views the static table without copying it, so it stays valid for the whole run of
    // the program.
    return rows;
}

int controllerRowForKey(std::string_view key) noexcept
{
    // Redirected before the search, so both names give the same row index.
    if (key == "ohh_decay_closed")
        key = "chh_decay";
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key == key)
            return static_cast<int>(i);
    // Callers have to test for -1 before using the result as an index.
    return -1;
}

float positionToValue(const ControllerRow& row, float position) noexcept
{
    // Only the top end is limited here, so a position must be 0 or more to stay inside the row's
    // range. Fractional positions are accepted.
    const float p = (position > 127.0f ? 127.0f : position) / 127.0f;
    // Equal steps of position multiply the value by equal factors. For 100..4000, position 63.5
    // gives p = 0.5 and 100 * sqrt(40), about 632, where the linear formula would give 2050.
    if (usesExponential(row))
        return row.minimum * std::pow(row.maximum / row.minimum, p);
    return row.minimum + (row.maximum - row.minimum) * p;
}

float valueToFraction(const ControllerRow& row, float value) noexcept
{
    // Written so that a NaN value lands on the minimum.
    const float clamped = value > row.maximum ? row.maximum : (value >= row.minimum ? value : row.minimum);
    // Solves the exponential formula for p. The clamp keeps the quotient at 1 or above, so the
    // logarithm is not negative; 632 in 100..4000 comes back as about 0.5.
    if (usesExponential(row))
        return std::log(clamped / row.minimum) / std::log(row.maximum / row.minimum);
    // A row whose range has no width would divide by zero, so it reports the start of the travel
    // instead.
    if (row.maximum > row.minimum)
        return (clamped - row.minimum) / (row.maximum - row.minimum);
    return 0.0f;
}

int valueToPosition(const ControllerRow& row, float value) noexcept
{
    // Adding a half makes the truncation at the end round to the nearest position. A pan of 0 in
    // -1..1 is fraction 0.5, which becomes 63.5 + 0.5 and so position 64; converting 64 back gives
    // about 0.008, so a round trip can shift a value slightly.
    const float position = valueToFraction(row, value) * 127.0f + 0.5f;
    // The negated comparison also catches NaN, which must not reach the integer conversion because
    // that would be undefined behaviour.
    if (!(position >= 0.0f))
        return 0;
    // The top of the range arrives here as 127.5; the cap also keeps oversized numbers away from
    // the conversion.
    if (position >= 127.0f)
        return 127;
    return static_cast<int>(position);
}
} // namespace marrow
