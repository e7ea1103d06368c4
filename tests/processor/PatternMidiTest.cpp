/*
 * Checks the standard MIDI file that writePatternMidi makes from a pattern snapshot. A test starts
 * from emptyPattern, replaces lanes with ones built by lane(), writes the file through a note map
 * and usually reads it back as events with JUCE; one test compares the raw bytes instead. The
 * first track holds name, tempo and time signature, the second the notes. Times are in ticks, 96
 * to a quarter note, so a sixteenth step is 24, a bar 384, and a written note lasts 6 unless the
 * file ends sooner.
 */
#include "support/MidiEvents.h"

#include "catalogue/InstrumentTable.h"
#include "processor/PatternMidi.h"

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

enum Instrument
{
    bd = 0,
    sd = 1,
    lt = 2,
    chh = 7,
    cr = 9
};

// Takes step indices, which must fit the steps array but may lie beyond length, as one of the bar
// cases needs. A step value of 1 is a plain note and 2 an accented one; the velocity is 110
// throughout, which the expected events rely on.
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
        // Lanes 2 to 4 take the channel of the same number, counted from 1, so lane 2 writes
        // status 0x91 when it plays pitches.
        snapshot.lanes[index].tomChannel = index >= 2 && index <= 4 ? static_cast<int>(index) : 0;
    }
    return snapshot;
}

PatternNoteMap generalMidi()
{
    return [](int index) { return noteForInstrument(index, true); };
}

PatternNoteMap drumRack()
{
    return [](int index) { return noteForInstrument(index, false); };
}

Bytes bytesOf(const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*>(block.getData());
    return Bytes(data, data + block.getSize());
}

// The size is written big-endian and leaves out the eight bytes of tag and size: the 29-byte tempo
// track below gives 0, 0, 0, 29. The tag must have at least four characters.
Bytes chunk(const char* tag, const Bytes& body)
{
    Bytes out(tag, tag + 4);
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void append(Bytes& out, std::initializer_list<int> bytes)
{
    for (const int b : bytes)
        out.push_back(static_cast<std::uint8_t>(b));
}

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
    // Without exactly two tracks the list stays empty, so the comparison in the test fails and no
    // missing track is read.
    if (read.tracks.size() != 2)
        return events;
    for (const auto& event : read.tracks[1])
        if (event.bytes[0] < 0xF0)
            events.push_back(event);
    return events;
}

std::vector<int> noteOnTicks(const juce::MemoryBlock& file)
{
    std::vector<int> ticks;
    for (const auto& event : channelEvents(file))
        if ((event.bytes[0] & 0xF0) == 0x90)
            ticks.push_back(event.tick);
    return ticks;
}

// Gives -1, which matches no expected tick, if the track is missing or empty or does not finish
// with an end-of-track event.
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

    Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96};
    Bytes tempo;
    append(tempo, {0x00, 0xFF, 0x03, 5});
    appendText(tempo, "Tavro");
    append(tempo, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});       // 500000 us per quarter
    append(tempo, {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}); // 4/4
    // Delta times use seven bits per byte: 0x83 0x00 is 3 x 128 + 0 = 384.
    append(tempo, {0x83, 0x00, 0xFF, 0x2F, 0x00});                   // end at 384
    Bytes drums;
    append(drums, {0x00, 0xFF, 0x03, 11});
    appendText(drums, "Tavro drums");
    append(drums, {0x00, 0x99, 36, 110, 0x06, 0x89, 36, 0});
    // The steps are 96 ticks apart and the note before has used 6, which leaves a delta of 90. The
    // last note ends at 288 + 6 = 294, so 90 more ticks reach the end at 384.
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
    auto snapshot = emptyPattern();
    snapshot.lanes[sd] = lane({0});
    snapshot.lanes[bd] = lane({0});
    // At equal ticks the lower lane comes first, for the note-ons and again for the note-offs.
    const std::vector<MidiEvent> expected = {
        {0, {0x99, 36, 110}}, {0, {0x99, 38, 110}}, {6, {0x89, 36, 0}}, {6, {0x89, 38, 0}}};
    EXPECT_EQ(channelEvents(writePatternMidi(snapshot, generalMidi())), expected);
}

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
    snapshot.lanes[sd] = lane({0, 4}); // one bar
    snapshot.lanes[bd] = lane(c.on, c.length, c.beatsPerStep);
    const auto file = writePatternMidi(snapshot, generalMidi());
    EXPECT_EQ(patternMidiBars(snapshot), c.bars);
    EXPECT_EQ(endTick(file, 0), c.bars * 384);
    EXPECT_EQ(endTick(file, 1), c.bars * 384);
}

