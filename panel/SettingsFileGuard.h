#pragma once

#include <juce_core/juce_core.h>

namespace marrow
{
// JUCE's properties reader parses a settings file (and any XML value kept in
// it) without limits on size or nesting. Tavro's settings files go through
// this check before a juce::PropertiesFile is opened on them.

// Whether `file` may be handed to juce::PropertiesFile: it is absent, or it is
// at most `maximumBytes` of UTF-8 XML within the nesting limit whose "val"
// attributes that look like XML are bounded the same way.
bool isSettingsFileReadable(const juce::File& file, juce::int64 maximumBytes);
} // namespace marrow
