/*
 * Plays the whole processor through a ProcessorRig and checks the samples and hit masks that come
 * out. A test sets parameters, patterns or auditions first, then renders a number of frames with
 * timed MIDI, and reads the rig's left and right output afterwards. Several expectations are
 * themselves renderings: two rigs are played along different routes and compared sample for
 * sample, which works only if rendering is deterministic. Reading the hit mask or the peak also
 * clears it, so the order of those reads matters.
 */
#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <string>

using namespace marrow;
using proctest::firstDifference;
using proctest::firstSound;
using proctest::noteOn;
using proctest::peakOf;
using proctest::ProcessorRig;

namespace
{
// Engine slots: a slot is the bit position in the audition, solo and hit masks and the index into
// a pattern's steps.
constexpr int bd = 0;
constexpr int sd = 1;
constexpr int mt = 3;
constexpr int cr = 10;
constexpr int drumChannel = 10;
// Notes of the drum-rack map. The slot is not simply the note minus 36: note 37 plays slot 1, but
// note 46 plays slot 9, as the table in MidiNotesReachTheirSlots shows.
constexpr int drumRackSnare = 37;
constexpr int drumRackMidTom = 39;
constexpr int drumRackCrash = 45;

// The routes by which a hit can be asked for; the mute and solo test has to hold for each of them.
enum class Source
{
    midi,
    audition,
    step,
};

// Plays the snare from one source at the start of the rendering.
void playSnare(ProcessorRig& rig, Source source, std::int64_t frames)
{
    // The MIDI note carries its own frame and goes in with the rendering, whereas the audition and
    // the step are left with the processor beforehand and picked up once rendering begins. Step
    // mask 1 sets step 0 alone, so all three hits fall at the start.
    switch (source)
    {
    case Source::midi:
        rig.render(frames, {noteOn(0, drumChannel, drumRackSnare, 110)});
        return;
    case Source::audition:
        rig->requestAudition(1 << sd);
        rig.render(frames);
        return;
    case Source::step:
        rig.playSteps(sd, 1);
        rig.render(frames);
        return;
    }
}

std::string sourceName(Source source)
{
    switch (source)
    {
    case Source::midi:
        return "MIDI note";
    case Source::audition:
        return "audition";
    case Source::step:
        return "sequencer step";
    }
    // Reached only by a value outside the enumeration; it gives every path a return value.
    return {};
}
} // namespace

TEST(AudioCallback, MutesAndSolosSilenceEverySource)
{
    struct Case
    {
        const char* name;
        int solos;
        bool muteSnare;
        bool sounds;
    };
    // Any solo silences the slots that are not soloed, and a mute wins over a solo of the same
    // slot, as the last row requires.
    const Case cases[] = {
        {"nothing muted", 0, false, true},
        {"solo on bd only", 1 << bd, false, false},
        {"solo on bd and sd", (1 << bd) | (1 << sd), false, true},
        {"sd muted", 0, true, false},
        {"sd muted and soloed", 1 << sd, true, false},
    };
    for (const auto& c : cases)
        for (const auto source : {Source::midi, Source::audition, Source::step})
        {
            SCOPED_TRACE(std::string(c.name) + ", " + sourceName(source));
            // A new rig for each combination, so that no tail, hit bit or running pattern carries
            // over from the one before.
            ProcessorRig rig;
            rig->editSettings(
                [&](SequencerSettings& settings) { settings.solos = static_cast<std::uint16_t>(c.solos); });
            rig.set("mute_sd", c.muteSnare ? 1.0f : 0.0f);
            playSnare(rig, source, 4800);
            if (c.sounds)
            {
                // The hit mask reports what was let through, not what was asked for: a silenced
                // snare leaves its bit clear.
                EXPECT_GT(peakOf(rig.left), 0.01f);
                EXPECT_EQ(rig->takeHitMask(), 1 << sd);
            }
            else
            {
                // Exactly zero rather than below a threshold, so even a faint effect tail would
                // fail.
                EXPECT_EQ(peakOf(rig.left), 0.0f);
                EXPECT_EQ(peakOf(rig.right), 0.0f);
                EXPECT_EQ(rig->takeHitMask(), 0);
            }
        }
}

