/*
 * Converts sequencer state into the values the page receives, and lane arrays from the page back
 * into a pattern. Each builder takes a copy of the state or reads it through the store, then fills
 * a fresh object property by property. laneArrays reorders the lanes for output and
 * patternFromLanes undoes that one instrument at a time, so the two must agree on key names, order
 * and units.
 */
#include "panel/BankSnapshot.h"

#include "catalogue/InstrumentTable.h"
#include "panel/PatternFunctions.h"
#include "panel/StateSnapshot.h"
#include "panel/StepDetailFunctions.h"
#include "processor/OrvikProcessor.h"
#include "processor/StateSequencer.h"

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

// The element count is passed on as the byte count, so this holds only for rows whose elements are
// one byte wide.
template <typename Row>
juce::String hexRow(const Row& row)
{
    return hexBytes(reinterpret_cast<const std::uint8_t*>(row.data()), row.size());
}

juce::String utf8Text(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// The order matters twice: slotObject pairs these keys with its array table by index, and
// patternFromLanes passes the values to readLaneEdit in this order.
const char* const laneKeys[] = {"lo",  "hi",    "length", "rate", "alo",  "ahi",
                                "vel", "pitch", "fill",   "facc", "fvel", "fpitch"};
} // namespace

LaneArrays laneArrays(const Pattern& pattern)
{
    LaneArrays a;
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
    {
        // Appending in instrument order while reading by engine slot makes element i belong to
        // instrument i.
        const auto lane = static_cast<std::size_t>(slotForInstrument(instrument));
        // A page number is a double and cannot hold every 64-bit mask exactly, so the mask travels
        // in halves. With only step 33 set, lo is 0 and hi is 2. The int64 keeps a half with bit
        // 31 set positive.
        a.lo.add(static_cast<juce::int64>(pattern.steps[lane] & 0xffffffffu));
        a.hi.add(static_cast<juce::int64>(pattern.steps[lane] >> 32));
        a.length.add(pattern.length[lane]);
        a.rate.add(pattern.rate[lane]);
        a.alo.add(static_cast<juce::int64>(pattern.accents[lane] & 0xffffffffu));
        a.ahi.add(static_cast<juce::int64>(pattern.accents[lane] >> 32));
        a.vel.add(hexRow(pattern.vel[lane]));
        a.pitch.add(hexRow(pattern.pitch[lane]));
        a.fill.add(static_cast<int>(pattern.fill[lane]));
        a.facc.add(static_cast<int>(pattern.fillAccents[lane]));
        a.fvel.add(hexRow(pattern.fillVel[lane]));
        a.fpitch.add(hexRow(pattern.fillPitch[lane]));
    }
    return a;
}

juce::var bankObject(OrvikProcessor& processor)
{
    // One read supplies settings, names and flags, so they describe the same content.
    return processor.sequencerStore().read([](const SequencerContent& content) {
        auto bank = newObject();
        juce::Array<juce::var> names, used;
        for (int slot = 0; slot < bankSize; ++slot)
        {
            names.add(utf8Text(content.names[static_cast<std::size_t>(slot)]));
            used.add(!content.isEmpty(slot));
        }
        put(bank, "current", content.settings.current);
        put(bank, "mode", switchModeName(content.settings.switchMode));
        put(bank, "names", names);
        put(bank, "used", used);
        return bank;
    });
}

juce::var songObject(OrvikProcessor& processor)
{
    const Song song = processor.songCopy();
    const bool on = processor.settingsCopy().songMode;
    auto object = newObject();
    juce::Array<juce::var> chain;
    // Only the first count entries belong to the song; a count of 0 gives an empty chain.
    for (int i = 0; i < song.count; ++i)
    {
        const auto& entry = song.entries[static_cast<std::size_t>(i)];
        chain.add(juce::Array<juce::var>{static_cast<int>(entry.slot), static_cast<int>(entry.repeats)});
    }
    put(object, "on", on);
    put(object, "loop", song.loop);
    put(object, "chain", chain);
    return object;
}

juce::var syncObject(OrvikProcessor& processor)
{
    const SequencerSettings settings = processor.settingsCopy();
    auto object = newObject();
    juce::Array<juce::var> choices;
    for (const auto source : processor.syncChoices())
        choices.add(syncSourceName(source));
    put(object, "source", syncSourceName(settings.sync));
    put(object, "choices", choices);
    put(object, "clockOut", settings.clockOut);
    return object;
}

// The slot indexes the names directly, so it must lie in 0 to bankSize - 1.
juce::var slotObject(OrvikProcessor& processor, int slot)
{
    struct Read
    {
        Pattern pattern;
        std::string name;
        bool used;
    };
    // The three values are copied out of one read, so they belong together and the formatting
    // happens after it.
    const auto read = processor.sequencerStore().read([slot](const SequencerContent& content) {
        return Read{content.pattern(slot), content.names[static_cast<std::size_t>(slot)], !content.isEmpty(slot)};
    });
    auto object = newObject();
    put(object, "slot", slot);
    put(object, "name", utf8Text(read.name));
    put(object, "used", read.used);
    const LaneArrays a = laneArrays(read.pattern);
    // Must list the members in the order of laneKeys and be as long, since the loop below is
    // bounded by laneKeys.
    const juce::Array<juce::var>* arrays[] = {&a.lo,  &a.hi,    &a.length, &a.rate, &a.alo,  &a.ahi,
                                              &a.vel, &a.pitch, &a.fill,   &a.facc, &a.fvel, &a.fpitch};
    for (std::size_t i = 0; i < std::size(laneKeys); ++i)
        put(object, laneKeys[i], *arrays[i]);
    putDetailRows(*object.getDynamicObject(), read.pattern);
    return object;
}

std::optional<Pattern> patternFromLanes(const juce::var& object)
{
    if (object.getDynamicObject() == nullptr)
        return std::nullopt;
    // All arrays are checked before any lane is read, so one missing or wrongly sized array
    // refuses the whole object and the indexing below stays in range.
    for (const char* key : laneKeys)
        if (const auto* array = object[key].getArray(); array == nullptr || array->size() != instrumentCount)
            return std::nullopt;

    Pattern pattern;
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
    {
        // Rebuilds the argument list of a single lane edit: the instrument at index 0, then "lo"
        // at 1 up to "fpitch" at 12.
        juce::Array<juce::var> args{instrument};
        for (const char* key : laneKeys)
            args.add(object[key][instrument]);
        // A lane that cannot be read keeps its defaults, and the other lanes are still applied.
        if (const auto edit = readLaneEdit(args))
            applyLaneEdit(pattern, *edit);
    }
    readDetailRows(object, pattern);
    // Runs last so that it covers both the lanes and the detail rows.
    normalise(pattern);
    return pattern;
}
} // namespace marrow
