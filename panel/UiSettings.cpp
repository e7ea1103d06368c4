#include "panel/UiSettings.h"

#include "common/JsonText.h"
#include "common/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <iostream>
#include <memory>

namespace marrow
{
namespace
{
constexpr const char* uiKey = "ui";

constexpr const char* startLastKey = "startLast";

std::unique_ptr<juce::PropertiesFile> openUiSettings(const juce::File& file)
{
    return std::make_unique<juce::PropertiesFile>(file, settingsFileOptions());
}

juce::var newObject()
{
    return juce::var(new juce::DynamicObject());
}

// What stands in for settings that could not be read.
juce::var refusedSettings()
{
    auto settings = newObject();
    settings.getDynamicObject()->setProperty(startLastKey, false);
    return settings;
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

juce::var readUiSettings()
{
    return readStoredUiSettings(uiSettingsFile()).value_or(refusedSettings());
}

juce::Result writeUiSettings(const juce::var& settings)
{
    const auto file = uiSettingsFile();
    const bool refused = !readStoredUiSettings(file).has_value();

    auto text = writeJson(settings);
    if (refused && !settings[startLastKey].isBool())
    {
        if (auto* object = settings.getDynamicObject())
        {
            auto kept = juce::var(new juce::DynamicObject(*object));
            kept.getDynamicObject()->setProperty(startLastKey, false);
            text = writeJson(kept);
        }
    }
    // The reader's own test of the text, so that nothing is stored that
    // would make the next read fall back to the defaults.
    const auto reread = parseJson(text);
    if (!reread || reread->getDynamicObject() == nullptr)
    {
        std::cerr << "Tavro: " << file.getFullPathName()
                  << " was not written: the settings are not an object JSON can hold" << std::endl;
        return juce::Result::fail("they are not an object JSON can hold");
    }

    // What cannot be read is kept aside rather than written over; when even
    // that fails, the file stays as it is and nothing is written.
    if (refused && !keepRefusedFileAside(file))
        return juce::Result::fail("the old settings could not be kept aside");

    auto properties = openUiSettings(file);
    properties->setValue(uiKey, juce::String::fromUTF8(text.c_str()));
    if (!properties->needsToBeSaved())
        return juce::Result::ok();
    const auto saved = saveSettingsFile(*properties, maximumUiSettingsBytes);
    // Without a new file the refused one goes back: no file at all would
    // read as the defaults, the start with the last state on.
    if (saved.failed() && refused && !file.exists())
        file.getSiblingFile(file.getFileName() + ".damaged").moveFileTo(file);
    return saved;
}

bool readStartLast()
{
    const auto value = readUiSettings().getProperty(startLastKey, {});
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