// The mute parameters are in catalogue order, the engine in slot order.
TEST(AudioCallback, TheClosedHatMuteSilencesItsOwnSlot)
{
    ProcessorRig rig;
    rig.set("mute_chh", 1.0f);
    // Both slots are asked for at once, so a mute applied by catalogue position would show up as
    // the wrong bit missing.
    rig->requestAudition((1 << 7) | (1 << 8));
    rig.render(4800);
    EXPECT_EQ(rig->takeHitMask(), 1 << 7);
    EXPECT_EQ(rig->currentMutes(), 1 << 8);
}

TEST(AudioCallback, AuditionsPlayOncePerBlockAtFixedVelocity)
{
    ProcessorRig once;
    once->requestAudition(1 << sd);
    once.render(9600);

    ProcessorRig twice;
    twice->requestAudition(1 << sd);
    // Sets a bit that is already set, before any block has run: the two requests merge into one
    // hit.
    twice->requestAudition(1 << sd);
    twice.render(9600);

    ProcessorRig note;
    note.render(9600, {noteOn(0, drumChannel, drumRackSnare, OrvikProcessor::auditionVelocity)});

    // Guards the comparisons below, which silent renderings would also pass.
    EXPECT_GT(peakOf(once.left), 0.01f);
    EXPECT_EQ(twice.left, once.left);
    EXPECT_EQ(note.left, once.left);
    EXPECT_EQ(twice->takeHitMask(), 1 << sd);
}

TEST(AudioCallback, AuditionsOfSeveralSlotsInOneBlockAllPlay)
{
    ProcessorRig rig;
    // Bits 11 and 20 stand for no playable slot; they must be dropped without disturbing the two
    // valid ones.
    rig->requestAudition((1 << bd) | (1 << cr) | (1 << 11) | (1 << 20));
    rig.render(512);
    EXPECT_EQ(rig->takeHitMask(), (1 << bd) | (1 << cr));
    EXPECT_EQ(rig->takeHitMask(), 0);
}

TEST(AudioCallback, MidiNotesReachTheirSlots)
{
    struct Case
    {
        const char* name;
        int channel;
        int note;
        int velocity;
        bool melodicToms;
        bool generalMidi;
        int hits;
    };
    // With melodic toms on, channels 2 to 4 play slots 2 to 4 whatever the note number or note
    // map, while other channels still go through the map. With them off, channel 3 is an ordinary
    // channel, and note 60 is in neither map.
    const Case cases[] = {
        {"drum rack snare", 10, 37, 100, false, false, 1 << sd},
        {"drum rack ride is slot 9", 1, 46, 100, false, false, 1 << 9},
        {"general MIDI crash", 10, 49, 100, false, true, 1 << cr},
        {"general MIDI note 44 plays nothing", 10, 44, 100, false, true, 0},
        {"drum rack note 47 plays nothing", 10, 47, 100, false, false, 0},
        {"velocity 0 is a note-off", 10, 37, 0, false, false, 0},
        {"melodic channel 2 plays the low tom", 2, 72, 90, true, false, 1 << 2},
        {"melodic channel 3 plays the mid tom", 3, 60, 90, true, false, 1 << mt},
        {"melodic channel 4 plays the high tom", 4, 5, 90, true, true, 1 << 4},
        {"channel 3 note 60 without melodic toms", 3, 60, 90, false, false, 0},
        {"channel 3 note 60 without melodic toms, general MIDI", 3, 60, 90, false, true, 0},
        {"melodic channel 3, velocity 0", 3, 60, 0, true, false, 0},
        {"melodic toms leave channel 5 to the note map", 5, 36, 90, true, false, 1 << bd},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProcessorRig rig;
        rig->setup().melodicToms.store(c.melodicToms);
        rig.set("note_map", c.generalMidi ? 1.0f : 0.0f);
        rig.render(2400, {noteOn(100, c.channel, c.note, c.velocity)});
        EXPECT_EQ(rig->takeHitMask(), c.hits);
        if (c.hits == 0)
            EXPECT_EQ(peakOf(rig.left), 0.0f);
        else
            EXPECT_GT(peakOf(rig.left), 0.0f);
    }
}

