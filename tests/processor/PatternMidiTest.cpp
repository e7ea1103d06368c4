/*
 * Checks the MIDI files written for drum patterns and songs. Tests build a PatternExport lane by
 * lane, or a Pattern that makePatternExport turns into one; writePatternMidi makes the file, and
 * helpers read it back through tavrotest::readWithJuce into events, ticks and the end of a track.
 * Later tests also play the same content through the sequencer rig and match its hits with the
 * notes. Unless a comment says otherwise, a quarter is 96 ticks, so a sixteenth is 24 and a bar
 * 384.
 */
#include "support/MidiEvents.h"

#include "catalogue/InstrumentTable.h"
#include "processor/PatternMidi.h"
#include "sequencer/BusyPattern.h"
#include "sequencer/PatternCycle.h"
#include "sequencer/SequencerRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

using namespace marrow;
using tavrotest::MidiEvent;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Instrument numbers, which index the lanes of a PatternExport and go into the note maps. The rows
// of a Pattern go by slot instead, so tests that fill a Pattern convert with slotForInstrument
// first.
enum Instrument
{
    bd = 0,
    sd = 1,
    lt = 2,
    chh = 7,
    cr = 9
};

// Steps are written as 1, a plain hit; 2 would be an accented one. A step at or past length is
// stored all the same, which lets a test show that it does not sound. Each step must lie within
// the steps array, as nothing checks it here.
ExportLane lane(const std::vector<int>& on, int length = 16, double beatsPerStep = 0.25, bool swung = true)
{
    ExportLane result;
    for (const int step : on)
        result.steps[static_cast<std::size_t>(step)] = 1;
    result.velocities.fill(110);
    result.length = length;
    result.beatsPerStep = beatsPerStep;
    result.swung = swung;
    return result;
}

PatternExport emptyPattern()
{
    PatternExport snapshot;
    for (std::size_t index = 0; index < snapshot.lanes.size(); ++index)
    {
        snapshot.lanes[index] = lane({});
        // Lanes 2 to 4 carry MIDI channels 2 to 4 for melodic toms; 0 marks a lane without such a
        // channel. The channel matters only once melodicToms is on and a step has a pitch.
        snapshot.lanes[index].tomChannel = index >= 2 && index <= 4 ? static_cast<int>(index) : 0;
    }
    return snapshot;
}

PatternNoteMap generalMidi()
{
    return [](int index) { return noteForInstrument(index, true); };
}

// The two maps disagree on some lanes, which tells them apart in the tom cases: lane 2 is 38 here
// and 41 in general MIDI.
PatternNoteMap drumRack()
{
    return [](int index) { return noteForInstrument(index, false); };
}

Bytes bytesOf(const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*>(block.getData());
    return Bytes(data, data + block.getSize());
}

