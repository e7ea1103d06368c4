#include "processor/PatternMidi.h"

#include "sequencer/PatternCycle.h"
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
    return std::clamp(lane.length, 1, maxSteps);
}

// A hit's velocity: the step's through its ratchet's ramp, then its accent
// (`state` 2).
int hitVelocity(int stepVelocity, std::uint8_t state, const StepDetail& detail, int hit, int hits)
{
    int velocity = ratchetVelocity(stepVelocity, hit, hits, ratchetRamp(detail.ratchet));
    if (state >= 2)
        velocity = velocity < loudestPlainVelocity ? velocity + accentBoost : maximumVelocity;
    return clampVelocity(velocity);
}

// The steps that are on among a lane's first `length`, and its fill row's.
template <typename Visit>
void forEachStepOn(const ExportLane& lane, Visit&& visit)
{
    for (int step = 0; step < loopLength(lane); ++step)
        if (lane.steps[static_cast<std::size_t>(step)] != 0)
            visit(lane.details[static_cast<std::size_t>(step)]);
}

template <typename Visit>
void forEachFillStepOn(const ExportLane& lane, Visit&& visit)
{
    for (std::size_t step = 0; step < static_cast<std::size_t>(fillSteps); ++step)
        if (lane.fill[step] != 0)
            visit(lane.fillDetails[step]);
}

// Where one pattern's notes go in the file: its lanes start from their
// first step at `origin` and play until `end`, the fill bars counted from
// the start of the file (the bar of `origin` is `firstBar`), notes cut at
// the file's end. A pattern's own file is a loop: a hit pushed past its
// end is written where it begins again, and the first step of its next
// pass, pulled early, sounds at its end. In a song the next entry takes
// over at the end: a hit pushed past it sounds there, a first step pulled
// early sounds where its repeat begins (the song's end wraps to its start
// when the song loops).
struct Span
{
    long long origin = 0;
    long long end = 0;
    long long firstBar = 0;
    long long fileEnd = 0;
    bool loopFile = true;
    bool songLoops = false;
};

// Whether the sixteenth at `position` (from the start of the file) lies in
// a fill bar: the last of every fillEveryBars.
bool inFillBar(const PatternExport& snapshot, long long position)
{
    const long long every = snapshot.fillEveryBars;
    return every > 0 && (position / fillSteps) % every == every - 1;
}

// One step of a lane's main row or fill row where the file reaches it, in
// the order the sequencer meets them (a lane's own step before the fill's
// on the same tick).
struct Occasion
{
    double grid;     // its place on the swung grid, ticks from the span's origin
    double straight; // the length of a step, ticks
    double swung;    // the length of this one, swung
    const StepDetail* detail;
    std::int64_t counter; // its clock's steps since the lanes began
    std::int64_t pass;
    int velocity;
    int pitch;
    std::uint8_t state; // 1 plain, 2 accented
    bool fillRow;
    bool fill;     // a fill plays there
    bool nextPass; // the first step of the next pass, only for a step pulled early
};

// A step's note on, and its note off `length` later (cut at the file's end).
void addNote(std::vector<TimedEvent>& events, const PatternExport& snapshot, const ExportLane& lane, int note,
             long long tick, long long length, long long fileEnd, int velocity, int offset)
{
    int channel = drumChannel;
    int pitchedNote = note;
    if (snapshot.melodicToms && lane.tomChannel >= 1 && lane.tomChannel <= 16 && offset != 0)
    {
        channel = lane.tomChannel;
        pitchedNote = offset < -24 ? 36 : 60 + std::min(offset, 24);
    }
    events.push_back({tick, juce::MidiMessage::noteOn(channel, pitchedNote, static_cast<juce::uint8>(velocity))});
    events.push_back({std::min(tick + length, fileEnd), juce::MidiMessage::noteOff(channel, pitchedNote)});
}