TEST(AudioCallback, MelodicTomsPlayMiddleCAtTheTomsOwnPitch)
{
    const auto render = [](int channel, int note) {
        ProcessorRig rig;
        rig->setup().melodicToms.store(true);
        rig.render(9600, {noteOn(0, channel, note, 90)});
        return rig.left;
    };
    const auto mapped = render(drumChannel, drumRackMidTom);
    EXPECT_GT(peakOf(mapped), 0.01f);
    EXPECT_EQ(render(3, 60), mapped);
    EXPECT_NE(render(3, 67), mapped);
    // The transposition is limited to 48 semitones either way from note 60. 60 - 48 = 12, so note
    // 0 is held at the pitch of 12; 60 + 48 = 108, so note 127 is held at that of 108.
    EXPECT_EQ(render(3, 0), render(3, 12)); // four octaves down for both
    EXPECT_EQ(render(3, 127), render(3, 108));
}

TEST(AudioCallback, LongMidiMessagesAreSkippedButAudioRunsUpToThem)
{
    ProcessorRig rig;
    const juce::uint8 sysex[] = {0x7D, 0x01, 0x02};
    rig.render(4800, {{10, juce::MidiMessage::createSysExMessage(sysex, 3)}, noteOn(1000, drumChannel, 36, 100)});
    EXPECT_EQ(rig->takeHitMask(), 1 << bd);
    // The message at frame 10 must neither sound nor pull the later note forward.
    EXPECT_EQ(peakOf(rig.left, 0, 1000), 0.0f);
}

TEST(AudioCallback, AllSoundOffCutsEverySoundAndRestartsTheSequencer)
{
    constexpr std::int64_t cut = 30000;
    ProcessorRig rig;
    rig.playSteps(bd, 1); // one kick per bar: frames 0 and 96000
    rig.render(48000, {noteOn(0, drumChannel, drumRackCrash, 127), proctest::allSoundOff(cut)});

    ProcessorRig fresh;
    fresh.playSteps(bd, 1);
    fresh.render(48000 - cut);

    // Up to the message the crash and the kick ring; from it on everything
    // sounds as if the processor had just started: the crash is gone and the
    // first step plays again at once.
    EXPECT_GT(peakOf(rig.left, cut - 1000, cut), 0.001f);
    // The last 18000 frames against a new rig's first 18000. Exact equality covers delayed audio
    // too: a frame left waiting in the limiter's look-ahead would differ.
    const std::vector<float> after(rig.left.begin() + cut, rig.left.end());
    EXPECT_EQ(after, fresh.left);
    EXPECT_EQ(rig->sequencerStatus().playheads[bd].load(), fresh->sequencerStatus().playheads[bd].load());
}

TEST(AudioCallback, AllSoundOffReappliesTheParameters)
{
    ProcessorRig rig;
    // Level 0 is not a mute: the kick still counts as a hit but is inaudible. If the reset at
    // frame 100 left the engine at its default level, the note at 200 would be heard.
    rig.set("bd_c_level", 0.0f);
    rig.render(4800, {proctest::allSoundOff(100), noteOn(200, drumChannel, 36, 127)});
    EXPECT_EQ(rig->takeHitMask(), 1 << bd);
    EXPECT_EQ(peakOf(rig.left), 0.0f);
}

