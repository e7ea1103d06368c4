#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

namespace marrow
{
// The values of a kit: parameter id -> the parameter's value in its own units
// (controller position of an integer parameter, option index of a choice).
// Ordered by id, comparing character codes, so that two kits compare and
// write in the same order.
using KitValues = std::map<juce::String, int>;

// A real value as a kit value: rounded to the nearest integer, halves to
// even; values beyond the 32-bit range saturate. Not for non-finite values.
inline int roundToKitValue(double value) noexcept
{
    const double rounded = std::nearbyint(value);
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(rounded);
}
} // namespace marrow
