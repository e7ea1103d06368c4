/*
 * Checks that a processor's bank of patterns, song chain and sequencer settings survive being
 * written as state XML or a preset and read back, that older documents still render the same
 * samples, and that a faulty document changes nothing. The usual path fills one rig, turns it into
 * XML, loads that into a second rig and compares the two as text, content or fingerprint. Sound is
 * compared through a hash of the rendered output bits. The refusal tests start from one valid
 * state, spoil a single thing in it and apply it to a rig that already holds distinctive content,
 * so a partial load would show.
 */
#include "StateFixture.h"

#include "library/PresetDocument.h"
#include "processor/StateReader.h"
#include "processor/StateText.h"
#include "sequencer/BusyPattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace marrow;
using namespace statetest;
using proctest::ProcessorRig;

namespace
{
juce::File stateFixture(const char* name)
{
    // The path joins by literal concatenation, so TAVRO_SOURCE_DIR must be defined by the build as
    // a string literal. The fixtures are read from the source tree, whatever the working
    // directory.
    return juce::File(TAVRO_SOURCE_DIR "/tests/fixtures/states").getChildFile(name);
}

// Plays the processor from its first step at 48000 Hz in blocks of 512 and
// folds every output sample's bits into one FNV-1a hash.
std::uint64_t renderHash(OrvikProcessor& processor, int blocks)
{
    // Prepares again with fixed values, because the recorded hashes hold only for this rate, block
    // size and channel count, whatever the rig was built with.
    processor.prepareToPlay(48000.0, 512);
    processor.play();
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // The starting value, the multiplier and the order of folding are all baked into the recorded
    // hashes below; changing one of them invalidates both constants even though the sound is the
    // same.
    std::uint64_t hash = 1469598103934665603ull;
    for (int block = 0; block < blocks; ++block)
    {
        processor.processBlock(buffer, midi);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
            {
                // The bit pattern is hashed, not the number, so the smallest rounding change
                // alters the result and 0.0 differs from -0.0. memcpy reads the bits without
                // breaking the aliasing rules.
                std::uint32_t bits = 0;
                const float value = buffer.getSample(channel, i);
                std::memcpy(&bits, &value, sizeof(bits));
                // Each 32-bit sample goes in as one word, left before right within a frame, and
                // the unsigned product wraps modulo 2^64.
                hash = (hash ^ bits) * 1099511628211ull;
            }
    }
    return hash;
}

// The fixtures were written by Tavro as it was before the bank (its last
// version with one pattern): a busy pattern on every lane with swing,
// accents, velocities, pitches, fills, fill every 4, a mute, melodic toms
// and effects. These are the hashes that Tavro rendered from them, 1400
// blocks each (renderHash above): version 8 states and presets must go on
// sounding exactly so.
constexpr std::uint64_t versionEightStateHash = 0xd907be0b5441eb1full;
// 1400 blocks of 512 frames are 716800 frames, just under 15 seconds at 48000 Hz.
constexpr std::uint64_t versionEightPresetHash = 0x0bce273cf9552600ull;

// A pattern whose every field the state carries differs from the default,
// step details included.
Pattern savedPattern(std::uint64_t seed)
{
    // The same seed has to give the same pattern on each call: tests call this a second time to
    // get the value they compare a loaded slot with.
    return seqtest::busyPattern(seed);
}

// Sixteen slots with patterns and names (plain, accented, long and empty),
// a 64-entry chain that does not loop, and every setting moved.
void fillBankAndSong(OrvikProcessor& processor)
{
    // Six names cycle over the slots, so slot 2 gets the accented one, slots 3, 9 and 15 get the
    // empty one, and slot 6 starts again with "Intro". The seeds run from 7 for slot 0 to 472 for
    // slot 15, so no two slots share one.
    auto& store = processor.sequencerStore();
    const char* names[] = {"Intro", "Verse", "Brücke ✓", "", "A \"quoted\" <name> & more", "Chorus"};
    for (int slot = 0; slot < bankSize; ++slot)
        store.putSlot(slot, savedPattern(static_cast<std::uint64_t>(slot) * 31 + 7),
                      names[static_cast<std::size_t>(slot) % std::size(names)]);
    // Since 7 and 16 have no common factor, any 16 consecutive entries visit all the slots: 0, 7,
    // 14, 5 and so on. Repeats stay within 1 to 99: entry 1 gets 14, and entry 8 gets 1 + 104 % 99
    // = 6.
    processor.editSong([](Song& song) {
        song.count = maxSongEntries;
        for (int i = 0; i < maxSongEntries; ++i)
            song.entries[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>((i * 7) % bankSize),
                                                         static_cast<std::uint8_t>(1 + (i * 13) % maxRepeats)};
        // The formula gives entry 5 a count of 66; it is pinned to the maximum because the round
        // trip test looks up this entry by index and expects 99.
        song.entries[5].repeats = maxRepeats;
        song.loop = false;
    });
    // Several tests expect slot 11 as the current one after a load, so this number and theirs
    // change together.
    store.select(11);
    processor.editSettings([](SequencerSettings& s) {
        s.switchMode = SwitchMode::end;
        s.songMode = true;
        s.seed = 0x0123456789abcdefull;
        s.sync = SyncSource::jack;
        s.clockOut = true;
        s.bpm = 97.125;
        s.swing = 0.71;
        s.accentAmount = 0.2;
        // Bits 2 and 10 are set, so the mask has a gap and does not fit in a single byte.
        s.solos = 0x404;
    });
}

// Neutralises the fields that a comparison of two sequencers should ignore. The content is taken
// by value, so the caller's copy keeps its fields. Differences in mutes and fillEvery are hidden
// here too, so a test about those two must compare them directly.
SequencerContent withoutTransport(SequencerContent content)
{
    auto& s = content.settings;
    s.playRequest = false;
    s.startCounter = 0;
    s.fillRequestCounter = 0;
    s.selectCounter = 0;
    s.selectAtOnce = false;
    s.mutes = 0;
    s.fillEvery = 0;
    return content;
}
} // namespace

