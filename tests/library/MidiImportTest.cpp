/*
 * Builds small MIDI files in memory, imports them and compares the resulting pattern or refusal
 * message with hand-worked values. Notes made by hit() are gathered in a FileBuilder, whose
 * bytes() writes them as a one-track file for import(), and laneText() turns a lane of the result
 * into digits that can be compared at a glance. The pattern is optional, so tests assert that it
 * exists before they read through it. The last test takes the opposite road as well: it exports a
 * pattern with writePatternMidi and expects the import to give back an equal one.
 */
#include "support/MidiEvents.h"

#include "catalogue/InstrumentTable.h"
#include "library/MidiImport.h"
#include "processor/PatternMidi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace marrow;
using tavrotest::TimedMessage;

namespace
{
// Lane indices into the pattern's arrays. The enum is unscoped so that its names convert to int
// without a cast; lanes without a name here, such as 4 and 8, are written as plain numbers.
enum Lane
{
    bd = 0,
    sd = 1,
    lt = 2,
    mt = 3,
    chh = 7,
    cr = 9,
    rc = 10
};

// The tom channels are set for lanes 2 to 4 even when melodicToms is false, so a test can show
// that the channel is then ignored.
MidiImportSettings settings(bool generalMidiCurrent = false, bool melodicToms = false)
{
    MidiImportSettings result;
    result.tomChannels[lt] = 2;
    result.tomChannels[mt] = 3;
    result.tomChannels[4] = 4;
    result.melodicToms = melodicToms;
    result.generalMidiCurrent = generalMidiCurrent;
    // The importer gets the note table as a callback and passes the map to ask as the second
    // argument, which lets it try both maps on the same notes.
    result.instrumentForNote = [](int note, bool generalMidi) { return instrumentForNote(note, generalMidi); };
    return result;
}

// A note-on and its note-off a 32nd later, on channel 10 unless given.
std::vector<TimedMessage> hit(double tick, int note, int velocity, int channel = 10)
{
    // The cast selects JUCE's overload with a byte velocity (0 to 127) instead of the one with a
    // float from 0 to 1.
    return {{tick, juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity))},
            {tick + 10, juce::MidiMessage::noteOff(channel, note)}};
}

struct FileBuilder
{
    // A step is a sixteenth, a quarter of this value: 96 / 4 = 24 ticks. With the default, a hit
    // at tick 48 therefore lands on step 2, and a bar of 16 steps is 384 ticks.
    int ticksPerQuarter = 96;
    std::vector<TimedMessage> notes;
    // Tick of an explicit end-of-track event, counted from the start of the file. When empty,
    // bytes() adds none.
    std::optional<double> end;

    FileBuilder& add(const std::vector<TimedMessage>& more)
    {
        notes.insert(notes.end(), more.begin(), more.end());
        return *this;
    }

    juce::MemoryBlock bytes() const
    {
        // Works on a copy, so the end event doesn't pile up in the builder when bytes() is called
        // again.
        auto track = notes;
        if (end)
            track.push_back({*end, juce::MidiMessage::endOfTrack()});
        return tavrotest::writeWithJuce({track}, ticksPerQuarter, 0);
    }
};

MidiImport import(const juce::MemoryBlock& bytes, const MidiImportSettings& with = settings())
{
    return importMidiPattern(bytes.getData(), bytes.getSize(), with);
}

// The steps of one lane up to `length` as digits.
std::string laneText(const ImportedPattern& pattern, int lane, int length = 16)
{
    // A digit is 0 for a rest, 1 for a plain hit and 2 for an accent. With the default length only
    // the first bar is seen, so later hits need a longer length to show up.
    std::string text;
    for (int step = 0; step < length; ++step)
        text += static_cast<char>('0' + pattern.steps[static_cast<std::size_t>(lane)][static_cast<std::size_t>(step)]);
    return text;
}

int velocityAt(const ImportedPattern& pattern, int lane, int step)
{
    return pattern.velocities[static_cast<std::size_t>(lane)][static_cast<std::size_t>(step)];
}
} // namespace

