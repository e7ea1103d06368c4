/*
 * Reads the page's loosely typed arguments as C++ values, with argumentAt supplying an empty var
 * for a missing position. Doubles take their own path through saturated, because casting an
 * out-of-range double to an integer is undefined in C++.
 */
#include "panel/NativeArguments.h"

#include "catalogue/InstrumentTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace marrow
{
namespace
{
template <typename Integer>
Integer saturated(double value)
{
    // NaN compares false with both limits, so without this test it would reach the cast.
    if (std::isnan(value))
        return 0;
    constexpr auto lowest = static_cast<double>(std::numeric_limits<Integer>::min());
    // For 64 bits the maximum, 2^63 - 1, becomes 2^63 as a double, which is already out of range.
    // The upper test below must therefore be >= and not >.
    constexpr auto highest = static_cast<double>(std::numeric_limits<Integer>::max());
    if (value <= lowest)
        return std::numeric_limits<Integer>::min();
    if (value >= highest)
        return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}
} // namespace

std::int64_t argumentInt64(const juce::Array<juce::var>& args, int index)
{
    const auto value = argumentAt(args, index);
    if (value.isDouble())
        return saturated<std::int64_t>(static_cast<double>(value));
    return static_cast<juce::int64>(value);
}

int argumentInt(const juce::Array<juce::var>& args, int index)
{
    const auto value = argumentAt(args, index);
    if (value.isDouble())
        return saturated<int>(static_cast<double>(value));
    // For example 4294967297, which is 2^32 + 1, reads as 1.
    if (value.isInt64())
        return static_cast<int>(static_cast<juce::int64>(value)); // the low 32 bits, as the framework converts
    return static_cast<int>(value);
}

double argumentDouble(const juce::Array<juce::var>& args, int index)
{
    return static_cast<double>(argumentAt(args, index));
}

bool argumentBool(const juce::Array<juce::var>& args, int index)
{
    return static_cast<bool>(argumentAt(args, index));
}

juce::String argumentText(const juce::Array<juce::var>& args, int index)
{
    return argumentAt(args, index).toString();
}

int argumentInstrument(const juce::Array<juce::var>& args, int index)
{
    // With 11 instruments, -2 gives 0 and 40 gives 10.
    return std::clamp(argumentInt(args, index), 0, instrumentCount - 1);
}
} // namespace marrow
