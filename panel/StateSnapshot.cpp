#include "panel/StateSnapshot.h"

#include "catalogue/InstrumentTable.h"
#include "panel/PanelSide.h"
#include "panel/StandaloneHost.h"
#include "processor/FactoryKits.h"
#include "processor/OrvikProcessor.h"

#include <cmath>

namespace marrow
{
namespace
{
juce::var newObject()
{
    return juce::var(new juce::DynamicObject());
}

void put(juce::var& object, const juce::Identifier& name, const juce::var& value)
{
    object.getDynamicObject()->setProperty(name, value);
}

template <typename Row>
juce::String hexRow(const Row& row)
{
    return hexBytes(reinterpret_cast<const std::uint8_t*>(row.data()), row.size());
}

juce::var parameterObject(const juce::RangedAudioParameter& parameter)
{
    auto object = newObject();
    put(object, "id", parameter.getParameterID());
    put(object, "name", parameter.getName(64));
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
    for (auto* parameter : processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
            list.add(parameterObject(*ranged));
    return list;
}

// The `fill_every` choice as bars: its raw value rounded, halves away from zero.
int fillEveryBars(OrvikProcessor& processor)
{
    const auto* raw = processor.parameters().getRawParameterValue("fill_every");
    return raw != nullptr ? fillEveryBarsForOption(static_cast<int>(std::lround(raw->load()))) : 0;
}

juce::var patternObject(OrvikProcessor& processor)
{
    const Pattern pattern = processor.patternCopy();
    const SequencerSettings settings = processor.settingsCopy();
    juce::Array<juce::var> lo, hi, length, rate, alo, ahi, vel, pitch, fill, facc, fvel, fpitch;
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
    {
        const auto lane = static_cast<std::size_t>(slotForInstrument(instrument));
        lo.add(static_cast<juce::int64>(pattern.steps[lane] & 0xffffffffu));
        hi.add(static_cast<juce::int64>(pattern.steps[lane] >> 32));
        length.add(pattern.length[lane]);
        rate.add(pattern.rate[lane]);
        alo.add(static_cast<juce::int64>(pattern.accents[lane] & 0xffffffffu));
        ahi.add(static_cast<juce::int64>(pattern.accents[lane] >> 32));
        vel.add(hexRow(pattern.vel[lane]));
        pitch.add(hexRow(pattern.pitch[lane]));
        fill.add(static_cast<int>(pattern.fill[lane]));
        facc.add(static_cast<int>(pattern.fillAccents[lane]));
        fvel.add(hexRow(pattern.fillVel[lane]));
        fpitch.add(hexRow(pattern.fillPitch[lane]));
    }

    auto seq = newObject();
    put(seq, "lo", lo);
    put(seq, "hi", hi);
    put(seq, "length", length);
    put(seq, "rate", rate);
    put(seq, "mutes",
        static_cast<int>(instrumentMaskFromSlotMask(static_cast<std::uint32_t>(processor.currentMutes()))));
    put(seq, "solos", static_cast<int>(instrumentMaskFromSlotMask(settings.solos)));
    put(seq, "bpm", settings.bpm);
    put(seq, "swing", settings.swing);
    put(seq, "alo", alo);
    put(seq, "ahi", ahi);
    put(seq, "accent", settings.accentAmount);
    put(seq, "vel", vel);
    put(seq, "pitch", pitch);
    put(seq, "enabled", settings.enabled);
    put(seq, "playing", processor.isPlaying());
    put(seq, "fill", fill);
    put(seq, "facc", facc);
    put(seq, "fvel", fvel);
    put(seq, "fpitch", fpitch);
    put(seq, "every", fillEveryBars(processor));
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
        for (const auto& [id, value] : state.reference)
            if (auto* parameter = processor.parameters().getParameter(id))
                put(base, id, static_cast<double>(parameter->convertTo0to1(static_cast<float>(value))));
        put(list, "base", base);
    }

    juce::StringArray factory;
    for (const auto& kit : factoryKits())
        factory.add(juce::String::fromUTF8(kit.name.data(), static_cast<int>(kit.name.size())));
    put(list, "factory", stringList(factory));

    const auto userKits = processor.userKits();
    put(list, "user", stringList(userKits != nullptr ? userKits->names() : juce::StringArray()));
    put(list, "msg", message);
    if (reload)
        put(list, "reload", true);
    return list;
}

juce::var makeSnapshot(OrvikProcessor& processor, const PanelSide& side)
{
    auto snapshot = newObject();
    put(snapshot, "params", parameterList(processor));
    put(snapshot, "seq", patternObject(processor));
    put(snapshot, "zoom", side.zoom());
    put(snapshot, "ui", side.pageSettings());
    const auto view = processor.view();
    put(snapshot, "view", view ? juce::var(*view) : juce::var());
    put(snapshot, "touch", false);
    const auto& host = side.services().host;
    put(snapshot, "standalone", host != nullptr && host->isAvailable());
    if (host != nullptr && host->isAvailable())
        put(snapshot, "audio", audioOutputText(host->audioOutput()));

    const auto& setup = processor.setup();
    if (setup.separateOutputsCapability)
        put(snapshot, "outs", setup.separateOutputs.load() ? 1 : 0);
    if (SetupFlags::midiOutputCapability)
        put(snapshot, "midiout", setup.midiOutput.load() ? 1 : 0);
    put(snapshot, "melodic", setup.melodicToms.load() ? 1 : 0);
    put(snapshot, "limiter", processor.limiterOn() ? 1 : 0);
    put(snapshot, "gm", processor.usesGeneralMidiMap());
    put(snapshot, "kit", makeKitList(processor, {}));
    put(snapshot, "drag", true);
    if (const auto& updates = side.services().updates)
        put(snapshot, "update", updates->newerVersion());
    return snapshot;
}
} // namespace marrow
