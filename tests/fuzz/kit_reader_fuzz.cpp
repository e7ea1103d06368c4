// libFuzzer target: the kit file reader and the kit import reader (kit text
// or preset document) on arbitrary text. An accepted kit never carries a
// name that could leave the kit folder.
#include "common/BoundedText.h"
#include "library/KitFiles.h"

#include <cstddef>
#include <cstdint>

namespace
{
void checkName(const juce::String& name)
{
    if (name.containsAnyOf("/\\:*?\"<>|") || name.startsWithChar('.') || name.length() > 40)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = marrow::decodeUtf8(data, size);
    if (!text)
        return 0;
    juce::String name;
    marrow::KitValues values;
    if (marrow::readKitText(*text, name, values).isEmpty())
        checkName(name);
    name.clear();
    if (marrow::readKitImport(*text, name, values).isEmpty())
        checkName(name);
    checkName(marrow::sanitizeKitName(*text));
    return 0;
}
