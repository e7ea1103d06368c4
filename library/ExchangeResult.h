#pragma once

#include <juce_core/juce_core.h>

namespace marrow
{
// The result object of a file command: {"msg": message}, with one more
// member for some successful commands.
inline juce::var messageResult(const juce::String& message)
{
    auto* result = new juce::DynamicObject();
    result->setProperty("msg", message);
    return juce::var(result);
}

inline juce::var messageResult(const juce::String& message, const juce::Identifier& name, const juce::var& value)
{
    auto result = messageResult(message);
    result.getDynamicObject()->setProperty(name, value);
    return result;
}
} // namespace marrow
