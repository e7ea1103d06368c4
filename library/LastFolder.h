#pragma once

#include <juce_core/juce_core.h>

namespace marrow
{
// The one folder every file dialog of the program starts in: the folder of
// the file last chosen in any of them, kept under the key "folder" of the
// file-dialog settings file ("Files.settings" in "Marrow Works/Tavro" below
// the per-user application data folder). The file is opened anew for every
// read and write.

juce::File fileDialogSettingsFile();

// The remembered folder when it still exists, otherwise "Marrow Works/Tavro"
// in the user's documents folder (created).
juce::File lastFolder();

// Remembers `folder` and writes the settings file at once.
void setLastFolder(const juce::File& folder);

// The same two with the settings file and the documents folder given.
juce::File lastFolderIn(const juce::File& settingsFile, const juce::File& documentsFolder);
void setLastFolderIn(const juce::File& settingsFile, const juce::File& folder);
} // namespace marrow
