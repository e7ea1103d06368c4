#include "processor/PatternMidi.h"

#include "sequencer/PatternCycle.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace marrow
{
namespace
{
constexpr int ticksPerBar = 4 * patternMidiTicksPerQuarter;
constexpr int noteTicks = 6;
constexpr int drumChannel = 10;
constexpr int accentBoost = 17;
constexpr int loudestPlainVelocity = 110;

// A tempo meta event holds 24 bits of microseconds per quarter note.
constexpr int slowestTempoMicroseconds = 0xFFFFFF;

struct TimedEvent
{
    long long tick;
    juce::MidiMessage message;
};

int tempoMicroseconds(double bpm)
{
    if (!(bpm >= 1.0))
        return slowestTempoMicroseconds;
    const auto microseconds = std::llround(60000000.0 / std::min(bpm, 1000.0));
    return static_cast<int>(std::min<long long>(microseconds, slowestTempoMicroseconds));
}

// Ticks per step of a lane; lanes with a step shorter than a tick (never
// from the rate table) are left out.
double stepTicks(const ExportLane& lane)
{
    const double ticks = lane.beatsPerStep * patternMidiTicksPerQuarter;
    return std::isfinite(ticks) && ticks >= 1.0 ? ticks : 0.0;
}

int loopLength(const ExportLane& lane)
{
    return std::clamp(lane.length, 1, maxSteps);
}

// A step's velocity: `state` is 1 for a plain step, 2 for an accented one.
int stepVelocity(int velocity, std::uint8_t state)
{
    if (state >= 2)
        velocity = velocity < loudestPlainVelocity ? velocity + accentBoost : maximumVelocity;
    return clampVelocity(velocity);
}

// Where one pattern's notes go in the file: its lanes start from their
// first step at `origin` and play until `end`, the fill bars counted from
// the start of the file (the bar of `origin` is `firstBar`), notes cut at
// the file's end.
struct Span
{
    long long origin = 0;
    long long end = 0;
    long long firstBar = 0;
    long long fileEnd = 0;
};

// Whether the sixteenth at `position` (from the start of the file) lies in
// a fill bar: the last of every fillEveryBars.
bool inFillBar(const PatternExport& snapshot, long long position)
{
    const long long every = snapshot.fillEveryBars;
    return every > 0 && (position / fillSteps) % every == every - 1;
}

// A step's note on, and its note off `noteTicks` later (cut at the end).
void addNote(std::vector<TimedEvent>& events, const PatternExport& snapshot, const ExportLane& lane, int note,
             long long tick, long long end, int velocity, int offset)
{
    int channel = drumChannel;
    int pitchedNote = note;
    if (snapshot.melodicToms && lane.tomChannel >= 1 && lane.tomChannel <= 16 && offset != 0)
    {
        channel = lane.tomChannel;
        pitchedNote = offset < -24 ? 36 : 60 + std::min(offset, 24);
    }
    events.push_back({tick, juce::MidiMessage::noteOn(channel, pitchedNote, static_cast<juce::uint8>(velocity))});
    events.push_back({std::min(tick + noteTicks, end), juce::MidiMessage::noteOff(channel, pitchedNote)});
}

// The lane's fill row in every fill bar of the span: sixteenths, the odd
// ones swung.
void addFillNotes(std::vector<TimedEvent>& events, const PatternExport& snapshot, const ExportLane& lane, int note,
                  const Span& span)
{
    constexpr int sixteenthTicks = patternMidiTicksPerQuarter / 4;
    const double swingOffset = (2.0 * snapshot.swing - 1.0) * sixteenthTicks;
    for (long long position = span.firstBar * fillSteps; position * sixteenthTicks < span.end; ++position)
    {
        const auto g = static_cast<std::size_t>(position % fillSteps);
        if (lane.fill[g] == 0 || !inFillBar(snapshot, position))
            continue;
        const long long tick =
            std::llround(static_cast<double>(position * sixteenthTicks) + ((position & 1) != 0 ? swingOffset : 0.0));
        if (tick < span.end)
            addNote(events, snapshot, lane, note, tick, span.fileEnd,
                    stepVelocity(lane.fillVelocities[g], lane.fill[g]), lane.fillPitches[g]);
    }
}

void addLaneNotes(std::vector<TimedEvent>& events, const PatternExport& snapshot, const ExportLane& lane, int note,
                  const Span& span)
{
    const double ticks = stepTicks(lane);
    if (ticks <= 0.0)
        return;
    const double swingOffset = lane.swung ? (2.0 * snapshot.swing - 1.0) * ticks : 0.0;
    const int length = loopLength(lane);
    const auto duration = static_cast<double>(span.end - span.origin);
    for (long long k = 0; static_cast<double>(k) * ticks < duration - 1e-9; ++k)
    {
        const int step = static_cast<int>(k % length);
        if (lane.steps[static_cast<std::size_t>(step)] == 0)
            continue;
        // A fill bar silences the lanes' own steps (their unswung place decides).
        const auto sixteenth =
            static_cast<long long>(std::floor(static_cast<double>(k) * lane.beatsPerStep * 4.0 + 1e-9));
        if (inFillBar(snapshot, span.firstBar * fillSteps + sixteenth))
            continue;
        const long long tick =
            span.origin + std::llround(static_cast<double>(k) * ticks + ((k & 1) != 0 ? swingOffset : 0.0));
        if (tick >= span.end)
            continue;
        const auto s = static_cast<std::size_t>(step);
        addNote(events, snapshot, lane, note, tick, span.fileEnd, stepVelocity(lane.velocities[s], lane.steps[s]),
                lane.pitches[s]);
    }
}

void addPatternNotes(std::vector<TimedEvent>& events, const PatternExport& snapshot, const PatternNoteMap& noteMap,
                     const Span& span)
{
    for (int index = 0; index < static_cast<int>(snapshot.lanes.size()); ++index)
    {
        const int note = noteMap ? noteMap(index) : -1;
        if (note < 0 || note > 127)
            continue;
        const auto& lane = snapshot.lanes[static_cast<std::size_t>(index)];
        addLaneNotes(events, snapshot, lane, note, span);
        addFillNotes(events, snapshot, lane, note, span);
    }
}

juce::MidiMessage at(juce::MidiMessage message, long long tick)
{
    message.setTimeStamp(static_cast<double>(tick));
    return message;
}
} // namespace

int patternMidiBars(const PatternExport& snapshot)
{
    int bars = 1;
    for (const auto& lane : snapshot.lanes)
    {
        const int length = loopLength(lane);
        const auto first = lane.steps.begin();
        if (std::all_of(first, first + length, [](std::uint8_t step) { return step == 0; }))
            continue;
        const double laneBars = std::ceil(length * lane.beatsPerStep / 4.0 - 1e-9);
        if (std::isfinite(laneBars))
            bars = std::max(bars, static_cast<int>(std::clamp(laneBars, 1.0, double(patternMidiMaximumBars))));
    }
    return bars;
}

int defaultExportBars(const PatternExport& snapshot)
{
    return snapshot.cycleBars >= 1 && snapshot.cycleBars <= maxCycleBars ? static_cast<int>(snapshot.cycleBars)
                                                                         : patternMidiBars(snapshot);
}

namespace
{
// The two tracks around the notes, sorted stably by tick (events at the
// same tick keep the order they were added in).
juce::MemoryBlock midiFile(double bpm, std::vector<TimedEvent>& notes, long long end)
{
    juce::MidiMessageSequence tempoTrack;
    tempoTrack.addEvent(at(juce::MidiMessage::textMetaEvent(3, "Tavro"), 0));
    tempoTrack.addEvent(at(juce::MidiMessage::tempoMetaEvent(tempoMicroseconds(bpm)), 0));
    // 4/4, a click every quarter note (24 MIDI clocks), 8 thirty-seconds per quarter.
    tempoTrack.addEvent(at(juce::MidiMessage(0xff, 0x58, 0x04, 4, 2, 24, 8), 0));
    tempoTrack.addEvent(at(juce::MidiMessage::endOfTrack(), end));

    std::stable_sort(notes.begin(), notes.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
    juce::MidiMessageSequence drumTrack;
    drumTrack.addEvent(at(juce::MidiMessage::textMetaEvent(3, "Tavro drums"), 0));
    for (const auto& event : notes)
        drumTrack.addEvent(at(event.message, event.tick));
    drumTrack.addEvent(at(juce::MidiMessage::endOfTrack(), end));

    juce::MidiFile file;
    file.setTicksPerQuarterNote(patternMidiTicksPerQuarter);
    file.addTrack(tempoTrack);
    file.addTrack(drumTrack);
    juce::MemoryOutputStream out;
    file.writeTo(out, 1);
    return out.getMemoryBlock();
}
} // namespace

juce::MemoryBlock writePatternMidi(const PatternExport& snapshot, const PatternNoteMap& noteMap, int bars)
{
    const int length = bars >= 1 ? std::min(bars, maxCycleBars) : patternMidiBars(snapshot);
    const long long end = static_cast<long long>(length) * ticksPerBar;
    std::vector<TimedEvent> notes;
    addPatternNotes(notes, snapshot, noteMap, {0, end, 0, end});
    return midiFile(snapshot.bpm, notes, end);
}

std::int64_t songMidiBars(const SongExport& song)
{
    return songBars(song.song, song.slotBars);
}

juce::MemoryBlock writeSongMidi(const SongExport& song, const PatternNoteMap& noteMap)
{
    const auto bars = songMidiBars(song);
    if (song.song.count < 1 || bars > maxSongExportBars)
        return {};
    const long long end = bars * ticksPerBar;
    std::vector<TimedEvent> notes;
    long long bar = 0;
    for (int entry = 0; entry < song.song.count; ++entry)
    {
        const auto& [slot, repeats] = song.song.entries[static_cast<std::size_t>(entry)];
        const auto& snapshot = song.slots[slot];
        const int length = song.slotBars[slot];
        for (int repeat = 0; repeat < repeats; ++repeat, bar += length)
            addPatternNotes(notes, snapshot, noteMap, {bar * ticksPerBar, (bar + length) * ticksPerBar, bar, end});
    }
    return midiFile(song.bpm, notes, end);
}
} // namespace marrow
