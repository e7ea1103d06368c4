/*
 * Checks how the processor behaves towards its host over its life: fixed answers, bus layouts,
 * reported latency, and what happens before preparation, on reset and from block to block. Tests
 * of the unprepared state build a bare processor, while those that need sound use a ProcessorRig.
 * Requests and edits made between blocks take effect in the next processBlock, so tests render a
 * block before they read published values. Switching the limiter is different, as it changes the
 * reported latency straight away.
 */
#include "ProcessorRig.h"

#include <gtest/gtest.h>

using namespace marrow;
using proctest::ProcessorRig;

namespace
{
using Set = juce::AudioChannelSet;

// Returned unprepared and with the default instance kind, which has a single output bus and is not
// the standalone program.
std::unique_ptr<OrvikProcessor> newProcessor()
{
    return std::make_unique<OrvikProcessor>(proctest::embeddedSamples());
}
} // namespace

TEST(ProcessorLifecycle, FixedAnswersToTheHost)
{
    auto processor = newProcessor();
    EXPECT_EQ(processor->getName(), "Tavro");
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_EQ(processor->getProgramName(0), "Default");
    EXPECT_EQ(processor->getTailLengthSeconds(), 20.0);
    EXPECT_TRUE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_TRUE(processor->hasEditor());
    EXPECT_FALSE(processor->isStandaloneInstance());
}

TEST(ProcessorLifecycle, OneStereoOutputBusAndNoInput)
{
    auto processor = newProcessor();
    EXPECT_EQ(processor->getBusCount(true), 0);
    ASSERT_EQ(processor->getBusCount(false), 1);
    auto* bus = processor->getBus(false, 0);
    EXPECT_EQ(bus->getName(), "Output");
    EXPECT_EQ(bus->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE(bus->isEnabled());
    EXPECT_FALSE(processor->canAddBus(false));
    EXPECT_FALSE(processor->canAddBus(true));
    EXPECT_FALSE(processor->canRemoveBus(false));
    EXPECT_FALSE(processor->addBus(false));
    EXPECT_EQ(processor->getBusCount(false), 1);
    // The first list is the inputs and the second the outputs. A refused layout makes the call
    // return false.
    EXPECT_FALSE(processor->setBusesLayout({{}, {Set::stereo(), Set::stereo()}}));
}

TEST(ProcessorLifecycle, SupportsMonoAndStereoOutputOnly)
{
    struct Case
    {
        const char* name;
        juce::Array<Set> inputs;
        juce::Array<Set> outputs;
        bool supported;
    };
    const Case cases[] = {
        {"stereo", {}, {Set::stereo()}, true},
        {"mono", {}, {Set::mono()}, true},
        {"no output", {}, {Set::disabled()}, false},
        {"quadraphonic", {}, {Set::quadraphonic()}, false},
        {"5.1", {}, {Set::create5point1()}, false},
        {"with an input", {Set::stereo()}, {Set::stereo()}, false},
        {"a second output", {}, {Set::stereo(), Set::stereo()}, false},
        {"a second output disabled", {}, {Set::stereo(), Set::disabled()}, false},
    };
    // A bus that is present but disabled still counts as a bus, so a disabled second output is
    // refused just like an active one.
    auto processor = newProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ(processor->checkBusesLayoutSupported(layout), c.supported);
    }
}

// The rate conversion's frame (none at the engine's own rate), and with the
// limiter on its 1.5 ms of look-ahead on top; switching the limiter moves the
// reported latency at once.
TEST(ProcessorLifecycle, ReportsTheLatencyOfTheRateConversionAndTheLimiter)
{
    struct Case
    {
        double rate;
        int conversion;
        int withLimiter;
    };
    // The limiter adds 1.5 ms in whole frames: 48000 * 0.0015 = 72, plus 1 for the conversion,
    // gives 73, and 88200 gives 132.3, so 132 + 1 = 133. Rates of zero and below are treated like
    // 44100, with no conversion and 66 frames of look-ahead.
    const Case cases[] = {{44100.0, 0, 66}, {48000.0, 1, 73}, {88200.0, 1, 133}, {96000.0, 1, 145},
                          {22050.0, 1, 34}, {0.0, 0, 66},     {-1.0, 0, 66}};
    auto processor = newProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        processor->prepareToPlay(c.rate, 512);
        EXPECT_EQ(processor->getLatencySamples(), c.withLimiter) << "a new processor has the limiter on";
        EXPECT_TRUE(processor->setLimiter(false));
        EXPECT_EQ(processor->getLatencySamples(), c.conversion);
        // Preparing again must keep the limiter off and not return to the default.
        processor->prepareToPlay(c.rate, 512);
        EXPECT_EQ(processor->getLatencySamples(), c.conversion);
        // Switching it back on also restores the state that the next case expects right after its
        // prepareToPlay. The result tells whether the setting changed, hence false the second
        // time.
        EXPECT_TRUE(processor->setLimiter(true));
        EXPECT_FALSE(processor->setLimiter(true)) << "already on";
        EXPECT_EQ(processor->getLatencySamples(), c.withLimiter);
    }
}

