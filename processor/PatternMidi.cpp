/*
 * Renders a pattern snapshot as the bytes of a two-track MIDI file made to be looped. The
 * resolution is settled first and the end tick follows from it, since every later position is
 * counted in those ticks. Each lane with a usable note then runs through its own steps from tick
 * 0, adding note-on and note-off pairs to one shared list, which is sorted by tick before it
 * becomes the drum track. The scans for length and resolution look only at steps that are on
 * within a lane's loop, as the note writing does.
 */
#include "processor/PatternMidi.h"

#include "sequencer/StepDetails.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace marrow
{
namespace
{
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
    // The negated comparison also catches NaN, which takes the slowest tempo like zero and
    // negative values. 120 bpm gives 500000 microseconds; 2 bpm would give 30000000 and is cut to
    // 0xFFFFFF.
    if (!(bpm >= 1.0))
        return slowestTempoMicroseconds;
    const auto microseconds = std::llround(60000000.0 / std::min(bpm, 1000.0));
    return static_cast<int>(std::min<long long>(microseconds, slowestTempoMicroseconds));
}

// Ticks per step of a lane; lanes with a step shorter than a tick (never
// from the rate table) are left out.
double stepTicks(const ExportLane& lane, int ticksPerQuarter)
{
    const double ticks = lane.beatsPerStep * ticksPerQuarter;
    return std::isfinite(ticks) && ticks >= 1.0 ? ticks : 0.0;
}

int loopLength(const ExportLane& lane)
{
    // Keeps the step arrays from being overrun, and k % length from dividing by zero.
    return std::clamp(lane.length, 1, maxSteps);
}

int hitVelocity(const ExportLane& lane, int step, int hit, int hits)
{
    const auto s = static_cast<std::size_t>(step);
    int velocity = ratchetVelocity(lane.velocities[s], hit, hits, ratchetRamp(lane.details[s].ratchet));
    // A plain velocity of 109 becomes 126; from 110 on the hit takes maximumVelocity. The
    // ratchet's ramp is applied first, so each hit is boosted from its own velocity.
    if (lane.steps[s] >= 2)
        velocity = velocity < loudestPlainVelocity ? velocity + accentBoost : maximumVelocity;
    return clampVelocity(velocity);
}

// The steps that are on among a lane's first `length`.
template <typename Visit>
void forEachStepOn(const ExportLane& lane, Visit&& visit)
{
    for (int step = 0; step < loopLength(lane); ++step)
        if (lane.steps[static_cast<std::size_t>(step)] != 0)
            visit(lane.details[static_cast<std::size_t>(step)]);
}

// Step k of the lane's run from the start sits at k steps, a swung odd step
// later by the swing; its hits spread over its own (swung) length from
// there, moved by its timing.
void addLaneNotes(std::vector<TimedEvent>& events, const PatternExport& snapshot, const ExportLane& lane, int note,
                  long long end, int ticksPerQuarter)
{
    const double ticks = stepTicks(lane, ticksPerQuarter);
    if (ticks <= 0.0)
        return;
    // Swing 0.5 is straight and gives 0. Swing 0.6 gives 0.2: with 24 ticks to a step, an odd step
    // starts 4.8 ticks late and lasts 19.2, while an even one lasts 28.8.
    const double swing = lane.swung ? 2.0 * snapshot.swing - 1.0 : 0.0;
    const int length = loopLength(lane);
    const int noteTicks = ticksPerQuarter / 16;
    const auto endTicks = static_cast<double>(end);
    bool previous = false;
    // Up to half a step past the end: the next pass's first step may be
    // pulled early into this one.
    for (long long k = 0; static_cast<double>(k) * ticks < endTicks + ticks / 2.0 - 1e-9; ++k)
    {
        // k does not wrap between passes: with length 16, k 35 is step 3 of pass 2, counting from
        // 0.
        const int step = static_cast<int>(k % length);
        const auto s = static_cast<std::size_t>(step);
        if (lane.steps[s] == 0)
            continue;
        const StepDetail& detail = lane.details[s];
        if (!stepPlays(detail, {snapshot.seed, lane.slot, k, false, k / length, false}, previous))
            continue;

        // Goes by k, not by step: in a swung lane of 5 steps, step 0 is straight in the first pass
        // and late in the second.
        const bool odd = (k & 1) != 0;
        // With 16 steps of 24 ticks the end is 384, and k 16 is the one step visited beyond the
        // pass, for the sake of hits pulled back before the end.
        const bool nextPass = static_cast<double>(k) * ticks >= endTicks - 1e-9;
        const double grid = static_cast<double>(k) * ticks + (odd ? swing * ticks : 0.0);
        const HitTimes times = hitTimes(detail, ticks, (1.0 + (odd ? -swing : swing)) * ticks);
        const int hits = ratchetHits(detail.ratchet);
        // Cutting the spacing down to whole ticks keeps a hit's note-off from passing the next
        // hit's note-on, as long as the hits are at least one tick apart.
        const long long noteLength =
            hits > 1 ? std::clamp<long long>(static_cast<long long>(times.spacing), 1, noteTicks) : noteTicks;

        int channel = drumChannel;
        int pitchedNote = note;
        const int offset = lane.pitches[s];
        if (snapshot.melodicToms && lane.tomChannel >= 1 && lane.tomChannel <= 16 && offset != 0)
        {
            channel = lane.tomChannel;
            // The offset counts from note 60 and is held to 24 either way: 5 gives 65, -30 gives
            // 36 and 40 gives 84.
            pitchedNote = offset < -24 ? 36 : 60 + std::min(offset, 24);
        }
        for (int hit = 0; hit < hits; ++hit)
        {
            // With the end at 384, a hit of this pass at 386 is written at 2. One at -3 is dropped
            // and left to the next pass's copy of the step, which lands at 381 if the lane's loop
            // fills the file.
            long long tick = std::llround(grid + times.offset + hit * times.spacing);
            if (nextPass)
            {
                if (tick >= end)
                    continue;
            }
            else if (tick < 0)
                continue; // its place is the next pass's, at the end
            else if (tick >= end)
                tick -= end; // where the loop begins again
            const auto velocity = static_cast<juce::uint8>(hitVelocity(lane, step, hit, hits));
            events.push_back({tick, juce::MidiMessage::noteOn(channel, pitchedNote, velocity)});
            events.push_back({std::min(tick + noteLength, end), juce::MidiMessage::noteOff(channel, pitchedNote)});
        }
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
        int passes = 1;
        forEachStepOn(lane, [&passes](const StepDetail& d) { passes = std::max(passes, conditionCycle(d.condition)); });
        // 20 steps of a quarter beat make 1.25 bars, rounded up to 2. The small subtraction stops
        // a product that lands just above a whole number from adding a bar.
        const double laneBars = std::ceil(length * passes * lane.beatsPerStep / 4.0 - 1e-9);
        // The clamp comes before the cast, because converting a double outside int's range is
        // undefined.
        if (std::isfinite(laneBars))
            bars = std::max(bars, static_cast<int>(std::clamp(laneBars, 1.0, double(patternMidiMaximumBars))));
    }
    return bars;
}

int patternMidiResolution(const PatternExport& snapshot)
{
    bool fine = false;
    for (const auto& lane : snapshot.lanes)
        forEachStepOn(lane,
                      [&fine](const StepDetail& d) { fine = fine || d.timing != 0 || ratchetHits(d.ratchet) > 1; });
    return fine ? patternMidiFineTicksPerQuarter : patternMidiTicksPerQuarter;
}

juce::MemoryBlock writePatternMidi(const PatternExport& snapshot, const PatternNoteMap& noteMap)
{
    const int ticksPerQuarter = patternMidiResolution(snapshot);
    const long long end = static_cast<long long>(patternMidiBars(snapshot)) * 4 * ticksPerQuarter;

    juce::MidiMessageSequence tempoTrack;
    tempoTrack.addEvent(at(juce::MidiMessage::textMetaEvent(3, "Tavro"), 0));
    tempoTrack.addEvent(at(juce::MidiMessage::tempoMetaEvent(tempoMicroseconds(snapshot.bpm)), 0));
    // 4/4, a click every quarter note (24 MIDI clocks), 8 thirty-seconds per quarter.
    tempoTrack.addEvent(at(juce::MidiMessage(0xff, 0x58, 0x04, 4, 2, 24, 8), 0));
    // Placed at the end of the loop rather than at the last event, so that silence after the last
    // note still counts towards the length.
    tempoTrack.addEvent(at(juce::MidiMessage::endOfTrack(), end));

    std::vector<TimedEvent> notes;
    for (int index = 0; index < static_cast<int>(snapshot.lanes.size()); ++index)
    {
        // With an empty noteMap every lane gets -1, and the file is written with its tempo but no
        // notes.
        const int note = noteMap ? noteMap(index) : -1;
        if (note >= 0 && note <= 127)
            addLaneNotes(notes, snapshot, snapshot.lanes[static_cast<std::size_t>(index)], note, end, ticksPerQuarter);
    }
    // Lanes were added one after another, so the list is not yet in time order. Stability matters
    // at equal ticks: a ratchet hit's note-off stays before the next hit's note-on.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });

    juce::MidiMessageSequence drumTrack;
    drumTrack.addEvent(at(juce::MidiMessage::textMetaEvent(3, "Tavro drums"), 0));
    for (const auto& event : notes)
        drumTrack.addEvent(at(event.message, event.tick));
    drumTrack.addEvent(at(juce::MidiMessage::endOfTrack(), end));

    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarter);
    file.addTrack(tempoTrack);
    file.addTrack(drumTrack);
    juce::MemoryOutputStream out;
    file.writeTo(out, 1);
    return out.getMemoryBlock();
}
} // namespace marrow