// A chunk is four tag characters, the body's size as 32 bits with the highest byte first, then the
// body. A body of 300 bytes gets the size bytes 0, 0, 1, 44.
Bytes chunk(const char* tag, const Bytes& body)
{
    Bytes out(tag, tag + 4);
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Takes ints so that values such as 0x99 need no cast where they are listed; each is cut to its
// low byte.
void append(Bytes& out, std::initializer_list<int> bytes)
{
    for (const int b : bytes)
        out.push_back(static_cast<std::uint8_t>(b));
}

// Adds neither a length nor a terminator: the caller writes the length byte first, 5 for "Tavro"
// and 11 for "Tavro drums".
void appendText(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// The notes of the drum track as (tick, status, note, velocity), note-ons
// and note-offs in file order.
std::vector<MidiEvent> channelEvents(const juce::MemoryBlock& file)
{
    const auto read = tavrotest::readWithJuce(file);
    EXPECT_TRUE(read.ok);
    std::vector<MidiEvent> events;
    // Tests go on to index the result, so they assert its size first; a file with the wrong tracks
    // then stops them instead of being read out of bounds.
    if (read.tracks.size() != 2)
        return events;
    for (const auto& event : read.tracks[1])
        if (event.bytes[0] < 0xF0)
            events.push_back(event);
    return events;
}

// Masks off the channel, so melodic toms count as well as channel 10.
std::vector<int> noteOnTicks(const juce::MemoryBlock& file)
{
    std::vector<int> ticks;
    for (const auto& event : channelEvents(file))
        if ((event.bytes[0] & 0xF0) == 0x90)
            ticks.push_back(event.tick);
    return ticks;
}

// Gives -1 when the track is missing or empty or does not close with an end-of-track event, a
// value no expected end can equal.
int endTick(const juce::MemoryBlock& file, int track)
{
    const auto read = tavrotest::readWithJuce(file);
    if (static_cast<int>(read.tracks.size()) <= track || read.tracks[static_cast<std::size_t>(track)].empty())
        return -1;
    const auto& last = read.tracks[static_cast<std::size_t>(track)].back();
    return last.bytes == Bytes{0xFF, 0x2F, 0x00} ? last.tick : -1;
}
} // namespace

TEST(PatternMidi, OneBarKickFileByteForByte)
{
    auto snapshot = emptyPattern();
    snapshot.lanes[bd] = lane({0, 4, 8, 12});

    // The header body is 6 bytes: format 1, two tracks, 96 ticks a quarter.
    Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96};
    Bytes tempo;
    append(tempo, {0x00, 0xFF, 0x03, 5});
    appendText(tempo, "Tavro");
    append(tempo, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});       // 500000 us per quarter
    append(tempo, {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}); // 4/4
    // Delta times are written seven bits a byte with the top bit set on all but the last: 0x83
    // 0x00 is 3 x 128 + 0 = 384.
    append(tempo, {0x83, 0x00, 0xFF, 0x2F, 0x00});                   // end at 384
    Bytes drums;
    append(drums, {0x00, 0xFF, 0x03, 11});
    appendText(drums, "Tavro drums");
    // Each note writes its status byte in full, with no running status, and ends with a real
    // note-off 6 ticks later.
    append(drums, {0x00, 0x99, 36, 110, 0x06, 0x89, 36, 0});
    for (int i = 0; i < 3; ++i)
        append(drums, {90, 0x99, 36, 110, 0x06, 0x89, 36, 0});
    append(drums, {90, 0xFF, 0x2F, 0x00});
    const auto tempoChunk = chunk("MTrk", tempo);
    const auto drumChunk = chunk("MTrk", drums);
    expected.insert(expected.end(), tempoChunk.begin(), tempoChunk.end());
    expected.insert(expected.end(), drumChunk.begin(), drumChunk.end());

    EXPECT_EQ(bytesOf(writePatternMidi(snapshot, generalMidi())), expected);
}

TEST(PatternMidi, EventsAtTheSameTickKeepTheirLaneOrder)
{
    // The lanes are filled in reverse on purpose: the order in the file has to come from the lane
    // index.
    auto snapshot = emptyPattern();
    snapshot.lanes[sd] = lane({0});
    snapshot.lanes[bd] = lane({0});
    const std::vector<MidiEvent> expected = {
        {0, {0x99, 36, 110}}, {0, {0x99, 38, 110}}, {6, {0x89, 36, 0}}, {6, {0x89, 38, 0}}};
    EXPECT_EQ(channelEvents(writePatternMidi(snapshot, generalMidi())), expected);
}

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
// The last field is the expected length in bars.
struct BarsCase
{
    const char* name;
    int length;
    double beatsPerStep;
    std::vector<int> on;
    int bars;
};

class PatternMidiBars : public testing::TestWithParam<BarsCase>
{};

TEST_P(PatternMidiBars, FileEndsAfterTheLongestLoopWithAStep)
{
    const auto& c = GetParam();
    auto snapshot = emptyPattern();
    // A lane that always sounds and fills one bar, so the expected length is never below 1 and
    // only the other lane can raise it.
    snapshot.lanes[sd] = lane({0, 4}); // one bar
    snapshot.lanes[bd] = lane(c.on, c.length, c.beatsPerStep);
    const auto file = writePatternMidi(snapshot, generalMidi());
    // The count and the two end-of-track ticks are checked together, because the tempo track must
    // run as long as the drum track.
    EXPECT_EQ(patternMidiBars(snapshot), c.bars);
    EXPECT_EQ(endTick(file, 0), c.bars * 384);
    EXPECT_EQ(endTick(file, 1), c.bars * 384);
}

// Length times beats per step, over four beats and rounded up: 20 triplets are 6.67 beats, so 2
// bars; 17 eighths are 8.5 beats, so 3. A lane without a step inside its length does not count: 64
// empty quarters stay at 1 bar, and so does step 20 of a 16-step lane that would otherwise ask for
// 4.
INSTANTIATE_TEST_SUITE_P(
    Lanes, PatternMidiBars,
    testing::Values(BarsCase{"sixteenths64", 64, 0.25, {63}, 4}, BarsCase{"quarters64", 64, 1.0, {0}, 16},
                    BarsCase{"quarters64Empty", 64, 1.0, {}, 1}, BarsCase{"stepBeyondLength", 16, 1.0, {20}, 1},
                    BarsCase{"triplets20", 20, 1.0 / 3.0, {0}, 2}, BarsCase{"thirtySeconds64", 64, 0.125, {5}, 2},
                    BarsCase{"eighths17", 17, 0.5, {0}, 3}),
    [](const testing::TestParamInfo<BarsCase>& row) { return std::string(row.param.name); });

