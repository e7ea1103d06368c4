/*
 * Checks the processor as a plug-in: the output buses it offers, the MIDI it hands back to the
 * host, the state it saves and the note map it starts on. Tests that need sound or MIDI go through
 * PluginRig, which prepares the processor, feeds it blocks and appends audio and messages to lists
 * that run on from one render call to the next. Two MIDI tests play the same material through a
 * DeviceMidiRig and compare the results frame by frame. Pattern lanes and audition bits count in
 * engine slots, buses in catalogue order, and busOfSlot joins the two.
 */
#include "DeviceMidiRig.h"

#include "catalogue/InstrumentTable.h"
#include "engine/EngineSlot.h"

#include <gtest/gtest.h>

#include <vector>

using namespace marrow;
using proctest::SentMidi;

namespace
{
using Set = juce::AudioChannelSet;

// Engine slots: they index Pattern::steps and give the bit number for requestAudition, so the
// snare's mask is 1 << 1 = 2.
constexpr int bd = 0;
constexpr int sd = 1;
constexpr int busCount = 1 + instrumentCount;

// The instance kind has to be passed: a processor constructed without it has one output bus and
// produces no MIDI.
std::unique_ptr<OrvikProcessor> newPlugin()
{
    return std::make_unique<OrvikProcessor>(proctest::embeddedSamples(), OrvikProcessor::Instance::plugin);
}

// A plug-in instance with every bus enabled, as a host that shows all of
// them runs it: blocks of 480 frames at 48 kHz, each bus's output and the
// MIDI the block gave back kept on one timeline.
struct PluginRig
{
    explicit PluginRig(int blockSize = 480) : processor(newPlugin()), blockSize(blockSize)
    {
        // The instrument buses start disabled, so they are enabled before prepareToPlay and before
        // the channel count is read. Twelve stereo buses then give 24 channels.
        processor->enableAllBuses();
        processor->prepareToPlay(48000.0, blockSize);
        channels.resize(static_cast<std::size_t>(processor->getTotalNumOutputChannels()));
    }

    // Runs blocks of at most blockSize frames and leaves rendered at the new end, so a second call
    // goes on where the first stopped. With 480-frame blocks, render(1000) runs 480, 480 and 40.
    // Input frames count from the rig's start, not from the start of the call.
    void render(std::int64_t frames, const std::vector<proctest::TimedMidi>& input = {})
    {
        juce::AudioBuffer<float> buffer(processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer events;
        // clear() keeps the storage, so the room reserved here serves all the blocks of this call.
        events.ensureSize(4096);
        const std::int64_t end = rendered + frames;
        while (rendered < end)
        {
            const int n = static_cast<int>(std::min<std::int64_t>(blockSize, end - rendered));
            // A shorter last block reuses the same memory. Old samples are not cleared, so the
            // processor itself has to write silence to the buses that tests expect to be silent.
            buffer.setSize(buffer.getNumChannels(), n, false, false, true);
            events.clear();
            // The window is half open, so a note on a block's edge goes to the later block alone.
            // With 480-frame blocks a note at frame 1000 falls in the third block, 960 to 1439, at
            // offset 40.
            for (const auto& item : input)
                if (item.frame >= rendered && item.frame < rendered + n)
                    events.addEvent(item.message, static_cast<int>(item.frame - rendered));
            processor->processBlock(buffer, events);
            // The one MIDI buffer serves both ways: after processBlock it holds what the processor
            // gave back, in place of the input.
            for (const auto metadata : events)
            {
                const auto* data = metadata.data;
                const int size = metadata.numBytes;
                EXPECT_LT(metadata.samplePosition, n);
                // Missing data bytes become 0, so a one-byte clock and a three-byte note have the
                // same form and whole lists can be compared with ==.
                sent.push_back(
                    {rendered + metadata.samplePosition, data[0], size > 1 ? data[1] : 0, size > 2 ? data[2] : 0});
            }
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                auto& line = channels[static_cast<std::size_t>(channel)];
                line.insert(line.end(), buffer.getReadPointer(channel), buffer.getReadPointer(channel) + n);
            }
            rendered += n;
        }
    }

    // The output of a bus's channel (bus 0 is the main mix).
    const std::vector<float>& bus(int index, int channel = 0) const
    {
        // The processor is asked for the channel because the place of a bus depends on the current
        // layout: disabling one stereo bus moves the later ones down by two channels.
        return channels[static_cast<std::size_t>(
            processor->getChannelIndexInProcessBlockBuffer(false, index, channel))];
    }

