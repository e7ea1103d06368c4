#include "panel/UiSettings.h"

#include "common/SettingsFile.h"
#include "panel/BridgeMessages.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace marrow
{
namespace
{
constexpr const char* uiKey = "ui";
constexpr int maximumJsonDepth = 64;

std::unique_ptr<juce::PropertiesFile> openUiSettings(const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "UI";
    options.folderName = "Marrow Works/Tavro";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile>(file, options);
}

juce::var newObject()
{
    return juce::var(new juce::DynamicObject());
}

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

juce::var readUiSettings()
{
    const auto file = uiSettingsFile();
    if (!file.existsAsFile() || !isSettingsFileSafeToOpen(file, maximumUiSettingsBytes))
        return newObject();

    const auto text = openUiSettings(file)->getValue(uiKey);
    if (!jsonNestingWithin(text.toStdString(), maximumJsonDepth))
        return newObject();

    juce::var parsed;
    if (juce::JSON::parse(text, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return newObject();
    return parsed;
}

void writeUiSettings(const juce::var& settings)
{
    const auto file = uiSettingsFile();
    // Content that cannot be read safely holds nothing worth keeping.
    if (!isSettingsFileSafeToOpen(file, maximumUiSettingsBytes))
        file.deleteFile();

    auto properties = openUiSettings(file);
    properties->setValue(uiKey, juce::JSON::toString(settings, true, 15));
    properties->saveIfNeeded();
}

bool readStartLast()
{
    const auto value = readUiSettings().getProperty("startLast", {});
    return value.isBool() ? static_cast<bool>(value) : true;
}

juce::var makePageSettings()
{
    auto settings = readUiSettings();
    auto* object = settings.getDynamicObject();
    const auto iface = object->getProperty("iface");
    object->setProperty("iface", isInterfaceVariant(iface) ? iface : juce::var("lumen"));
    object->removeProperty("pluginIface");
    return settings;
}
} // namespace marrow