TEST(AudioCallback, OneChannelOutputIsTheMeanOfLeftAndRight)
{
    const auto play = [](ProcessorRig& rig) {
        // The mix-down alone: the limiter turns a frame down by its louder
        // side, which a mono bus does not have.
        rig->setLimiter(false);
        rig.set("bd_c_pan", 0.0f); // hard left
        rig.set("rc_pan", 127.0f); // hard right
        rig.set("sd_c_pan", 30.0f);
        rig.playSteps(bd, 0x1111);
        rig->editPattern([](Pattern& p) {
            p.steps[9] = 0x4444;
            p.steps[sd] = 0x0F0F;
        });
        rig.render(48000, {noteOn(7000, drumChannel, 45, 100)});
    };
    ProcessorRig stereo;
    play(stereo);
    // With equal sides the mean would equal either one, and the comparison below could not tell a
    // mix-down from a copied channel.
    ASSERT_NE(stereo.left, stereo.right);

    struct Case
    {
        const char* name;
        juce::AudioChannelSet bus;
    };
    for (const Case& c : {Case{"mono bus", juce::AudioChannelSet::mono()},
                          Case{"stereo bus, one-channel buffer", juce::AudioChannelSet::stereo()}})
    {
        SCOPED_TRACE(c.name);
        ProcessorRig mono(48000.0, 1);
        // The layout comes before prepareToPlay, so that the preparation sees the bus under test.
        // In the second case the bus has two channels but the buffer only one.
        ASSERT_TRUE(mono->setBusesLayout({{}, {c.bus}}));
        mono->prepareToPlay(48000.0, 512);
        play(mono);
        ASSERT_EQ(mono.left.size(), stereo.left.size());
        // Counted rather than expected per sample, so a failure gives one message instead of up to
        // 48000.
        int mismatches = 0;
        for (std::size_t i = 0; i < mono.left.size(); ++i)
            mismatches += mono.left[i] != (stereo.left[i] + stereo.right[i]) / 2.0f;
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(AudioCallback, PeakAndHitsAccumulateUntilTaken)
{
    ProcessorRig rig;
    rig->requestAudition(1 << cr);
    rig.render(512);
    // Event frames count from the rig's first rendering, not from this call, hence the offset by
    // what is already rendered.
    rig.render(512, {noteOn(rig.rendered + 3, drumChannel, 36, 127)});
    EXPECT_EQ(rig->takeHitMask(), (1 << cr) | (1 << bd));
    EXPECT_EQ(rig->takeHitMask(), 0);

    // The meter reports the louder side, not the mean of the two.
    const float peak = std::max(peakOf(rig.left), peakOf(rig.right));
    EXPECT_GT(peak, 0.0f);
    EXPECT_EQ(rig->takePeak(), peak);
    EXPECT_EQ(rig->takePeak(), 0.0f);
}

// Where each step starts in the output: rendering with and without the step
// must agree up to it and differ from it on. The output lags the engine by
// at most the reported latency and the engine frame a step waits for.
TEST(AudioCallback, StepsStartOnTheirFrameWhateverTheBlockSize)
{
    struct Case
    {
        double rate;
        std::int64_t expected[4]; // starts of steps 0..3 at 120 bpm, sixteenths
    };
    const Case cases[] = {
        {48000.0, {0, 6000, 12000, 18000}},
        {44100.0, {0, 5513, 11025, 16538}}, // 5512.5 frames per step, rounded up
        {96000.0, {0, 12000, 24000, 36000}},
    };
    for (const auto& c : cases)
        for (const int blockSize : {64, 441, 512, 4096})
        {
            SCOPED_TRACE(std::to_string(c.rate) + " Hz, blocks of " + std::to_string(blockSize));
            const auto render = [&](std::uint64_t steps) {
                ProcessorRig rig(c.rate, 2, blockSize);
                rig.playSteps(sd, steps);
                rig.render(static_cast<std::int64_t>(c.expected[3]) + 4000);
                return rig.left;
            };
            // At 44100 Hz a step may be late by the reported latency alone; the other rates allow
            // one engine frame more.
            const int latency = ProcessorRig(c.rate)->getLatencySamples() + (c.rate == 44100.0 ? 0 : 1);
            std::vector<float> previous(static_cast<std::size_t>(c.expected[3] + 4000), 0.0f);
            for (int step = 0; step < 4; ++step)
            {
                // Masks 1, 3, 7 and 15. Each rendering adds one step to the previous one, so the
                // tails of earlier steps cancel out and the first difference is the new step's
                // start, even while older hits still ring.
                const auto with = render((2ull << step) - 1); // steps 0..step
                const auto start = firstDifference(with, previous);
                EXPECT_GE(start, c.expected[step]) << "step " << step;
                EXPECT_LE(start, c.expected[step] + latency) << "step " << step;
                previous = with;
            }
        }
}

// A note sounds on its frame (the rate conversion may show it up to two
// frames later); with the limiter on, as in a new processor, exactly its
// look-ahead later, which is what the limiter adds to the reported latency.
TEST(AudioCallback, MidiNotesStartOnTheirFrame)
{
    // Frames 511 and 512 are the last of the first block and the first of the second, where an
    // offset error would show.
    for (const double rate : {44100.0, 48000.0})
        for (const bool limiter : {false, true})
            for (const std::int64_t frame : {0, 511, 512, 1000, 5000})
            {
                SCOPED_TRACE(std::to_string(rate) + " Hz, note at " + std::to_string(frame)
                             + (limiter ? ", limiter on" : ", limiter off"));
                ProcessorRig direct(rate, 2, 512);
                direct->setLimiter(false);
                ProcessorRig rig(rate, 2, 512);
                rig->setLimiter(limiter);
                // Both rigs share the latency of the rate conversion, so the difference is the
                // look-ahead alone: zero with the limiter off.
                const int lookAhead = rig->getLatencySamples() - direct->getLatencySamples();
                EXPECT_EQ(lookAhead > 0, limiter);
                rig.render(8000, {noteOn(frame, drumChannel, drumRackSnare, 120)});
                const auto start = firstSound(rig.left);
                EXPECT_GE(start, frame + lookAhead);
                EXPECT_LE(start, frame + lookAhead + (rate == 44100.0 ? 0 : 2));
            }
}

TEST(AudioCallback, TheOutputDoesNotDependOnTheBlockSize)
{
    const auto render = [](int blockSize) {
        ProcessorRig rig(48000.0, 2, blockSize);
        rig.set("sd_c_rev", 60.0f);
        rig.set("hc_dly", 80.0f);
        rig.set("master_comp", 90.0f);
        rig.playSteps(bd, 0x1111111111111111ull);
        rig->editPattern([](Pattern& p) {
            p.steps[sd] = 0x1010101010101010ull;
            p.steps[6] = 0x0404;
            p.steps[8] = ~0ull;
            p.rate[8] = 4;
        });
        rig->editSettings([](SequencerSettings& s) { s.swing = 0.6; });
        rig->requestAudition(1 << cr);
        rig.render(96000, {noteOn(777, drumChannel, 38, 100), noteOn(40000, 3, 64, 70), noteOn(40000, 10, 41, 127)});
        return rig.left;
    };
    // The reference is a single block holding everything. Against it, blocks of 333 do not divide
    // the 6000 frames of a sixteenth, so steps fall at shifting offsets, and blocks of 1 put every
    // event in a block of its own frame.
    const auto reference = render(96000);
    EXPECT_GT(peakOf(reference), 0.01f);
    for (const int blockSize : {1, 64, 333, 4096})
    {
        SCOPED_TRACE(blockSize);
        // -1 means that no sample differs.
        EXPECT_EQ(firstDifference(render(blockSize), reference), -1);
    }
}