// The map that knows more of the file's notes wins, and generalMidiCurrent matters only when both
// know equally many.
TEST(MidiImport, ChoosesTheMapThatKnowsMoreNotes)
{
    // Crash and ride only exist under General MIDI; the Drum Rack map knows 36..46.
    FileBuilder gm;
    // Ticks 0, 24, 48 and 72 are steps 0 to 3, one drum on each, so every lane below must show a
    // single 1 at its own place.
    gm.add(hit(0, 36, 100)).add(hit(24, 38, 100)).add(hit(48, 49, 100)).add(hit(72, 51, 100));
    const auto chosenGm = import(gm.bytes(), settings(false));
    ASSERT_TRUE(chosenGm.pattern) << chosenGm.message;
    EXPECT_EQ(chosenGm.message, "Imported");
    EXPECT_EQ(laneText(*chosenGm.pattern, bd), "1000000000000000");
    EXPECT_EQ(laneText(*chosenGm.pattern, sd), "0100000000000000");
    EXPECT_EQ(laneText(*chosenGm.pattern, cr), "0010000000000000");
    EXPECT_EQ(laneText(*chosenGm.pattern, rc), "0001000000000000");

    // 36 and 38 are known to both maps: the current map decides.
    FileBuilder tie;
    tie.add(hit(0, 36, 100)).add(hit(24, 38, 100));
    const auto underDrumRack = import(tie.bytes(), settings(false));
    ASSERT_TRUE(underDrumRack.pattern);
    EXPECT_EQ(laneText(*underDrumRack.pattern, lt), "0100000000000000") << "38 is the low tom under Drum Rack";
    const auto underGm = import(tie.bytes(), settings(true));
    ASSERT_TRUE(underGm.pattern);
    EXPECT_EQ(laneText(*underGm.pattern, sd), "0100000000000000");

    // 44 plays nothing under General MIDI: Drum Rack knows all three notes,
    // General MIDI one, so Drum Rack wins although General MIDI is current.
    FileBuilder drumRackOnly;
    drumRackOnly.add(hit(0, 44, 100)).add(hit(24, 44, 100)).add(hit(48, 46, 100));
    const auto rack = import(drumRackOnly.bytes(), settings(true));
    ASSERT_TRUE(rack.pattern);
    // Under Drum Rack the lane is the note minus 36: 44 gives lane 8 and 46 gives lane 10.
    EXPECT_EQ(laneText(*rack.pattern, 8), "1100000000000000");
    EXPECT_EQ(laneText(*rack.pattern, rc), "0010000000000000");
}

// The velocity in the file, then the step digit and the velocity the pattern should hold for it.
struct VelocityCase
{
    int velocity;
    int step;
    int stored;
};

TEST(MidiImport, LoudNotesBecomeAccents)
{
    // Velocities above 110 become accents and are stored 17 softer: 127 gives 110 and 111 gives
    // 94. 110 itself stays plain and is stored unchanged, so the rows 110 and 111 mark the border.
    const VelocityCase cases[] = {{127, 2, 110}, {110, 1, 110}, {111, 2, 94}, {1, 1, 1}, {64, 1, 64}};
    for (const auto& c : cases)
    {
        FileBuilder file;
        file.add(hit(0, 36, c.velocity));
        const auto result = import(file.bytes());
        ASSERT_TRUE(result.pattern);
        EXPECT_EQ(result.pattern->steps[bd][0], c.step) << c.velocity;
        EXPECT_EQ(velocityAt(*result.pattern, bd, 0), c.stored) << c.velocity;
        EXPECT_EQ(velocityAt(*result.pattern, bd, 1), 110) << "untouched steps keep the default";
    }
}

struct SameStepCase
{
    const char* name;
    int first;
    int second;
    int step;
    int stored;
};