    std::unique_ptr<OrvikProcessor> processor;
    int blockSize;
    // Start of the next block on the rig's timeline. Added to a position within a block, it gives
    // the absolute frame stored in sent.
    std::int64_t rendered = 0;
    std::vector<std::vector<float>> channels;
    std::vector<SentMidi> sent;
};

// Goes through the catalogue index because the two orders differ: the closed hat is engine slot 8
// but catalogue index 7, so its bus is 8. The 1 skips the main bus.
int busOfSlot(int slot)
{
    return 1 + instrumentForSlot(slot);
}
} // namespace

TEST(PluginInstance, OffersOneStereoBusPerInstrumentBesideTheMainBus)
{
    auto plugin = newPlugin();
    EXPECT_TRUE(plugin->isPluginInstance());
    EXPECT_FALSE(plugin->isStandaloneInstance());
    EXPECT_TRUE(plugin->producesMidi());
    EXPECT_TRUE(plugin->setup().separateOutputsCapability);
    EXPECT_EQ(plugin->getBusCount(true), 0);
    ASSERT_EQ(plugin->getBusCount(false), busCount);
    EXPECT_EQ(plugin->getBus(false, 0)->getName(), "Output");
    EXPECT_TRUE(plugin->getBus(false, 0)->isEnabled());
    for (int index = 0; index < instrumentCount; ++index)
    {
        const auto* bus = plugin->getBus(false, 1 + index);
        EXPECT_EQ(bus->getName(), juce::String(std::string(instrumentInfo(index)->busName)));
        EXPECT_EQ(bus->getDefaultLayout(), Set::stereo());
        EXPECT_FALSE(bus->isEnabled()) << "a host enables the buses it routes";
    }
    // Twelve buses exist, but a disabled bus adds no channels, so the main stereo pair is the
    // whole count.
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 2);

    // The program's processor and private copies keep the one main bus.
    const auto copy = plugin->createOfflineCopy(120.0);
    EXPECT_EQ(copy->getBusCount(false), 1);
    EXPECT_FALSE(copy->producesMidi());
}

TEST(PluginInstance, BusLayoutsUpToTwelveStereoOutputs)
{
    struct Case
    {
        const char* name;
        // Output buses after the main one. Eleven gives one per instrument, twelve makes the
        // thirteenth bus that must be refused.
        int extra;
        Set extraSet;
        Set main;
        bool supported;
    };
    const Case cases[] = {
        {"all stereo", 11, Set::stereo(), Set::stereo(), true},
        {"all disabled", 11, Set::disabled(), Set::stereo(), true},
        {"a mono main bus", 11, Set::stereo(), Set::mono(), true},
        {"fewer buses", 3, Set::stereo(), Set::stereo(), true},
        {"a thirteenth bus", 12, Set::stereo(), Set::stereo(), false},
        {"mono instrument buses", 11, Set::mono(), Set::stereo(), false},
        {"surround instrument buses", 11, Set::create5point1(), Set::stereo(), false},
    };
    // One instance serves all the cases, since asking about a layout does not apply it.
    auto plugin = newPlugin();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(c.main);
        for (int bus = 0; bus < c.extra; ++bus)
            layout.outputBuses.add(c.extraSet);
        // isBusesLayoutSupported is asked directly because JUCE's checkBusesLayoutSupported first
        // refuses a layout whose bus count differs from the processor's own, and the case with
        // three extra buses would then fail.
        EXPECT_EQ(plugin->isBusesLayoutSupported(layout), c.supported);
    }
}

