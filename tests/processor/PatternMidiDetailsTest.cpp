// Step details in the pattern's MIDI file: ratchets and timing as notes where
// they sound, conditions and chance over the passes the file holds, and the
// file against what the sequencer itself plays.

#include "support/MidiEvents.h"

#include "catalogue/InstrumentTable.h"
#include "processor/PatternMidi.h"
#include "sequencer/SequencerRig.h"
#include "sequencer/StepDetails.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace marrow;

namespace
{
// These index the rows of a Pattern. Through the general MIDI map they come out as notes 36 and
// 38.
constexpr int bd = 0;
constexpr int sd = 1;

// A note-on joined with its note-off, in ticks of the file. Equality covers the four fields, so a
// wrong length fails a test as surely as a wrong tick.
struct Note
{
    int tick;
    int note;
    int velocity;
    int length;

    bool operator==(const Note&) const = default;
};

// Lets gtest print a mismatch readably: {60, 36, 75, 60} becomes "36@60 v75 for 60".
std::ostream& operator<<(std::ostream& out, const Note& n)
{
    return out << n.note << "@" << n.tick << " v" << n.velocity << " for " << n.length;
}

struct ReadNotes
{
    int ticksPerQuarter = 0;
    int end = 0;
    std::vector<Note> notes; // in the order of their note-ons
};

// Pairs each note-off with the latest open note-on of the same note number. Where two hits touch,
// as 0..60 and 60..120, this works only if the file puts the note-off at 60 before the note-on;
// the other way round the first note would keep length -1 and the second would get 0.
ReadNotes readNotes(const juce::MemoryBlock& file)
{
    const auto read = tavrotest::readWithJuce(file);
    EXPECT_TRUE(read.ok);
    ReadNotes result;
    result.ticksPerQuarter = read.timeFormat;
    // Without a tempo track and a drum track there is nothing to read; end stays 0 and the
    // caller's own checks fail.
    if (read.tracks.size() != 2)
        return result;
    std::map<int, std::size_t> sounding;
    for (const auto& event : read.tracks[1])
    {
        const int status = event.bytes[0] & 0xF0;
        if (status == 0x90)
        {
            // Holds an index, not a pointer, because push_back may move the notes.
            sounding[event.bytes[1]] = result.notes.size();
            result.notes.push_back({event.tick, event.bytes[1], event.bytes[2], -1});
        }
        else if (status == 0x80 && sounding.count(event.bytes[1]) != 0)
        {
            auto& note = result.notes[sounding[event.bytes[1]]];
            note.length = event.tick - note.tick;
            sounding.erase(event.bytes[1]);
        }
        else if (event.bytes == std::vector<std::uint8_t>{0xFF, 0x2F, 0x00})
            result.end = event.tick;
    }
    return result;
}

PatternNoteMap generalMidi()
{
    return [](int index) { return noteForInstrument(index, true); };
}

Pattern withVelocities(Pattern p, int velocity)
{
    for (auto& row : p.vel)
        row.fill(static_cast<std::uint8_t>(velocity));
    return p;
}

// Returns a reference into p, so a test can set a single field in place.
StepDetail& detail(Pattern& p, int lane, int step)
{
    return p.details[static_cast<std::size_t>(lane)][static_cast<std::size_t>(step)];
}

// Works on a normalised copy, so the caller's pattern stays as it was. No bar count is passed: the
// writer settles the length itself.
juce::MemoryBlock fileOf(const Pattern& pattern, double swing = 0.5, std::uint64_t seed = 0)
{
    Pattern p = pattern;
    normalise(p);
    return writePatternMidi(makePatternExport(p, 120.0, swing, false, seed), generalMidi());
}
} // namespace

TEST(PatternMidiDetails, RatchetsAndTimingAreNotesWhereTheySound)
{
    // 1/16 at 960 ticks a quarter: 240 ticks a step, 10 a 24th of it.
    Pattern p = withVelocities({}, 100);
    // Step 0 splits its 240 ticks into four hits 60 apart, falling from 100 by quarters. Step 4 is
    // 60 ticks late (960 + 60), step 8 is 120 early (1920 - 120). Step 13 starts at 3120 - 30 =
    // 3090 with three hits 80 apart, rising by thirds.
    p.steps[bd] = 1u | 1u << 4 | 1u << 8 | 1u << 13;
    detail(p, bd, 0).ratchet = ratchetCode(4, RatchetRamp::falling);
    detail(p, bd, 4).timing = 6;
    detail(p, bd, 8).timing = -12;
    detail(p, bd, 13).ratchet = ratchetCode(3, RatchetRamp::rising);
    detail(p, bd, 13).timing = -3;
    const auto read = readNotes(fileOf(p));
    EXPECT_EQ(read.ticksPerQuarter, 960);
    EXPECT_EQ(read.end, 3840);
    EXPECT_EQ(read.notes, (std::vector<Note>{{0, 36, 100, 60},
                                             {60, 36, 75, 60},
                                             {120, 36, 50, 60},
                                             {180, 36, 25, 60},
                                             {1020, 36, 100, 60},
                                             {1800, 36, 100, 60},
                                             {3090, 36, 33, 60},
                                             {3170, 36, 67, 60},
                                             {3250, 36, 100, 60}}));
}

