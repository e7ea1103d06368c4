#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <iostream>
#include <memory>

namespace marrow
{
// Tavro's small settings files, kept as XML by juce::PropertiesFile. JUCE's
// reader parses such a file (and any XML value kept in it) without limits on
// size or nesting, so a file is checked here before a juce::PropertiesFile is
// opened on it. JUCE's writer creates files everyone may read and can leave
// a file cut short on a full disk, so Tavro's settings are never saved by
// it: the objects opened here (and every juce::PropertiesFile::Options Tavro
// makes) have doNotSave set, and saveSettingsFile writes them.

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

// The same, to be changed and saved. A refused file is kept aside first
// (keepRefusedFileAside), so that the next save starts afresh and nothing of
// it is lost; nullptr when it could not be moved (nothing is to be saved
// then).
std::unique_ptr<juce::PropertiesFile> openSettingsToChange(const juce::File& file, juce::int64 maximumBytes,
                                                           std::ostream& log = std::cerr);

// Writes `settings` to its file in the XML form juce::PropertiesFile reads,
// through replaceFileContent (a whole new file or none, readable by the user
// only). Nothing is written when the text would not pass
// isSettingsFileSafeToOpen with `maximumBytes`: whatever is written must read
// back. On success the settings no longer need saving; on failure the
// previous file stays, `log` says so ("Tavro: <path> could not be written
// (<reason>); the previous file is kept") and the result's message is the
// reason ("No space left on device").
juce::Result saveSettingsFile(juce::PropertiesFile& settings, juce::int64 maximumBytes, std::ostream& log = std::cerr);

// Options for a settings file that only saveSettingsFile writes: XML,
// case-sensitive keys, never saved by JUCE (doNotSave, no timer).
juce::PropertiesFile::Options settingsFileOptions();

// Moves a file that was refused to "<name>.damaged" beside it, replacing an
// older one, and says so on `log` ("Tavro: <path> could not be read; it was
// kept as <name>.damaged"). Returns whether it moved the file; when it could
// not, the file is left as it is and the line says so.
bool keepRefusedFileAside(const juce::File& file, std::ostream& log = std::cerr);
} // namespace marrow
