#include "processor/PatternMidi.h"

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

int stepVelocity(const ExportLane& lane, int step)
{
    const auto s = static_cast<std::size_t>(step);
    int velocity = lane.velocities[s];
    if (lane.steps[s] >= 2)
        velocity = velocity < loudestPlainVelocity ? velocity + accentBoost : maximumVelocity;
    return clampVelocity(velocity);
}

void addLaneNotes(std::vector<TimedEvent>& events, const PatternExport& snapshot, const ExportLane& lane, int note,
                  long long end)
{
    const double ticks = stepTicks(lane);
    if (ticks <= 0.0)
        return;
    const double swingOffset = lane.swung ? (2.0 * snapshot.swing - 1.0) * ticks : 0.0;
    const int length = loopLength(lane);
    for (long long k = 0; static_cast<double>(k) * ticks < static_cast<double>(end) - 1e-9; ++k)
    {
        const int step = static_cast<int>(k % length);
        if (lane.steps[static_cast<std::size_t>(step)] == 0)
            continue;
        const long long tick = std::llround(static_cast<double>(k) * ticks + ((k & 1) != 0 ? swingOffset : 0.0));
        if (tick >= end)
            continue;

        int channel = drumChannel;
        int pitchedNote = note;
        const int offset = lane.pitches[static_cast<std::size_t>(step)];
        if (snapshot.melodicToms && lane.tomChannel >= 1 && lane.tomChannel <= 16 && offset != 0)
        {
            channel = lane.tomChannel;
            pitchedNote = offset < -24 ? 36 : 60 + std::min(offset, 24);
        }
        const auto velocity = static_cast<juce::uint8>(stepVelocity(lane, step));
        events.push_back({tick, juce::MidiMessage::noteOn(channel, pitchedNote, velocity)});
        events.push_back({std::min(tick + noteTicks, end), juce::MidiMessage::noteOff(channel, pitchedNote)});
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

juce::MemoryBlock writePatternMidi(const PatternExport& snapshot, const PatternNoteMap& noteMap)
{
    const long long end = static_cast<long long>(patternMidiBars(snapshot)) * ticksPerBar;

    juce::MidiMessageSequence tempoTrack;
    tempoTrack.addEvent(at(juce::MidiMessage::textMetaEvent(3, "Tavro"), 0));
    tempoTrack.addEvent(at(juce::MidiMessage::tempoMetaEvent(tempoMicroseconds(snapshot.bpm)), 0));
    // 4/4, a click every quarter note (24 MIDI clocks), 8 thirty-seconds per quarter.
    tempoTrack.addEvent(at(juce::MidiMessage(0xff, 0x58, 0x04, 4, 2, 24, 8), 0));
    tempoTrack.addEvent(at(juce::MidiMessage::endOfTrack(), end));

    std::vector<TimedEvent> notes;
    for (int index = 0; index < static_cast<int>(snapshot.lanes.size()); ++index)
    {
        const int note = noteMap ? noteMap(index) : -1;
        if (note >= 0 && note <= 127)
            addLaneNotes(notes, snapshot, snapshot.lanes[static_cast<std::size_t>(index)], note, end);
    }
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
} // namespace marrow