TEST(PatternMidiDetails, SwungRatchetsFillTheirOwnStepAndTheLoopWrapsAroundItsEnd)
{
    // Swing 0.75: odd steps 120 ticks late and 120 long.
    Pattern p = withVelocities({}, 90);
    p.steps[sd] = 1u | 1u << 1 | 1u << 15;
    // Six 24ths are 60 ticks, so the hit lands at 3840 - 60 = 3780, and the note at tick 0 is step
    // 15's, not this one's.
    detail(p, sd, 0).timing = -6;                                 // the next pass's sounds at the end
    detail(p, sd, 1).ratchet = ratchetCode(2, RatchetRamp::flat); // 360 and 420, 60 long
    detail(p, sd, 15).timing = 12;                                // 3720 + 120: where the loop begins again
    const auto read = readNotes(fileOf(p, 0.75));
    EXPECT_EQ(read.end, 3840);
    EXPECT_EQ(read.notes,
              (std::vector<Note>{{0, 38, 90, 60}, {360, 38, 90, 60}, {420, 38, 90, 60}, {3780, 38, 90, 60}}));
}

TEST(PatternMidiDetails, ConditionsPlayOverAsManyPassesAsTheyNeed)
{
    // 96 ticks a quarter (nothing moves off the grid): 24 a step, 384 a bar.
    Pattern p = withVelocities({}, 100);
    // The 1:4 ratio needs four passes, which sets the file's length, and sounds in the first
    // alone. Step 4 skips the first pass and then plays at 384 + 96 = 480, 864 and 1248.
    p.steps[bd] = 1u | 1u << 4 | 1u << 8;
    detail(p, bd, 0).condition = ratioCondition(1, 4);
    detail(p, bd, 4).condition = conditionCode(StepCondition::notFirst);
    detail(p, bd, 8).condition = conditionCode(StepCondition::fill); // no fills in the file
    const auto read = readNotes(fileOf(p));
    EXPECT_EQ(read.ticksPerQuarter, 96);
    EXPECT_EQ(read.end, 4 * 384);
    std::vector<int> ticks;
    for (const auto& note : read.notes)
        ticks.push_back(note.tick);
    EXPECT_EQ(ticks, (std::vector<int>{0, 480, 864, 1248}));
}

TEST(PatternMidiDetails, ChanceFollowsTheSeed)
{
    Pattern p = withVelocities({}, 100);
    p.steps[bd] = 0xFFFF;
    for (auto& d : p.details[bd])
        d.probability = 50;
    const auto notesOf = [&p](std::uint64_t seed) {
        std::vector<int> ticks;
        for (const auto& note : readNotes(fileOf(p, 0.5, seed)).notes)
            ticks.push_back(note.tick);
        return ticks;
    };
    // Each call writes the file afresh, so equal lists mean that chance depends on the seed and
    // nothing else.
    EXPECT_EQ(notesOf(5), notesOf(5));
    EXPECT_NE(notesOf(5), notesOf(6));
    // Had the chance been ignored, the sixteen steps would give at least sixteen notes.
    EXPECT_GT(notesOf(5).size(), 2u);
    EXPECT_LT(notesOf(5).size(), 14u);
}

// Three bars (the snare's twelve steps four times) of two lanes with every kind of detail, as the file writes them
// and as the sequencer plays them from a start (a tick at 960 a quarter is
// 25 frames at 120 bpm and 48000 Hz).
TEST(PatternMidiDetails, TheFileHoldsWhatTheSequencerPlays)
{
    Pattern p = withVelocities({}, 100);
    p.steps[bd] = 0x5555;
    p.steps[sd] = 0xFFFF;
    p.length[sd] = 12;
    for (int step = 0; step < 16; ++step)
    {
        auto& b = detail(p, bd, step);
        b.probability = static_cast<std::uint8_t>(40 + 4 * step);
        b.ratchet = step % 3 == 0 ? ratchetCode(3, RatchetRamp::rising) : 1;
        auto& s = detail(p, sd, step);
        // The 3:4 ratio on the twelve-step lane takes 4 x 12 = 48 steps to come round, which makes
        // the three bars asserted below.
        s.condition =
            step % 4 == 1 ? ratioCondition(3, 4) : (step % 4 == 2 ? conditionCode(StepCondition::previous) : 0);
        s.probability = step % 4 == 1 ? 70 : 100;
        // Even steps move up to four 24ths early, yet step 0 gets 0: an early first step would
        // wrap to the end of the file, while a sequencer just started has no pass before it.
        s.timing = static_cast<std::int8_t>(step % 2 == 0 ? -(step % 5) : 0);
    }
    constexpr std::uint64_t seed = 0xC0FFEE;
    normalise(p);
    const auto read = readNotes(fileOf(p, 0.5, seed));
    ASSERT_EQ(read.ticksPerQuarter, 960);
    ASSERT_EQ(read.end, 3 * 3840);

    seqtest::Rig rig;
    rig.loopRender = true;
    rig.edit([&](Pattern& live, SequencerSettings& s) {
        live = p;
        // Both sides need the same seed, or chance would pick different steps.
        s.seed = seed;
    });
    rig.store.play();
    // 11520 ticks x 25 = 288000 frames, so both sides cover the same three bars.
    const std::int64_t endFrames = std::int64_t{read.end} * 25;
    rig.runUntil(endFrames);

    std::vector<Note> played;
    // A hit carries no length, so 60 is filled in here and written over the file's lengths below;
    // lengths are not compared in this test.
    for (const auto& hit : rig.target.hits)
        played.push_back(
            {static_cast<int>(hit.frame / 25), noteForInstrument(instrumentForSlot(hit.slot), true), hit.velocity, 60});
    std::vector<Note> written = read.notes;
    // At one tick the sequencer and the file may list the two lanes in different orders; the note
    // number settles it.
    const auto byTime = [](const Note& a, const Note& b) {
        return std::tie(a.tick, a.note) < std::tie(b.tick, b.note);
    };
    std::sort(played.begin(), played.end(), byTime);
    std::sort(written.begin(), written.end(), byTime);
    for (auto& note : written)
        note.length = 60;
    EXPECT_EQ(written, played);
    // Keeps two nearly empty lists from passing as a match.
    EXPECT_GT(written.size(), 40u);
}