TEST(PatternMidi, EmptyPatternIsOneBarOfMetaEvents)
{
    const auto file = writePatternMidi(emptyPattern(), generalMidi());
    const auto read = tavrotest::readWithJuce(file);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.fileType, 1);
    EXPECT_EQ(read.timeFormat, 96);
    ASSERT_EQ(read.tracks.size(), 2u);
    EXPECT_EQ(read.tracks[1].size(), 2u) << "track name and end of track only";
    EXPECT_EQ(endTick(file, 1), 384);
}

TEST(PatternMidi, SwingShiftsOddStepsOfStraightLanesOnly)
{
    auto snapshot = emptyPattern();
    snapshot.swing = 0.75;
    snapshot.lanes[chh] = lane({0, 1, 2, 3});
    // A step is 96 / 6 = 16 ticks, so the lane repeats after 256 and its second pass is cut off by
    // the end of the bar at 384.
    snapshot.lanes[bd] = lane({0, 1, 2, 3}, 16, 1.0 / 6.0, false); // sixteenth triplets
    const auto events = channelEvents(writePatternMidi(snapshot, generalMidi()));
    std::vector<int> hat, kick;
    for (const auto& event : events)
        if (event.bytes[0] == 0x99)
            (event.bytes[1] == 42 ? hat : kick).push_back(event.tick);
    EXPECT_EQ(hat, (std::vector<int>{0, 36, 48, 84})) << "odd sixteenths 12 ticks late";
    EXPECT_EQ(kick, (std::vector<int>{0, 16, 32, 48, 256, 272, 288, 304})) << "not shifted, looping after 16 steps";

    snapshot.swing = 0.6; // 0.2 x 24 = 4.8 ticks, rounded
    // Silences the kick, so that noteOnTicks, which does not look at the note, sees the hat alone.
    // Its odd steps fall at 28.8 and 76.8 and round to 29 and 77.
    snapshot.lanes[bd] = lane({});
    EXPECT_EQ(noteOnTicks(writePatternMidi(snapshot, generalMidi())), (std::vector<int>{0, 29, 48, 77}));
}

TEST(PatternMidi, ShortLanesLoopUpToTheEnd)
{
    auto snapshot = emptyPattern();
    snapshot.lanes[sd] = lane({0}); // one bar
    // Twelve steps repeat after 288 ticks. In the second pass step 11 would fall at 552, beyond
    // the bar, so only step 0 sounds again.
    snapshot.lanes[bd] = lane({0, 11}, 12);
    std::vector<int> kick;
    for (const auto& event : channelEvents(writePatternMidi(snapshot, generalMidi())))
        if (event.bytes[0] == 0x99 && event.bytes[1] == 36)
            kick.push_back(event.tick);
    EXPECT_EQ(kick, (std::vector<int>{0, 11 * 24, 12 * 24})) << "steps 0..11, then 0..3 again";
}

struct VelocityCase
{
    int velocity;
    bool accented;
    int written;
};

TEST(PatternMidi, AccentsRaiseTheVelocity)
{
    // An accent adds 17 and the sum is then held to 1..127: 109 gives 126, while 127 stays put.
    // The floor matters because a note-on with velocity 0 means note-off in MIDI. An accented 0
    // gives 17, not 18, so the floor comes after the accent.
    const VelocityCase cases[] = {{100, false, 100}, {100, true, 117}, {109, true, 126}, {110, true, 127},
                                  {127, true, 127},  {0, false, 1},    {0, true, 17},    {200, false, 127}};
    for (const auto& c : cases)
    {
        auto snapshot = emptyPattern();
        snapshot.lanes[bd] = lane({0});
        snapshot.lanes[bd].velocities[0] = static_cast<std::uint8_t>(c.velocity);
        // Step values: 1 is plain, 2 accented.
        snapshot.lanes[bd].steps[0] = c.accented ? 2 : 1;
        const auto events = channelEvents(writePatternMidi(snapshot, generalMidi()));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].bytes[2], c.written) << c.velocity << (c.accented ? " accented" : " plain");
    }
}

// One step on the low tom lane: the settings, the step's pitch offset in semitones, and the
// note-on status and note expected for it.
struct TomCase
{
    bool melodic;
    bool generalMidiMap;
    int offset;
    int status;
    int note;
};

