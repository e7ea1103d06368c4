#include "ProcessorRig.h"

#include "catalogue/InstrumentTable.h"
#include "processor/MidiInput.h"

#include <gtest/gtest.h>

// MIDI chooses bank slots: program changes in every instance, keyswitch notes
// in a plug-in. The choice is taken on the audio thread at its frame, as the
// switch mode says, and becomes the current (edited) slot for the page.

using namespace marrow;
using proctest::ProcessorRig;
using proctest::TimedMidi;

namespace
{
constexpr int bd = 0;
constexpr int sd = 1;

TimedMidi programChange(std::int64_t frame, int channel, int program)
{
    return {frame, juce::MidiMessage::programChange(channel, program)};
}

// Slot 0 plays the snare, slot 2 the bass drum, on every sixteenth.
void twoPatterns(OrvikProcessor& processor, SwitchMode mode)
{
    auto& store = processor.sequencerStore();
    store.editSlot(0, [](Pattern& p) { p.steps[sd] = ~0ull; });
    store.editSlot(2, [](Pattern& p) { p.steps[bd] = ~0ull; });
    processor.editSettings([mode](SequencerSettings& s) { s.switchMode = mode; });
    processor.play();
}
} // namespace

TEST(BankMidi, AProgramChangeSwitchesAtOnceAndBecomesTheCurrentSlot)
{
    ProcessorRig rig;
    twoPatterns(*rig, SwitchMode::now);
    rig.render(10000, {programChange(7000, 10, 2)});
    EXPECT_EQ(rig->sequencerStatus().playingSlot.load(), 2);
    EXPECT_EQ(rig->settingsCopy().current, 0) << "the message side takes the choice when it looks";
    rig->takeAudioChoice();
    EXPECT_EQ(rig->settingsCopy().current, 2);
    EXPECT_EQ(rig->patternCopy().steps[bd], ~0ull) << "the page now edits slot 2";
    rig->takeHitMask();
    rig.render(6000);
    EXPECT_EQ(rig->takeHitMask(), 1 << bd);
}

TEST(BankMidi, AProgramChangeWaitsForTheBarWhenTheModeSaysSo)
{
    ProcessorRig rig; // 120 bpm at 48000 Hz: a bar is 96000 frames
    twoPatterns(*rig, SwitchMode::bar);
    rig.render(30000, {programChange(20000, 1, 2)});
    EXPECT_EQ(rig->sequencerStatus().playingSlot.load(), 0);
    EXPECT_EQ(rig->sequencerStatus().queuedSlot.load(), 2);
    rig.render(96000 - 30000);
    EXPECT_EQ(rig->sequencerStatus().playingSlot.load(), 0);
    rig.render(1);
    EXPECT_EQ(rig->sequencerStatus().playingSlot.load(), 2);
    EXPECT_EQ(rig->sequencerStatus().queuedSlot.load(), -1);
}

TEST(BankMidi, ProgramsBeyondTheBankAndKeyswitchesOutsideAPlugInChooseNothing)
{
    ProcessorRig rig;
    twoPatterns(*rig, SwitchMode::now);
    rig.render(4096, {programChange(100, 1, 16), programChange(200, 1, 127), proctest::noteOn(300, 1, 2, 100)});
    EXPECT_EQ(rig->sequencerStatus().playingSlot.load(), 0);
}

TEST(BankMidi, KeyswitchNotesChooseSlotsInAPlugIn)
{
    ProcessorRig rig(48000.0, 2, 512, OrvikProcessor::Instance::plugin);
    rig->editSettings([](SequencerSettings& s) { s.sync = SyncSource::internal; });
    twoPatterns(*rig, SwitchMode::now);
    rig.render(4096, {proctest::noteOn(1000, 10, lowestKeyswitch + 2, 100)});
    EXPECT_EQ(rig->sequencerStatus().playingSlot.load(), 2);
    rig.render(4096, {proctest::noteOn(rig.rendered, 10, lowestKeyswitch + 15, 100)});
    EXPECT_EQ(rig->sequencerStatus().playingSlot.load(), 15);
    rig->takeHitMask();
    rig.render(24000, {proctest::noteOn(rig.rendered + 100, 10, lowestKeyswitch + 15, 100)});
    EXPECT_EQ(rig->takeHitMask(), 0) << "slot 15 is empty, and a keyswitch note plays no instrument";
}

// The page's own choice made after MIDI's (and not yet seen by the audio
// thread) is not undone when the message side takes MIDI's.
TEST(BankMidi, ThePagesLaterChoiceWins)
{
    ProcessorRig rig;
    twoPatterns(*rig, SwitchMode::now);
    rig.render(4096, {programChange(100, 1, 2)});
    rig->sequencerStore().select(7);
    rig->takeAudioChoice();
    EXPECT_EQ(rig->settingsCopy().current, 7);
    rig.render(512);
    rig->takeAudioChoice();
    EXPECT_EQ(rig->settingsCopy().current, 7);
    EXPECT_EQ(rig->sequencerStatus().playingSlot.load(), 7);
}

// A song that does not loop ends; the page's play starts it again.
TEST(BankMidi, PlayRestartsASongThatEnded)
{
    ProcessorRig rig;
    rig->sequencerStore().editSlot(0, [](Pattern& p) { p.steps[sd] = 1; });
    rig->editSong([](Song& song) {
        song.count = 1;
        song.entries[0] = {0, 1};
        song.loop = false;
    });
    rig->editSettings([](SequencerSettings& s) { s.songMode = true; });
    rig->play();
    rig.render(96000 + 512);
    EXPECT_FALSE(rig->isPlaying());
    rig->takeHitMask();
    rig->play();
    rig.render(512);
    EXPECT_TRUE(rig->isPlaying());
    EXPECT_EQ(rig->takeHitMask(), 1 << sd);
}
