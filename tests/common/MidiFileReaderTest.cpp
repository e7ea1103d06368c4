/*
 * Checks the MIDI file reader on files built byte by byte. The helpers make a header and track
 * chunks, join them and read the result, and the notes are turned into text so that a whole file
 * compares as one string. A table of cases separates damage that refuses the file from damage that
 * just ends one track. Further tests cover tempo, division and the size limit.
 */
#include "common/MidiFileReader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace marrow;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Writes the four tag bytes, the body size as 32 bits with the high byte first, then the body. The
// 14 bytes of simpleTrack give the size 00 00 00 0E. The size is taken from the body, so a
// truncated chunk has to be made by cutting the result.
Bytes chunk(const char* tag, std::initializer_list<int> body)
{
    Bytes out(tag, tag + 4);
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    for (const int b : body)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// The three fields are 16 bits, high byte first, so 96 becomes 00 60. A length above 6 adds zero
// bytes to match. A length below 6 changes just the size field: all six bytes are still written.
Bytes header(int format, int tracks, int division, int length = 6)
{
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, static_cast<std::uint8_t>(length)};
    for (const int value : {format, tracks, division})
    {
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value));
    }
    for (int extra = 6; extra < length; ++extra)
        out.push_back(0);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::optional<MidiFileContent> read(const Bytes& bytes)
{
    return readMidiFile(bytes.data(), bytes.size());
}

// tick:note:velocity:channel of every note-on.
std::string notesOf(const MidiFileContent& content)
{
    // Each note ends in a space, so expected strings do too; a file without notes gives an empty
    // string.
    std::string text;
    for (const auto& note : content.notes)
        text += std::to_string(note.tick) + ":" + std::to_string(note.note) + ":" + std::to_string(note.velocity) + ":"
                + std::to_string(note.channel) + " ";
    return text;
}

// A kick and a snare on channel 10, the snare through running status, then
// a note-on of velocity 0 (a note-off), then the end at tick 96.
const Bytes simpleTrack = chunk("MTrk", {0x00, 0x99, 36, 100, 0x18, 38, 90, 0x06, 38, 0, 0x42, 0xFF, 0x2F, 0x00});
} // namespace

TEST(MidiFileReader, ReadsNotesWithRunningStatus)
{
    const auto content = read(join({header(0, 1, 96), simpleTrack}));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->format, 0);
    EXPECT_EQ(content->tracks, 1);
    EXPECT_EQ(content->division, 96);
    // The times are deltas: 0, then 24, then 6 for the note-off, then 66 to the end, which makes
    // 96. Status 0x99 has channel nibble 9 and is reported as channel 10.
    EXPECT_EQ(notesOf(*content), "0:36:100:10 24:38:90:10 ");
    EXPECT_EQ(content->endTick, 96);
    EXPECT_FALSE(content->tempo);
}

struct ReaderCase
{
    // Becomes part of the test's name, so it must be unique and hold no spaces or punctuation.
    const char* name;
    Bytes bytes;
    bool accepted;
    // This and endTick are compared only when the file is accepted; refused rows leave them empty
    // and 0.
    std::string notes;
    std::int64_t endTick;
};

class MidiFileReaderCases : public testing::TestWithParam<ReaderCase>
{};

TEST_P(MidiFileReaderCases, AcceptsWhatAFileMayHoldAndNothingElse)
{
    const auto& c = GetParam();
    const auto content = read(c.bytes);
    ASSERT_EQ(content.has_value(), c.accepted);
    if (!content)
        return;
    EXPECT_EQ(notesOf(*content), c.notes);
    EXPECT_EQ(content->endTick, c.endTick);
}

