/*
 * Exercises the MIDI path below the processor: the link that deals a device cycle out to audio
 * blocks, the table that turns scheduled notes into timed messages, and the mapping from a pattern
 * slot to a note. A link has to be inside beginCycle and endCycle to carry anything, and its
 * blocks are taken in order because it keeps count of the frames already handed out. The note
 * table is filled with schedule and drained by flushing consecutive blocks, whose callback may
 * refuse a message. Expected messages are written with timeline frames, so the tests add the block
 * start to what the callback reports.
 */
#include "processor/DeviceMidi.h"
#include "DeviceMidiRig.h"
#include "processor/MidiNoteOutput.h"
#include "processor/StepNotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace marrow;
using proctest::SentMidi;

namespace
{
struct RecordingWriter final : DeviceMidiWriter
{
    // Frames as the link passes them on, counted from the start of the cycle and not of the block.
    std::vector<int> frames;
    bool write(int frame, const std::uint8_t*, int) noexcept override
    {
        frames.push_back(frame);
        return true;
    }
};

// Flushes a table in blocks of `block` frames over [0, end), recording every
// message at its frame of the timeline.
std::vector<SentMidi> flushAll(MidiNoteOutput& output, std::int64_t end, int block = 64)
{
    std::vector<SentMidi> sent;
    // Blocks start at multiples of `block`, so the last one runs past `end` when that is no
    // multiple. The callback gets frames relative to its block, hence the added `start` below.
    for (std::int64_t start = 0; start < end; start += block)
        output.flush(start, start + block, [&](int frame, const std::uint8_t* data, int size) {
            EXPECT_EQ(size, 3);
            sent.push_back({start + frame, data[0], data[1], data[2]});
            return true;
        });
    return sent;
}

// Channels count from 1 here: channel 10 gives the status bytes 0x99 for note-on (0x90 + 9) and
// 0x89 for note-off.
constexpr MidiNote kick{10, 36, 100};
constexpr MidiNote snare{10, 38, 90};
} // namespace

TEST(DeviceMidiLink, HandsEachBlockItsPartOfTheCycle)
{
    const std::uint8_t note[3] = {0x99, 36, 100};
    const std::vector<DeviceMidiEvent> events = {{0, 3, note}, {63, 3, note}, {64, 3, note}, {200, 3, note}};
    RecordingWriter writer;
    DeviceMidiLink link;

    EXPECT_TRUE(link.takeBlock(64).input.empty()) << "outside a cycle";
    EXPECT_EQ(link.takeBlock(64).output, nullptr);

    link.beginCycle(events, &writer);
    const auto first = link.takeBlock(64);
    // The second block begins at cycle frame 64, where the first ended. The message at 64
    // therefore belongs to it at block frame 0, and the one at 200 at 200 - 64 = 136.
    const auto second = link.takeBlock(192);
    EXPECT_EQ(first.offset, 0);
    ASSERT_EQ(first.input.size(), 2u);
    EXPECT_EQ(first.frameInBlock(first.input[1]), 63);
    EXPECT_EQ(second.offset, 64);
    ASSERT_EQ(second.input.size(), 2u);
    EXPECT_EQ(second.frameInBlock(second.input[0]), 0);
    EXPECT_EQ(second.frameInBlock(second.input[1]), 136);
    EXPECT_TRUE(second.write(5, note, 3));
    EXPECT_EQ(writer.frames, std::vector<int>{69}) << "block frames become cycle frames";
    // 64 + 192 = 256 frames are used up by now, so this block starts beyond the last message at
    // 200, although the cycle is still open.
    EXPECT_TRUE(link.takeBlock(64).input.empty()) << "past the cycle's messages";
    link.endCycle();

    // Ending the cycle detaches the writer as well as the input, so a write through a block taken
    // afterwards reports failure.
    const auto after = link.takeBlock(64);
    EXPECT_TRUE(after.input.empty());
    EXPECT_FALSE(after.write(0, note, 3));
}

