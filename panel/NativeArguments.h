#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace marrow
{
// The page's arguments, read by position the way the framework converts a
// juce::var: a missing argument is the empty value (0, 0.0, false, ""); a
// number converts to an integer by truncation toward zero, a text by its
// leading digits. Numbers beyond an integer's range saturate (NaN reads as
// 0) instead of overflowing.

inline bool hasArgument(const juce::Array<juce::var>& args, int index)
{
    return index >= 0 && index < args.size();
}

inline juce::var argumentAt(const juce::Array<juce::var>& args, int index)
{
    return hasArgument(args, index) ? args.getReference(index) : juce::var();
}

std::int64_t argumentInt64(const juce::Array<juce::var>& args, int index);
int argumentInt(const juce::Array<juce::var>& args, int index);
double argumentDouble(const juce::Array<juce::var>& args, int index);
bool argumentBool(const juce::Array<juce::var>& args, int index);
juce::String argumentText(const juce::Array<juce::var>& args, int index);

// An instrument index clamped into 0..10.
int argumentInstrument(const juce::Array<juce::var>& args, int index);
} // namespace marrow