TEST(PatternMidi, MelodicTomsPlayPitchesOnTheirOwnChannel)
{
    // With melodic toms on, an offset other than 0 plays 60 plus the offset on the lane's own
    // channel, whichever map is in use: 5 gives 65, -1 gives 59. The offset is held to 24 either
    // way, so -30 gives 36 and 40 gives 84. Offset 0, or melodic toms off, leaves the mapped note
    // on channel 10.
    const TomCase cases[] = {
        {true, true, 5, 0x91, 65},   {true, true, 0, 0x99, 41},  {true, false, 0, 0x99, 38},
        {false, true, 5, 0x99, 41},  {true, true, 24, 0x91, 84}, {true, true, -24, 0x91, 36},
        {true, true, -30, 0x91, 36}, {true, true, 40, 0x91, 84}, {true, false, -1, 0x91, 59},
    };
    for (const auto& c : cases)
    {
        auto snapshot = emptyPattern();
        snapshot.melodicToms = c.melodic;
        snapshot.lanes[lt] = lane({0});
        snapshot.lanes[lt].tomChannel = 2;
        snapshot.lanes[lt].pitches[0] = static_cast<std::int8_t>(c.offset);
        const auto events = channelEvents(writePatternMidi(snapshot, c.generalMidiMap ? generalMidi() : drumRack()));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0],
                  (MidiEvent{0, {static_cast<std::uint8_t>(c.status), static_cast<std::uint8_t>(c.note), 110}}))
            << "offset " << c.offset;
        // 0x91 becomes 0x81: the note-off has to name the same channel and note, or the note would
        // hang.
        EXPECT_EQ(events[1],
                  (MidiEvent{6, {static_cast<std::uint8_t>(c.status - 0x10), static_cast<std::uint8_t>(c.note), 0}}));
    }
}

TEST(PatternMidi, LanesWithoutANoteAreLeftOut)
{
    auto snapshot = emptyPattern();
    for (auto& each : snapshot.lanes)
        each = lane({0});
    // Gives both kinds of unusable note: 128, just above MIDI's range, for lane 1 and -1 for the
    // other odd lanes. Either way the lane is dropped whole, with no clamping to 127 or 0.
    const auto onlyEvenLanes = [](int index) { return index % 2 == 0 ? 60 + index : (index == 1 ? 128 : -1); };
    std::vector<int> notes;
    for (const auto& event : channelEvents(writePatternMidi(snapshot, onlyEvenLanes)))
        if (event.bytes[0] == 0x99)
            notes.push_back(event.bytes[1]);
    EXPECT_EQ(notes, (std::vector<int>{60, 62, 64, 66, 68, 70}));
}

TEST(PatternMidi, NotesEndSixTicksLaterOrAtTheEnd)
{
    auto snapshot = emptyPattern();
    snapshot.lanes[cr] = lane({15});
    const auto events = channelEvents(writePatternMidi(snapshot, generalMidi()));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].tick, 360);
    EXPECT_EQ(events[1].tick, 366);

    // A lane whose loop does not divide the bar: its last note starts at
    // 380 and is cut at the end, 384.
    snapshot.lanes[cr] = lane({0}, 4, 0.99, false);
    // The loop is 4 x 0.99 x 96 = 380.16 ticks, rounded to 380. Six ticks on would be 386, past
    // the end of the track.
    const auto cut = channelEvents(writePatternMidi(snapshot, generalMidi()));
    ASSERT_EQ(cut.size(), 4u);
    EXPECT_EQ(cut[2].tick, 380);
    EXPECT_EQ(cut[3].tick, 384);
}

struct TempoCase
{
    double bpm;
    std::uint32_t microseconds;
};

TEST(PatternMidi, TempoEventFromTheBpm)
{
    // Microseconds are 60000000 over the BPM, rounded: 97.3 gives 616649.5 and so 616650. From
    // 1000 BPM up the value stays at 60000. At 0.5 BPM it would be 120000000, more than the
    // event's three bytes can hold, so the largest such value is written.
    const TempoCase cases[] = {{120.0, 500000}, {128.0, 468750}, {97.3, 616650},  {300.0, 200000},
                               {1000.0, 60000}, {5000.0, 60000}, {30.0, 2000000}, {0.5, 0xFFFFFF}};
    for (const auto& c : cases)
    {
        auto snapshot = emptyPattern();
        snapshot.bpm = c.bpm;
        const auto read = tavrotest::readWithJuce(writePatternMidi(snapshot, generalMidi()));
        ASSERT_EQ(read.tracks.size(), 2u);
        // The track's name comes first, so the tempo is the second event: 0xFF 0x51 0x03 and then
        // three bytes, highest first.
        const auto& tempo = read.tracks[0][1].bytes;
        ASSERT_EQ(tempo.size(), 6u);
        EXPECT_EQ((std::uint32_t{tempo[3]} << 16) | (std::uint32_t{tempo[4]} << 8) | tempo[5], c.microseconds) << c.bpm;
    }
}

