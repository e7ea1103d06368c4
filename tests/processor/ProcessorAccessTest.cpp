/*
 * Checks the processor through the ProcessorAccess interface: instrument lookups, the pattern
 * snapshot for export, the offline copy, and the mute and fill operations. A ProcessorRig holds
 * the processor, and tests change it through its own methods and read the result through the
 * interface or the parameters. The main thing to keep apart is the numbering: patterns and mutes
 * use engine slots, while lookups and exported lanes use catalogue order.
 */
#include "ProcessorRig.h"
#include "support/BareProcessor.h"

#include <gtest/gtest.h>

using namespace marrow;
using proctest::ProcessorRig;

namespace
{
// A processor that is not ours.
class OtherProcessor : public BareProcessor
{};
} // namespace

TEST(ProcessorAccess, InstrumentQueriesInCatalogueOrder)
{
    ProcessorRig rig;
    ProcessorAccess& access = *rig;
    // The interface must lead back to the same object. The cast makes both sides AudioProcessor
    // pointers before they are compared.
    EXPECT_EQ(&access.audioProcessor(), static_cast<juce::AudioProcessor*>(rig.processor.get()));
    EXPECT_EQ(access.instrumentCount(), 11);
    EXPECT_EQ(access.instrumentId(7), "chh");
    EXPECT_EQ(access.instrumentName(9), "Crash");
    // With 11 instruments the valid indexes are 0 to 10. One past the end and -1 must give an
    // empty string, an empty list or -1 rather than read outside the table.
    EXPECT_EQ(access.instrumentId(11), "");
    EXPECT_EQ(access.instrumentName(-1), "");
    EXPECT_EQ(access.instrumentParameterIds(5), juce::StringArray({"rs_tune", "rs_saturation", "rs_dist_type",
                                                                   "rs_volume", "rs_rev", "rs_dly", "rs_pan"}));
    EXPECT_TRUE(access.instrumentParameterIds(11).isEmpty());
    // The flag chooses the map, true for General MIDI, and the same instrument has a different
    // note in each.
    EXPECT_EQ(access.noteForInstrument(10, true), 51);
    EXPECT_EQ(access.noteForInstrument(10, false), 46);
    EXPECT_EQ(access.noteForInstrument(11, false), -1);
    // A note that the map gives to no instrument answers -1, the same value as an instrument that
    // does not exist.
    EXPECT_EQ(access.instrumentForNote(44, true), -1);
    EXPECT_EQ(access.instrumentForNote(48, true), 3);

    EXPECT_FALSE(access.usesGeneralMidiMap());
    rig.set("note_map", 1.0f);
    EXPECT_TRUE(access.usesGeneralMidiMap());
}

TEST(ProcessorAccess, PatternForExportListsLanesInCatalogueOrder)
{
    ProcessorRig rig;
    rig->setup().melodicToms.store(true);
    rig->editPattern([](Pattern& p) {
        // Steps 0 and 2 are set and step 2 is accented, so the exported lane must read 1, 0, 2:
        // plain hit, rest, accented hit.
        p.steps[8] = 0b101; // closed hat, engine slot 8
        p.accents[8] = 0b100;
        p.vel[8][2] = 77;
        p.length[8] = 12;
        p.rate[8] = 2;
        p.pitch[3][0] = 5;
        // Bit 1 is set here but not in steps, and the export still expects a rest on step 1, so
        // fill steps stay out of the lane's steps.
        p.fill[8] = 0xFFFF;
    });
    rig->editSettings([](SequencerSettings& s) {
        s.swing = 0.6;
        s.bpm = 133.0;
    });
    const PatternExport snapshot = static_cast<ProcessorAccess&>(*rig).patternForExport();
    EXPECT_EQ(snapshot.bpm, 133.0);
    EXPECT_EQ(snapshot.swing, 0.6);
    EXPECT_EQ(snapshot.stepsPerLane, 64);
    EXPECT_TRUE(snapshot.melodicToms);

    // Engine slot 8 comes out as lane 7. Lane 8 is checked for silence below, which would catch a
    // slot number used as a lane index.
    const ExportLane& closedHat = snapshot.lanes[7];
    EXPECT_EQ(closedHat.steps[0], 1);
    EXPECT_EQ(closedHat.steps[1], 0);
    EXPECT_EQ(closedHat.steps[2], 2);
    EXPECT_EQ(closedHat.velocities[2], 77);
    EXPECT_EQ(closedHat.length, 12);
    // Rate 2 means a third of a beat per step, against a quarter beat for the untouched lane 0.
    // The triplet lane is not swung although the pattern's swing is 0.6.
    EXPECT_DOUBLE_EQ(closedHat.beatsPerStep, 1.0 / 3.0);
    EXPECT_FALSE(closedHat.swung);
    EXPECT_EQ(closedHat.tomChannel, 0);
    EXPECT_EQ(snapshot.lanes[8].steps[0], 0); // the open hat has no steps

    EXPECT_EQ(snapshot.lanes[3].pitches[0], 5);
    // With melodicToms on, lanes 2 to 4 carry their own tom channel, and 0 marks a lane without
    // one, such as the closed hat.
    EXPECT_EQ(snapshot.lanes[3].tomChannel, 3);
    EXPECT_EQ(snapshot.lanes[2].tomChannel, 2);
    EXPECT_EQ(snapshot.lanes[4].tomChannel, 4);
    EXPECT_TRUE(snapshot.lanes[0].swung);
    EXPECT_EQ(snapshot.lanes[0].beatsPerStep, 0.25);
}