TEST(MidiImport, NotesOnTheSameStep)
{
    // In every row the louder velocity in the file decides both accent and stored value, whatever
    // the order: 100 and 120 give an accent with 120 - 17 = 103.
    const SameStepCase cases[] = {
        {"plain then accented", 100, 120, 2, 103},          {"accented then plain", 120, 100, 2, 103},
        {"two plain keep the louder", 60, 90, 1, 90},       {"two plain, louder first", 90, 60, 1, 90},
        {"two accented keep the louder", 115, 127, 2, 110}, {"accented, softer accented", 127, 115, 2, 110},
    };
    for (const auto& c : cases)
    {
        FileBuilder file;
        // Tick 3 is an eighth of a step, so the second note rounds to step 0 too. It also starts
        // before the first note's note-off at tick 10.
        file.add(hit(0, 36, c.first)).add(hit(3, 36, c.second));
        const auto result = import(file.bytes());
        ASSERT_TRUE(result.pattern);
        EXPECT_EQ(result.pattern->steps[bd][0], c.step) << c.name;
        EXPECT_EQ(velocityAt(*result.pattern, bd, 0), c.stored) << c.name;
    }
}

TEST(MidiImport, HalfAStepGoesToTheEarlierStep)
{
    FileBuilder file;
    file.ticksPerQuarter = 400; // 100 ticks per step
    // Exact halves round down, unlike std::round: 150 / 100 = 1.5 gives step 1, while 251 / 100 =
    // 2.51 is past the half and gives step 3.
    file.add(hit(150, 36, 100)).add(hit(251, 38, 100));
    const auto result = import(file.bytes(), settings(true));
    ASSERT_TRUE(result.pattern);
    EXPECT_EQ(laneText(*result.pattern, bd), "0100000000000000") << "1.5 steps lands on step 1";
    EXPECT_EQ(laneText(*result.pattern, sd), "0001000000000000") << "2.51 steps lands on step 3";
}

// The tick of the second note (the first is at 0), the optional end of track, and the expected
// length in steps.
struct LengthCase
{
    const char* name;
    double lastNoteTick;
    std::optional<double> end;
    int length;
};

TEST(MidiImport, LengthFollowsTheNotesAndTheEndOfTrack)
{
    // The length is whole bars of 16 steps, at most 64. The bar of the last note counts in full:
    // tick 768 is step 32, so 48 steps. The end is rounded to a step and then counts only
    // completed bars: 756 / 24 = 31.5 still reaches 32, but 755 falls to 31 and leaves 16. In the
    // last row 373 / 24 = 15.54 rounds to step 16, which opens a second bar.
    const LengthCase cases[] = {
        {"end at 2 bars", 0, 768.0, 32},
        {"end at 1.4 bars", 0, 537.6, 16},
        {"end a half step short of 2 bars", 0, 756.0, 32},
        {"end just shorter", 0, 755.0, 16},
        {"note in bar 3", 2 * 384, std::nullopt, 48},
        {"note in bar 6", 5 * 384, std::nullopt, 64},
        {"end at 8 bars", 0, 8 * 384.0, 64},
        {"last step of bar 1", 15 * 24, std::nullopt, 16},
        {"rounded into bar 2", 15 * 24 + 13, std::nullopt, 32},
    };
    for (const auto& c : cases)
    {
        FileBuilder file;
        // Two different notes, so that rows with lastNoteTick 0 don't put both hits on the same
        // step of one lane.
        file.add(hit(0, 36, 100)).add(hit(c.lastNoteTick, 38, 100));
        file.end = c.end;
        const auto result = import(file.bytes(), settings(true));
        ASSERT_TRUE(result.pattern) << c.name;
        EXPECT_EQ(result.pattern->length, c.length) << c.name;
    }
}

