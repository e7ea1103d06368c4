/*
 * Decides where the settings live, writes them after changes, and keeps copies of files or states
 * that could not be used. The options come first, since both the current and the legacy path are
 * derived from them. Copies go through one helper that bounds the read and restricts access. The
 * functions report by return value, so a failed copy or move does not stop the program.
 */
#include "app/AppSettings.h"

#include "common/FileContent.h"
#include "common/SettingsFile.h"

namespace marrow
{
namespace
{
// A copy of a settings file that only the user may read.
bool copyPrivately(const juce::File& from, const juce::File& to)
{
    // A read that yields nothing ends the copy here, before the target is touched.
    const auto bytes = readFileBytes(from, static_cast<std::size_t>(maximumApplicationSettingsBytes));
    return bytes && replaceFileContent(to, bytes->getData(), bytes->getSize(), FileAccess::ownerOnly);
}
} // namespace

juce::PropertiesFile::Options applicationSettingsOptions(const juce::String& applicationName)
{
    auto options = settingsFileOptions();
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
    return options;
}

SettingsSaver::SettingsSaver(juce::PropertiesFile& fileIn, juce::int64 maximumBytesIn)
    : file(fileIn), maximumBytes(maximumBytesIn)
{
    file.addChangeListener(this);
}

SettingsSaver::~SettingsSaver()
{
    // The file outlives this object, so it must not keep a pointer to it.
    file.removeChangeListener(this);
}

void SettingsSaver::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // Change messages arrive later and may be merged, so the file may already have been saved by
    // then.
    if (file.needsToBeSaved())
        saveSettingsFile(file, maximumBytes);
}

bool copyLegacySettings(const juce::PropertiesFile::Options& current, const juce::PropertiesFile::Options& legacy)
{
    const auto currentFile = current.getDefaultFile();
    const auto legacyFile = legacy.getDefaultFile();
    // Anything at the current path, even a directory, blocks the copy, so newer settings are not
    // overwritten.
    if (currentFile.exists() || !legacyFile.existsAsFile())
        return false;
    return currentFile.getParentDirectory().createDirectory().wasOk() && copyPrivately(legacyFile, currentFile);
}

bool setAsideUnreadableSettings(const juce::File& file, std::ostream& log)
{
    if (isSettingsFileSafeToOpen(file, maximumApplicationSettingsBytes))
        return false;
    return keepRefusedFileAside(file, log);
}

bool storedStateWasRefused(juce::PropertySet& settings, bool processorRefusedIt)
{
    const auto stored = settings.getValue("filterState");
    // With nothing stored, the processor's refusal does not count.
    if (stored.isEmpty())
        return false;
    juce::MemoryBlock block;
    // Decoding must come first because it fills the block. JUCE's format is a byte count, a dot
    // and the data: "0." decodes but gives size 0, so it counts as refused.
    return !block.fromBase64Encoding(stored) || block.getSize() == 0 || processorRefusedIt;
}

bool keepRefusedStateAside(const juce::File& file, bool stateRefused, std::ostream& log)
{
    if (!stateRefused || !file.existsAsFile())
        return false;
    const auto aside = file.getSiblingFile(file.getFileName() + ".damaged");
    if (!copyPrivately(file, aside))
    {
        log << "Tavro: the last state in " << file.getFullPathName()
            << " could not be read, nor kept aside; Tavro starts with its default sound" << std::endl;
        return false;
    }
    log << "Tavro: the last state in " << file.getFullPathName()
        << " could not be read (made by a newer Tavro, or damaged); Tavro starts with its default sound and kept "
           "the file as "
        << aside.getFileName() << std::endl;
    return true;
}
} // namespace marrow