// Buses leave and return at the end of the list. Two removals take 12 buses to 10, so the one
// added back has index 10 and must carry the name of instrument 9, which is its index less the
// main bus. Unlike the buses a new plug-in starts with, it is enabled at once.
TEST(PluginInstance, BusesRemovedAndAddedAgainKeepTheirInstrumentNames)
{
    auto plugin = newPlugin();
    EXPECT_TRUE(plugin->canAddBus(false));
    EXPECT_FALSE(plugin->canAddBus(true));
    EXPECT_FALSE(plugin->addBus(false)) << "all twelve are there";
    ASSERT_TRUE(plugin->removeBus(false));
    ASSERT_TRUE(plugin->removeBus(false));
    EXPECT_EQ(plugin->getBusCount(false), busCount - 2);
    ASSERT_TRUE(plugin->addBus(false));
    const auto* added = plugin->getBus(false, busCount - 2);
    EXPECT_EQ(added->getName(), juce::String(std::string(instrumentInfo(instrumentCount - 2)->busName)));
    EXPECT_EQ(added->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE(added->isEnabled());
}

// With the switch on, an instrument plays on its own bus (its dry voice, the
// same on both sides) and leaves the main mix; with the switch off, or with
// its bus disabled, it stays in the main mix.
TEST(PluginInstance, SeparateOutputsCarryOneInstrumentEach)
{
    // Auditions the snare on a fresh rig and renders 9600 frames, or 20 blocks. Since the runs
    // differ in the two flags alone, their samples can be compared exactly.
    const auto play = [](bool separate, bool busEnabled) -> std::unique_ptr<PluginRig> {
        auto rig = std::make_unique<PluginRig>();
        if (!busEnabled)
        {
            // JUCE wants a layout changed while the processor is not prepared, hence the release
            // before it and the new prepareToPlay after it.
            rig->processor->releaseResources();
            EXPECT_TRUE(rig->processor->enableAllBuses());
            auto layout = rig->processor->getBusesLayout();
            layout.outputBuses.getReference(busOfSlot(sd)) = Set::disabled();
            EXPECT_TRUE(rig->processor->setBusesLayout(layout));
            rig->processor->prepareToPlay(48000.0, rig->blockSize);
            // The layout now has 22 channels instead of 24. Nothing has been rendered yet, so
            // dropping the last two lines loses no audio.
            rig->channels.resize(static_cast<std::size_t>(rig->processor->getTotalNumOutputChannels()));
        }
        rig->processor->setup().separateOutputs.store(separate);
        rig->processor->requestAudition(1 << sd);
        rig->render(9600);
        return rig;
    };

    const auto mixed = play(false, true);
    const auto separate = play(true, true);
    const auto disabled = play(true, false);

    // The mixed run sets the scale for the later comparison, and the assertion stops the test if
    // it is silent, as half of nothing would prove nothing.
    const float mixPeak = proctest::peakOf(mixed->bus(0));
    ASSERT_GT(mixPeak, 0.05f);
    // Exact zero is expected here: with the switch off, an enabled instrument bus gets no part of
    // the voice, however small.
    for (int bus = 1; bus < busCount; ++bus)
        EXPECT_EQ(proctest::peakOf(mixed->bus(bus)), 0.0f) << bus;

    const auto& own = separate->bus(busOfSlot(sd));
    EXPECT_GT(proctest::peakOf(own), 0.05f);
    // firstDifference gives -1 when two lines agree on every sample, so this holds the left and
    // right sides of the bus to the same dry signal.
    EXPECT_EQ(proctest::firstDifference(own, separate->bus(busOfSlot(sd), 1)), -1);
    EXPECT_LT(proctest::peakOf(separate->bus(0)), mixPeak * 0.5f) << "only its effect returns stay in the mix";
    for (int bus = 1; bus < busCount; ++bus)
        if (bus != busOfSlot(sd))
            EXPECT_EQ(proctest::peakOf(separate->bus(bus)), 0.0f) << bus;

    // The switch is on in this run, yet the main mix must match the run with the switch off sample
    // for sample, so the fallback loses and changes nothing.
    EXPECT_EQ(proctest::firstDifference(disabled->bus(0), mixed->bus(0)), -1);
}

// The notes a plug-in hands to the host are the ones the program sends
// through its audio device, on the same frames.
TEST(PluginInstance, MidiOutputGoesToTheHostOnTheDevicesFrames)
{
    PluginRig plugin;
    // A new plug-in starts on the General MIDI map and the program does not. Without this line
    // note 38 would play a different drum on each side and the audio comparison at the end would
    // fail.
    plugin.processor->parameters().getParameter("note_map")->setValueNotifyingHost(0.0f); // the program's map
    plugin.processor->setMidiOutput(true);
    plugin.processor->editPattern([](Pattern& pattern) {
        // Bit n is step n. At 120 BPM a step of a quarter beat lasts 6000 frames, so 0x1111 puts
        // bass drums on frames 0 and 24000 and 0x4444 puts snares on 12000 and 36000. Step 8 falls
        // on frame 48000, just past the end.
        pattern.steps[bd] = 0x1111;
        pattern.steps[sd] = 0x4444;
    });
    plugin.processor->play();
    // The played note arrives in the middle of a block, so its offset has to be kept for the two
    // audio lines to agree.
    plugin.render(48000, {proctest::noteOn(1000, 10, 38, 100)});

    proctest::DeviceMidiRig device(48000.0, 480);
    device->setMidiOutput(true);
    device->editPattern([](Pattern& pattern) {
        pattern.steps[bd] = 0x1111;
        pattern.steps[sd] = 0x4444;
    });
    device->play();
    device.render(48000, {}, {proctest::noteOn(1000, 10, 38, 100)});

    // Without this check two empty lists would count as equal below.
    ASSERT_GE(device.noteOns().size(), 4u) << "two bass drums and two snares in the second";
    EXPECT_EQ(plugin.sent, device.sent);
    EXPECT_EQ(proctest::firstDifference(plugin.bus(0), device.left), -1) << "the played note is not echoed either";
}

// Send MIDI clock in a plug-in: the host gets the same clock, Start and
// notes as the program's device, on the same frames, each clock on the frame
// its tempo gives (120 BPM at 48 kHz: every 1000 frames).
TEST(PluginInstance, ClockOutputGoesToTheHostOnTheDevicesFrames)
{
    // Both sides get the same settings in the same order, with play() last so that the first
    // rendered block already starts with the clock on.
    const auto setUp = [](OrvikProcessor& processor) {
        processor.setMidiOutput(true);
        processor.setClockOutput(true);
        processor.setSyncSource(SyncSource::internal);
        processor.editPattern([](Pattern& pattern) { pattern.steps[bd] = 0x1111; });
        processor.play();
    };
    PluginRig plugin;
    plugin.processor->parameters().getParameter("note_map")->setValueNotifyingHost(0.0f);
    setUp(*plugin.processor);
    plugin.render(48000);
    proctest::DeviceMidiRig device(48000.0, 480);
    setUp(*device.processor);
    device.render(48000);

    std::vector<std::int64_t> clocks;
    // 0xF8 is the MIDI clock byte. The notes and the Start are left out here and covered by the
    // full comparison at the end.
    for (const auto& m : plugin.sent)
        if (m.status == 0xF8)
            clocks.push_back(m.frame);
    // MIDI clock runs at 24 per quarter note. One second at 120 BPM has two quarters, so 48 clocks
    // fall on frames 0 to 47000, and the next would land on 48000, outside the render.
    ASSERT_EQ(clocks.size(), 48u);
    for (std::size_t k = 0; k < clocks.size(); ++k)
        EXPECT_EQ(clocks[k], 1000 * static_cast<std::int64_t>(k)) << "clock " << k;
    ASSERT_FALSE(plugin.sent.empty());
    // Start and the first clock share frame 0, so their frames cannot show the order. It is read
    // from the list, which keeps the order of the host buffer.
    EXPECT_EQ(plugin.sent.front().status, 0xFA) << "Start first";
    EXPECT_EQ(plugin.sent, device.sent);
}

TEST(PluginInstance, MidiOutputOffLeavesTheHostBufferEmpty)
{
    PluginRig plugin;
    // All 64 steps are set, so the sequencer has plenty to send. The sound check at the end shows
    // that it ran and that the empty list comes from the switch.
    plugin.processor->editPattern([](Pattern& pattern) { pattern.steps[bd] = ~0ull; });
    plugin.processor->play();
    plugin.render(24000, {proctest::noteOn(100, 10, 36, 100)});
    EXPECT_TRUE(plugin.sent.empty());
    EXPECT_GT(proctest::peakOf(plugin.bus(0)), 0.05f);
}

// A host buffer never grows on the audio thread: a block writes at most
// hostMidiBytesPerBlock bytes, and what does not fit leaves in the next block.
TEST(PluginInstance, ABusyBlockHandsOverWhatFitsAndTheRestNext)
{
    // A block of 48000 frames puts a whole second of events into one host buffer, which is what
    // makes it overflow.
    PluginRig plugin(48000);
    plugin.processor->setMidiOutput(true);
    plugin.processor->editPattern([](Pattern& pattern) {
        for (auto& lane : pattern.steps)
            lane = ~0ull;
    });
    // At 300 BPM a quarter-beat step lasts 2400 frames, so each lane plays 20 steps per block,
    // with note-offs on top of the note-ons.
    plugin.processor->editSettings([](SequencerSettings& settings) { settings.bpm = 300.0; });
    plugin.processor->play();
    plugin.render(48000);
    const auto firstBlock = plugin.sent.size();
    // JUCE stores a message as a 4-byte position, a 2-byte size and its data, so a three-byte note
    // takes 9 bytes. The division rounds down because a message that fits partly is not written.
    EXPECT_EQ(firstBlock, static_cast<std::size_t>(OrvikProcessor::hostMidiBytesPerBlock / 9));
    plugin.render(48000);
    EXPECT_GT(plugin.sent.size(), firstBlock);
    int ons = 0;
    int offs = 0;
    for (const auto& m : plugin.sent)
        ((m.status & 0xF0) == 0x90 ? ons : offs) += 1;
    // The mask drops the channel, and anything that is not a note-on counts as a note-off. More
    // offs than ons would mean that a note-off had left before its note-on.
    EXPECT_GE(ons, offs);
}

TEST(PluginInstance, TheStateKeepsTheSeparateOutputsSwitch)
{
    auto plugin = newPlugin();
    plugin->setup().separateOutputs.store(true);
    plugin->setMidiOutput(true);
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("separateOutputs"), "1");
    EXPECT_EQ(xml->getStringAttribute("midiOut"), "1");

    // A new instance is used so that both switches can come from the stored state alone.
    auto restored = newPlugin();
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_FALSE(restored->lastStateWasRefused());
    EXPECT_TRUE(restored->setup().separateOutputs.load());
    EXPECT_TRUE(restored->setup().midiOutput.load());

    // The program has no separate outputs: it neither takes nor writes the switch.
    OrvikProcessor program(proctest::embeddedSamples());
    // The same state is accepted as a whole even though it holds a switch the program does not
    // take over.
    program.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_FALSE(program.lastStateWasRefused());
    EXPECT_FALSE(program.setup().separateOutputs.load());
    juce::MemoryBlock programState;
    program.getStateInformation(programState);
    const auto programXml =
        juce::AudioProcessor::getXmlFromBinary(programState.getData(), static_cast<int>(programState.getSize()));
    ASSERT_NE(programXml, nullptr);
    EXPECT_FALSE(programXml->hasAttribute("separateOutputs"));
}

