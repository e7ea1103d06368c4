/*
 * Turns the parameter table into the list of JUCE parameters that the processor exposes to a host.
 * Each row's kind picks the JUCE class, and its default comes from the same index of the derived
 * defaults, so the table and the defaults must stay in the same order.
 */
#include "processor/ParameterLayout.h"

#include "catalogue/ParameterCatalogue.h"
#include "catalogue/ParameterDefaults.h"

#include <cmath>
#include <memory>
#include <string_view>

namespace marrow
{
namespace
{
constexpr int parameterVersionHint = 1;

juce::String toJuceString(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParameterInfo& info, float defaultValue)
{
    const juce::ParameterID id{toJuceString(info.id), parameterVersionHint};
    const juce::String name = toJuceString(info.name);
    // Defaults arrive as floats, while the JUCE classes below take an index or position, hence the
    // rounding: 0.9999 gives 1, where a plain cast would give 0.
    const int defaultIndex = static_cast<int>(std::lround(defaultValue));
    switch (info.kind)
    {
    case ParameterKind::choice:
    {
        juce::StringArray options;
        for (const auto option : info.options)
            options.add(toJuceString(option));
        return std::make_unique<juce::AudioParameterChoice>(id, name, options, defaultIndex);
    }
    case ParameterKind::onOff:
        return std::make_unique<juce::AudioParameterBool>(id, name, defaultIndex != 0);
    case ParameterKind::integer:
        break;
    }
    return std::make_unique<juce::AudioParameterInt>(id, name, 0, 127, defaultIndex);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout(NoteMapStart noteMap)
{
    const auto defaults = deriveParameterDefaults();
    const auto table = parameterTable();
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (size_t i = 0; i < table.size(); ++i)
    {
        // Only the default of `note_map` depends on the caller; every other row keeps its derived
        // one.
        const bool generalMidi = noteMap == NoteMapStart::generalMidi && table[i].id == "note_map";
        layout.add(makeParameter(table[i], generalMidi ? static_cast<float>(generalMidiNoteMapChoice) : defaults[i]));
    }
    return layout;
}
} // namespace marrow
