// libFuzzer target: the user-interface settings reader on arbitrary files.
// The first byte chooses what the rest is: the whole UI.settings file, the
// "ui" value stored in a well-formed one (so that the JSON reader gets most
// of the work), or a "ui:" merge from the page into settings whose start
// with the last state is off. Nothing may crash or recurse without bound;
// accepted settings are an object that is written as JSON reading back to
// the same text, and the page always gets one of the four interface
// variants. A merge that is written reads back, keeping "startLast" off
// unless it set it; one that is not written leaves the file as it was.
#include "common/BoundedText.h"
#include "common/JsonText.h"
#include "panel/UiSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
juce::File settingsFile;

// The file as the program writes it, holding `value` (which real files hold
// as UTF-8) under "ui".
void storeValue(std::string_view value)
{
    if (!marrow::isStrictUtf8(value.data(), value.size()))
        return;
    juce::XmlElement document("PROPERTIES");
    auto* entry = document.createNewChildElement("VALUE");
    entry->setAttribute("name", "ui");
    entry->setAttribute("val", juce::String::fromUTF8(value.data(), static_cast<int>(value.size())));
    settingsFile.replaceWithText(document.toString());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A home of the fuzzer's own, in memory where there is such a folder.
    char folder[] = "/dev/shm/tavro-ui-fuzz-XXXXXX";
    char fallback[] = "/tmp/tavro-ui-fuzz-XXXXXX";
    const char* home = ::mkdtemp(folder);
    if (home == nullptr)
        home = ::mkdtemp(fallback);
    if (home == nullptr)
        std::abort();
    ::setenv("HOME", home, 1);
    ::unsetenv("XDG_CONFIG_HOME");
    settingsFile = marrow::uiSettingsFile();
    settingsFile.getParentDirectory().createDirectory();
    return 0;
}

namespace
{
// The page's "ui:" merge of `text` into stored settings that say "off".
void checkMerge(std::string_view text)
{
    settingsFile.deleteFile();
    if (marrow::writeUiSettings(*marrow::parseJson(R"({"startLast":false})")).failed())
        __builtin_trap();
    const auto parsed = marrow::parseJson(text);
    if (!parsed || parsed->getDynamicObject() == nullptr)
        return;
    auto settings = marrow::readUiSettings();
    for (const auto& property : parsed->getDynamicObject()->getProperties())
        settings.getDynamicObject()->setProperty(property.name, property.value);

    const auto before = settingsFile.loadFileAsString();
    const bool written = marrow::writeUiSettings(settings).wasOk();
    const auto stored = marrow::readStoredUiSettings(settingsFile);
    if (!stored)
        __builtin_trap();
    if (!written && settingsFile.loadFileAsString() != before)
        __builtin_trap();
    // Off stays off unless the merge itself set the switch (a value that is
    // not a boolean counts as on, as it does for any stored value).
    const auto asked = (*parsed)["startLast"];
    const bool expected = written && parsed->getDynamicObject()->hasProperty("startLast")
                              ? (asked.isBool() ? static_cast<bool>(asked) : true)
                              : false;
    if (marrow::readStartLast() != expected)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto* rest = reinterpret_cast<const char*>(data + 1);
    switch (data[0] % 3)
    {
    case 0:
        settingsFile.replaceWithData(rest, size - 1);
        break;
    case 1:
        storeValue(std::string_view(rest, size - 1));
        break;
    default:
        checkMerge(std::string_view(rest, size - 1));
        break;
    }

    if (const auto settings = marrow::readStoredUiSettings(settingsFile))
    {
        if (settings->getDynamicObject() == nullptr)
            __builtin_trap();
        const auto written = marrow::writeJson(*settings);
        const auto read = marrow::parseJson(written);
        if (!read || marrow::writeJson(*read) != written)
            __builtin_trap();
    }
    const auto iface = marrow::makePageSettings().getProperty("iface", {}).toString();
    if (iface != "keypad" && iface != "glyph" && iface != "lumen" && iface != "blocks")
        __builtin_trap();
    return 0;
}
