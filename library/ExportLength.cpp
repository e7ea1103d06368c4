/*
 * Turns a requested export length into a bar count or a refusal text, and lists the choices for
 * the page's dialogs. Callers sort out the song with isSongChoice first, because exportLength does
 * not know that word and would refuse it as an unknown length. Both length functions work on a
 * snapshot passed in, so the caller can take the bars and the exported notes from the same state.
 */
#include "library/ExportLength.h"

#include "processor/PatternMidi.h"
#include "processor/ProcessorAccess.h"
#include "sequencer/PatternCycle.h"

#include <algorithm>
#include <cmath>

namespace marrow
{
juce::String cycleTooLong(std::int64_t cycleBars)
{
    // From cycleBarsLimit on, the text names only the limit, as a lower bound; below it, the exact
    // count.
    const auto length = cycleBars >= cycleBarsLimit ? juce::String("more than ") + juce::String(cycleBarsLimit)
                                                    : juce::String(cycleBars);
    return "Can't export the whole cycle: its lanes meet again after " + length + " bars, and an export holds at most "
           + juce::String(maxCycleBars);
}

bool isSongChoice(const juce::var& choice)
{
    return choice.isString() && choice.toString() == "song";
}

ExportLength songExportLength(const SongExport& song)
{
    ExportLength length;
    const auto bars = songMidiBars(song);
    // The empty chain is tested first, so it gets its own message whatever songMidiBars gave for
    // it.
    if (song.song.count < 1)
        length.refusal = "Can't export the song: its chain is empty";
    else if (bars > maxSongExportBars)
        length.refusal = "Can't export the song: it lasts " + juce::String(bars)
                         + " bars, and a song export holds at most " + juce::String(maxSongExportBars);
    else
        length.bars = static_cast<int>(bars);
    return length;
}

ExportLength exportLength(const PatternExport& snapshot, const juce::var& choice)
{
    ExportLength length;
    if (choice.isVoid() || choice.isUndefined())
        length.bars = defaultExportBars(snapshot);
    else if (choice.isString() && choice.toString() == "cycle")
    {
        // The limit is tested before the count is narrowed to int; a cycle of 0 bars still exports
        // 1.
        if (snapshot.cycleBars > maxCycleBars)
            length.refusal = cycleTooLong(snapshot.cycleBars);
        else
            length.bars = static_cast<int>(std::max<std::int64_t>(1, snapshot.cycleBars));
    }
    else if (choice.isString() && choice.toString() == "loop")
        length.bars = patternMidiBars(snapshot);
    else if (choice.isInt() || choice.isInt64() || choice.isDouble())
    {
        const auto bars = static_cast<double>(choice);
        // The clamp comes before the truncation: 0 gives 1, 3.7 gives 3, and 1e12 gives
        // maxCycleBars instead of overflowing the int. NaN and infinity give 1.
        length.bars = std::isfinite(bars) ? static_cast<int>(std::clamp(bars, 1.0, double(maxCycleBars))) : 1;
    }
    else
        length.refusal = "Can't export: unknown length '" + choice.toString().substring(0, 20) + "'";
    return length;
}
juce::var exportChoices(ProcessorAccess& processor)
{
    const auto pattern = processor.patternForExport();
    const auto song = processor.songForExport();
    // Reference-counted: the juce::var returned at the end takes it over.
    auto* lengths = new juce::DynamicObject();
    lengths->setProperty("loop", patternMidiBars(pattern));
    lengths->setProperty("cycle", static_cast<juce::int64>(pattern.cycleBars));
    lengths->setProperty("default", defaultExportBars(pattern));
    lengths->setProperty("max", maxCycleBars);
    lengths->setProperty("song", song.song.count > 0 ? static_cast<juce::int64>(songMidiBars(song)) : juce::int64{0});
    lengths->setProperty("songMax", static_cast<juce::int64>(maxSongExportBars));
    lengths->setProperty("songLoops", song.song.loop);
    lengths->setProperty("current", processor.currentSlot());
    juce::Array<juce::var> slots;
    for (int slot = 0; slot < bankSize; ++slot)
    {
        const auto name = juce::String::fromUTF8(song.names[static_cast<std::size_t>(slot)].c_str());
        // A first slot named Intro reads "A1 Intro", an unnamed one just "A1".
        slots.add(juce::String(slotLabel(slot)) + (name.isEmpty() ? juce::String() : " " + name));
    }
    lengths->setProperty("slots", slots);
    return juce::var(lengths);
}
} // namespace marrow
