/*
 * Keeps the page's settings as one JSON object, stored as text under a single key of a properties
 * file. Reading checks the file, opens it and parses the text, and tells "nothing stored" (an
 * empty object) from "cannot be read" (no value). Writing uses that difference to set an
 * unreadable file aside first, then replaces the whole object.
 */
#include "panel/UiSettings.h"

#include "common/JsonText.h"
#include "common/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace marrow
{
namespace
{
constexpr const char* uiKey = "ui";

std::unique_ptr<juce::PropertiesFile> openUiSettings(const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "UI";
    options.folderName = "Marrow Works/Tavro";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    // A negative delay turns off timed saving; writeUiSettings saves explicitly.
    options.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile>(file, options);
}

juce::var newObject()
{
    return juce::var(new juce::DynamicObject());
}

// The comparison is exact, so "Lumen" is not a variant.
bool isInterfaceVariant(const juce::var& value)
{
    if (!value.isString())
        return false;
    const auto name = value.toString();
    for (const auto* variant : interfaceVariants())
        if (name == variant)
            return true;
    return false;
}
} // namespace

const std::array<const char*, 4>& interfaceVariants()
{
    static constexpr std::array<const char*, 4> names{"keypad", "glyph", "lumen", "blocks"};
    return names;
}

juce::File uiSettingsFile()
{
    return tavroSettingsFile("UI");
}

std::optional<juce::var> readStoredUiSettings(const juce::File& file)
{
    if (!file.exists())
        return newObject();
    // This check must come before the file is opened, because JUCE's reader parses without limits
    // of its own.
    if (!isSettingsFileSafeToOpen(file, maximumUiSettingsBytes))
        return std::nullopt;
    const auto text = openUiSettings(file)->getValue(uiKey);
    if (text.isEmpty())
        return newObject();
    auto parsed = parseJson(text.toStdString());
    // Valid JSON that is not an object, such as [1], is refused too, since callers use the result
    // as an object.
    if (!parsed || parsed->getDynamicObject() == nullptr)
        return std::nullopt;
    return parsed;
}

// An unreadable file reads as empty settings here, so the result always holds an object.
juce::var readUiSettings()
{
    return readStoredUiSettings(uiSettingsFile()).value_or(newObject());
}

void writeUiSettings(const juce::var& settings)
{
    const auto file = uiSettingsFile();
    // What cannot be read is kept aside rather than written over; when even
    // that fails, the file stays as it is and nothing is written.
    if (!readStoredUiSettings(file) && !keepRefusedFileAside(file))
        return;

    // Opened only after the check above, so a file that was moved aside is not read again.
    auto properties = openUiSettings(file);
    properties->setValue(uiKey, juce::String::fromUTF8(writeJson(settings).c_str()));
    properties->saveIfNeeded();
}

bool readStartLast()
{
    const auto value = readUiSettings().getProperty("startLast", {});
    // Anything but a real boolean counts as true: an absent value, and also the number 0.
    return value.isBool() ? static_cast<bool>(value) : true;
}

juce::var makePageSettings()
{
    auto settings = readUiSettings();
    // The object comes from a fresh read, so the changes below reach the page's copy and not the
    // stored file.
    auto* object = settings.getDynamicObject();
    const auto iface = object->getProperty("iface");
    // A missing or unknown variant becomes "lumen", so the page always gets a name from the list.
    object->setProperty("iface", isInterfaceVariant(iface) ? iface : juce::var("lumen"));
    object->removeProperty("pluginIface");
    return settings;
}
} // namespace marrow
