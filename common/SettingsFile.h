#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace marrow
{
// Tavro's small settings files, kept as XML by juce::PropertiesFile. JUCE's
// reader parses such a file (and any XML value kept in it) without limits on
// size or nesting, so a file is checked here before a juce::PropertiesFile is
// opened on it.

// "<name>.settings" in "Marrow Works/Tavro" below the per-user application
// data folder (~/.config on Linux).
juce::File tavroSettingsFile(const juce::String& name);

// Whether `file` may be handed to juce::PropertiesFile: it is absent, or it is
// at most `maximumBytes` of UTF-8 XML within the nesting limit whose "val"
// attributes that look like XML are bounded the same way.
bool isSettingsFileSafeToOpen(const juce::File& file, juce::int64 maximumBytes);

// The properties kept in `file` (XML, case-sensitive keys, saved only when
// asked), to be read; nullptr when the file is refused.
std::unique_ptr<juce::PropertiesFile> openSettingsToRead(const juce::File& file, juce::int64 maximumBytes);

// The same, to be changed and saved. A refused file holds nothing worth
// keeping: it is deleted first, so that the next save replaces it as a whole.
std::unique_ptr<juce::PropertiesFile> openSettingsToChange(const juce::File& file, juce::int64 maximumBytes);
} // namespace marrow