// Equal text alone would miss a field that the writer leaves out, since it would be absent from
// both texts; the contents are therefore compared as well. The attributes are then checked by
// their literal spelling, which pins the stored format and not just the agreement between writer
// and reader.
TEST(StateBank, AFullBankAndAChainOf64RoundTripByteForByte)
{
    ProcessorRig source;
    makeDistinctive(*source);
    fillBankAndSong(*source);
    const auto written = stateText(*source);

    ProcessorRig copy;
    loadXml(*copy, *stateXml(*source));
    EXPECT_EQ(stateText(*copy), written);
    EXPECT_EQ(withoutTransport(copy->sequencerCopy()), withoutTransport(source->sequencerCopy()));
    EXPECT_EQ(copy->sequencerCopy().names[2], "Brücke ✓");
    EXPECT_EQ(copy->settingsCopy().current, 11);
    EXPECT_EQ(copy->settingsCopy().sync, SyncSource::jack);
    EXPECT_TRUE(copy->settingsCopy().clockOut);
    EXPECT_EQ(copy->songCopy().count, 64);

    const auto xml = stateXml(*source);
    EXPECT_EQ(xml->getStringAttribute("sync"), "jack");
    EXPECT_EQ(xml->getStringAttribute("clockOut"), "1");
    const auto& sequencer = *xml->getChildByName("SEQUENCER");
    EXPECT_EQ(sequencer.getStringAttribute("current"), "11");
    EXPECT_EQ(sequencer.getStringAttribute("switchMode"), "end");
    EXPECT_EQ(sequencer.getStringAttribute("songMode"), "1");
    EXPECT_EQ(sequencer.getStringAttribute("seed"), "0123456789abcdef");
    EXPECT_EQ(sequencer.getNumChildElements(), 17) << "sixteen patterns and the song";
    const auto* song = sequencer.getChildByName("SONG");
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->getStringAttribute("loop"), "0");
    EXPECT_EQ(song->getNumChildElements(), 64);
    // Child indexes count from zero, so this is the entry pinned to the maximum in
    // fillBankAndSong.
    EXPECT_EQ(song->getChildElement(5)->getStringAttribute("repeats"), "99");
}

// Only what is not empty is written, and a state reads back as written.
TEST(StateBank, EmptySlotsAndTheDefaultSongAreLeftOut)
{
    ProcessorRig source;
    // Slot 4 has a pattern without a name and slot 9 a name without a pattern: either one is
    // enough for a slot to be written.
    source->sequencerStore().putSlot(4, savedPattern(3), "");
    source->sequencerStore().renameSlot(9, "Only a name");
    auto xml = stateXml(*source);
    const auto& sequencer = *xml->getChildByName("SEQUENCER");
    juce::StringArray slots;
    for (const auto* pattern : sequencer.getChildWithTagNameIterator("PATTERN"))
        slots.add(pattern->getStringAttribute("slot"));
    EXPECT_EQ(slots.joinIntoString(" "), "4 9");
    EXPECT_EQ(sequencer.getChildByName("SONG"), nullptr);
    // The rig still has the default sync and clock output here, and defaults are expressed by
    // leaving the attribute out.
    EXPECT_FALSE(xml->hasAttribute("sync"));
    EXPECT_FALSE(xml->hasAttribute("clockOut"));

    ProcessorRig copy;
    loadXml(*copy, *xml);
    EXPECT_EQ(copy->sequencerStore().slotCopy(4), savedPattern(3));
    EXPECT_EQ(copy->sequencerCopy().names[9], "Only a name");
    EXPECT_TRUE(copy->sequencerCopy().isEmpty(0));
    EXPECT_EQ(stateText(*copy), stateText(*source));
}

