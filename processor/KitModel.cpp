/*
 * Translates between a processor's live parameters and kits, which map parameter ids to whole
 * numbers. Reading, completing and applying a kit share one filtered walk over the parameters, so
 * they agree on what belongs to a kit. A partial kit, such as a factory kit's overrides, is first
 * completed with defaults and clamped, and only then written to the parameters.
 */
#include "processor/KitModel.h"

#include "processor/FactoryKits.h"

#include <algorithm>

namespace marrow
{
namespace
{
template <typename Visit>
void forEachKitParameter(const juce::AudioProcessor& processor, Visit&& visit)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (isKitParameter(ranged->paramID))
                visit(*ranged);
}

int defaultKitValue(const juce::RangedAudioParameter& parameter)
{
    return roundToKitValue(parameter.convertFrom0to1(parameter.getDefaultValue()));
}

int clampToRange(const juce::RangedAudioParameter& parameter, int value)
{
    const auto& range = parameter.getNormalisableRange();
    const int low = roundToKitValue(range.start);
    const int high = roundToKitValue(range.end);
    // std::clamp requires low <= high, so the upper limit is raised to the lower one if a range
    // runs backwards. In a range of 0 to 127, a value of 200 becomes 127.
    return std::clamp(value, low, std::max(low, high));
}

juce::String toJuceString(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}
} // namespace

juce::String kitSourceCode(KitSource source)
{
    switch (source)
    {
    case KitSource::factory:
        return "f";
    case KitSource::user:
        return "u";
    case KitSource::none:
        break;
    }
    return {};
}

KitSource kitSourceFromCode(const juce::String& code)
{
    if (code == "f")
        return KitSource::factory;
    if (code == "u")
        return KitSource::user;
    return KitSource::none;
}

bool isKitParameter(const juce::String& id)
{
    return id != "note_map" && !id.startsWith("mute_") && id != "fill" && id != "fill_every";
}

KitValues currentKitValues(const juce::AudioProcessor& processor)
{
    KitValues values;
    forEachKitParameter(processor, [&](const juce::RangedAudioParameter& parameter) {
        values[parameter.paramID] = roundToKitValue(parameter.convertFrom0to1(parameter.getValue()));
    });
    return values;
}

KitValues kitValuesFrom(const juce::AudioProcessor& processor, const KitValues& partial)
{
    KitValues values;
    forEachKitParameter(processor, [&](const juce::RangedAudioParameter& parameter) {
        // The walk looks up each parameter in the partial kit, not the other way round, which is
        // how unknown ids drop out.
        const auto given = partial.find(parameter.paramID);
        const int value = given != partial.end() ? given->second : defaultKitValue(parameter);
        values[parameter.paramID] = clampToRange(parameter, value);
    });
    return values;
}

KitValues factoryKitValues(const juce::AudioProcessor& processor, int index)
{
    KitValues overrides;
    if (index >= 0 && index < factoryKitCount())
        for (const auto& item : factoryKits()[static_cast<std::size_t>(index)].overrides)
            overrides[toJuceString(item.id)] = item.value;
    // For an index outside the table the map is still empty here, so every value falls back to its
    // default.
    return kitValuesFrom(processor, overrides);
}

void applyKit(juce::AudioProcessor& processor, const KitValues& partial)
{
    const KitValues complete = kitValuesFrom(processor, partial);
    std::map<juce::String, juce::RangedAudioParameter*> byId;
    forEachKitParameter(processor,
                        [&](juce::RangedAudioParameter& parameter) { byId[parameter.paramID] = &parameter; });

    for (const auto& [id, value] : complete)
    {
        // The lookup cannot miss, because both maps were filled by the same walk over the same
        // processor.
        auto* parameter = byId.at(id);
        const float target = parameter->convertTo0to1(static_cast<float>(value));
        const float current = parameter->getValue();
        // Rounding alone is not enough: a parameter at 63.6 rounds to 64 but is not exactly there,
        // so it is still moved to the target.
        if (roundToKitValue(parameter->convertFrom0to1(current)) == value && current == target)
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(target);
        parameter->endChangeGesture();
    }
}
} // namespace marrow
