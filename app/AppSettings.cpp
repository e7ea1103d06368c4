#include "app/AppSettings.h"

#include "common/SettingsFile.h"

namespace marrow
{
juce::PropertiesFile::Options applicationSettingsOptions(const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_MAC
    options.folderName = {};
#else
    // JUCE would otherwise pick a folder named after the application
    // (~/.Tavro), which would part the file from its legacy predecessor.
    options.folderName = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getFullPathName();
#endif
    options.commonToAllUsers = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.ignoreCaseOfKeyNames = false;
    return options;
}

bool copyLegacySettings(const juce::PropertiesFile::Options& current, const juce::PropertiesFile::Options& legacy)
{
    const auto currentFile = current.getDefaultFile();
    const auto legacyFile = legacy.getDefaultFile();
    if (currentFile.exists() || !legacyFile.existsAsFile())
        return false;
    return legacyFile.copyFileTo(currentFile);
}

bool setAsideUnreadableSettings(const juce::File& file)
{
    if (isSettingsFileSafeToOpen(file, maximumApplicationSettingsBytes))
        return false;
    const auto aside = file.getSiblingFile(file.getFileName() + ".damaged");
    aside.deleteFile();
    return file.moveFileTo(aside);
}
} // namespace marrow
