/*
 * Builds the XML of a saved state and strips the setup part from one. writeState works on a copy
 * of the parameter tree: it replaces the root's properties, sorts the children, puts in a fresh
 * sequencer child and converts the result to XML, to which the samples are added last.
 * removeSetupProperties works on finished XML from its own list of names, which has to match the
 * names writeState sets.
 */
#include "processor/StateWriter.h"

#include "catalogue/ParameterCatalogue.h"
#include "processor/ParameterLayout.h"
#include "processor/SetupFlags.h"
#include "processor/StateSamples.h"
#include "processor/StateSequencer.h"

#include <algorithm>

namespace marrow
{
namespace
{
// A property that writeState sets but this list lacks, such as version or limiter, survives
// removeSetupProperties.
const juce::Identifier setupProperties[] = {"uiScale",   "uiW",         "uiH",    "separateOutputs",
                                            "midiOut",   "melodicToms", "kitSrc", "kitName",
                                            "kitEdited", "view",        "sync",   "clockOut"};
} // namespace

std::unique_ptr<juce::XmlElement> writeState(const StateContents& contents)
{
    // A deep copy, because a plain ValueTree copy shares its data and the changes below would
    // reach the caller's tree.
    juce::ValueTree state = contents.parameters.createCopy();
    if (!state.hasType(parameterTreeStateType))
        return nullptr;
    // Clears old values, so an optional property that is not set below is absent rather than
    // stale.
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
    const SequencerSettings& settings = contents.sequencer.settings;
    if (settings.sync != SyncSource::internal)
        set("sync", syncSourceName(settings.sync));
    if (settings.clockOut)
        set("clockOut", 1);

    // Parameters in parameter order, whatever order the tree keeps them in.
    struct ByParameterOrder
    {
        static int rank(const juce::ValueTree& child)
        {
            const int index = parameterIndex(child.getProperty("id").toString().toStdString());
            // Children without a parameter index rank behind all parameters, and the stable sort
            // keeps their order among themselves.
            return index >= 0 ? index : parameterCount;
        }
        int compareElements(const juce::ValueTree& a, const juce::ValueTree& b) const { return rank(a) - rank(b); }
    } order;
    state.sort(order, nullptr, true);

    // Searches anew after each removal until no sequencer child is left, so the append below
    // leaves exactly one.
    for (auto child = state.getChildWithName("SEQUENCER"); child.isValid(); child = state.getChildWithName("SEQUENCER"))
        state.removeChild(child, nullptr);
    state.appendChild(sequencerTree(contents.sequencer, contents.mutes, contents.fillEveryBars), nullptr);
    auto xml = state.createXml();
    if (xml != nullptr)
    {
        xml->deleteAllChildElementsWithTagName("SAMPLES");
        // The XML element takes ownership of the child, hence the release.
        if (auto samples = writeStateSamples(contents.samples))
            xml->addChildElement(samples.release());
    }
    return xml;
}

void removeSetupProperties(juce::XmlElement& state)
{
    for (const auto& name : setupProperties)
        state.removeAttribute(name);
}
} // namespace marrow