// A new plug-in plays a General MIDI drum region as written (snare on 38,
// closed hat on 42); the program keeps its own default, and a saved state
// brings back the map it stored in either.
TEST(PluginInstance, NewPluginsStartOnTheGeneralMidiNoteMap)
{
    struct Case
    {
        const char* name;
        OrvikProcessor::Instance instance;
        bool generalMidi;
    };
    const Case cases[] = {
        {"plug-in", OrvikProcessor::Instance::plugin, true},
        {"program", OrvikProcessor::Instance::standalone, false},
        {"private copy", OrvikProcessor::Instance::privateCopy, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OrvikProcessor processor(proctest::embeddedSamples(), c.instance);
        auto* noteMap = processor.parameters().getParameter("note_map");
        ASSERT_NE(noteMap, nullptr);
        EXPECT_EQ(processor.usesGeneralMidiMap(), c.generalMidi);
        // Parameter defaults are normalised from 0 to 1, so 0.5 and above reads as on.
        EXPECT_EQ(noteMap->getDefaultValue() >= 0.5f, c.generalMidi) << "a host's reset keeps the start";

        // The stored map wins over the start, whichever it is.
        for (const bool stored : {false, true})
        {
            // The state is written by a standalone instance whatever the case, so it also has to
            // load into the other kinds.
            OrvikProcessor source(proctest::embeddedSamples(), OrvikProcessor::Instance::standalone);
            source.parameters().getParameter("note_map")->setValueNotifyingHost(stored ? 1.0f : 0.0f);
            juce::MemoryBlock state;
            source.getStateInformation(state);
            OrvikProcessor restored(proctest::embeddedSamples(), c.instance);
            restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            EXPECT_FALSE(restored.lastStateWasRefused());
            EXPECT_EQ(restored.usesGeneralMidiMap(), stored) << "stored " << stored;
        }
    }

    // What the notes play in a new plug-in: the General MIDI column.
    PluginRig rig;
    rig.render(9600, {proctest::noteOn(0, 10, 38, 120)});
    const auto sdLine = rig.bus(0);
    PluginRig lowTom;
    lowTom.processor->parameters().getParameter("note_map")->setValueNotifyingHost(0.0f);
    lowTom.render(9600, {proctest::noteOn(0, 10, 38, 120)});
    EXPECT_GT(proctest::peakOf(sdLine), 0.01f);
    // Same note, frame and velocity in both rigs, so a difference in the audio can come from the
    // map alone.
    EXPECT_NE(proctest::firstDifference(sdLine, lowTom.bus(0)), -1) << "38 is the snare, not the Drum Rack's low tom";
    // instrumentForNote answers with a catalogue index: the closed hat is 7 here, although its
    // engine slot is 8.
    EXPECT_EQ(rig.processor->instrumentForNote(38, rig.processor->usesGeneralMidiMap()), 1);
    EXPECT_EQ(rig.processor->instrumentForNote(42, rig.processor->usesGeneralMidiMap()), 7);
}