TEST(MidiImport, NotesBeyondTheLengthAreDropped)
{
    FileBuilder file;
    // The hits fall on steps 0, 16, 32, 48, 64 and 80; the last two lie past the limit of 64
    // steps.
    for (int bar = 0; bar < 6; ++bar)
        file.add(hit(bar * 384, 36, 100));
    const auto result = import(file.bytes(), settings(true));
    ASSERT_TRUE(result.pattern);
    EXPECT_EQ(result.pattern->length, 64);
    EXPECT_EQ(laneText(*result.pattern, bd, 64), "1000000000000000100000000000000010000000000000001000000000000000");
}

TEST(MidiImport, ResolutionDoesNotMatter)
{
    const auto build = [](int ticksPerQuarter) {
        FileBuilder file;
        file.ticksPerQuarter = ticksPerQuarter;
        // Positions are given in steps, 240 ticks each at 960 per quarter and 24 at 96. The
        // note-offs stay 10 ticks after the note-ons, so the notes last a different part of a step
        // in the two files and the patterns must still be equal.
        const double step = ticksPerQuarter / 4.0;
        file.add(hit(0, 36, 127)).add(hit(2 * step, 42, 90)).add(hit(4 * step, 38, 100)).add(hit(7 * step, 36, 80));
        file.add(hit(30 * step, 49, 111));
        file.end = 32 * step;
        return import(file.bytes(), settings(true));
    };
    const auto fine = build(960);
    const auto coarse = build(96);
    ASSERT_TRUE(fine.pattern);
    ASSERT_TRUE(coarse.pattern);
    EXPECT_EQ(*fine.pattern, *coarse.pattern);
    EXPECT_EQ(fine.pattern->length, 32);
}

TEST(MidiImport, MelodicTomsReadTheTomChannels)
{
    FileBuilder file;
    // On a tom channel the note number is a pitch relative to 60: 67 gives 7 and 60 gives 0. It is
    // held within 24 either way, so 30 (-30) becomes -24 and 90 (+30) becomes 24.
    file.add(hit(0, 67, 100, 3)).add(hit(24, 30, 100, 2)).add(hit(48, 90, 100, 4)).add(hit(72, 60, 100, 2));
    // Both maps must give the same result, because notes on the tom channels are not looked up in
    // them.
    for (const bool generalMidi : {false, true})
    {
        const auto melodic = import(file.bytes(), settings(generalMidi, true));
        ASSERT_TRUE(melodic.pattern) << melodic.message;
        const auto& pattern = *melodic.pattern;
        EXPECT_TRUE(pattern.hasPitches);
        EXPECT_EQ(laneText(pattern, mt), "1000000000000000");
        EXPECT_EQ(pattern.pitches[mt][0], 7);
        EXPECT_EQ(laneText(pattern, lt), "0101000000000000");
        EXPECT_EQ(pattern.pitches[lt][1], -24);
        EXPECT_EQ(pattern.pitches[lt][3], 0);
        EXPECT_EQ(pattern.pitches[4][2], 24);
    }

    // Without melodic toms the channel means nothing and 67, 30, 90, 60 are no drums.
    const auto plain = import(file.bytes(), settings(true, false));
    EXPECT_FALSE(plain.pattern);
    EXPECT_EQ(plain.message, "No Tavro notes in the file");

    FileBuilder mapped;
    // 41 is a drum under General MIDI. Read as a pitch it would give 41 - 60 = -19, so the pitch
    // of 0 below shows that channel 2 had no effect.
    mapped.add(hit(0, 41, 100, 2));
    const auto asDrum = import(mapped.bytes(), settings(true, false));
    ASSERT_TRUE(asDrum.pattern);
    EXPECT_EQ(laneText(*asDrum.pattern, lt), "1000000000000000");
    EXPECT_EQ(asDrum.pattern->pitches[lt][0], 0);
    EXPECT_FALSE(asDrum.pattern->hasPitches);
}

