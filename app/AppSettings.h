#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <iostream>

namespace marrow
{
// The application settings file the standalone host keeps its audio set-up,
// input mute, last processor state ("filterState") and window position in:
// <application name>.settings, XML, per user, never saved by JUCE itself
// (saveSettingsFile writes it: at once after a change while a SettingsSaver
// watches it, and at quit). On Linux it lives in the per-user application
// data folder (~/.config), so Tavro.settings and the legacy Orvik.settings
// sit side by side.
juce::PropertiesFile::Options applicationSettingsOptions(const juce::String& applicationName);

// Saves a settings file with saveSettingsFile one turn of the message loop
// after it changed, for as long as the object lives. Message thread only.
class SettingsSaver : private juce::ChangeListener
{
public:
    SettingsSaver(juce::PropertiesFile& file, juce::int64 maximumBytes);
    ~SettingsSaver() override;

    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    juce::PropertiesFile& file;
    const juce::int64 maximumBytes;
};

// Copies the legacy settings file to the current file's name when only the
// legacy one exists; the legacy file stays, the copy is the user's alone
// (0600). Returns whether it copied.
bool copyLegacySettings(const juce::PropertiesFile::Options& current, const juce::PropertiesFile::Options& legacy);

// A settings file that cannot be read safely (too large, not XML, nested too
// deeply) is moved aside to "<name>.damaged", replacing an older one, so that
// the program starts afresh and nothing of it is lost; `log` says so.
// Returns whether it moved the file.
bool setAsideUnreadableSettings(const juce::File& file, std::ostream& log = std::cerr);

// Whether the processor state stored in "filterState" was refused at start:
// there is one, and either it cannot be decoded (the host then does not hand
// it over at all) or the processor refused it (made by a newer version,
// damaged).
bool storedStateWasRefused(juce::PropertySet& settings, bool processorRefusedIt);

// At start, once the host has handed the stored state to the processor: when
// it was refused, a copy of the settings file (the user's alone, 0600) is
// kept as "<name>.damaged" before the quit-time save writes the current state over it, and `log` says
// so. Returns whether it kept a copy.
bool keepRefusedStateAside(const juce::File& file, bool stateRefused, std::ostream& log = std::cerr);

// The largest application settings file the program reads.
inline constexpr juce::int64 maximumApplicationSettingsBytes = 4 * 1024 * 1024;
} // namespace marrow