// The lane's steps in the span, main row and fill row, in the order they
// are reached.
std::vector<Occasion> laneOccasions(const PatternExport& snapshot, const ExportLane& lane, const Span& span,
                                    int ticksPerQuarter)
{
    std::vector<Occasion> occasions;
    const auto duration = static_cast<double>(span.end - span.origin);
    const double ticks = stepTicks(lane, ticksPerQuarter);
    if (ticks > 0.0)
    {
        const double swing = lane.swung ? 2.0 * snapshot.swing - 1.0 : 0.0;
        const int length = loopLength(lane);
        // Up to half a step past the end: the next pass's first step may be
        // pulled early into this one.
        for (long long k = 0; static_cast<double>(k) * ticks < duration + ticks / 2.0 - 1e-9; ++k)
        {
            const auto s = static_cast<std::size_t>(k % length);
            if (lane.steps[s] == 0)
                continue;
            const bool nextPass = static_cast<double>(k) * ticks >= duration - 1e-9;
            if (nextPass && (!span.loopFile || lane.details[s].timing >= 0))
                continue;
            // In a fill bar a lane rests (its unswung place decides), but for
            // steps whose condition is to play while a fill plays.
            const auto sixteenth =
                static_cast<long long>(std::floor(static_cast<double>(k) * lane.beatsPerStep * 4.0 + 1e-9));
            const bool fill = !nextPass && inFillBar(snapshot, span.firstBar * fillSteps + sixteenth);
            if (fill && normalCondition(lane.details[s].condition) != conditionCode(StepCondition::fill))
                continue;
            const bool odd = (k & 1) != 0;
            occasions.push_back({static_cast<double>(k) * ticks + (odd ? swing * ticks : 0.0), ticks,
                                 (1.0 + (odd ? -swing : swing)) * ticks, &lane.details[s], k, k / length,
                                 lane.velocities[s], lane.pitches[s], lane.steps[s], false, fill, nextPass});
        }
    }

    // The fill row: sixteenths in every fill bar, the odd ones swung; its
    // pass is the number of fills played before.
    const double sixteenthTicks = ticksPerQuarter / 4.0;
    const double swing = 2.0 * snapshot.swing - 1.0;
    for (long long position = span.firstBar * fillSteps;
         static_cast<double>(position) * sixteenthTicks < static_cast<double>(span.end) - 1e-9; ++position)
    {
        const auto g = static_cast<std::size_t>(position % fillSteps);
        if (lane.fill[g] == 0 || !inFillBar(snapshot, position))
            continue;
        const bool odd = (position & 1) != 0;
        const double grid = static_cast<double>(position) * sixteenthTicks + (odd ? swing * sixteenthTicks : 0.0)
                            - static_cast<double>(span.origin);
        const std::int64_t pass = position / fillSteps / snapshot.fillEveryBars;
        occasions.push_back({grid, sixteenthTicks, (1.0 + (odd ? -swing : swing)) * sixteenthTicks,
                             &lane.fillDetails[g], position, pass, lane.fillVelocities[g], lane.fillPitches[g],
                             lane.fill[g], true, true, false});
    }
    std::stable_sort(occasions.begin(), occasions.end(),
                     [](const Occasion& a, const Occasion& b) { return a.grid < b.grid; });
    return occasions;
}

// Step k of a lane's run from the span's origin sits at k steps, a swung odd
// step later by the swing; its hits spread over its own (swung) length from
// there, moved by its timing. `previous` is the lane's last outcome, carried
// from span to span.
void addLaneNotes(std::vector<TimedEvent>& events, const PatternExport& snapshot, const ExportLane& lane, int note,
                  const Span& span, int ticksPerQuarter, bool& previous)
{
    const int noteTicks = ticksPerQuarter / 16;
    const long long duration = span.end - span.origin;
    for (const auto& occasion : laneOccasions(snapshot, lane, span, ticksPerQuarter))
    {
        const StepDetail& detail = *occasion.detail;
        if (!stepPlays(detail,
                       {snapshot.seed, lane.slot, occasion.counter, occasion.fillRow, occasion.pass, occasion.fill},
                       previous))
            continue;
        const HitTimes times = hitTimes(detail, occasion.straight, occasion.swung);
        const int hits = ratchetHits(detail.ratchet);
        const long long noteLength =
            hits > 1 ? std::clamp<long long>(static_cast<long long>(times.spacing), 1, noteTicks) : noteTicks;
        for (int hit = 0; hit < hits; ++hit)
        {
            long long tick = std::llround(occasion.grid + times.offset + hit * times.spacing);
            if (occasion.nextPass)
            {
                if (tick >= duration)
                    continue;
            }
            else if (tick < 0)
            {
                if (span.loopFile)
                    continue; // its place is the next pass's, at the end
                tick = 0;     // where its repeat begins
            }
            else if (tick >= duration && span.loopFile)
                tick -= duration; // where the loop begins again
            tick += span.origin;
            if (tick >= span.fileEnd)
            {
                if (span.loopFile || !span.songLoops)
                    continue;
                tick -= span.fileEnd; // where the song begins again
            }
            addNote(events, snapshot, lane, note, tick, noteLength, span.fileEnd,
                    hitVelocity(occasion.velocity, occasion.state, detail, hit, hits), occasion.pitch);
        }
    }
}

