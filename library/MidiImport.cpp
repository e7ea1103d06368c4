/*
 * Turns the bytes of a MIDI file into a step pattern and then into a var for the caller. Settings
 * are first gathered from the processor. One pass over the notes chooses the note map, and a
 * second gives each usable note a lane and its nearest step. The pattern's length must be fixed
 * before the notes are written, because notes beyond it are dropped. A failure travels the same
 * way, as a message without a pattern.
 */
#include "library/MidiImport.h"

#include "common/MidiFileReader.h"
#include "library/DocumentEnvelope.h"
#include "processor/ProcessorAccess.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace marrow
{
namespace
{
constexpr std::size_t smallestMidiFileBytes = 14;
constexpr int stepsPerBar = 16;
constexpr int accentThreshold = 111;
constexpr int accentBoost = 17;

// One note-on of the file as the import sees it: its lane, its step and its
// pitch offset, once the map has been chosen.
struct Usable
{
    int lane;
    std::int64_t step;
    int pitch;
    int velocity;
};

// The lane whose tom channel the note is on (the lowest one), or -1.
int tomLane(const MidiImportSettings& settings, int channel)
{
    // With melodic toms off no channel is special, so the note is looked up in the instrument map
    // instead.
    if (!settings.melodicToms)
        return -1;
    for (int lane = 0; lane < laneCount; ++lane)
        if (settings.tomChannels[static_cast<std::size_t>(lane)] == channel)
            return lane;
    return -1;
}

// Semitones from note 60, held to two octaves either way: 30 and 36 both give -24, 67 gives 7 and
// 90 gives 24.
int tomPitch(int note)
{
    if (note < 36)
        return -24;
    if (note >= 84)
        return 24;
    return note - 60;
}

// The smallest whole step not below time / ticksPerStep - 0.5: a note exactly
// halfway between two steps goes to the earlier one.
std::int64_t stepOf(std::int64_t tick, double ticksPerStep)
{
    // At 24 ticks per step, tick 12 gives ceil(0.0) = 0 and tick 13 gives ceil(0.04) = 1.
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(tick) / ticksPerStep - 0.5));
}

// Merges one note into its cell. The lane and step must already be within the pattern, as they are
// used as indices unchecked.
void place(ImportedPattern& pattern, const Usable& note)
{
    const auto lane = static_cast<std::size_t>(note.lane);
    const auto step = static_cast<std::size_t>(note.step);
    const bool accented = note.velocity >= accentThreshold;
    const int velocity = accented ? note.velocity - accentBoost : note.velocity;
    const int hit = accented ? 2 : 1;
    auto& current = pattern.steps[lane][step];
    if (current == 2 && !accented)
        return;
    // When notes share a cell, an accent replaces a plain hit even if its reduced velocity is
    // lower: 111 is stored as 94 and still beats a plain 110. Between two of a kind the louder
    // wins, and a tie keeps the first one's pitch.
    if (current == 0 || (accented && current == 1) || velocity > pattern.velocities[lane][step])
    {
        pattern.velocities[lane][step] = static_cast<std::uint8_t>(clampVelocity(velocity));
        pattern.pitches[lane][step] = static_cast<std::int8_t>(note.pitch);
    }
    current = static_cast<std::uint8_t>(std::max<int>(current, hit));
}

juce::String digits(const ImportedPattern::Row& row)
{
    juce::String text;
    for (const auto step : row)
        text << static_cast<int>(step);
    return text;
}

// The cast writes a negative pitch as its two's complement byte, so -24 becomes "e8". Padding to
// two digits keeps step i at character 2i.
template <typename Row>
juce::String hexBytes(const Row& row)
{
    juce::String text;
    for (const auto value : row)
        text << juce::String::toHexString(static_cast<std::uint8_t>(value)).paddedLeft('0', 2);
    return text;
}
} // namespace

MidiImportSettings midiImportSettings(const ProcessorAccess& processor)
{
    const PatternExport snapshot = processor.patternForExport();
    MidiImportSettings settings;
    for (std::size_t lane = 0; lane < snapshot.lanes.size() && lane < settings.tomChannels.size(); ++lane)
        settings.tomChannels[lane] = snapshot.lanes[lane].tomChannel;
    settings.maximumLength = snapshot.stepsPerLane;
    settings.melodicToms = snapshot.melodicToms;
    settings.generalMidiCurrent = processor.usesGeneralMidiMap();
    settings.hostTempo = processor.hostTempo().has_value();
    // Holds the processor by reference, so the settings must not be used after it is gone.
    settings.instrumentForNote = [&processor](int note, bool generalMidi) {
        return processor.instrumentForNote(note, generalMidi);
    };
    return settings;
}