namespace
{
// The note-on ticks of one note on channel 10.
std::vector<int> hitsOf(const juce::MemoryBlock& file, int note)
{
    std::vector<int> ticks;
    for (const auto& event : channelEvents(file))
        if (event.bytes[0] == 0x99 && event.bytes[1] == note)
            ticks.push_back(event.tick);
    return ticks;
}

// Ticks of a lane that sounds once a loop, from 0 up to but not including endTicks. loopTicks must
// be above 0, or the loop would not end.
std::vector<int> everyLoop(int loopTicks, int endTicks)
{
    std::vector<int> ticks;
    for (int tick = 0; tick < endTicks; tick += loopTicks)
        ticks.push_back(tick);
    return ticks;
}

// Empties the steps and the fill rows, so that a test hears only what it sets itself; lengths,
// rates and velocities keep their defaults.
Pattern clearedPattern()
{
    Pattern p;
    p.steps.fill(0);
    p.fill.fill(0);
    return p;
}

// The notes generalMidi() gives for the lanes below; a test that used another map would have to
// look for others.
constexpr int bassDrumNote = 36;
constexpr int snareNote = 38;
constexpr int closedHatNote = 42;
constexpr int clapNote = 39;
} // namespace

// Lanes of 16, 5 and 3 sixteenths meet again after 15 bars: the whole
// cycle, which the file holds when asked for it and by default, each lane
// looping its own steps all the way.
TEST(PatternMidi, TheWholeCycleHoldsEveryLaneUntilTheyRealign)
{
    Pattern p = clearedPattern();
    p.steps[slotForInstrument(bd)] = 1;
    p.steps[slotForInstrument(sd)] = 1;
    p.length[slotForInstrument(sd)] = 5;
    p.steps[slotForInstrument(chh)] = 1;
    p.length[slotForInstrument(chh)] = 3;
    const auto snapshot = makePatternExport(p, 120.0, 0.5, false);
    EXPECT_EQ(snapshot.cycleBars, 15);
    // The two counts differ: this one is the longest single lane loop, one bar of sixteen steps,
    // where the cycle needs 15 x 16 = 240 steps to be divisible by 16, 5 and 3.
    EXPECT_EQ(patternMidiBars(snapshot), 1);
    EXPECT_EQ(defaultExportBars(snapshot), 15);

    const auto file = writePatternMidi(snapshot, generalMidi(), defaultExportBars(snapshot));
    EXPECT_EQ(endTick(file, 0), 15 * 384);
    EXPECT_EQ(endTick(file, 1), 15 * 384);
    EXPECT_EQ(hitsOf(file, bassDrumNote), everyLoop(384, 15 * 384));
    EXPECT_EQ(hitsOf(file, snareNote), everyLoop(5 * 24, 15 * 384));
    EXPECT_EQ(hitsOf(file, closedHatNote), everyLoop(3 * 24, 15 * 384));

    // Leaving out the bar count is not the same as asking for defaultExportBars.
    EXPECT_EQ(endTick(writePatternMidi(snapshot, generalMidi()), 1), 384) << "the longest lane loop unless asked";
}

struct DefaultLengthCase
{
    const char* name;
    std::vector<int> lengths; // sixteenths, one lane each from the bass drum on
    int fillEvery;
    int expected;
};

TEST(PatternMidi, TheDefaultLengthIsTheWholeCycleUpToSixtyFourBars)
{
    // The cycle is the lowest common multiple of the lane loops, the bar and the fill interval: 15
    // bars with a fill every 4 give 60, and 16, 9 and 7 steps give 1008 steps, 63 bars. Lengths 13
    // and 7 would need 91 bars, over the limit, so the longest loop decides: one bar, or four when
    // a lane has 64 steps.
    const DefaultLengthCase cases[] = {
        {"oneBar", {16}, 0, 1},
        {"fifteenBars", {16, 5, 3}, 0, 15},
        {"sixtyBarsWithAFillEveryFour", {16, 5, 3}, 4, 60},
        {"sixtyThree", {16, 9, 7}, 0, 63},
        {"ninetyOneFallsBackToTheLongestLoop", {13, 7}, 0, 1},
        {"fallsBackToALongerLoop", {64, 13, 7}, 0, 4},
    };
    for (const auto& c : cases)
    {
        Pattern p = clearedPattern();
        for (std::size_t i = 0; i < c.lengths.size(); ++i)
        {
            p.steps[i] = 1;
            p.length[i] = c.lengths[i];
        }
        const auto snapshot = makePatternExport(p, 120.0, 0.5, false, 0, c.fillEvery);
        EXPECT_EQ(defaultExportBars(snapshot), c.expected) << c.name;
    }
}