// Bars are length x beats per step / 4, rounded up: 17 eighths are 8.5 beats and need 3 bars, 20
// triplets are 6.67 beats and need 2. A lane counts only if a step within its length is on, so
// step 20 of 16 leaves the file at one bar.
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
    // Odd steps move by (2 x swing - 1) x step length: 0.75 gives 0.5 x 24 = 12 ticks, so step 1
    // lands on 36.
    snapshot.swing = 0.75;
    snapshot.lanes[chh] = lane({0, 1, 2, 3});
    // A step here is 16 ticks, so the loop is 256 long and its first four steps come round once
    // more before 384.
    snapshot.lanes[bd] = lane({0, 1, 2, 3}, 16, 1.0 / 6.0, false); // sixteenth triplets
    const auto events = channelEvents(writePatternMidi(snapshot, generalMidi()));
    std::vector<int> hat, kick;
    for (const auto& event : events)
        if (event.bytes[0] == 0x99)
            (event.bytes[1] == 42 ? hat : kick).push_back(event.tick);
    EXPECT_EQ(hat, (std::vector<int>{0, 36, 48, 84})) << "odd sixteenths 12 ticks late";
    EXPECT_EQ(kick, (std::vector<int>{0, 16, 32, 48, 256, 272, 288, 304})) << "not shifted, looping after 16 steps";

    snapshot.swing = 0.6; // 0.2 x 24 = 4.8 ticks, rounded
    // Emptied so that noteOnTicks, which does not tell lanes apart, returns the hat alone.
    snapshot.lanes[bd] = lane({});
    EXPECT_EQ(noteOnTicks(writePatternMidi(snapshot, generalMidi())), (std::vector<int>{0, 29, 48, 77}));
}

TEST(PatternMidi, ShortLanesLoopUpToTheEnd)
{
    auto snapshot = emptyPattern();
    snapshot.lanes[sd] = lane({0}); // one bar
    // Twelve steps are 288 ticks; in the second pass step 0 still fits at 288, but step 11 would
    // fall at 552.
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
    // An accent adds 17 and the sum is then limited to 1..127: 109 gives 126, 110 gives 127, and
    // an accented 0 gives 17. A plain 0 is raised to 1 because a note-on with velocity 0 would
    // mean note-off.
    const VelocityCase cases[] = {{100, false, 100}, {100, true, 117}, {109, true, 126}, {110, true, 127},
                                  {127, true, 127},  {0, false, 1},    {0, true, 17},    {200, false, 127}};
    for (const auto& c : cases)
    {
        auto snapshot = emptyPattern();
        snapshot.lanes[bd] = lane({0});
        snapshot.lanes[bd].velocities[0] = static_cast<std::uint8_t>(c.velocity);
        snapshot.lanes[bd].steps[0] = c.accented ? 2 : 1;
        const auto events = channelEvents(writePatternMidi(snapshot, generalMidi()));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].bytes[2], c.written) << c.velocity << (c.accented ? " accented" : " plain");
    }
}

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
    // A pitched note is 60 plus the offset, limited to 24 either way, so -30 writes 36 and 40
    // writes 84. Offset 0, or melodic toms off, falls back to the mapped note on channel 10.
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
        // lane() has replaced the whole lane, so the channel from emptyPattern is set again.
        snapshot.lanes[lt].tomChannel = 2;
        snapshot.lanes[lt].pitches[0] = static_cast<std::int8_t>(c.offset);
        const auto events = channelEvents(writePatternMidi(snapshot, c.generalMidiMap ? generalMidi() : drumRack()));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0],
                  (MidiEvent{0, {static_cast<std::uint8_t>(c.status), static_cast<std::uint8_t>(c.note), 110}}))
            << "offset " << c.offset;
        EXPECT_EQ(events[1],
                  (MidiEvent{6, {static_cast<std::uint8_t>(c.status - 0x10), static_cast<std::uint8_t>(c.note), 0}}));
    }
}

TEST(PatternMidi, LanesWithoutANoteAreLeftOut)
{
    auto snapshot = emptyPattern();
    for (auto& each : snapshot.lanes)
        each = lane({0});
    // Lane 1 gets 128 and the other odd lanes -1, so both sides of the valid 0..127 are covered.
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
    // Four steps of 0.99 beats make 3.96 x 96 = 380.16 ticks, so the second pass starts at 380 and
    // its note-off, due at 386, is pulled back to 384.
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
    // Microseconds are 60,000,000 / bpm, rounded: 97.3 gives 616649.5 and is written as 616650.
    // Results stay between 60000 and 0xFFFFFF, the most three bytes can hold; 5000 bpm would give
    // 12000 and 0.5 bpm 120,000,000.
    const TempoCase cases[] = {{120.0, 500000}, {128.0, 468750}, {97.3, 616650},  {300.0, 200000},
                               {1000.0, 60000}, {5000.0, 60000}, {30.0, 2000000}, {0.5, 0xFFFFFF}};
    for (const auto& c : cases)
    {
        auto snapshot = emptyPattern();
        snapshot.bpm = c.bpm;
        const auto read = tavrotest::readWithJuce(writePatternMidi(snapshot, generalMidi()));
        ASSERT_EQ(read.tracks.size(), 2u);
        // Event 0 is the track name. The tempo event is 0xFF 0x51 0x03 and three bytes, high byte
        // first.
        const auto& tempo = read.tracks[0][1].bytes;
        ASSERT_EQ(tempo.size(), 6u);
        EXPECT_EQ((std::uint32_t{tempo[3]} << 16) | (std::uint32_t{tempo[4]} << 8) | tempo[5], c.microseconds) << c.bpm;
    }
}
