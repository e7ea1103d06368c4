#include "panel/SettingsFileGuard.h"

#include "processor/BoundedText.h"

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
        if (text.startsWithChar('<') && parseBoundedXml(text) == nullptr)
            return false;
    }
    return true;
}
} // namespace

bool isSettingsFileReadable(const juce::File& file, juce::int64 maximumBytes)
{
    if (!file.exists())
        return true;
    if (!file.existsAsFile() || file.getSize() > maximumBytes)
        return false;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || static_cast<juce::int64>(bytes.getSize()) > maximumBytes)
        return false;
    const auto text = decodeUtf8(bytes.getData(), bytes.getSize(), static_cast<std::size_t>(maximumBytes));
    if (!text)
        return false;
    const auto root = parseBoundedXml(*text);
    return root != nullptr && valuesAreBounded(*root);
}
} // namespace marrow