TEST(MidiNoteOutput, SendsNotesInTimeOrderWithTheirNoteOffs)
{
    struct Scheduled
    {
        std::int64_t on;
        std::int64_t length;
        MidiNote note;
    };
    struct Case
    {
        const char* name;
        std::vector<Scheduled> notes;
        std::vector<SentMidi> sent;
    };
    // Two rows carry several rules. Velocities are clamped to 1..127, since a note-on with
    // velocity 0 means note-off in MIDI: 300 leaves as 127 and 0 as 1. A length of 0 still lasts
    // one frame, so the note started at 6 ends at 7. A late note keeps its order: on at -5 and off
    // at -2 both leave at frame 0, the note-on first.
    const Case cases[] = {
        {"one note, off a length later", {{10, 100, kick}}, {{10, 0x99, 36, 100}, {110, 0x89, 36, 64}}},
        {"time order, not scheduling order",
         {{50, 10, kick}, {20, 10, snare}},
         {{20, 0x99, 38, 90}, {30, 0x89, 38, 64}, {50, 0x99, 36, 100}, {60, 0x89, 36, 64}}},
        {"a note-off before a note-on on the same frame",
         {{0, 64, kick}, {64, 64, snare}},
         {{0, 0x99, 36, 100}, {64, 0x89, 36, 64}, {64, 0x99, 38, 90}, {128, 0x89, 38, 64}}},
        {"the same note again ends the sounding one",
         {{0, 100, kick}, {40, 100, kick}},
         {{0, 0x99, 36, 100}, {40, 0x89, 36, 64}, {40, 0x99, 36, 100}, {140, 0x89, 36, 64}}},
        {"the same note twice on one frame is one note",
         {{40, 100, kick}, {40, 100, kick}},
         {{40, 0x99, 36, 100}, {140, 0x89, 36, 64}}},
        {"tom channel and clamped velocity",
         {{5, 1, {3, 65, 300}}, {6, 0, {2, 48, 0}}},
         {{5, 0x92, 65, 127}, {6, 0x82, 65, 64}, {6, 0x91, 48, 1}, {7, 0x81, 48, 64}}},
        {"late messages go out at the block's first frame", {{-5, 3, kick}}, {{0, 0x99, 36, 100}, {0, 0x89, 36, 64}}},
        {"notes outside MIDI are dropped", {{0, 10, {10, 128, 100}}, {0, 10, {0, 36, 100}}, {0, 10, {10, -1, 90}}}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiNoteOutput output;
        for (const auto& n : c.notes)
            output.schedule(n.on, n.length, n.note);
        // 512 frames are eight blocks of 64, so pairs such as on at 0 and off at 64 also show that
        // a sounding note survives from one flush to the next.
        EXPECT_EQ(flushAll(output, 512), c.sent);
        EXPECT_EQ(output.pending(), 0);
    }
}

TEST(MidiNoteOutput, AFullTableDropsNewNotesButNeverANoteOff)
{
    MidiNoteOutput output;
    // `i` is both the start frame and the note number. Distinct notes keep one from cutting
    // another short, and the numbers are valid MIDI only while the capacity is at most 128.
    for (int i = 0; i < MidiNoteOutput::capacity; ++i)
        ASSERT_TRUE(output.schedule(i, 1000, {1 + i % 16, i, 100})) << i;
    // What counts is the number of entries, not their times: frame 5000 is far from every other
    // note and is still turned down.
    EXPECT_FALSE(output.schedule(5000, 10, {10, 0, 100}));
    EXPECT_EQ(output.pending(), MidiNoteOutput::capacity);

    const auto sent = flushAll(output, 2048);
    int ons = 0;
    int offs = 0;
    for (const auto& m : sent)
        ((m.status & 0xF0) == 0x90 ? ons : offs) += 1;
    // Equal counts show that a note accepted into the full table had room for its note-off too;
    // the last one falls due at capacity - 1 + 1000, well inside the 2048 frames flushed.
    EXPECT_EQ(ons, MidiNoteOutput::capacity);
    EXPECT_EQ(offs, MidiNoteOutput::capacity);
    EXPECT_EQ(output.pending(), 0);
    EXPECT_TRUE(output.schedule(0, 10, kick)) << "room again";
}

TEST(MidiNoteOutput, WhatTheDeviceRefusesWaitsForTheNextBlock)
{
    MidiNoteOutput output;
    output.schedule(10, 20, kick);
    output.schedule(12, 20, snare);
    std::vector<SentMidi> sent;
    int room = 1;
    // Builds a callback for a block starting at `start`. `room` is captured by reference, so
    // raising it between flushes changes what the next callback takes.
    const auto write = [&](std::int64_t start) {
        return [&sent, &room, start](int frame, const std::uint8_t* data, int) {
            if (room == 0)
                return false;
            --room;
            sent.push_back({start + frame, data[0], data[1], data[2]});
            return true;
        };
    };
    // The kick's note-on uses up the only place. The snare's note-on at 12 is refused, and the
    // note-offs due at 30 and 32 have to wait behind it, or a note could end before it began.
    output.flush(0, 64, write(0));
    EXPECT_EQ(sent, (std::vector<SentMidi>{{10, 0x99, 36, 100}}));
    room = 10;
    output.flush(64, 128, write(64));
    EXPECT_EQ(sent,
              (std::vector<SentMidi>{{10, 0x99, 36, 100}, {64, 0x99, 38, 90}, {64, 0x89, 36, 64}, {64, 0x89, 38, 64}}))
        << "in their order, at the next block's first frame";
}

TEST(MidiNoteOutput, ReleasingEndsSoundingNotesAndDropsWaitingOnes)
{
    MidiNoteOutput output;
    output.schedule(0, 1000, kick);
    output.schedule(300, 10, snare);
    output.flush(0, 64, [](int, const std::uint8_t*, int) { return true; });
    // The kick is sounding, so its note-off moves from 1000 to 100 and stays pending. The snare,
    // due at 300, has not started and goes without a message.
    output.releaseAll(100);
    EXPECT_EQ(output.pending(), 1);
    std::vector<SentMidi> sent;
    output.flush(64, 512, [&](int frame, const std::uint8_t* data, int) {
        sent.push_back({64 + frame, data[0], data[1], data[2]});
        return true;
    });
    EXPECT_EQ(sent, (std::vector<SentMidi>{{100, 0x89, 36, 64}}));
}

TEST(StepNotes, StepsMapAsThePatternsMidiFileDoes)
{
    struct Case
    {
        const char* name;
        int slot;
        int velocity;
        int semitones;
        bool generalMidi;
        MidiNote note;
    };
    // A tom with a pitch offset leaves channel 10 for the channel numbered like its slot and plays
    // 60 plus the offset: slot 2 with 5 gives note 65 on channel 2. The General MIDI choice has no
    // effect on it. An unknown slot yields note -1, which the note table drops as outside MIDI.
    const Case cases[] = {
        {"bass drum", 0, 100, 0, false, {10, 36, 100}},
        {"low tom, general MIDI", 2, 90, 0, true, {10, 41, 90}},
        {"low tom, drum rack", 2, 90, 0, false, {10, 38, 90}},
        {"low tom five up", 2, 90, 5, false, {2, 65, 90}},
        {"mid tom two octaves down", 3, 90, -24, true, {3, 36, 90}},
        {"high tom two octaves up", 4, 127, 24, false, {4, 84, 127}},
        {"closed hat is slot 8, instrument 7", 8, 60, 0, false, {10, 43, 60}},
        {"velocity 0 plays at 1", 1, 0, 0, false, {10, 37, 1}},
        {"velocity above 127 plays at 127", 1, 200, 0, false, {10, 37, 127}},
        {"only toms take pitches", 0, 100, 7, false, {10, 36, 100}},
        {"no such slot", 11, 100, 0, false, {10, -1, 100}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stepNote(c.slot, c.velocity, c.semitones, c.generalMidi), c.note);
    }
}
