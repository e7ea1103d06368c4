/*
 * Gathers the processor's state and the panel's own settings into one tree of JUCE variants that
 * the page can read in a single reply. makeSnapshot drives the work: it fetches parameters,
 * pattern, kits, samples, bank, song and sync through helpers and stores their results under fixed
 * keys. The sequencer part starts from value copies of the pattern and settings, while switches
 * such as the limiter are read live. Keys that depend on a capability or a service are left out
 * when it is absent, so their presence is itself information. makeKitList also works on its own,
 * with a message and a reload request.
 */
#include "panel/StateSnapshot.h"

#include "catalogue/InstrumentTable.h"
#include "panel/BankSnapshot.h"
#include "panel/PanelSide.h"
#include "panel/SampleFunctions.h"
#include "panel/StandaloneHost.h"
#include "panel/StepDetailFunctions.h"
#include "processor/FactoryKits.h"
#include "processor/OrvikProcessor.h"
#include "processor/StateSequencer.h"
#include "processor/UserKits.h"

#include <cmath>

namespace marrow
{
namespace
{
juce::var newObject()
{
    return juce::var(new juce::DynamicObject());
}

// The object must hold a DynamicObject, as one from newObject() does, because the pointer is used
// without a check. Copies of such a variant share the one object, so a property set here is seen
// through all of them.
void put(juce::var& object, const juce::Identifier& name, const juce::var& value)
{
    object.getDynamicObject()->setProperty(name, value);
}

juce::var parameterObject(const juce::RangedAudioParameter& parameter)
{
    auto object = newObject();
    put(object, "id", parameter.getParameterID());
    put(object, "name", parameter.getName(64));
    // Both numbers are in JUCE's normalised 0 to 1 range, not in the parameter's own units.
    put(object, "value", static_cast<double>(parameter.getValue()));
    put(object, "def", static_cast<double>(parameter.getDefaultValue()));
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
    {
        juce::Array<juce::var> options;
        for (const auto& option : choice->choices)
            options.add(option);
        put(object, "options", options);
    }
    return object;
}

juce::var parameterList(juce::AudioProcessor& processor)
{
    juce::Array<juce::var> list;
    // Parameters that are not ranged are skipped, so a position in this list need not equal the
    // host's parameter index; the page has "id" to tell them apart.
    for (auto* parameter : processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
            list.add(parameterObject(*ranged));
    return list;
}

// The `fill_every` choice as bars: its raw value rounded, halves away from zero.
int fillEveryBars(OrvikProcessor& processor)
{
    const auto* raw = processor.parameters().getRawParameterValue("fill_every");
    // A missing parameter gives 0 bars.
    return raw != nullptr ? fillEveryBarsForOption(static_cast<int>(std::lround(raw->load()))) : 0;
}

juce::var patternObject(OrvikProcessor& processor)
{
    // Pattern and settings are copied once, so all lane arrays, rows and settings below describe
    // the same two copies even if an edit follows.
    const Pattern pattern = processor.patternCopy();
    const SequencerSettings settings = processor.settingsCopy();
    const LaneArrays lanes = laneArrays(pattern);

    auto seq = newObject();
    put(seq, "lo", lanes.lo);
    put(seq, "hi", lanes.hi);
    put(seq, "length", lanes.length);
    put(seq, "rate", lanes.rate);
    // The mutes come from the processor's current state, but the solos from the settings copy.
    // Both are masks by engine slot and are reordered to instrument bits before the page sees
    // them.
    put(seq, "mutes",
        static_cast<int>(instrumentMaskFromSlotMask(static_cast<std::uint32_t>(processor.currentMutes()))));
    put(seq, "solos", static_cast<int>(instrumentMaskFromSlotMask(settings.solos)));
    put(seq, "bpm", settings.bpm);
    put(seq, "swing", settings.swing);
    put(seq, "alo", lanes.alo);
    put(seq, "ahi", lanes.ahi);
    put(seq, "accent", settings.accentAmount);
    put(seq, "vel", lanes.vel);
    put(seq, "pitch", lanes.pitch);
    put(seq, "enabled", settings.enabled);
    put(seq, "playing", processor.isPlaying());
    put(seq, "fill", lanes.fill);
    put(seq, "facc", lanes.facc);
    put(seq, "fvel", lanes.fvel);
    put(seq, "fpitch", lanes.fpitch);
    put(seq, "every", fillEveryBars(processor));
    putStepDetails(*seq.getDynamicObject(), pattern, settings);
    return seq;
}

juce::var stringList(const juce::StringArray& strings)
{
    juce::Array<juce::var> list;
    for (const auto& text : strings)
        list.add(text);
    return list;
}
} // namespace

// The high half of a byte comes first: 163 gives 163 >> 4 = 10, "a", then 163 & 15 = 3, "3", so
// "a3". A count of 0 gives an empty string, and `bytes` is then not read.
juce::String hexBytes(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(count * 2, '0');
    for (std::size_t i = 0; i < count; ++i)
    {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    return juce::String(text);
}

juce::var makeKitList(OrvikProcessor& processor, const juce::String& message, bool reload)
{
    const KitState state = processor.kitState();
    auto list = newObject();
    put(list, "src", kitSourceCode(state.source));
    put(list, "name", state.name);
    if (state.hasReference)
    {
        auto base = newObject();
        // Reference values are kept in parameter units and converted to 0 to 1 here, so that the
        // page can compare them with "value" in the parameter list. An id without a parameter is
        // left out.
        for (const auto& [id, value] : state.reference)
            if (auto* parameter = processor.parameters().getParameter(id))
                put(base, id, static_cast<double>(parameter->convertTo0to1(static_cast<float>(value))));
        put(list, "base", base);
    }

    juce::StringArray factory;
    // The length is passed along because the name is given as data and size, without relying on a
    // terminating zero.
    for (const auto& kit : factoryKits())
        factory.add(juce::String::fromUTF8(kit.name.data(), static_cast<int>(kit.name.size())));
    put(list, "factory", stringList(factory));

    const auto userKits = processor.userKits();
    // Without a user kit store the listing is empty, and "user" is still sent as an empty list.
    const auto listing = userKits != nullptr ? userKits->names(maximumListedKits) : UserKits::Listing{};
    put(list, "user", stringList(listing.names));
    // With 70 kits in total and 50 names listed, "more" would be 20; when all are listed the key
    // is absent.
    if (listing.total > listing.names.size())
        put(list, "more", listing.total - listing.names.size());
    put(list, "samplesEdited", samplesEdited(processor));
    put(list, "msg", message);
    if (reload)
        put(list, "reload", true);
    return list;
}

juce::var makeSnapshot(OrvikProcessor& processor, const PanelSide& side)
{
    // Comes before the reads below, so that whatever it changes in the processor is already in
    // this snapshot.
    processor.takeAudioChoice();
    auto snapshot = newObject();
    put(snapshot, "params", parameterList(processor));
    put(snapshot, "seq", patternObject(processor));
    put(snapshot, "zoom", side.zoom());
    put(snapshot, "ui", side.pageSettings());
    const auto view = processor.view();
    // An unset view is sent as a void variant, so the key exists either way.
    put(snapshot, "view", view ? juce::var(*view) : juce::var());
    put(snapshot, "touch", false);
    const auto& host = side.services().host;
    put(snapshot, "standalone", host != nullptr && host->isAvailable());
    if (host != nullptr && host->isAvailable())
        put(snapshot, "audio", audioOutputText(host->audioOutput()));

    const auto& setup = processor.setup();
    // The capability decides whether the key exists, the flag only whether it holds 1 or 0; the
    // page can thus tell "off" from "not offered".
    if (setup.separateOutputsCapability)
        put(snapshot, "outs", setup.separateOutputs.load() ? 1 : 0);
    if (SetupFlags::midiOutputCapability)
        put(snapshot, "midiout", setup.midiOutput.load() ? 1 : 0);
    put(snapshot, "melodic", setup.melodicToms.load() ? 1 : 0);
    put(snapshot, "limiter", processor.limiterOn() ? 1 : 0);
    put(snapshot, "gm", processor.usesGeneralMidiMap());
    put(snapshot, "kit", makeKitList(processor, {}));
    put(snapshot, "drag", true);
    put(snapshot, "samples", makeSampleList(processor, {}));
    put(snapshot, "lockable", lockableParameterIds());
    put(snapshot, "bank", bankObject(processor));
    put(snapshot, "song", songObject(processor));
    put(snapshot, "sync", syncObject(processor));
    if (const auto& updates = side.services().updates)
        put(snapshot, "update", updates->newerVersion());
    return snapshot;
}
} // namespace marrow
