/*
 * Opens settings files as juce::PropertiesFile once their text has passed the bounded reader. Both
 * opening functions run the same check first and differ on a refused file: reading returns
 * nullptr, while changing moves the file aside and starts with empty settings.
 */
#include "common/SettingsFile.h"

#include "common/BoundedText.h"
#include "common/DataFolder.h"

namespace marrow
{
namespace
{
// JUCE keeps a value that is itself XML (the audio set-up) either as a child
// element or as the text of "val"; in the second form it is parsed again
// when the value is read.
bool valuesAreBounded(const juce::XmlElement& root)
{
    for (const auto* value : root.getChildIterator())
    {
        const auto text = value->getStringAttribute("val").trimStart();
        // Leading white space is trimmed first so that it cannot hide the "<". The parsed element
        // is dropped; only whether parsing succeeds matters.
        if (text.startsWithChar('<') && parseBoundedXml(text) == nullptr)
            return false;
    }
    return true;
}

std::unique_ptr<juce::PropertiesFile> openSettings(const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.ignoreCaseOfKeyNames = false;
    // A negative delay means no timed saving: changes are written on an explicit save or when the
    // object is destroyed.
    options.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile>(file, options);
}
} // namespace

juce::File tavroSettingsFile(const juce::String& name)
{
    return tavroDataFolder().getChildFile(name + ".settings");
}

bool isSettingsFileSafeToOpen(const juce::File& file, juce::int64 maximumBytes)
{
    // A missing file passes, since it simply opens as empty settings.
    if (!file.exists())
        return true;
    if (!file.existsAsFile())
        return false;
    const auto text = readTextFile(file, static_cast<std::size_t>(maximumBytes));
    if (!text)
        return false;
    const auto root = parseBoundedXml(*text);
    return root != nullptr && valuesAreBounded(*root);
}

std::unique_ptr<juce::PropertiesFile> openSettingsToRead(const juce::File& file, juce::int64 maximumBytes)
{
    return isSettingsFileSafeToOpen(file, maximumBytes) ? openSettings(file) : nullptr;
}

std::unique_ptr<juce::PropertiesFile> openSettingsToChange(const juce::File& file, juce::int64 maximumBytes,
                                                           std::ostream& log)
{
    // The move is tried only after a refusal. If it fails too, nothing is opened, because a later
    // save would overwrite the file the user still has.
    if (!isSettingsFileSafeToOpen(file, maximumBytes) && !keepRefusedFileAside(file, log))
        return nullptr;
    return openSettings(file);
}

bool keepRefusedFileAside(const juce::File& file, std::ostream& log)
{
    // For example "a.settings" becomes "a.settings.damaged"; a file already there is replaced, so
    // just the latest refused one is kept.
    const auto aside = file.getSiblingFile(file.getFileName() + ".damaged");
    if (!file.moveFileTo(aside))
    {
        log << "Tavro: " << file.getFullPathName() << " could not be read, nor kept aside as " << aside.getFileName()
            << "; it is left as it is" << std::endl;
        return false;
    }
    log << "Tavro: " << file.getFullPathName() << " could not be read; it was kept as " << aside.getFileName()
        << std::endl;
    return true;
}
} // namespace marrow