TEST(ProcessorAccess, TheOfflineCopyPlaysAtItsOwnTempo)
{
    ProcessorRig rig;
    rig.playSteps(0, 0x1111, 120.0);
    // The sequencer and both output switches are set to the opposite of what the copy should have,
    // so values merely copied across would fail the checks.
    rig->editSettings([](SequencerSettings& s) { s.enabled = false; });
    rig->setup().separateOutputs.store(true);
    rig->setup().midiOutput.store(true);

    auto copy = static_cast<ProcessorAccess&>(*rig).createOfflineCopy(93.0);
    auto* ours = dynamic_cast<OrvikProcessor*>(copy.get());
    ASSERT_NE(ours, nullptr);
    EXPECT_FALSE(ours->isStandaloneInstance());
    EXPECT_EQ(ours->sampleSet(), rig->sampleSet());
    EXPECT_FALSE(ours->setup().separateOutputs.load());
    EXPECT_FALSE(ours->setup().midiOutput.load());
    const SequencerSettings settings = ours->settingsCopy();
    EXPECT_EQ(settings.bpm, 93.0);
    EXPECT_TRUE(settings.enabled);
    EXPECT_TRUE(settings.playRequest);

    // The copy comes unprepared and has to be given a rate and block size before it can play.
    copy->prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    copy->processBlock(buffer, midi);
    EXPECT_TRUE(ours->isPlaying());
    EXPECT_EQ(ours->currentTempo(), 93.0);

    // The original is untouched.
    EXPECT_FALSE(rig->settingsCopy().enabled);
    EXPECT_EQ(rig->settingsCopy().bpm, 120.0);

    static_cast<ProcessorAccess&>(*rig).stopSequencerOf(*copy);
    // The request drops at once, but isPlaying() is published by processBlock, so one more block
    // has to run before it turns false.
    EXPECT_FALSE(ours->settingsCopy().playRequest);
    copy->processBlock(buffer, midi);
    EXPECT_FALSE(ours->isPlaying());

    // A processor of another class must be ignored, and the call must not fall back to stopping
    // the rig's own sequencer.
    OtherProcessor other;
    static_cast<ProcessorAccess&>(*rig).stopSequencerOf(other);
    EXPECT_TRUE(rig->settingsCopy().playRequest);
}

TEST(ProcessorAccess, MuteAndFillEveryOperationsSetTheirParameters)
{
    ProcessorRig rig;
    // Bits are engine slots, so the mask is 256 + 1024 = 1280. The check on mute_ohh shows that an
    // instrument outside the mask stays unmuted.
    rig->setMutes((1 << 8) | (1 << 10)); // chh and cr, engine slots
    EXPECT_EQ(rig->parameters().getRawParameterValue("mute_chh")->load(), 1.0f);
    EXPECT_EQ(rig->parameters().getRawParameterValue("mute_cr")->load(), 1.0f);
    EXPECT_EQ(rig->parameters().getRawParameterValue("mute_ohh")->load(), 0.0f);
    EXPECT_EQ(rig->currentMutes(), (1 << 8) | (1 << 10));

    rig->setFillEvery(8, true);
    // The parameter holds the position of a choice, not the number passed: 8 is stored as 3, and
    // switching off stores 0 whatever number comes with it.
    EXPECT_EQ(rig->parameters().getRawParameterValue("fill_every")->load(), 3.0f);
    rig->setFillEvery(5, false);
    EXPECT_EQ(rig->parameters().getRawParameterValue("fill_every")->load(), 0.0f);
}
