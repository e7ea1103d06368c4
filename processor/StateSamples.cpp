/*
 * Turns the user's per-instrument samples into a SAMPLES element and back. The writer emits one
 * child for each instrument that has a sample, and the reader fills a fresh set from such
 * children, giving up at the first one it doesn't accept, so a caller gets a complete set or
 * nothing. Both sides go through the instrument ids, so array positions never reach the saved
 * text.
 */
#include "processor/StateSamples.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace marrow
{
namespace
{
const char* const sampleAttributes[] = {"instrument", "path", "sha256", "start", "end"};

int instrumentNamed(const juce::String& id)
{
    for (int index = 0; index < instrumentCount; ++index)
    {
        const auto name = instrumentId(index);
        if (id == juce::String::fromUTF8(name.data(), static_cast<int>(name.size())))
            return index;
    }
    return -1;
}

// A whole number written plainly: digits only, no sign, no leading zeros.
std::optional<int> plainWhole(const juce::String& text, int high)
{
    const char* raw = text.toRawUTF8();
    const std::string_view view(raw, std::strlen(raw));
    // With at most nine digits the value stays below 1000000000 and fits an int. "0" passes, while
    // "007" is refused for its leading zero.
    if (view.empty() || view.size() > 9 || (view.size() > 1 && view.front() == '0'))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // Parsing stops at the first character that isn't a digit, so "12a" gives 12 with `end` short
    // of the text's end and is refused.
    if (error != std::errc() || end != view.data() + view.size() || value < 0 || value > high)
        return std::nullopt;
    return value;
}

bool onlyKnownAttributes(const juce::XmlElement& element)
{
    // This finds only foreign names. A missing path, start or end reads as empty text later and is
    // refused there.
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName(i);
        if (std::none_of(std::begin(sampleAttributes), std::end(sampleAttributes),
                         [&](const char* known) { return name == known; }))
            return false;
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> writeStateSamples(const KitSamples& samples)
{
    auto element = std::make_unique<juce::XmlElement>("SAMPLES");
    for (int index = 0; index < instrumentCount; ++index)
    {
        const auto& sample = samples[static_cast<std::size_t>(index)];
        if (!sample)
            continue;
        auto* child = element->createNewChildElement("SAMPLE");
        const auto id = instrumentId(index);
        child->setAttribute("instrument", juce::String::fromUTF8(id.data(), static_cast<int>(id.size())));
        child->setAttribute("path", sample->path);
        child->setAttribute("sha256", sample->sha256);
        child->setAttribute("start", sample->start);
        child->setAttribute("end", sample->end);
    }
    if (element->getNumChildElements() == 0)
        return nullptr;
    return element;
}

std::optional<KitSamples> readStateSamples(const juce::XmlElement& element)
{
    if (!element.hasTagName("SAMPLES") || element.getNumAttributes() != 0)
        return std::nullopt;
    KitSamples samples;
    for (const auto* child : element.getChildIterator())
    {
        if (!child->hasTagName("SAMPLE") || !onlyKnownAttributes(*child))
            return std::nullopt;
        const int index = instrumentNamed(child->getStringAttribute("instrument"));
        const auto path = child->getStringAttribute("path");
        const auto sha256 = child->getStringAttribute("sha256");
        // The start may reach one frame less than the end may, which leaves room for at least one
        // frame between them.
        const auto start = plainWhole(child->getStringAttribute("start"), maximumSampleFrames - 1);
        const auto end = plainWhole(child->getStringAttribute("end"), maximumSampleFrames);
        // The index is tested first, so -1 never reaches the subscript; an entry already filled
        // means the instrument came twice.
        if (index < 0 || samples[static_cast<std::size_t>(index)] || path.isEmpty()
            || path.getNumBytesAsUTF8() > maximumSamplePathBytes || !isSha256Text(sha256) || !start || !end
            || *start >= *end || child->getNumChildElements() != 0)
            return std::nullopt;
        // The hash is kept in lower case, whatever case the state used.
        samples[static_cast<std::size_t>(index)] = SampleRef{path, sha256.toLowerCase(), *start, *end};
    }
    return samples;
}
} // namespace marrow