// A bad header, a missing track or a chunk running past the file's end refuses the file. Bad data
// inside a track ends that track but keeps its earlier notes, and the next chunk is still read.
// Deltas hold seven bits a byte: 0x81 0x00 is 1 * 128 + 0 = 128, and FF FF FF 7F is 268435455, the
// largest in four bytes. The end tick comes from end-of-track events, the latest winning, so a
// track without one leaves 0 even after a late note.
INSTANTIATE_TEST_SUITE_P(
    Files, MidiFileReaderCases,
    testing::Values(
        ReaderCase{"plain", join({header(1, 1, 96), simpleTrack}), true, "0:36:100:10 24:38:90:10 ", 96},
        ReaderCase{"riffWrapper",
                   join({Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 0},
                         header(1, 1, 96), simpleTrack}),
                   true, "0:36:100:10 24:38:90:10 ", 96},
        ReaderCase{"longerHeader", join({header(1, 1, 96, 10), simpleTrack}), true, "0:36:100:10 24:38:90:10 ", 96},
        ReaderCase{"foreignChunkSkipped", join({header(1, 1, 96), chunk("XFIH", {1, 2, 3}), simpleTrack}), true,
                   "0:36:100:10 24:38:90:10 ", 96},
        ReaderCase{"bytesAfterTheTracks", join({header(1, 1, 96), simpleTrack, Bytes{0, 0, 0}}), true,
                   "0:36:100:10 24:38:90:10 ", 96},
        ReaderCase{
            "twoTracksLongestEnd",
            join({header(1, 2, 96), simpleTrack, chunk("MTrk", {0x81, 0x00, 0x95, 40, 127, 0x00, 0xFF, 0x2F, 0x00})}),
            true, "0:36:100:10 24:38:90:10 128:40:127:6 ", 128},
        ReaderCase{
            "sysexAndMetaBetweenNotes",
            join({header(1, 1, 96), chunk("MTrk", {0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7, 0x00, 0xFF, 0x01, 0x02,
                                                   'h',  'i',  0x00, 0x99, 36,   1,    0x00, 0xFF, 0x2F, 0x00})}),
            true, "0:36:1:10 ", 0},
        ReaderCase{"programChangeHasOneDataByte",
                   join({header(1, 1, 96), chunk("MTrk", {0x00, 0xC9, 5, 0x00, 0x99, 36, 64, 0x00, 0xD9, 3, 0x01, 0x99,
                                                          37, 64, 0x00, 0xFF, 0x2F, 0x00})}),
                   true, "0:36:64:10 1:37:64:10 ", 1},
        ReaderCase{"fourByteDelta", join({header(1, 1, 96), chunk("MTrk", {0xFF, 0xFF, 0xFF, 0x7F, 0x99, 36, 64})}),
                   true, "268435455:36:64:10 ", 0},
        ReaderCase{
            "fiveByteDeltaEndsTheTrack",
            join({header(1, 1, 96), chunk("MTrk", {0x00, 0x99, 36, 64, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x99, 37, 64})}),
            true, "0:36:64:10 ", 0},
        ReaderCase{"dataByteWithoutStatusEndsTheTrack",
                   join({header(1, 1, 96), chunk("MTrk", {0x00, 36, 64, 0x00, 0x99, 37, 64})}), true, "", 0},
        ReaderCase{
            "statusInsideDataEndsTheTrack",
            join({header(1, 1, 96), chunk("MTrk", {0x00, 0x99, 36, 64, 0x00, 0x99, 0x90, 64, 0x00, 0x99, 38, 64})}),
            true, "0:36:64:10 ", 0},
        ReaderCase{"eventCutByTheChunkEndsTheTrack",
                   join({header(1, 2, 96), chunk("MTrk", {0x00, 0x99, 36, 64, 0x00, 0x99, 38}),
                         chunk("MTrk", {0x00, 0x99, 40, 64})}),
                   true, "0:36:64:10 0:40:64:10 ", 0},
        ReaderCase{"metaLongerThanTheChunk",
                   join({header(1, 1, 96), chunk("MTrk", {0x00, 0x99, 36, 64, 0x00, 0xFF, 0x01, 0x7F, 'x'})}), true,
                   "0:36:64:10 ", 0},
        ReaderCase{"realTimeByteEndsTheTrack",
                   join({header(1, 1, 96), chunk("MTrk", {0x00, 0x99, 36, 64, 0x00, 0xF8, 0x00, 0x99, 38, 64})}), true,
                   "0:36:64:10 ", 0},
        ReaderCase{"notesAfterTheEndAreIgnored",
                   join({header(1, 1, 96), chunk("MTrk", {0x10, 0xFF, 0x2F, 0x00, 0x00, 0x99, 36, 64})}), true, "", 16},
        ReaderCase{"noHeader", join({simpleTrack}), false, "", 0},
        ReaderCase{"shortHeader", join({header(1, 1, 96, 4), simpleTrack}), false, "", 0},
        ReaderCase{"formatThree", join({header(3, 1, 96), simpleTrack}), false, "", 0},
        ReaderCase{"formatZeroWithTwoTracks", join({header(0, 2, 96), simpleTrack, simpleTrack}), false, "", 0},
        ReaderCase{"missingTrack", join({header(1, 2, 96), simpleTrack}), false, "", 0},
        ReaderCase{"truncatedChunk", join({header(1, 1, 96), Bytes(simpleTrack.begin(), simpleTrack.end() - 2)}), false,
                   "", 0},
        ReaderCase{"riffWithoutHeader", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D'}, false, "", 0}),
    [](const testing::TestParamInfo<ReaderCase>& row) { return std::string(row.param.name); });

TEST(MidiFileReader, KeepsTheEarliestTempo)
{
    // The delta is written as a single byte, so it must stay below 128. The tempo is three bytes,
    // high byte first: 09 27 C0 is 600000.
    const auto tempoAt = [](int delta, int a, int b, int c) {
        return chunk("MTrk", {delta, 0xFF, 0x51, 0x03, a, b, c, 0x00, 0xFF, 0x2F, 0x00});
    };
    // The first track's tempo comes later, at tick 10, and loses to the two at tick 5; of those,
    // the second track's is kept over the third's.
    const auto first = read(join(
        {header(1, 3, 96), tempoAt(10, 0x07, 0xA1, 0x20), tempoAt(5, 0x09, 0x27, 0xC0), tempoAt(5, 0x01, 0x02, 0x03)}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tempo, 600000u) << "the earliest tick wins, and the first track among equals";

    const auto wrongLength =
        read(join({header(1, 1, 96), chunk("MTrk", {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1, 0x00, 0xFF, 0x2F, 0x00})}));
    ASSERT_TRUE(wrongLength);
    EXPECT_FALSE(wrongLength->tempo) << "a tempo event holds three bytes";
}

TEST(MidiFileReader, ReadsTheDivisionAsASignedValue)
{
    // 0xE728 read as signed 16 bits is -6360. The negative high byte, -25, marks SMPTE time at 25
    // frames a second, and the low byte gives 40 ticks a frame.
    const auto smpte = read(join({header(1, 1, 0xE728), simpleTrack}));
    ASSERT_TRUE(smpte);
    EXPECT_LT(smpte->division, 0);
    const auto zero = read(join({header(1, 1, 0), simpleTrack}));
    ASSERT_TRUE(zero);
    // Zero is accepted and passed on, so code that divides by the division must check it first.
    EXPECT_EQ(zero->division, 0);
}

TEST(MidiFileReader, RefusesFilesAboveTheLimit)
{
    auto bytes = join({header(1, 1, 96), simpleTrack});
    // Zero bytes after the tracks are ignored, so size alone decides: one byte above the limit is
    // refused and exactly the limit is read.
    bytes.resize(maximumMidiFileBytes + 1, 0);
    EXPECT_FALSE(read(bytes));
    bytes.resize(maximumMidiFileBytes);
    EXPECT_TRUE(read(bytes)) << "trailing bytes within the limit are ignored";
    EXPECT_FALSE(readMidiFile(nullptr, 0));
}