// What the processor really delays, measured on the output: a step played
// from the start lands exactly the reported latency late, and a bass drum
// note at any frame (the conversion's phase differs from frame to frame)
// sounds within a frame of it, never earlier than its own frame; a host that
// compensates the latency therefore hears every hit within a frame of its
// place.
TEST(ProcessorLifecycle, TheReportedLatencyIsWhereHitsLand)
{
    for (const bool limiter : {false, true})
        for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0})
        {
            SCOPED_TRACE(std::to_string(rate) + (limiter ? " Hz, limiter on" : " Hz, limiter off"));
            ProcessorRig start(rate, 2, 256);
            start->setLimiter(limiter);
            // Read after setLimiter, which changes the value.
            const int latency = start->getLatencySamples();
            start.playSteps(0, 1);
            start.render(2000);
            EXPECT_EQ(proctest::firstSound(start.left), latency) << "a step from the start";

            // The starting values lie outside any delay that can occur, so the first measurement
            // replaces both.
            std::int64_t earliest = 1 << 20, latest = -1;
            // 64 neighbouring start frames sample the conversion at different phases. Each gets a
            // new rig, so no earlier note can be mistaken for the hit.
            for (std::int64_t frame = 1000; frame < 1064; ++frame)
            {
                ProcessorRig rig(rate, 2, 256);
                rig->setLimiter(limiter);
                // The 400 frames after the note leave ample room for the longest latency here, 145
                // frames at 96 kHz with the limiter on.
                rig.render(frame + 400, {proctest::noteOn(frame, 10, 36, 127)});
                const auto delay = proctest::firstSound(rig.left) - frame;
                earliest = std::min(earliest, delay);
                latest = std::max(latest, delay);
            }
            // Needed beside the next line: when the latency is 0, latency - 1 is -1 and would let
            // a hit sound before its own frame.
            EXPECT_GE(earliest, 0);
            EXPECT_GE(earliest, latency - 1);
            EXPECT_LE(latest, latency + 1);
            if (rate == 44100.0)
            {
                EXPECT_EQ(earliest, latency) << "no conversion: the limiter's look-ahead or nothing";
                EXPECT_EQ(latest, latency) << "no conversion: the limiter's look-ahead or nothing";
            }
        }
}

TEST(ProcessorLifecycle, SilentAndWithoutMidiUntilPrepared)
{
    auto processor = newProcessor();
    processor->requestAudition(1);
    juce::AudioBuffer<float> buffer(2, 256);
    // The buffer starts at 0.5 so that silence afterwards proves the processor cleared it rather
    // than left it alone.
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), 0.5f, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(10, 36, static_cast<juce::uint8>(100)), 0);

    processor->processBlock(buffer, midi);

    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
    EXPECT_TRUE(midi.isEmpty());
    // No hit is reported either, although both an audition and a note were waiting.
    EXPECT_EQ(processor->takeHitMask(), 0);
}

TEST(ProcessorLifecycle, ABufferWithoutChannelsIsSkipped)
{
    ProcessorRig rig;
    rig->requestAudition(1);
    juce::AudioBuffer<float> none(0, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(10, 36, static_cast<juce::uint8>(100)), 0);
    // This rig is prepared, so the missing channels are the reason for skipping. The MIDI input is
    // still cleared, so it cannot pass through as output.
    rig->processBlock(none, midi);
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_EQ(rig->takeHitMask(), 0);
}

TEST(ProcessorLifecycle, ResetDropsPendingAuditions)
{
    ProcessorRig rig;
    rig->requestAudition(1 << 0);
    rig->reset();
    rig.render(4800);
    EXPECT_EQ(proctest::peakOf(rig.left), 0.0f);
    EXPECT_EQ(rig->takeHitMask(), 0);

    // The second half repeats the check for prepareToPlay, which must drop a waiting audition just
    // as reset() does.
    rig->requestAudition(1 << 0);
    rig->prepareToPlay(48000.0, 512);
    rig.render(4800);
    EXPECT_EQ(proctest::peakOf(rig.left), 0.0f);
}

TEST(ProcessorLifecycle, PublishesPlayingAndTempoEveryBlock)
{
    ProcessorRig rig;
    rig.render(512);
    EXPECT_FALSE(rig->isPlaying());
    EXPECT_EQ(rig->currentTempo(), 120.0);
    EXPECT_FALSE(rig->hostPositionAvailable());
    // Without a host position the published host tempo is 0, while the sequencer's own tempo stays
    // at 120.
    EXPECT_EQ(rig->publishedHostTempo(), 0.0);

    rig.playSteps(0, 1, 97.0);
    rig.render(512);
    EXPECT_TRUE(rig->isPlaying());
    EXPECT_EQ(rig->currentTempo(), 97.0);
    // At 97 BPM a step lasts about 0.155 s, far longer than a 512-frame block, so the playhead is
    // still on step 0. Once stopped it reads -1.
    EXPECT_EQ(rig->sequencerStatus().playheads[0].load(), 0);

    rig->stop();
    rig.render(512);
    EXPECT_FALSE(rig->isPlaying());
    EXPECT_EQ(rig->sequencerStatus().playheads[0].load(), -1);
}

TEST(ProcessorLifecycle, KeepsTheDelayOnTheSequencerTempo)
{
    ProcessorRig rig;
    rig.render(64);
    EXPECT_EQ(rig->soundEngine().delay.settings.bpm, 120.0f);
    rig->editSettings([](SequencerSettings& settings) { settings.bpm = 87.5; });
    rig.render(64);
    // The edit reaches the delay in the next block, even one of 64 frames. 87.5 has an exact float
    // value, so the narrowing from double does not disturb the comparison.
    EXPECT_EQ(rig->soundEngine().delay.settings.bpm, 87.5f);
}
