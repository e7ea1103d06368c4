#include "library/LastFolder.h"

#include "processor/BoundedText.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace marrow
{
namespace
{
constexpr const char* folderKey = "folder";

// A settings file holds one short path; anything larger is not ours.
constexpr juce::int64 maximumSettingsBytes = 64 * 1024;

// Whether the settings file may be handed to the properties reader: absent,
// or small, well-formed and within the nesting limit.
bool isReadable(const juce::File& file)
{
    if (!file.existsAsFile())
        return true;
    if (file.getSize() > maximumSettingsBytes)
        return false;
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || static_cast<juce::int64>(bytes.getSize()) > maximumSettingsBytes)
        return false;
    const auto text = decodeUtf8(bytes.getData(), bytes.getSize());
    return text && parseBoundedXml(*text) != nullptr;
}

std::unique_ptr<juce::PropertiesFile> openSettings(const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Files";
    options.folderName = "Marrow Works/Tavro";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile>(file, options);
}
} // namespace

juce::File fileDialogSettingsFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Marrow Works")
        .getChildFile("Tavro")
        .getChildFile("Files.settings");
}

juce::File lastFolderIn(const juce::File& settingsFile, const juce::File& documentsFolder)
{
    if (isReadable(settingsFile))
    {
        const auto stored = openSettings(settingsFile)->getValue(folderKey);
        if (stored.startsWithChar('/') && juce::File(stored).isDirectory())
            return juce::File(stored);
    }
    const auto fallback = documentsFolder.getChildFile("Marrow Works").getChildFile("Tavro");
    fallback.createDirectory();
    return fallback;
}

void setLastFolderIn(const juce::File& settingsFile, const juce::File& folder)
{
    // A damaged or foreign file holds nothing worth keeping; start afresh.
    if (!isReadable(settingsFile))
        settingsFile.deleteFile();
    auto settings = openSettings(settingsFile);
    settings->setValue(folderKey, folder.getFullPathName());
    settings->save();
}

juce::File lastFolder()
{
    return lastFolderIn(fileDialogSettingsFile(), juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
}

void setLastFolder(const juce::File& folder) { setLastFolderIn(fileDialogSettingsFile(), folder); }
} // namespace marrow