TEST(MidiImport, TempoComesFromTheFirstTempoEvent)
{
    FileBuilder file;
    file.add(hit(0, 36, 100));
    // The event holds microseconds per quarter note: 60,000,000 / 500,000 = 120 bpm. The later one
    // would be 150 and must not replace it.
    file.notes.push_back({0, juce::MidiMessage::tempoMetaEvent(500000)});
    file.notes.push_back({96, juce::MidiMessage::tempoMetaEvent(400000)});
    const auto result = import(file.bytes());
    ASSERT_TRUE(result.pattern);
    EXPECT_EQ(result.pattern->bpm, 120.0);

    auto hosted = settings();
    hosted.hostTempo = true;
    EXPECT_FALSE(import(file.bytes(), hosted).pattern->bpm) << "a host's tempo wins";

    // Without a tempo event bpm stays empty, rather than taking the 120 that MIDI assumes by
    // default.
    FileBuilder none;
    none.add(hit(0, 36, 100));
    EXPECT_FALSE(import(none.bytes()).pattern->bpm);
}

TEST(MidiImport, RefusalsAndTheirMessages)
{
    // Built directly with juce::MidiFile because FileBuilder can only express ticks per quarter
    // note.
    const auto smpteBytes = [&] {
        juce::MidiFile file;
        file.setSmpteTimeFormat(25, 40);
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::noteOn(10, 36, static_cast<juce::uint8>(100)));
        file.addTrack(track);
        juce::MemoryOutputStream out;
        file.writeTo(out, 0);
        return out.getMemoryBlock();
    }();
    EXPECT_EQ(import(smpteBytes).message, "MIDI timing not in beats");

    FileBuilder zeroDivision;
    zeroDivision.add(hit(0, 36, 100));
    auto zero = zeroDivision.bytes();
    // Bytes 12 and 13 of the header are the time division, after the 4-byte tag, the 4-byte
    // length, the format and the track count. A zero there would leave no ticks per step to divide
    // by.
    static_cast<std::uint8_t*>(zero.getData())[12] = 0;
    static_cast<std::uint8_t*>(zero.getData())[13] = 0;
    EXPECT_EQ(import(zero).message, "MIDI timing not in beats");

    FileBuilder good;
    good.add(hit(0, 36, 100));
    auto cut = good.bytes();
    // One byte short of the 14-byte header chunk.
    cut.setSize(13);
    EXPECT_EQ(import(cut).message, "Not a MIDI file");
    const juce::String text = "<MarrowWorks format=\"1\" product=\"Tavro\" kind=\"preset\"/>";
    EXPECT_EQ(import(juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8())).message, "Not a MIDI file");

    // The file itself is well formed, but neither 60 nor 72 is a drum, so it gets a message of its
    // own.
    FileBuilder foreign;
    foreign.add(hit(0, 60, 100)).add(hit(24, 72, 100));
    const auto noNotes = import(foreign.bytes());
    EXPECT_EQ(noNotes.message, "No Tavro notes in the file");
    EXPECT_FALSE(noNotes.pattern);
}

TEST(MidiImport, ResultObjectForThePage)
{
    FileBuilder file;
    file.add(hit(0, 36, 127)).add(hit(24, 41, 100, 2));
    file.notes.push_back({0, juce::MidiMessage::tempoMetaEvent(468750)});
    auto withToms = settings(true, true);
    const auto result = midiImportResult(import(file.bytes(), withToms));
    EXPECT_EQ(result["msg"].toString(), "Imported");
    const auto seq = result["seq"];
    ASSERT_TRUE(seq.isObject());
    // The order of the properties is part of what is checked, not just their presence.
    EXPECT_EQ(seq.getDynamicObject()->getProperties().getName(0).toString(), "lanes");
    ASSERT_EQ(seq["lanes"].size(), 11);
    // The strings cover all 64 steps even though the length is 16.
    EXPECT_EQ(seq["lanes"][0].toString(), "2" + juce::String::repeatedString("0", 63));
    EXPECT_EQ(seq["lanes"][2].toString(), "01" + juce::String::repeatedString("0", 62));
    // Two hex digits per step: 6e is 110, which is both the stored value of the accent (127 - 17)
    // and the default of the empty steps.
    EXPECT_EQ(seq["vels"][0].toString(), "6e" + juce::String::repeatedString("6e", 63));
    // Pitches are hex bytes in two's complement: 256 - 19 = 237, which is ed. It is the second
    // pair because the note is on step 1.
    EXPECT_EQ(seq["pitch"][2].toString(), "00ed" + juce::String::repeatedString("00", 62)) << "41 - 60 = -19";
    EXPECT_EQ(static_cast<int>(seq["length"]), 16);
    EXPECT_EQ(static_cast<double>(seq["bpm"]), 128.0);

    FileBuilder plain;
    plain.add(hit(0, 36, 100));
    const auto noExtras = midiImportResult(import(plain.bytes(), settings()));
    // Missing pitches and tempo leave their properties out instead of writing zeros.
    EXPECT_FALSE(noExtras["seq"].hasProperty("pitch"));
    EXPECT_FALSE(noExtras["seq"].hasProperty("bpm"));

    const auto refused = midiImportResult(import(juce::MemoryBlock(), settings()));
    EXPECT_EQ(juce::JSON::toString(refused, true), "{\"msg\": \"Not a MIDI file\"}");
}

