// libFuzzer target: the user-interface settings reader on arbitrary files.
// The first byte chooses what the rest is: the whole UI.settings file, or the
// "ui" value stored in a well-formed one (so that the JSON reader gets most
// of the work). Nothing may crash or recurse without bound; accepted settings
// are an object that is written as JSON reading back to the same text, and
// the page always gets one of the four interface variants.
#include "common/JsonText.h"
#include "panel/UiSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
juce::File settingsFile;

// A well-formed file holding `value` as juce::PropertiesFile stores a value
// that is not XML. It is written here, not by a PropertiesFile: that one
// would first read what an earlier input left in the file, and it parses
// every value as XML when it saves (JUCE's own reader, without limits), which
// the program never lets either do unchecked (common/SettingsFile.h; the
// values it stores are JSON objects).
void storeValue(const juce::String& value)
{
    juce::XmlElement properties("PROPERTIES");
    auto* entry = properties.createNewChildElement("VALUE");
    entry->setAttribute("name", "ui");
    entry->setAttribute("val", value);
    if (!properties.writeTo(settingsFile))
        std::abort();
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto* rest = reinterpret_cast<const char*>(data + 1);
    if (data[0] % 2 == 0)
        settingsFile.replaceWithData(rest, size - 1);
    else if (juce::CharPointer_UTF8::isValidString(rest, static_cast<int>(size - 1)))
        // A juce::String holds valid UTF-8 only (the program's values come
        // from the JSON reader, which refuses anything else).
        storeValue(juce::String::fromUTF8(rest, static_cast<int>(size - 1)));
    else
        return 0;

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
