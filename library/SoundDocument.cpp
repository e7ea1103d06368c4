/*
 * Writes one instrument's parameters as a document and sets them again from such a document.
 * Reading only checks and collects, and loadSoundDocument starts to set values once the whole
 * document has passed, so a bad element late in the file cannot leave an instrument half changed.
 * Values are written and checked in the parameter's own units and become 0..1 only when they are
 * set.
 */
#include "library/SoundDocument.h"

#include "common/BoundedText.h"
#include "library/DocumentEnvelope.h"
#include "library/ExchangeResult.h"
#include "processor/ProcessorAccess.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace marrow
{
namespace
{
constexpr const char* soundKind = "sound";

juce::RangedAudioParameter* findParameter(juce::AudioProcessor& processor, const juce::String& id)
{
    // The result points at an object the processor owns, so callers must not delete it.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter); ranged != nullptr)
            if (ranged->getParameterID() == id)
                return ranged;
    return nullptr;
}

// A number written out in full ("64", "0.5", "-1e2"), with nothing before or
// after it; never a hexadecimal or locale-dependent form.
std::optional<double> readNumber(const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over:
    // "+5" is read from the 5.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The stop check refuses trailing text: "0x10" stops at the x after reading 0. The finite
    // check is needed because std::from_chars also accepts "inf" and "nan".
    if (begin == end || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

juce::String notASound()
{
    return juce::String("Not a ") + productName + " " + soundKind;
}
} // namespace

juce::String writeSoundDocument(ProcessorAccess& processor, int instrument)
{
    if (instrument < 0 || instrument >= processor.instrumentCount())
        return {};
    auto document = makeDocument(soundKind);
    document->setAttribute("voice", processor.instrumentId(instrument));
    document->setAttribute("name", processor.instrumentName(instrument));
    for (const auto& id : processor.instrumentParameterIds(instrument))
    {
        auto* parameter = findParameter(processor.audioProcessor(), id);
        if (parameter == nullptr)
            continue;
        const double value = parameter->convertFrom0to1(parameter->getValue());
        auto* element = document->createNewChildElement("PARAM");
        element->setAttribute("id", id);
        // Whole values are written without a decimal part. 64.0 rounds to 64 and compares equal,
        // so it is stored as an integer; 0.5 rounds to 1, differs, and is stored as a double.
        if (static_cast<double>(std::llround(value)) == value)
            element->setAttribute("value", static_cast<int>(std::llround(value)));
        else
            element->setAttribute("value", value);
        element->setAttribute("text", parameter->getCurrentValueAsText());
    }
    return document->toString();
}

SoundRead readSoundDocument(ProcessorAccess& processor, const void* data, std::size_t size)
{
    const auto text = decodeUtf8(data, size);
    const auto read = readDocument(text ? *text : juce::String(), soundKind, soundKind);
    if (read.document == nullptr)
        return {-1, {}, read.message};

    const auto voice = read.document->getStringAttribute("voice");
    int instrument = -1;
    // The document names its instrument by id, not by index; the second loop condition ends the
    // search at the first match.
    for (int index = 0; index < processor.instrumentCount() && instrument < 0; ++index)
        if (processor.instrumentId(index) == voice)
            instrument = index;
    if (instrument < 0)
        return {-1, {}, notASound()};

    const auto ids = processor.instrumentParameterIds(instrument);
    SoundRead sound{instrument, {}, {}};
    for (const auto* element : read.document->getChildWithTagNameIterator("PARAM"))
    {
        const auto id = element->getStringAttribute("id");
        // An id that does not belong to this instrument is passed over, not refused, so a document
        // cannot set another instrument's parameters.
        if (!ids.contains(id))
            continue;
        auto* parameter = findParameter(processor.audioProcessor(), id);
        const auto value =
            element->hasAttribute("value") ? readNumber(element->getStringAttribute("value")) : std::nullopt;
        if (parameter == nullptr || !value)
            return {-1, {}, "Damaged sound"};
        const auto& range = parameter->getNormalisableRange();
        // Both ends of the range are allowed, and the comparison is made before the value is
        // narrowed to float.
        if (*value < range.start || *value > range.end)
            return {-1, {}, "Damaged sound"};
        sound.values.push_back({parameter, static_cast<float>(*value)});
    }
    // A document in which no element matched is refused, since loading it would report success and
    // change nothing.
    if (sound.values.empty())
        return {-1, {}, notASound()};
    return sound;
}

juce::var loadSoundDocument(ProcessorAccess& processor, const juce::MemoryBlock& bytes)
{
    const auto sound = readSoundDocument(processor, bytes.getData(), bytes.getSize());
    if (sound.instrument < 0)
        return messageResult(sound.message);
    for (const auto& [parameter, value] : sound.values)
    {
        parameter->beginChangeGesture();
        // The host takes normalised values, so the value is converted from the parameter's own
        // units here.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
    }
    return messageResult("Loaded", "voice", sound.instrument);
}
} // namespace marrow