TEST(MidiImport, APatternWrittenAsMidiReadsBackTheSame)
{
    // Velocities that survive the trip: plain up to 110, accented 94..109
    // (written 17 louder, read back 17 softer).
    PatternExport snapshot;
    // Filled side by side with the snapshot below. Steps without a hit keep the defaults on this
    // side, which is why the snapshot's velocities are first filled with 110.
    ImportedPattern expected;
    expected.length = 32;
    expected.bpm = 120.0;
    expected.hasPitches = true;
    snapshot.melodicToms = true;
    for (int index = 0; index < laneCount; ++index)
    {
        auto& lane = snapshot.lanes[static_cast<std::size_t>(index)];
        lane.length = 32;
        lane.beatsPerStep = 0.25;
        // Although the lane is marked as swung, the hits are expected back on the steps they came
        // from.
        lane.swung = true;
        lane.velocities.fill(110);
        // Lanes 2 to 4 use the channels that settings() gives them, otherwise their pitches would
        // not find the way back. 0 marks a lane without a tom channel.
        lane.tomChannel = index >= 2 && index <= 4 ? index : 0;
        // Start and spacing depend on the lane, so hits that end up in the wrong lane show. Lane
        // 5, for example, plays steps 5, 9, 13 and so on.
        for (int step = index; step < 32; step += 3 + index % 4)
        {
            const bool accented = (step + index) % 5 == 0;
            const auto s = static_cast<std::size_t>(step);
            const auto i = static_cast<std::size_t>(index);
            lane.steps[s] = accented ? 2 : 1;
            // Plain hits reach at most 40 + 2 * 31 = 102, below the accent border. The softest
            // accent, 94, is written as 111 and so is still read as one.
            lane.velocities[s] = static_cast<std::uint8_t>(accented ? 94 + (step % 16) : 40 + 2 * step);
            // The pitches run from -14 (step 2) to 15 (step 31), well inside the limit of 24, so
            // none is cut off on the way back.
            if (lane.tomChannel != 0)
                lane.pitches[s] = static_cast<std::int8_t>(step % 3 == 0 ? 0 : step - 16);
            expected.steps[i][s] = lane.steps[s];
            expected.velocities[i][s] = lane.velocities[s];
            expected.pitches[i][s] = lane.pitches[s];
        }
    }
    for (const bool generalMidi : {false, true})
    {
        const auto bytes =
            writePatternMidi(snapshot, [generalMidi](int index) { return noteForInstrument(index, generalMidi); });
        // Export and import use the same map and both have melodic toms on; with different
        // settings the notes would mean other lanes.
        const auto result = import(bytes, settings(generalMidi, true));
        ASSERT_TRUE(result.pattern) << result.message;
        EXPECT_EQ(*result.pattern, expected) << (generalMidi ? "General MIDI" : "Drum Rack");
    }
}