TEST(PatternMidi, AFileHoldsAtMostSixtyFourBars)
{
    auto snapshot = emptyPattern();
    snapshot.lanes[bd] = lane({0});
    // Pairs of bars asked for and bars written. Asking for none or fewer still gives one bar.
    const std::pair<int, int> cases[] = {{64, 64}, {65, 64}, {1000, 64}, {33, 33}, {0, 1}, {-5, 1}};
    for (const auto& [asked, written] : cases)
        EXPECT_EQ(endTick(writePatternMidi(snapshot, generalMidi(), asked), 1), written * 384) << asked;
}

struct FillBarCase
{
    int every;
    double swing;
};

// With a fill every N bars, the last bar of every N holds the fill rows
// (sixteenths, swung on the odd ones, with their own velocities and
// accents) and none of the lanes' own steps: a lane's step is left out when
// its unswung place falls in a fill bar.
TEST(PatternMidi, FillBarsHoldTheFillRowsInsteadOfTheSteps)
{
    for (const auto& c : {FillBarCase{2, 0.5}, FillBarCase{4, 0.5}, FillBarCase{4, 0.75}, FillBarCase{16, 0.6}})
    {
        Pattern p = clearedPattern();
        const auto kick = static_cast<std::size_t>(slotForInstrument(bd));
        const auto clap = static_cast<std::size_t>(slotForInstrument(6));
        const auto triplets = static_cast<std::size_t>(slotForInstrument(sd));
        p.steps[kick] = ~std::uint64_t{0}; // every sixteenth
        p.steps[triplets] = ~std::uint64_t{0};
        // Twelve steps of a third of a beat make four beats, so this lane loops every bar, 32
        // ticks a step.
        p.length[triplets] = 12;
        p.rate[triplets] = 2; // eighth triplets: three a beat
        p.fill[clap] = (1u << 0) | (1u << 5) | (1u << 15);
        p.fillAccents[clap] = 1u << 5;
        p.fillVel[clap][0] = 60;
        p.fillVel[clap][5] = 80;
        p.fillVel[clap][15] = 100;
        // Two rounds of the interval, so that the fill is seen to come back and the lanes to
        // resume after the first one.
        const int bars = 2 * c.every;
        const auto snapshot = makePatternExport(p, 120.0, c.swing, false, 0, c.every);
        const auto file = writePatternMidi(snapshot, generalMidi(), bars);

        // With a fill every 4 bars, sixteenths 48 to 63 are bar 3, the last of the four, and so a
        // fill bar.
        const auto fillBar = [&c](int sixteenth) { return (sixteenth / 16) % c.every == c.every - 1; };
        // The tick is rounded after the swing is worked out: at 0.6 an odd sixteenth is 4.8 ticks
        // late, written as 5.
        const auto swung = [&c](int sixteenth) {
            return sixteenth * 24
                   + static_cast<int>(std::llround((sixteenth % 2 != 0 ? 2.0 * c.swing - 1.0 : 0.0) * 24));
        };
        std::vector<int> kicks, tripletHits, claps;
        std::vector<int> clapVelocities;
        for (int s = 0; s < bars * 16; ++s)
        {
            if (!fillBar(s))
                kicks.push_back(swung(s));
            else if (const int g = s % 16; g == 0 || g == 5 || g == 15)
            {
                claps.push_back(swung(s));
                // The accent on step 5 raises its 80 by 17 to 97.
                clapVelocities.push_back(g == 0 ? 60 : g == 5 ? 97 : 100);
            }
        }
        for (int k = 0; k < bars * 12; ++k)
            if (!fillBar(k * 4 / 3)) // the sixteenth a triplet falls in
                tripletHits.push_back(k * 32);
        EXPECT_EQ(hitsOf(file, bassDrumNote), kicks) << "every " << c.every << ", swing " << c.swing;
        EXPECT_EQ(hitsOf(file, snareNote), tripletHits) << "every " << c.every;
        EXPECT_EQ(hitsOf(file, clapNote), claps) << "every " << c.every << ", swing " << c.swing;
        std::vector<int> velocities;
        for (const auto& event : channelEvents(file))
            if (event.bytes[0] == 0x99 && event.bytes[1] == clapNote)
                velocities.push_back(event.bytes[2]);
        EXPECT_EQ(velocities, clapVelocities);
    }
}