void addPatternNotes(std::vector<TimedEvent>& events, const PatternExport& snapshot, const PatternNoteMap& noteMap,
                     const Span& span, int ticksPerQuarter, std::array<bool, laneCount>& previous)
{
    for (int index = 0; index < static_cast<int>(snapshot.lanes.size()); ++index)
    {
        const int note = noteMap ? noteMap(index) : -1;
        if (note < 0 || note > 127)
            continue;
        const auto& lane = snapshot.lanes[static_cast<std::size_t>(index)];
        addLaneNotes(events, snapshot, lane, note, span, ticksPerQuarter, previous[static_cast<std::size_t>(index)]);
    }
}

juce::MidiMessage at(juce::MidiMessage message, long long tick)
{
    message.setTimeStamp(static_cast<double>(tick));
    return message;
}

// The two tracks around the notes, sorted stably by tick (events at the
// same tick keep the order they were added in).
juce::MemoryBlock midiFile(double bpm, int ticksPerQuarter, std::vector<TimedEvent>& notes, long long end)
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
    file.setTicksPerQuarterNote(ticksPerQuarter);
    file.addTrack(tempoTrack);
    file.addTrack(drumTrack);
    juce::MemoryOutputStream out;
    file.writeTo(out, 1);
    return out.getMemoryBlock();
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
        const double laneBars = std::ceil(length * passes * lane.beatsPerStep / 4.0 - 1e-9);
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

int patternMidiResolution(const PatternExport& snapshot)
{
    bool fine = false;
    const auto offGrid = [&fine](const StepDetail& d) { fine = fine || d.timing != 0 || ratchetHits(d.ratchet) > 1; };
    for (const auto& lane : snapshot.lanes)
    {
        forEachStepOn(lane, offGrid);
        if (snapshot.fillEveryBars > 0)
            forEachFillStepOn(lane, offGrid);
    }
    return fine ? patternMidiFineTicksPerQuarter : patternMidiTicksPerQuarter;
}

juce::MemoryBlock writePatternMidi(const PatternExport& snapshot, const PatternNoteMap& noteMap, int bars)
{
    const int ticksPerQuarter = patternMidiResolution(snapshot);
    const int length = bars >= 1 ? std::min(bars, maxCycleBars) : patternMidiBars(snapshot);
    const long long end = static_cast<long long>(length) * 4 * ticksPerQuarter;
    std::vector<TimedEvent> notes;
    std::array<bool, laneCount> previous{};
    addPatternNotes(notes, snapshot, noteMap, {0, end, 0, end, true, false}, ticksPerQuarter, previous);
    return midiFile(snapshot.bpm, ticksPerQuarter, notes, end);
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
    int ticksPerQuarter = patternMidiTicksPerQuarter;
    for (int entry = 0; entry < song.song.count; ++entry)
        ticksPerQuarter =
            std::max(ticksPerQuarter,
                     patternMidiResolution(song.slots[song.song.entries[static_cast<std::size_t>(entry)].slot]));
    const long long barTicks = 4LL * ticksPerQuarter;
    const long long end = bars * barTicks;
    std::vector<TimedEvent> notes;
    std::array<bool, laneCount> previous{};
    long long bar = 0;
    for (int entry = 0; entry < song.song.count; ++entry)
    {
        const auto& [slot, repeats] = song.song.entries[static_cast<std::size_t>(entry)];
        const auto& snapshot = song.slots[slot];
        const int length = song.slotBars[slot];
        for (int repeat = 0; repeat < repeats; ++repeat, bar += length)
            addPatternNotes(notes, snapshot, noteMap,
                            {bar * barTicks, (bar + length) * barTicks, bar, end, false, song.song.loop},
                            ticksPerQuarter, previous);
    }
    return midiFile(song.bpm, ticksPerQuarter, notes, end);
}
} // namespace marrow
