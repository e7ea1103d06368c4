/*
 * Turns the XML of a saved state into a ReadState, or into nothing when a part that must be right
 * is not. The version decides which parts are expected, so it is read first; the sequencer and
 * sample elements are found next, because readParameters takes the remaining children for
 * parameters. Sequencer, samples, parameters, sync source and limiter can refuse the state,
 * whereas the editor setup and the kit's identity fall back to defaults. The result is built in a
 * local value, so a refusal hands the caller nothing half read.
 */
#include "processor/StateReader.h"

#include "catalogue/ParameterCatalogue.h"
#include "common/BoundedText.h"
#include "processor/ParameterLayout.h"
#include "processor/SetupFlags.h"
#include "processor/StateSamples.h"
#include "processor/StateSequencer.h"
#include "processor/StateText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace marrow
{
namespace
{
// Children the processor keeps out of a loaded state: the mute switches,
// `fill` and `fill_every` travel in the SEQUENCER element, and "accent" was a
// parameter of older versions.
bool isSkippedChild(const juce::String& id)
{
    return id.startsWith("mute_") || id == "fill" || id == "fill_every" || id == "accent";
}

// The largest plain value of a catalogue parameter.
double parameterMaximum(const ParameterInfo& info)
{
    switch (info.kind)
    {
    case ParameterKind::choice:
        // A choice is stored as an option's index, so four options give a maximum of 3.
        return static_cast<double>(info.options.size()) - 1.0;
    case ParameterKind::onOff:
        return 1.0;
    case ParameterKind::integer:
        break;
    }
    return 127.0;
}

// Parameters that older states lack, with the value they take.
struct FilledIn
{
    std::string_view id;
    double value;
    // The last version that may lack the parameter: a version 4 state without bd_c_rev gets 0, a
    // version 5 state without it is refused.
    int upToVersion;
};

constexpr std::array<FilledIn, 15> filledIn{{
    {"bd_c_rev", 0, 4},
    {"bd_c_dly", 0, 4},
    {"hat_choke", 1, 8},
    {"bd_c_pan", 64, 8},
    {"sd_c_pan", 64, 8},
    {"lt_c_pan", 64, 8},
    {"mt_c_pan", 64, 8},
    {"ht_c_pan", 64, 8},
    {"rs_pan", 64, 8},
    {"hc_pan", 64, 8},
    {"chh_pan", 64, 8},
    {"ohh_pan", 64, 8},
    {"rc_pan", 64, 8},
    {"cr_pan", 64, 8},
    {"dly_pp", 0, 8},
}};

bool readParameters(const juce::XmlElement& root, std::initializer_list<const juce::XmlElement*> read, int version,
                    juce::ValueTree& tree)
{
    const auto catalogue = parameterCatalogue();
    // One slot per parameter in catalogue order; an empty slot means not seen yet, which serves to
    // find both duplicates and gaps.
    std::array<std::optional<double>, catalogueParameterCount> values{};

    for (const auto* child : root.getChildIterator())
    {
        // Compares addresses, not tag names: a second SEQUENCER, or a SAMPLES element in a version
        // that does not read it, is not skipped and fails the PARAM test below. A null entry in
        // the list matches no child.
        if (std::find(read.begin(), read.end(), child) != read.end())
            continue;
        const auto id = child->getStringAttribute("id");
        // Comes before the strict tests, so a skipped child may lack a value or have another tag.
        if (child->hasAttribute("id") && isSkippedChild(id))
            continue;
        if (!child->hasTagName("PARAM") || !child->hasAttribute("id") || !child->hasAttribute("value"))
            return false;
        const int index = parameterIndex(utf8View(id));
        if (index < 0 || index >= catalogueParameterCount)
            return false;
        auto& slot = values[static_cast<std::size_t>(index)];
        const auto value = parseNumber(child->getStringAttribute("value"));
        // A filled slot means the id occurs twice, which refuses the state instead of letting one
        // value win.
        if (slot.has_value() || !value || *value < 0.0
            || *value > parameterMaximum(catalogue[static_cast<std::size_t>(index)]))
            return false;
        slot = *value;
    }

    // Runs after the children are read, so that a stored value goes before the filled-in one.
    for (const auto& item : filledIn)
    {
        const int index = parameterIndex(item.id);
        if (index < 0 || version > item.upToVersion)
            continue;
        auto& slot = values[static_cast<std::size_t>(index)];
        if (!slot.has_value())
            slot = item.value;
    }

    // The tree gets its children in catalogue order, whatever their order in the XML. On a false
    // return it may be partly filled, and readState then drops it with the rest.
    tree = juce::ValueTree(parameterTreeStateType);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // Still empty after the filling in: the state lacks a parameter that its version should
        // have.
        if (!values[i].has_value())
            return false;
        const juce::String id =
            juce::String::fromUTF8(catalogue[i].id.data(), static_cast<int>(catalogue[i].id.size()));
        tree.appendChild(juce::ValueTree("PARAM", {{"id", id}, {"value", *values[i]}}), nullptr);
    }
    return true;
}

// Cannot refuse a state: a setting that is missing or unreadable takes its default.
StateSetup readSetup(const juce::XmlElement& root)
{
    const auto number = [&](const char* name) {
        return root.hasAttribute(name) ? parseNumber(root.getStringAttribute(name)) : std::nullopt;
    };
    const auto viewSize = [&](const char* name) {
        const auto value = number(name);
        // Clamped as a double first, because converting a number beyond the range of int is
        // undefined. 0 stands for a size not set yet.
        return value ? SetupFlags::clampViewSize(static_cast<int>(std::clamp(*value, 0.0, 8192.0))) : 0;
    };
    const auto on = [&](const char* name) {
        const auto value = number(name);
        return value && *value == 1.0;
    };

    StateSetup setup;
    // A scale out of range is moved to the nearest limit: 3 becomes 2 and 0.1 becomes 0.5.
    if (const auto scale = number("uiScale"))
        setup.uiScale = SetupFlags::clampScale(static_cast<float>(*scale));
    setup.uiWidth = viewSize("uiW");
    setup.uiHeight = viewSize("uiH");
    setup.separateOutputs = on("separateOutputs");
    setup.midiOutput = SetupFlags::midiOutputCapability && on("midiOut");
    setup.melodicToms = on("melodicToms");
    if (root.hasAttribute("view"))
        if (const auto view = root.getStringAttribute("view"); view.length() <= maximumViewTextLength)
            setup.view = view;
    return setup;
}

// The sync choices (setup, from version 9): `sync` one of the source names,
// `clockOut` on when 1. Without them the sequencer follows its own clock.
bool readSync(const juce::XmlElement& root, SequencerSettings& settings)
{
    if (root.hasAttribute("sync"))
    {
        // A missing attribute keeps the setting as it is, but an unknown name refuses the state.
        const auto source = syncSourceNamed(root.getStringAttribute("sync"));
        if (!source)
            return false;
        settings.sync = *source;
    }
    const auto clockOut =
        root.hasAttribute("clockOut") ? parseNumber(root.getStringAttribute("clockOut")) : std::nullopt;
    // Anything but 1 is off, unreadable text included; unlike the source, it does not refuse the
    // state.
    settings.clockOut = clockOut && *clockOut == 1.0;
    return true;
}

StoredKitIdentity readKitIdentity(const juce::XmlElement& root)
{
    StoredKitIdentity kit;
    const auto source = kitSourceFromCode(root.getStringAttribute("kitSrc"));
    // The name is read only along with a source, and cut to its maximum length.
    if (source != KitSource::none)
    {
        kit.source = source;
        kit.name = root.getStringAttribute("kitName").substring(0, maximumKitNameLength);
    }
    // Without the attribute the kit counts as edited; only a stored number of 0 marks it as
    // unedited.
    kit.edited = !root.hasAttribute("kitEdited") || readLeadingInteger(root.getStringAttribute("kitEdited")) != 0;
    return kit;
}
} // namespace