TEST(PatternMidi, FillStepsOfTheTomsKeepTheirPitches)
{
    Pattern p = clearedPattern();
    const auto lowTom = static_cast<std::size_t>(slotForInstrument(lt));
    // Fill steps 0 and 1. With a fill every 2 bars they sound in the second bar, at 384 and 408.
    // Only step 0 has a pitch, so it plays 60 + 7 = 67 on channel 2, while step 1 stays on the
    // drum channel with the mapped note.
    p.fill[lowTom] = 0b11;
    p.fillPitch[lowTom][0] = 7;
    const auto snapshot = makePatternExport(p, 120.0, 0.5, true, 0, 2);
    const auto events = channelEvents(writePatternMidi(snapshot, generalMidi(), 2));
    std::vector<MidiEvent> ons;
    for (const auto& event : events)
        if ((event.bytes[0] & 0xF0) == 0x90)
            ons.push_back(event);
    const std::vector<MidiEvent> expected = {{384, {0x91, 67, 110}}, {408, {0x99, 41, 110}}};
    EXPECT_EQ(ons, expected);
}

// The file plays what the sequencer plays: busy patterns (every rate, odd
// lengths, accents, fills every two or four bars, swing) rendered by the
// sequencer at 120 BPM and 48000 Hz, where a tick is 250 frames, give the
// file's notes at the frames of their ticks (to the half tick a tick rounds
// to), lane for lane and velocity for velocity.
TEST(PatternMidi, TheFileHoldsWhatTheSequencerPlays)
{
    constexpr int bars = 8;
    constexpr std::int64_t framesPerTick = 250;
    for (const std::uint64_t seed : {5u, 12u, 40u})
        for (const int every : {0, 2, 4})
        {
            Pattern p = seqtest::busyPattern(seed);
            // Ratchets and shifted steps would switch the file to 960 ticks a quarter, and 250
            // frames a tick would no longer hold.
            p.details = Pattern{}.details;
            p.fillDetails = Pattern{}.fillDetails;
            normalise(p);
            seqtest::Rig rig;
            // Swing and fill interval are given twice, here to the rig and below to the export,
            // and have to agree.
            rig.fillEveryBars = every;
            rig.edit([&p](Pattern& pattern, SequencerSettings& settings) {
                pattern = p;
                settings.swing = 0.6;
                settings.playRequest = true;
            });
            // A bar is four beats of 24000 frames at this tempo.
            rig.runUntil(bars * 96000);

            // Slot and velocity come before the time in both lists, so that a tick's rounding
            // cannot reorder hits of different lanes and the two sorted lists pair up one to one.
            std::vector<std::tuple<int, int, int>> played; // slot, velocity, frame
            for (const auto& hit : rig.target.hits)
                played.emplace_back(hit.slot, hit.velocity, static_cast<int>(hit.frame));
            std::sort(played.begin(), played.end());

            const auto snapshot = makePatternExport(p, 120.0, 0.6, false, 0, every);
            std::vector<std::tuple<int, int, int>> written;
            for (const auto& event : channelEvents(writePatternMidi(snapshot, generalMidi(), bars)))
                if (event.bytes[0] == 0x99)
                    written.emplace_back(slotForInstrument(instrumentForNote(event.bytes[1], true)), event.bytes[2],
                                         event.tick);
            std::sort(written.begin(), written.end());

            EXPECT_GT(played.size(), 200u);
            // ASSERT, because the loop below indexes both lists by the size of one.
            ASSERT_EQ(written.size(), played.size()) << "seed " << seed << ", fill every " << every;
            for (std::size_t i = 0; i < played.size(); ++i)
            {
                const auto [slot, velocity, frame] = played[i];
                const auto [writtenSlot, writtenVelocity, tick] = written[i];
                EXPECT_EQ(writtenSlot, slot);
                EXPECT_EQ(writtenVelocity, velocity);
                // At swing 0.6 step 1 sounds at 28.8 ticks, frame 7200, and is written at tick 29,
                // frame 7250: 50 off, within the 125 allowed.
                EXPECT_LE(std::abs(frame - tick * framesPerTick), framesPerTick / 2)
                    << "seed " << seed << ", slot " << slot << " at frame " << frame;
            }
        }
}

namespace
{
// A bank of three busy patterns (lengths cut so that each repeats within a
// bar or two) and a chain through them.
SequencerContent busySongContent()
{
    SequencerContent content;
    for (int slot = 0; slot < 3; ++slot)
    {
        Pattern p = seqtest::busyPattern(7 + static_cast<std::uint64_t>(slot) * 5);
        p.details = Pattern{}.details;
        p.fillDetails = Pattern{}.fillDetails;
        for (auto& length : p.length)
            length = 1 + (length - 1) % 24;
        normalise(p);
        content.pattern(slot) = p;
    }
    // Entries hold a slot and its number of repeats: slot 1 twice, slot 0 once, slot 2 three
    // times, then slot 1 once more, so a slot also returns after others have played.
    content.song.count = 4;
    content.song.entries[0] = {1, 2};
    content.song.entries[1] = {0, 1};
    content.song.entries[2] = {2, 3};
    content.song.entries[3] = {1, 1};
    // The song has to stop after its last entry, or it would have no length to write.
    content.song.loop = false;
    content.settings.swing = 0.58;
    return content;
}
} // namespace