// The older layout keeps a single pattern as lane attributes on SEQUENCER itself, with no PATTERN
// children. The content is checked field by field first, so that a hash mismatch at the end can be
// told apart from a reading error.
TEST(StateBank, AVersion8StateBecomesSlotZeroAndSoundsAsBefore)
{
    const auto text = stateFixture("state-v8-busy.xml").loadFileAsString();
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    // Guards the fixture: if it were saved again in a newer version, the rest would no longer
    // exercise the older layout.
    ASSERT_EQ(xml->getStringAttribute("version"), "8");
    const auto read = readState(*xml);
    ASSERT_TRUE(read.has_value());

    const auto& content = read->sequencer;
    const auto* sequencer = xml->getChildByName("SEQUENCER");
    // Formatting the loaded mask as 16 hex digits, one for every four of its 64 bits, allows a
    // direct comparison with the attribute text.
    for (int lane = 0; lane < laneCount; ++lane)
        EXPECT_EQ(hexNumber(content.pattern(0).steps[static_cast<std::size_t>(lane)], 16),
                  sequencer->getStringAttribute("lane" + juce::String(lane)))
            << "lane " << lane;
    for (int slot = 1; slot < bankSize; ++slot)
        EXPECT_TRUE(content.isEmpty(slot)) << "slot " << slot;
    EXPECT_EQ(content.settings.current, 0);
    EXPECT_EQ(content.song, Song{});
    EXPECT_EQ(content.settings.sync, SyncSource::internal);
    EXPECT_FALSE(content.settings.songMode);
    // 133.25 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(content.settings.bpm, 133.25);

    ProcessorRig rig;
    loadXml(*rig, *xml);
    EXPECT_EQ(renderHash(*rig, 1400), versionEightStateHash);
}

// Takes the preset path, from document bytes through applyPresetState, where the test above loads
// a state. The two fixtures have separate hashes.
TEST(StateBank, TodaysPresetsSoundAsBefore)
{
    const auto bytes = stateFixture("preset-v8-busy.tavropreset").loadFileAsString();
    const auto preset = readPresetDocument(bytes.toRawUTF8(), bytes.getNumBytesAsUTF8());
    ASSERT_NE(preset.state(), nullptr) << preset.message;
    ProcessorRig rig;
    ASSERT_TRUE(rig->applyPresetState(*preset.state()));
    EXPECT_TRUE(rig->sequencerCopy().isEmpty(1));
    EXPECT_EQ(renderHash(*rig, 1400), versionEightPresetHash);
}

// A preset carries the bank and the song, never how the sequencer is
// driven (setup).
TEST(StateBank, PresetsCarryTheBankAndSongButNotTheSync)
{
    ProcessorRig source;
    fillBankAndSong(*source);
    const auto preset = source->presetState();
    ASSERT_NE(preset, nullptr);
    EXPECT_FALSE(preset->hasAttribute("sync"));
    EXPECT_FALSE(preset->hasAttribute("clockOut"));

    ProcessorRig rig;
    // The source uses jack and the default is internal, so a third value shows that applying the
    // preset neither copies the source's choice nor resets it.
    rig->editSettings([](SequencerSettings& s) { s.sync = SyncSource::host; });
    ASSERT_TRUE(rig->applyPresetState(*preset));
    EXPECT_EQ(withoutTransport(rig->sequencerCopy()).patterns, withoutTransport(source->sequencerCopy()).patterns);
    EXPECT_EQ(rig->sequencerCopy().names, source->sequencerCopy().names);
    EXPECT_EQ(rig->songCopy(), source->songCopy());
    EXPECT_EQ(rig->settingsCopy().current, 11);
    EXPECT_EQ(rig->settingsCopy().sync, SyncSource::host) << "the sync choice stays";
    EXPECT_FALSE(rig->settingsCopy().clockOut);
}