std::optional<ReadState> readState(const juce::XmlElement& root)
{
    if (!root.hasTagName(parameterTreeStateType.toString()) || !root.hasAttribute("version"))
        return std::nullopt;
    // A version above stateFormatVersion is refused, not read in part.
    const auto version = parseWhole(root.getStringAttribute("version"), 1, stateFormatVersion);
    if (!version)
        return std::nullopt;

    ReadState state;
    state.version = *version;
    const juce::XmlElement* sequencer = nullptr;
    // Version 1 has no such element, so the sequencer keeps its defaults; from version 2 it is
    // required.
    if (state.version >= 2)
    {
        sequencer = root.getChildByName("SEQUENCER");
        if (sequencer == nullptr || !readSequencerElement(*sequencer, state.version, state.sequencer))
            return std::nullopt;
    }
    // Version 9 may carry the user's samples, once.
    const juce::XmlElement* samples = state.version >= 9 ? root.getChildByName("SAMPLES") : nullptr;
    if (samples != nullptr)
    {
        const auto read = readStateSamples(*samples);
        // A second SAMPLES element makes the state ambiguous and refuses it.
        if (!read || samples->getNextElementWithTagName("SAMPLES") != nullptr)
            return std::nullopt;
        state.samples = *read;
    }
    if (!readParameters(root, {sequencer, samples}, state.version, state.parameters))
        return std::nullopt;
    // Must follow readSequencerElement, which is given the same sequencer data, so that the sync
    // choices are set on top of it.
    if (!readSync(root, state.sequencer.settings))
        return std::nullopt;
    if (state.version >= 9 && root.hasAttribute("limiter"))
    {
        const auto limiter = root.getStringAttribute("limiter");
        // Compared as text, so "1.0" is refused too. Without the attribute, or before version 9,
        // the default stays.
        if (limiter != "0" && limiter != "1")
            return std::nullopt;
        state.limiter = limiter == "1";
    }
    state.setup = readSetup(root);
    state.kit = readKitIdentity(root);
    return state;
}
} // namespace marrow