// One pass through the song as the sequencer plays it in song mode: every
// repeat of every entry with its lanes starting afresh, the fills every
// four bars counted from the song's start; each of the file's notes at the
// frame of its tick (to the half tick), lane and velocity alike.
TEST(PatternMidi, TheSongsFileHoldsWhatTheSequencerPlaysInSongMode)
{
    constexpr std::int64_t framesPerTick = 250; // 120 BPM at 48000 Hz
    const auto content = busySongContent();
    const auto song = makeSongExport(content, 120.0, false, 4);
    const auto bars = songMidiBars(song);
    // Adds up repeats times the bars of one repeat, as a check on songMidiBars that walks the
    // entries independently.
    std::int64_t expectedBars = 0;
    for (int e = 0; e < content.song.count; ++e)
        expectedBars += content.song.entries[static_cast<std::size_t>(e)].repeats
                        * patternRepeatBars(content.pattern(content.song.entries[static_cast<std::size_t>(e)].slot));
    EXPECT_EQ(bars, expectedBars);
    // With fills every four bars, anything shorter would leave out the return to the lanes' own
    // steps after a fill.
    ASSERT_GT(bars, 4);

    seqtest::Rig rig;
    rig.fillEveryBars = 4;
    rig.blockSize = 300;
    // The rig gets the same three patterns, song and swing as the export, and song mode is
    // switched on before play.
    for (int slot = 0; slot < 3; ++slot)
        rig.store.editSlot(slot, [&](Pattern& p) { p = content.pattern(slot); });
    rig.store.editSong([&](Song& s) { s = content.song; });
    rig.store.editSettings([&](SequencerSettings& s) {
        s.swing = content.settings.swing;
        s.songMode = true;
    });
    rig.store.play();
    // Runs half a bar past the song's end, so that a sequencer that played on would show up as
    // extra hits.
    rig.runUntil(bars * 96000 + 48000);

    std::vector<std::tuple<int, int, int>> played;
    for (const auto& hit : rig.target.hits)
        played.emplace_back(hit.slot, hit.velocity, static_cast<int>(hit.frame));
    std::sort(played.begin(), played.end());

    const auto file = writeSongMidi(song, generalMidi());
    EXPECT_EQ(endTick(file, 1), bars * 384);
    std::vector<std::tuple<int, int, int>> written;
    for (const auto& event : channelEvents(file))
        if (event.bytes[0] == 0x99)
            written.emplace_back(slotForInstrument(instrumentForNote(event.bytes[1], true)), event.bytes[2],
                                 event.tick);
    std::sort(written.begin(), written.end());

    EXPECT_GT(played.size(), 300u);
    // Both lists are indexed together below, so a difference in size has to stop the test here.
    ASSERT_EQ(written.size(), played.size());
    for (std::size_t i = 0; i < played.size(); ++i)
    {
        const auto [slot, velocity, frame] = played[i];
        const auto [writtenSlot, writtenVelocity, tick] = written[i];
        EXPECT_EQ(writtenSlot, slot);
        EXPECT_EQ(writtenVelocity, velocity);
        EXPECT_LE(std::abs(frame - tick * framesPerTick), framesPerTick / 2) << "slot " << slot << " at " << frame;
    }
}

TEST(PatternMidi, AnEmptyOrEndlessSongWritesNoFile)
{
    auto content = busySongContent();
    content.song.count = 0;
    // A song without entries gives an empty block rather than a file with no notes in it.
    EXPECT_TRUE(writeSongMidi(makeSongExport(content, 120.0, false, 0), generalMidi()).isEmpty());

    // Fills the song to its limits: 64 entries of 99 repeats.
    content.song.count = maxSongEntries;
    for (auto& entry : content.song.entries)
        entry = {0, maxRepeats};
    content.pattern(0).length[0] = 64;
    content.pattern(0).rate[0] = 0; // 16 bars a repeat: 64 x 99 x 16 bars in all
    const auto song = makeSongExport(content, 120.0, false, 0);
    // The bars are still counted in full, 101376 of them, though no file is written for so long a
    // song.
    EXPECT_EQ(songMidiBars(song), 64 * 99 * 16);
    EXPECT_TRUE(writeSongMidi(song, generalMidi()).isEmpty());
}
