#include "processor/StateWriter.h"

#include "catalogue/ParameterCatalogue.h"
#include "processor/ParameterLayout.h"
#include "processor/SetupFlags.h"

#include <algorithm>

namespace marrow
{
namespace
{
// `digits` lower-case hexadecimal digits, most significant first.
juce::String hexNumber(std::uint64_t value, int digits)
{
    return juce::String::toHexString(value).paddedLeft('0', digits);
}

// Two lower-case digits per byte, first byte first; signed bytes as two's
// complement.
template <typename Byte, std::size_t count>
juce::String hexBytes(const std::array<Byte, count>& bytes)
{
    return juce::String::toHexString(bytes.data(), static_cast<int>(count), 0);
}

template <typename Byte, std::size_t count>
bool allEqual(const std::array<Byte, count>& bytes, int value)
{
    return std::all_of(bytes.begin(), bytes.end(), [value](Byte b) { return static_cast<int>(b) == value; });
}

juce::Identifier laneName(const char* prefix, int lane)
{
    return juce::String(prefix) + juce::String(lane);
}

juce::ValueTree sequencerTree(const StateContents& contents)
{
    const Pattern& p = contents.pattern;
    juce::ValueTree sequencer("SEQUENCER");
    const auto set = [&](const juce::Identifier& name, const juce::var& value) {
        sequencer.setProperty(name, value, nullptr);
    };

    for (int lane = 0; lane < laneCount; ++lane)
    {
        set(laneName("length", lane), p.length[static_cast<std::size_t>(lane)]);
        set(laneName("rate", lane), p.rate[static_cast<std::size_t>(lane)]);
    }
    set("bpm", p.bpm);
    set("swing", p.swing);
    set("accentAmount", p.accentAmount);
    set("mutes", contents.mutes & allSlotsMask);
    set("solos", static_cast<int>(p.solos & allSlotsMask));
    set("enabled", p.enabled ? 1 : 0);
    for (int lane = 0; lane < laneCount; ++lane)
        set(laneName("lane", lane), hexNumber(p.steps[static_cast<std::size_t>(lane)], 16));
    for (int lane = 0; lane < laneCount; ++lane)
        set(laneName("accent", lane), hexNumber(p.accents[static_cast<std::size_t>(lane)], 16));
    for (int lane = 0; lane < laneCount; ++lane)
        if (const auto& row = p.vel[static_cast<std::size_t>(lane)]; !allEqual(row, defaultVelocity))
            set(laneName("vel", lane), hexBytes(row));
    for (int lane = 0; lane < laneCount; ++lane)
        if (const auto& row = p.pitch[static_cast<std::size_t>(lane)]; !allEqual(row, 0))
            set(laneName("pitch", lane), hexBytes(row));
    for (int lane = 0; lane < laneCount; ++lane)
    {
        const auto i = static_cast<std::size_t>(lane);
        if (p.fill[i] != 0)
            set(laneName("fill", lane), hexNumber(p.fill[i], 4));
        if (p.fill[i] != 0 && p.fillAccents[i] != 0)
            set(laneName("fillacc", lane), hexNumber(p.fillAccents[i], 4));
        if (!allEqual(p.fillVel[i], defaultVelocity))
            set(laneName("fillvel", lane), hexBytes(p.fillVel[i]));
        if (!allEqual(p.fillPitch[i], 0))
            set(laneName("fillpitch", lane), hexBytes(p.fillPitch[i]));
    }
    if (contents.fillEveryBars != 0)
        set("fillEvery", contents.fillEveryBars);
    return sequencer;
}

const juce::Identifier setupProperties[] = {"uiScale",     "uiW",    "uiH",     "separateOutputs", "midiOut",
                                            "melodicToms", "kitSrc", "kitName", "kitEdited",       "view"};
} // namespace

std::unique_ptr<juce::XmlElement> writeState(const StateContents& contents)
{
    juce::ValueTree state = contents.parameters.createCopy();
    if (!state.hasType(parameterTreeStateType))
        return nullptr;
    state.removeAllProperties(nullptr);

    const auto set = [&](const juce::Identifier& name, const juce::var& value) {
        state.setProperty(name, value, nullptr);
    };
    const StateSetup& setup = contents.setup;
    set("version", stateFormatVersion);
    set("uiScale", static_cast<double>(setup.uiScale));
    if (setup.uiWidth > 0)
    {
        set("uiW", setup.uiWidth);
        set("uiH", setup.uiHeight);
    }
    if (setup.separateOutputsCapability)
        set("separateOutputs", setup.separateOutputs ? 1 : 0);
    if (SetupFlags::midiOutputCapability)
        set("midiOut", setup.midiOutput ? 1 : 0);
    set("melodicToms", setup.melodicToms ? 1 : 0);
    // Sound rather than setup: a preset keeps it.
    set("limiter", contents.limiter ? 1 : 0);
    set("kitSrc", kitSourceCode(contents.kit.source));
    set("kitName", contents.kit.name);
    set("kitEdited", contents.kit.edited ? 1 : 0);
    if (setup.view)
        set("view", *setup.view);

    // Parameters in parameter order, whatever order the tree keeps them in.
    struct ByParameterOrder
    {
        static int rank(const juce::ValueTree& child)
        {
            const int index = parameterIndex(child.getProperty("id").toString().toStdString());
            return index >= 0 ? index : parameterCount;
        }
        int compareElements(const juce::ValueTree& a, const juce::ValueTree& b) const { return rank(a) - rank(b); }
    } order;
    state.sort(order, nullptr, true);

    for (auto child = state.getChildWithName("SEQUENCER"); child.isValid(); child = state.getChildWithName("SEQUENCER"))
        state.removeChild(child, nullptr);
    state.appendChild(sequencerTree(contents), nullptr);
    return state.createXml();
}

void removeSetupProperties(juce::XmlElement& state)
{
    for (const auto& name : setupProperties)
        state.removeAttribute(name);
}
} // namespace marrow