MidiImport importMidiPattern(const void* data, std::size_t size, const MidiImportSettings& settings)
{
    if (size < smallestMidiFileBytes)
        return {"Not a MIDI file", std::nullopt};
    const auto file = readMidiFile(static_cast<const std::uint8_t*>(data), size);
    if (!file)
        return {"Not a MIDI file", std::nullopt};
    // This also keeps a zero division from becoming the divisor in stepOf.
    if (file->division <= 0)
        return {"MIDI timing not in beats", std::nullopt};

    const auto instrumentOf = [&settings](int note, bool generalMidi) {
        return settings.instrumentForNote ? settings.instrumentForNote(note, generalMidi) : -1;
    };

    // Which map knows more of the notes (tom notes aside).
    int tomNotes = 0, drumRackNotes = 0, generalMidiNotes = 0;
    for (const auto& note : file->notes)
    {
        // Tom notes are placed by channel whichever map is chosen, so they must not sway the
        // choice.
        if (tomLane(settings, note.channel) >= 0)
        {
            ++tomNotes;
            continue;
        }
        drumRackNotes += instrumentOf(note.note, false) >= 0 ? 1 : 0;
        generalMidiNotes += instrumentOf(note.note, true) >= 0 ? 1 : 0;
    }
    // A tie, such as 8 notes known to each map, keeps the map in use now.
    const bool generalMidi =
        generalMidiNotes != drumRackNotes ? generalMidiNotes > drumRackNotes : settings.generalMidiCurrent;
    if (tomNotes + (generalMidi ? generalMidiNotes : drumRackNotes) == 0)
        return {juce::String("No ") + productName + " notes in the file", std::nullopt};

    // The division counts ticks per quarter note and a step is a sixteenth: 96 gives 24 ticks.
    const double ticksPerStep = file->division * 0.25;
    std::vector<Usable> usable;
    std::int64_t lastStep = 0;
    for (const auto& note : file->notes)
    {
        Usable placed{tomLane(settings, note.channel), stepOf(note.tick, ticksPerStep), 0, note.velocity};
        if (placed.lane >= 0)
            placed.pitch = tomPitch(note.note);
        else if ((placed.lane = instrumentOf(note.note, generalMidi)) < 0)
            continue;
        lastStep = std::max(lastStep, placed.step);
        usable.push_back(placed);
    }

    const int maximumLength = std::clamp(settings.maximumLength, 1, maxSteps);
    const std::int64_t barsNeeded = (lastStep + stepsPerBar) / stepsPerBar;
    // Silent bars at the end count too, but only whole ones. Half a step of slack accepts a file
    // that stops just short: at 24 ticks per step, an end at tick 756 gives (12 + 756) / 384 = 2
    // bars.
    const auto fileBars = std::max(
        barsNeeded, static_cast<std::int64_t>(std::floor((0.5 * ticksPerStep + static_cast<double>(file->endTick))
                                                         / (stepsPerBar * ticksPerStep))));
    const std::int64_t maximumBars = std::max(1, maximumLength / stepsPerBar);

    ImportedPattern pattern;
    // Whole bars are kept where they fit: a maximum of 40 steps allows 2 bars, so 32. A maximum
    // below one bar, such as 8, is used as it is.
    pattern.length =
        static_cast<int>(std::min<std::int64_t>(std::min(maximumBars, fileBars) * stepsPerBar, maximumLength));
    pattern.hasPitches = settings.melodicToms;
    // The file's tempo is in microseconds per quarter note, so 500000 gives 120 bpm.
    if (file->tempo && *file->tempo > 0 && !settings.hostTempo)
        pattern.bpm = 60000000.0 / *file->tempo;

    // Guards the indexing in place: notes past a shortened pattern are left out, not wrapped
    // round.
    for (const auto& note : usable)
        if (note.lane < laneCount && note.step >= 0 && note.step < pattern.length)
            place(pattern, note);
    return {"Imported", pattern};
}

juce::var midiImportResult(const MidiImport& import)
{
    auto* result = new juce::DynamicObject();
    // The var takes a counted reference at once, so the early return below neither leaks nor frees
    // the object.
    const juce::var answer(result);
    result->setProperty("msg", import.message);
    if (!import.pattern)
        return answer;

    const auto& pattern = *import.pattern;
    juce::Array<juce::var> lanes, velocities, pitches;
    for (std::size_t lane = 0; lane < laneCount; ++lane)
    {
        lanes.add(digits(pattern.steps[lane]));
        velocities.add(hexBytes(pattern.velocities[lane]));
        pitches.add(hexBytes(pattern.pitches[lane]));
    }
    auto* seq = new juce::DynamicObject();
    seq->setProperty("lanes", lanes);
    seq->setProperty("vels", velocities);
    if (pattern.hasPitches)
        seq->setProperty("pitch", pitches);
    seq->setProperty("length", pattern.length);
    if (pattern.bpm)
        seq->setProperty("bpm", *pattern.bpm);
    result->setProperty("seq", juce::var(seq));
    return answer;
}

juce::var parseMidiImport(const ProcessorAccess& processor, const juce::MemoryBlock& bytes)
{
    return midiImportResult(importMidiPattern(bytes.getData(), bytes.getSize(), midiImportSettings(processor)));
}
} // namespace marrow