// The new attributes are optional: a version 9 state without them plays as
// a version 8 state does.
TEST(StateBank, AbsentNewAttributesMeanTheNeutralValues)
{
    ProcessorRig source;
    // One edited lane gives the state a pattern to carry, while the settings checked below stay at
    // their defaults.
    source->editPattern([](Pattern& p) { p.steps[1] = 0xF0F0; });
    auto xml = stateXml(*source);
    const auto read = readState(*xml);
    ASSERT_TRUE(read.has_value());
    const SequencerSettings& s = read->sequencer.settings;
    EXPECT_EQ(s.current, 0);
    EXPECT_EQ(s.switchMode, SwitchMode::bar);
    EXPECT_FALSE(s.songMode);
    EXPECT_EQ(s.seed, 0u);
    EXPECT_EQ(s.sync, SyncSource::internal);
    EXPECT_FALSE(s.clockOut);
    EXPECT_TRUE(read->sequencer.song.loop);
    EXPECT_EQ(read->sequencer.song.count, 0);
    EXPECT_EQ(read->sequencer.pattern(0).steps[1], 0xF0F0u);
}

namespace
{
// A version 9 state with a bank and a song, and one fault in them: the whole
// state is refused and nothing changes.
struct BankFault
{
    // Becomes the suffix of the generated test's name, so it must be unique and made of letters
    // and digits only.
    const char* name;
    // Receives the root for faults in its own attributes, such as sync and limiter, and the
    // SEQUENCER element for the others.
    std::function<void(juce::XmlElement& state, juce::XmlElement& sequencer)> apply;
};

class RejectedBank : public ::testing::TestWithParam<BankFault>
{};

// The index counts only children with this tag, in document order. If there is none, the test is
// marked as failed and the parent is returned merely because a reference has to refer to
// something.
juce::XmlElement& child(juce::XmlElement& parent, const char* tag, int index = 0)
{
    int seen = 0;
    for (auto* element : parent.getChildWithTagNameIterator(tag))
        if (seen++ == index)
            return *element;
    ADD_FAILURE() << "no " << tag << " " << index;
    return parent;
}

juce::XmlElement& song(juce::XmlElement& sequencer)
{
    return child(sequencer, "SONG");
}

// The added entries are valid in themselves, so the total is the only fault: 63 on top of the two
// already there make 65, one over the limit.
void addEntries(juce::XmlElement& sequencer, int count)
{
    for (int i = 0; i < count; ++i)
    {
        auto* entry = song(sequencer).createNewChildElement("ENTRY");
        entry->setAttribute("slot", 1);
        entry->setAttribute("repeats", 1);
    }
}
} // namespace

TEST_P(RejectedBank, IsRefusedWhole)
{
    ProcessorRig source;
    // The faults rely on this layout: PATTERN 0 is slot 0, PATTERN 1 is slot 3, and the song has
    // two entries. Setting PATTERN 1 to slot 0 thus makes a duplicate.
    source->sequencerStore().putSlot(0, savedPattern(1), "First");
    source->sequencerStore().putSlot(3, savedPattern(2), "");
    source->editSong([](Song& s) {
        s.count = 2;
        s.entries[0] = {0, 2};
        s.entries[1] = {3, 1};
    });
    auto xml = stateXml(*source);
    // Without this check, a source state that was already invalid would let each fault pass for
    // the wrong reason.
    ASSERT_TRUE(readState(*xml).has_value()) << "valid before the fault";
    GetParam().apply(*xml, *xml->getChildByName("SEQUENCER"));

    ProcessorRig rig;
    // The target is filled with content unlike the source's, so that both a partial load and a
    // reset to defaults would change the fingerprint.
    makeDistinctive(*rig);
    fillBankAndSong(*rig);
    const auto before = fingerprint(*rig);
    loadXml(*rig, *xml);
    EXPECT_EQ(fingerprint(*rig), before);
    EXPECT_FALSE(readState(*xml).has_value());
    EXPECT_FALSE(rig->applyPresetState(*xml)) << "a preset with the same fault is refused too";
    EXPECT_EQ(fingerprint(*rig), before);
}

