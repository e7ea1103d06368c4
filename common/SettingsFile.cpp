/*
 * Checks settings files before JUCE parses them, and writes them back without using JUCE's own
 * saving. Reading and saving share one test of size and XML form, so text that could not be opened
 * again is not written. A refused file yields no settings to a caller that only reads, whereas a
 * caller that means to change them gets an empty set once the old file has been moved aside.
 * Changes stay in memory until saveSettingsFile is called.
 */
#include "common/SettingsFile.h"

#include "common/BoundedText.h"
#include "common/DataFolder.h"
#include "common/FileContent.h"

#include <cerrno>
#include <cstring>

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
        // Leading blanks are dropped so that they cannot hide a nested document. An element
        // without "val" gives empty text and passes, as does plain text, which is not parsed.
        const auto text = value->getStringAttribute("val").trimStart();
        if (text.startsWithChar('<') && parseBoundedXml(text) == nullptr)
            return false;
    }
    return true;
}

bool isSafeSettingsText(const juce::String& text, juce::int64 maximumBytes)
{
    // The size comes first so that oversized text never reaches the parser; exactly maximumBytes
    // still passes. The limit must not be negative, since the cast would turn it into a huge one.
    if (text.getNumBytesAsUTF8() > static_cast<std::size_t>(maximumBytes))
        return false;
    const auto root = parseBoundedXml(text);
    return root != nullptr && valuesAreBounded(*root);
}

std::unique_ptr<juce::PropertiesFile> openSettings(const juce::File& file)
{
    return std::make_unique<juce::PropertiesFile>(file, settingsFileOptions());
}

// The text juce::PropertiesFile writes for `settings`: one VALUE element per
// key, a value that is XML kept as a child element, any other as "val".
juce::String settingsText(juce::PropertiesFile& settings)
{
    juce::XmlElement document("PROPERTIES");
    const auto& properties = settings.getAllProperties();
    for (int index = 0; index < properties.size(); ++index)
    {
        auto* element = document.createNewChildElement("VALUE");
        element->setAttribute("name", properties.getAllKeys()[index]);
        const auto& value = properties.getAllValues()[index];
        // Text that starts with '<' but does not parse stays a plain attribute, so the value is
        // not dropped. A parsed child passes to the document, which then owns it, hence the
        // release.
        auto child = value.trimStart().startsWithChar('<') ? parseBoundedXml(value) : nullptr;
        if (child != nullptr)
            element->addChildElement(child.release());
        else
            element->setAttribute("val", value);
    }
    return document.toString();
}
} // namespace

juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = -1;
    // Blocks the save JUCE would otherwise attempt when an object with unsaved changes is
    // destroyed.
    options.doNotSave = true;
    return options;
}

juce::File tavroSettingsFile(const juce::String& name)
{
    return tavroDataFolder().getChildFile(name + ".settings");
}

bool isSettingsFileSafeToOpen(const juce::File& file, juce::int64 maximumBytes)
{
    if (!file.exists())
        return true;
    if (!file.existsAsFile())
        return false;
    const auto text = readTextFile(file, static_cast<std::size_t>(maximumBytes));
    return text && isSafeSettingsText(*text, maximumBytes);
}

std::unique_ptr<juce::PropertiesFile> openSettingsToRead(const juce::File& file, juce::int64 maximumBytes)
{
    return isSettingsFileSafeToOpen(file, maximumBytes) ? openSettings(file) : nullptr;
}

std::unique_ptr<juce::PropertiesFile> openSettingsToChange(const juce::File& file, juce::int64 maximumBytes,
                                                           std::ostream& log)
{
    // The move is tried only after a refusal. Once it succeeds the name is free, so the settings
    // opened below start empty.
    if (!isSettingsFileSafeToOpen(file, maximumBytes) && !keepRefusedFileAside(file, log))
        return nullptr;
    return openSettings(file);
}

juce::Result saveSettingsFile(juce::PropertiesFile& settings, juce::int64 maximumBytes, std::ostream& log)
{
    const auto file = settings.getFile();
    const auto text = settingsText(settings);
    juce::String reason;
    // Each step runs only if those before it passed. The folder has to be created before the
    // write, because replaceFileContent refuses a missing one, and errno is read straight after
    // the failure that set it.
    if (!isSafeSettingsText(text, maximumBytes))
        reason = "they would take more than " + juce::String(maximumBytes / 1024) + " KiB";
    else if (const auto folder = file.getParentDirectory().createDirectory(); folder.failed())
        reason = folder.getErrorMessage();
    else if (!replaceFileContent(file, text, FileAccess::ownerOnly))
        reason = std::strerror(errno);
    if (reason.isEmpty())
    {
        // JUCE did not do the writing, so its mark for pending changes has to be cleared by hand.
        settings.setNeedsToBeSaved(false);
        return juce::Result::ok();
    }
    log << "Tavro: " << file.getFullPathName() << " could not be written (" << reason << "); the previous file is kept"
        << std::endl;
    return juce::Result::fail(reason);
}

bool keepRefusedFileAside(const juce::File& file, std::ostream& log)
{
    // The suffix follows the full name, so "ui.settings" becomes "ui.settings.damaged".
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
