/*
 * Carries out the page's application actions, each a text with a name and often a value after a
 * colon. runAppAction matches the text and passes the work to the processor, the panel side or the
 * standalone host. Scaling and the page reload are posted to the message loop, so they run after
 * the current call. Only the settings merge can answer with a message.
 */
#include "panel/AppActions.h"

#include "common/BoundedText.h"
#include "common/JsonText.h"
#include "panel/PanelSide.h"
#include "panel/UiSettings.h"
#include "processor/FactoryKits.h"
#include "processor/OrvikProcessor.h"

#include <algorithm>

namespace marrow
{
namespace
{
void postScale(PanelSide& side, float scale)
{
    juce::MessageManager::callAsync([target = juce::WeakReference<PanelSide>(&side), scale] {
        if (auto* alive = target.get())
            alive->applyScale(scale);
    });
}

void setNoteMap(OrvikProcessor& processor, int choice)
{
    // The choice is in the parameter's own units, so it is normalised before it is set. Without
    // such a parameter nothing happens.
    if (auto* noteMap = processor.parameters().getParameter("note_map"))
        noteMap->setValueNotifyingHost(noteMap->convertTo0to1(static_cast<float>(choice)));
}

// Runs `action` on the standalone host when there is one.
template <typename Action>
void withHost(const PanelSide& side, Action&& action)
{
    if (const auto& host = side.services().host; host != nullptr && host->isAvailable())
        action(*host);
}
} // namespace

juce::var mergeUiSettings(const juce::String& json, OrvikProcessor& processor, PanelSide& side)
{
    // The same reader as the stored settings', so that nothing is merged
    // that the next read would refuse.
    const auto parsed = parseJson(json.toStdString());
    if (!parsed || parsed->getDynamicObject() == nullptr)
        return {};

    auto settings = readUiSettings();
    // A property is replaced whole: an object nested in the JSON takes the place of the stored one
    // and is not merged member by member.
    for (const auto& property : parsed->getDynamicObject()->getProperties())
        settings.getDynamicObject()->setProperty(property.name, property.value);

    // Read before the write, because the comparison below needs the old value of the switch.
    const bool startLastBefore = readStartLast();
    auto written = writeUiSettings(settings);
    side.refreshPageSettings();
    // The save's result takes the place of the write's, so a failure of either gives the message
    // below. With no host available the write's own result stands.
    if (written.wasOk() && readStartLast() != startLastBefore)
        withHost(side, [&written](StandaloneHost& host) { written = host.saveOnQuit(); });
    if (written.failed())
        return "Can't save the settings (" + written.getErrorMessage() + ")";
    return {};
}

void resetToDefaults(OrvikProcessor& processor, PanelSide& side)
{
    // getDefaultValue() is already normalised, so it needs no conversion, unlike the choice in
    // setNoteMap.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->getParameterID() != "note_map")
                ranged->setValueNotifyingHost(ranged->getDefaultValue());

    // The default bank, song and settings; how the sequencer is driven is
    // setup and stays.
    SequencerContent defaults;
    // Both kept values must be in `defaults` before replaceSequencer receives it.
    const SequencerSettings kept = processor.settingsCopy();
    defaults.settings.sync = kept.sync;
    defaults.settings.clockOut = kept.clockOut;
    processor.replaceSequencer(defaults);
    processor.setLimiter(true);
    processor.applyKitSamples({});

    const auto name = factoryKitName(0);
    processor.setKitState(KitSource::factory, juce::String::fromUTF8(name.data(), static_cast<int>(name.size())),
                          processor.factoryKitValues(0), {});

    // Posted after all the resets, so the page that loads next reads the default state.
    juce::MessageManager::callAsync([target = juce::WeakReference<PanelSide>(&side)] {
        if (auto* alive = target.get())
            alive->reloadPage();
    });
}

juce::var runAppAction(const juce::String& action, OrvikProcessor& processor, PanelSide& side)
{
    // Cuts at the first colon only, so JSON keeps its own colons: ui:{"a":1} gives {"a":1}.
    const auto value = action.fromFirstOccurrenceOf(":", false, false);
    // A switch action is on when its text ends with "1".
    const bool switchedOn = action.endsWith("1");

    // The clockout and gm actions need their exact text, so "gm:2" does nothing, while the
    // switches matched by prefix read any other ending as off: "outs:2" switches off.
    if (action.startsWith("size:"))
    {
        const int width = std::clamp(readLeadingInteger(value), SetupFlags::minimumWidth, SetupFlags::maximumWidth);
        // Divided as floats, since whole numbers would lose the fraction: a width of 1728 over
        // 1152 gives 1.5, not 1.
        postScale(side, static_cast<float>(width) / static_cast<float>(SetupFlags::baseWidth));
    }
    else if (action.startsWith("zoom:"))
        postScale(side, SetupFlags::clampScale(value.getFloatValue()));
    else if (action.startsWith("ui:"))
        return mergeUiSettings(value, processor, side);
    else if (action.startsWith("outs:"))
        processor.setSwitch(OrvikProcessor::SetupSwitch::separateOutputs, switchedOn);
    else if (action.startsWith("midiout:"))
        processor.setSwitch(OrvikProcessor::SetupSwitch::midiOutput, switchedOn);
    else if (action == "clockout:0" || action == "clockout:1")
        processor.setClockOutput(action == "clockout:1");
    else if (action.startsWith("melodic:"))
        processor.setSwitch(OrvikProcessor::SetupSwitch::melodicToms, switchedOn);
    else if (action.startsWith("limiter:"))
        processor.setLimiter(switchedOn);
    else if (action == "gm:0" || action == "gm:1")
        setNoteMap(processor, action == "gm:1" ? 1 : 0);
    else if (action == "reset")
        resetToDefaults(processor, side);
    else if (action == "audio")
        withHost(side, [](StandaloneHost& host) { host.showAudioSettings(); });
    else if (action == "save")
        withHost(side, [](StandaloneHost& host) { host.saveStateToFile(); });
    else if (action == "load")
        withHost(side, [](StandaloneHost& host) { host.loadStateFromFile(); });
    return {};
}
} // namespace marrow