// Numeric faults sit just past a limit where there is one: slot 16 and -1, a name of 33
// characters, repeats of 0 and 100. Others cover wrong spelling, missing or foreign attributes,
// and misplaced or repeated elements. A new fault should break one rule only, since a second one
// could hide that the first is no longer checked.
INSTANTIATE_TEST_SUITE_P(
    Faults, RejectedBank,
    ::testing::Values(
        BankFault{"slotTwice", [](auto&, auto& s) { child(s, "PATTERN", 1).setAttribute("slot", 0); }},
        BankFault{"slot16", [](auto&, auto& s) { child(s, "PATTERN", 1).setAttribute("slot", 16); }},
        BankFault{"slotNegative", [](auto&, auto& s) { child(s, "PATTERN", 1).setAttribute("slot", -1); }},
        BankFault{"slotFraction", [](auto&, auto& s) { child(s, "PATTERN", 1).setAttribute("slot", "1.5"); }},
        BankFault{"slotMissing", [](auto&, auto& s) { child(s, "PATTERN", 1).removeAttribute("slot"); }},
        BankFault{"foreignPatternAttribute", [](auto&, auto& s) { child(s, "PATTERN").setAttribute("tempo", 120); }},
        BankFault{"laneOfAnEleventhLane", [](auto&, auto& s) { child(s, "PATTERN").setAttribute("lane11", "0"); }},
        BankFault{"patternWithAChild", [](auto&, auto& s) { child(s, "PATTERN").createNewChildElement("PATTERN"); }},
        BankFault{"malformedRowInAPattern",
                  [](auto&, auto& s) { child(s, "PATTERN", 1).setAttribute("vel2", "6e6e"); }},
        BankFault{"laneMissingInAPattern", [](auto&, auto& s) { child(s, "PATTERN", 1).removeAttribute("lane7"); }},
        BankFault{
            "nameOf33",
            [](auto&, auto& s) { child(s, "PATTERN").setAttribute("name", juce::String::repeatedString("x", 33)); }},
        BankFault{"nameWithALineFeed", [](auto&, auto& s) { child(s, "PATTERN").setAttribute("name", "two\nlines"); }},
        BankFault{"laneAttributeOnTheSequencer", [](auto&, auto& s) { s.setAttribute("lane0", "0000000000000001"); }},
        BankFault{"foreignSequencerAttribute", [](auto&, auto& s) { s.setAttribute("songLoop", 1); }},
        BankFault{"foreignChild", [](auto&, auto& s) { s.createNewChildElement("CHAIN"); }},
        BankFault{"textInTheSequencer", [](auto&, auto& s) { s.addTextElement("text"); }},
        BankFault{"twoSongs", [](auto&, auto& s) { s.addChildElement(new juce::XmlElement(song(s))); }},
        BankFault{"current16", [](auto&, auto& s) { s.setAttribute("current", 16); }},
        BankFault{"switchModeUnknown", [](auto&, auto& s) { s.setAttribute("switchMode", "bars"); }},
        BankFault{"songModeYes", [](auto&, auto& s) { s.setAttribute("songMode", "yes"); }},
        BankFault{"seedShort", [](auto&, auto& s) { s.setAttribute("seed", "0123"); }},
        BankFault{"seedNotHex", [](auto&, auto& s) { s.setAttribute("seed", "0123456789abcdeg"); }},
        BankFault{"syncUnknown", [](auto& x, auto&) { x.setAttribute("sync", "jackd"); }},
        BankFault{"limiterWord", [](auto& x, auto&) { x.setAttribute("limiter", "on"); }},
        BankFault{"limiterTwo", [](auto& x, auto&) { x.setAttribute("limiter", "2"); }},
        BankFault{"limiterEmpty", [](auto& x, auto&) { x.setAttribute("limiter", ""); }},
        BankFault{"sixtyFiveEntries", [](auto&, auto& s) { addEntries(s, 63); }},
        BankFault{"repeatsZero", [](auto&, auto& s) { child(song(s), "ENTRY").setAttribute("repeats", 0); }},
        BankFault{"repeats100", [](auto&, auto& s) { child(song(s), "ENTRY").setAttribute("repeats", 100); }},
        BankFault{"repeatsHuge", [](auto&, auto& s) { child(song(s), "ENTRY").setAttribute("repeats", "1e300"); }},
        BankFault{"repeatsMissing", [](auto&, auto& s) { child(song(s), "ENTRY").removeAttribute("repeats"); }},
        BankFault{"entrySlot16", [](auto&, auto& s) { child(song(s), "ENTRY", 1).setAttribute("slot", 16); }},
        BankFault{"entrySlotMissing", [](auto&, auto& s) { child(song(s), "ENTRY", 1).removeAttribute("slot"); }},
        BankFault{"entryWithAChild", [](auto&, auto& s) { child(song(s), "ENTRY").createNewChildElement("ENTRY"); }},
        BankFault{"foreignEntryAttribute", [](auto&, auto& s) { child(song(s), "ENTRY").setAttribute("bars", 2); }},
        BankFault{"foreignSongChild", [](auto&, auto& s) { song(s).createNewChildElement("PATTERN"); }},
        BankFault{"foreignSongAttribute", [](auto&, auto& s) { song(s).setAttribute("name", "x"); }},
        BankFault{"loopTwo", [](auto&, auto& s) { song(s).setAttribute("loop", 2); }}),
    [](const auto& fault) { return std::string(fault.param.name); });
