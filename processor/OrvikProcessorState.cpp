#include "processor/OrvikProcessor.h"

#include "processor/MuteParameters.h"
#include "processor/StateBlock.h"
#include "processor/StateReader.h"
#include "processor/StateWriter.h"

#include <cmath>

// The processor's saved state: written as XML (root `OrvikState`, version 9)
// in the host's wrapping, read strictly and applied only as a whole; and the
// page's view text it carries.

namespace marrow
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

StoredKitIdentity OrvikProcessor::kitIdentityForState()
{
    {
        // A state that was just read is written back as it came, without
        // looking into the kit folder. That holds for a state that names no
        // kit too: only reading every kit file could name one, and writing a
        // state (at quit, above all) must not wait on the kit folder. It is
        // identified when the kit is first asked for.
        const juce::ScopedLock guard(kitLock);
        if (!kit.resolved)
            return {kit.current.source, kit.current.name, kit.storedEdited};
    }
    const KitState current = kitState();
    const bool edited = !current.hasReference || currentKitValues() != current.reference
                        || ownSounds.references() != current.referenceSamples;
    return {current.source, current.name, edited};
}

StateContents OrvikProcessor::stateContents(bool withKit)
{
    takeAudioChoice();
    StateContents contents;
    contents.sequencer = patterns.contentCopy();
    contents.parameters = tree.copyState();
    // After a state was loaded, the tree holds no value for a parameter the
    // state did not carry (`fill`) until that parameter moves.
    for (auto child : contents.parameters)
        if (!child.hasProperty("value"))
            if (auto* parameter = tree.getParameter(child.getProperty("id").toString()))
                child.setProperty("value", parameter->convertFrom0to1(parameter->getValue()), nullptr);
    contents.mutes = currentMutes();
    contents.fillEveryBars = fillEveryBarsForOption(static_cast<int>(std::lround(fillEvery->load(relaxed))));
    contents.setup.uiScale = flags.uiScale.load(relaxed);
    contents.setup.uiWidth = flags.uiWidth.load(relaxed);
    contents.setup.uiHeight = flags.uiHeight.load(relaxed);
    contents.setup.separateOutputsCapability = flags.separateOutputsCapability;
    contents.setup.separateOutputs = flags.separateOutputsCapability && flags.separateOutputs.load(relaxed);
    contents.setup.midiOutput = flags.midiOutput.load(relaxed);
    contents.setup.melodicToms = flags.melodicToms.load(relaxed);
    contents.setup.view = view();
    contents.limiter = limiterOn();
    if (withKit)
        contents.kit = kitIdentityForState();
    contents.samples = ownSounds.references();
    return contents;
}

void OrvikProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    ownSounds.collect();
    if (const auto xml = writeState(stateContents(true)))
        copyXmlToBinary(*xml, destination);
}

void OrvikProcessor::setStateInformation(const void* data, int size)
{
    const auto state = readStateBlock(data, size);
    stateRefused.store(!state);
    if (state)
        applyLoadedState(*state);
}

// Loading a state stops the sequencer, replaces every parameter and the
// setup, and leaves the kit identity to be matched when it is next needed.
void OrvikProcessor::applyLoadedState(const ReadState& state, bool readSampleFiles)
{
    patterns.replace(state.sequencer);

    flags.uiScale.store(state.setup.uiScale, relaxed);
    flags.uiWidth.store(state.setup.uiWidth, relaxed);
    flags.uiHeight.store(state.setup.uiHeight, relaxed);
    flags.separateOutputs.store(flags.separateOutputsCapability && state.setup.separateOutputs, relaxed);
    flags.midiOutput.store(state.setup.midiOutput, relaxed);
    flags.melodicToms.store(state.setup.melodicToms, relaxed);
    setView(state.setup.view);
    setLimiter(state.limiter);

    tree.replaceState(state.parameters.createCopy());

    {
        const juce::ScopedLock guard(kitLock);
        kit.current = {state.kit.source, state.kit.name, false, {}, {}};
        kit.storedEdited = state.kit.edited;
        kit.resolved = false;
    }

    for (int index = 0; index < marrow::instrumentCount; ++index)
        if (auto* mute = muteParameters[static_cast<std::size_t>(index)])
            mute->setValueNotifyingHost(((state.sequencer.settings.mutes >> slotForInstrument(index)) & 1) != 0 ? 1.0f
                                                                                                                : 0.0f);
    setFillEvery(state.sequencer.settings.fillEvery, false);
    if (readSampleFiles)
        ownSounds.restoreAll(state.samples);
}

std::unique_ptr<juce::XmlElement> OrvikProcessor::presetState()
{
    auto xml = writeState(stateContents(false));
    if (xml != nullptr)
        removeSetupProperties(*xml);
    return xml;
}

// A preset changes the sound and the pattern while the sequencer keeps
// running; the setup and the current kit's identity stay as they are.
bool OrvikProcessor::applyPresetState(const juce::XmlElement& state)
{
    const auto read = readState(state);
    if (!read)
        return false;
    for (const auto& child : read->parameters)
    {
        auto* parameter = tree.getParameter(child.getProperty("id").toString());
        if (parameter == nullptr)
            continue;
        const auto value = static_cast<float>(static_cast<double>(child.getProperty("value")));
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
    }
    setLimiter(read->limiter);
    setMutes(read->sequencer.settings.mutes);
    setFillEvery(read->sequencer.settings.fillEvery, true);
    patterns.applyFromPreset(read->sequencer);
    ownSounds.restoreAll(read->samples);
    return true;
}

void OrvikProcessor::setView(std::optional<juce::String> text)
{
    const juce::ScopedLock guard(viewLock);
    viewText = std::move(text);
}

std::optional<juce::String> OrvikProcessor::view() const
{
    const juce::ScopedLock guard(viewLock);
    return viewText;
}
} // namespace marrow
