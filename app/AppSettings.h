#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace marrow
{
// The application settings file the standalone host keeps its audio set-up,
// input mute, last processor state ("filterState") and window position in:
// <application name>.settings, XML, per user, written 3 s after a change.
// On Linux it lives in the per-user application data folder (~/.config), so
// Tavro.settings and the legacy Orvik.settings sit side by side.
juce::PropertiesFile::Options applicationSettingsOptions(const juce::String& applicationName);

// Copies the legacy settings file to the current file's name when only the
// legacy one exists; the legacy file stays. Returns whether it copied.
bool copyLegacySettings(const juce::PropertiesFile::Options& current, const juce::PropertiesFile::Options& legacy);

// A settings file that cannot be read safely (too large, not XML, nested too
// deeply) is moved aside to "<name>.damaged", replacing an older one, so that
// the program starts afresh and nothing of it is lost. Returns whether it
// moved the file.
bool setAsideUnreadableSettings(const juce::File& file);

// The largest application settings file the program reads.
inline constexpr juce::int64 maximumApplicationSettingsBytes = 4 * 1024 * 1024;
} // namespace marrow
