#include "panel/AppActions.h"

#include "common/BoundedText.h"
#include "common/StrictJson.h"
#include "panel/PanelSide.h"
#include "panel/UiSettings.h"
#include "processor/FactoryKits.h"
#include "processor/OrvikProcessor.h"

#include <algorithm>

namespace marrow
{
namespace
{
constexpr int smallestWidth = 576;
constexpr int largestWidth = 2304;
constexpr int baseWidth = 1152;
constexpr int maximumSettingsDepth = 64;

void postScale(PanelSide& side, float scale)
{
    juce::MessageManager::callAsync([target = juce::WeakReference<PanelSide>(&side), scale] {
        if (auto* alive = target.get())
            alive->applyScale(scale);
    });
}

// A switch action: on when the text ends with "1". The host hears of a
// change of the processor's non-parameter state.
void setSwitch(OrvikProcessor& processor, std::atomic<bool>& flag, bool offered, const juce::String& action)
{
    if (!offered)
        return;
    const bool on = action.endsWith("1");
    if (flag.exchange(on) != on)
        processor.updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged(true));
}

void setNoteMap(OrvikProcessor& processor, int choice)
{
    if (auto* noteMap = processor.parameters().getParameter("note_map"))
        noteMap->setValueNotifyingHost(noteMap->convertTo0to1(static_cast<float>(choice)));
}

// Runs `action` on the standalone host when there is one.
template <typename Action>
void withHost(OrvikProcessor& processor, Action&& action)
{
    if (const auto host = processor.standaloneHost(); host != nullptr && host->isAvailable())
        action(*host);
}
} // namespace

void mergeUiSettings(const juce::String& json, OrvikProcessor& processor, PanelSide& side)
{
    const auto parsed = parseStrictJson(json.toStdString(), maximumSettingsDepth);
    if (!parsed || parsed->getDynamicObject() == nullptr)
        return;

    auto settings = readUiSettings();
    for (const auto& property : parsed->getDynamicObject()->getProperties())
        settings.getDynamicObject()->setProperty(property.name, property.value);

    const bool startLastBefore = readStartLast();
    writeUiSettings(settings);
    side.refreshPageSettings();
    if (readStartLast() != startLastBefore)
        withHost(processor, [](StandaloneHost& host) { host.saveOnQuit(); });
}

void resetToDefaults(OrvikProcessor& processor, PanelSide& side)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->getParameterID() != "note_map")
                ranged->setValueNotifyingHost(ranged->getDefaultValue());

    processor.replacePattern(Pattern{});
    processor.setLimiter(true);

    const auto name = factoryKitName(0);
    processor.setKitState(KitSource::factory, juce::String::fromUTF8(name.data(), static_cast<int>(name.size())),
                          processor.factoryKitValues(0));

    juce::MessageManager::callAsync([target = juce::WeakReference<PanelSide>(&side)] {
        if (auto* alive = target.get())
            alive->reloadPage();
    });
}

void runAppAction(const juce::String& action, OrvikProcessor& processor, PanelSide& side)
{
    const auto value = action.fromFirstOccurrenceOf(":", false, false);
    auto& setup = processor.setup();

    if (action.startsWith("size:"))
    {
        const int width = std::clamp(readLeadingInteger(value), smallestWidth, largestWidth);
        postScale(side, static_cast<float>(width) / static_cast<float>(baseWidth));
    }
    else if (action.startsWith("zoom:"))
        postScale(side, SetupFlags::clampScale(value.getFloatValue()));
    else if (action.startsWith("ui:"))
        mergeUiSettings(value, processor, side);
    else if (action.startsWith("outs:"))
        setSwitch(processor, setup.separateOutputs, setup.separateOutputsCapability, action);
    else if (action.startsWith("midiout:"))
        processor.setMidiOutput(action.endsWith("1"));
    else if (action.startsWith("melodic:"))
        setSwitch(processor, setup.melodicToms, true, action);
    else if (action.startsWith("limiter:"))
        processor.setLimiter(action.endsWith("1"));
    else if (action == "gm:0" || action == "gm:1")
        setNoteMap(processor, action == "gm:1" ? 1 : 0);
    else if (action == "reset")
        resetToDefaults(processor, side);
    else if (action == "audio")
        withHost(processor, [](StandaloneHost& host) { host.showAudioSettings(); });
    else if (action == "save")
        withHost(processor, [](StandaloneHost& host) { host.saveStateToFile(); });
    else if (action == "load")
        withHost(processor, [](StandaloneHost& host) { host.loadStateFromFile(); });
}
} // namespace marrow
