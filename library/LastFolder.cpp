/*
 * Remembers one folder path in a settings file. The functions taking explicit files do the work;
 * the other two supply the real settings file and documents folder. Nothing is cached, so a read
 * checks the stored path against the disk again.
 */
#include "library/LastFolder.h"

#include "common/DataFolder.h"
#include "common/SettingsFile.h"

namespace marrow
{
namespace
{
constexpr const char* folderKey = "folder";

// A settings file holds one short path; anything larger is not ours.
constexpr juce::int64 maximumSettingsBytes = 64 * 1024;
} // namespace

juce::File fileDialogSettingsFile()
{
    return tavroSettingsFile("Files");
}

juce::File lastFolderIn(const juce::File& settingsFile, const juce::File& documentsFolder)
{
    if (const auto settings = openSettingsToRead(settingsFile, maximumSettingsBytes))
    {
        const auto stored = settings->getValue(folderKey);
        // A missing key or a relative path is refused before a juce::File is made, which expects
        // an absolute path; a folder deleted since falls through too.
        if (stored.startsWithChar('/') && juce::File(stored).isDirectory())
            return juce::File(stored);
    }
    const auto fallback = tavroDataFolderBelow(documentsFolder);
    fallback.createDirectory();
    return fallback;
}

void setLastFolderIn(const juce::File& settingsFile, const juce::File& folder)
{
    // If the settings cannot be opened, the folder is simply not remembered.
    if (auto settings = openSettingsToChange(settingsFile, maximumSettingsBytes))
    {
        settings->setValue(folderKey, folder.getFullPathName());
        saveSettingsFile(*settings, maximumSettingsBytes);
    }
}

juce::File lastFolder()
{
    return lastFolderIn(fileDialogSettingsFile(), juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
}

void setLastFolder(const juce::File& folder)
{
    setLastFolderIn(fileDialogSettingsFile(), folder);
}
} // namespace marrow
