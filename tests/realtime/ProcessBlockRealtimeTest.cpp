#include "AudioThreadProbe.h"
#include "processor/DeviceMidi.h"
#include "processor/DeviceTransport.h"
#include "processor/OrvikProcessor.h"
#include "sequencer/BusyPattern.h"
#include "sequencer/StepDetails.h"
#include "support/BusySound.h"
#include "support/SoxFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

using namespace marrow;

namespace
{
void setParameter(OrvikProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

// Everything switched on that has a cost or a code path of its own: every
// send, reverb, delay with ping-pong, master distortion and compressor,
// melodic toms, automatic fills.
std::unique_ptr<OrvikProcessor> busyProcessor()
{
    auto processor = std::make_unique<OrvikProcessor>(loadEmbeddedSampleSet());
    proctest::switchOnEverything(*processor, 2.0f);
    return processor;
}

SequencerSettings busySettings(std::uint64_t seed)
{
    SequencerSettings settings = seqtest::busySettings(seed);
    settings.solos = 0;
    settings.bpm = 100.0 + static_cast<double>(seed % 80);
    return settings;
}

// A busy pattern in the current slot with settings of the same seed; the
// play request stays as it is unless `play`.
void installBusy(OrvikProcessor& processor, std::uint64_t seed, bool play = true)
{
    const Pattern pattern = seqtest::busyPattern(seed);
    processor.editPattern([&pattern](Pattern& p) { p = pattern; });
    processor.editSettings([seed, play](SequencerSettings& s) {
        const bool playing = s.playRequest;
        s = busySettings(seed);
        if (!play)
            s.playRequest = playing;
    });
}

// MIDI for one block: notes of every map and melodic channel, now and then
// a system exclusive message or an all-sound-off.
void fillMidi(juce::MidiBuffer& midi, int block, int frames)
{
    midi.clear();
    const int note = 35 + block % 17;
    midi.addEvent(juce::MidiMessage::noteOn(10, note, static_cast<juce::uint8>(1 + block % 127)), 0);
    midi.addEvent(juce::MidiMessage::noteOn(2 + block % 3, block % 128, static_cast<juce::uint8>(100)), frames / 3);
    midi.addEvent(juce::MidiMessage::noteOff(10, note), frames / 2);
    if (block % 10 == 0)
    {
        const juce::uint8 data[] = {0x7D, 0x10, 0x20, 0x30};
        midi.addEvent(juce::MidiMessage::createSysExMessage(data, 4), frames - 1);
    }
    if (block % 997 == 0)
        midi.addEvent(juce::MidiMessage::allSoundOff(1), frames / 4);
}

struct Totals
{
    long allocations = 0;
    long locks = 0;
    long frees = 0;
};

// One processBlock, counted on the calling thread.
void countedBlock(OrvikProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, Totals& totals)
{
    const auto before = rttest::countsOfThisThread();
    processor.processBlock(buffer, midi);
    const auto after = rttest::countsOfThisThread();
    totals.allocations += after.allocations - before.allocations;
    totals.locks += after.locks - before.locks;
    totals.frees += after.frees - before.frees;
}
} // namespace

TEST(AudioThreadProbe, SeesAllocationsAndLocks)
{
    if (!rttest::probeInstalled())
        GTEST_SKIP() << "the sanitizer owns the allocator";
    const auto before = rttest::countsOfThisThread();
    // Through a volatile pointer, so the compiler cannot leave them out.
    void* volatile memory = ::operator new(64);
    ::operator delete(memory);
    memory = std::malloc(16);
    std::free(memory);
    std::free(nullptr);
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    juce::CriticalSection section;
    section.enter();
    section.exit();
    const auto after = rttest::countsOfThisThread();
    EXPECT_EQ(after.allocations - before.allocations, 2);
    EXPECT_EQ(after.frees - before.frees, 2);
    EXPECT_EQ(after.locks - before.locks, 2);
}

TEST(RealTime, ProcessBlockNeitherAllocatesNorLocks)
{
    if (!rttest::probeInstalled())
        GTEST_SKIP() << "the sanitizer owns the allocator";
    auto processor = busyProcessor();
    processor->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> stereo(2, 256);
    juce::AudioBuffer<float> single(1, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);

    Totals totals;
    int hits = 0;
    float peak = 0.0f;
    for (int block = 0; block < 6000; ++block)
    {
        // Message-side work between blocks, as the page would do it.
        if (block % 50 == 0)
        {
            installBusy(*processor, static_cast<std::uint64_t>(block));
            processor->play();
        }
        if (block % 13 == 0)
            processor->requestFill();
        if (block % 7 == 0)
            processor->requestAudition((block * 37) & allSlotsMask);
        if (block % 400 == 0)
            setParameter(*processor, "bd_c_tune", static_cast<float>(block % 128));
        if (block % 400 == 200)
            setParameter(*processor, "bd_c_tune", 34.0f);
        setParameter(*processor, "fill", (block / 300) % 2 == 0 ? 0.0f : 1.0f);

        const int frames = 1 + (block * 53) % 256;
        auto& buffer = block % 5 == 0 ? single : stereo;
        buffer.setSize(buffer.getNumChannels(), frames, false, false, true);
        fillMidi(midi, block, frames);

        countedBlock(*processor, buffer, midi, totals);

        hits |= processor->takeHitMask();
        peak = std::max(peak, processor->takePeak());
    }

    EXPECT_EQ(totals.allocations, 0);
    EXPECT_EQ(totals.locks, 0);
    EXPECT_EQ(totals.frees, 0);
    EXPECT_EQ(hits, allSlotsMask);
    EXPECT_GT(peak, 0.1f);
}

// The pattern lock belongs to the message side: while another thread edits
// and publishes as fast as it can, the audio thread still takes no lock.
TEST(RealTime, TheAudioThreadNeverWaitsForPatternEdits)
{
    if (!rttest::probeInstalled())
        GTEST_SKIP() << "the sanitizer owns the allocator";
    auto processor = busyProcessor();
    processor->prepareToPlay(44100.0, 128);
    processor->play();

    std::atomic<bool> done{false};
    std::atomic<long> editorLocks{0};
    std::thread editor([&] {
        const auto before = rttest::countsOfThisThread();
        for (std::uint64_t seed = 1; !done.load(); ++seed)
        {
            installBusy(*processor, seed, false);
            processor->requestFill();
            processor->requestAudition(static_cast<int>(seed) & allSlotsMask);
        }
        editorLocks = rttest::countsOfThisThread().locks - before.locks;
    });

    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    Totals totals;
    int hits = 0;
    for (int block = 0; block < 4000; ++block)
    {
        fillMidi(midi, block, 128);
        countedBlock(*processor, buffer, midi, totals);
        hits |= processor->takeHitMask();
    }
    done = true;
    editor.join();

    EXPECT_EQ(totals.allocations, 0);
    EXPECT_EQ(totals.locks, 0);
    EXPECT_EQ(totals.frees, 0);
    EXPECT_GT(editorLocks.load(), 0);
    EXPECT_NE(hits, 0);
}

// MIDI through the audio device's own cycle, in and out (Tavro's JACK
// device): the processor reads the cycle's messages, writes the sequencer's
// notes and keeps its table of sounding notes without allocating or locking,
// also when the host splits a cycle into two blocks.
TEST(RealTime, DeviceMidiInBothDirectionsNeitherAllocatesNorLocks)
{
    if (!rttest::probeInstalled())
        GTEST_SKIP() << "the sanitizer owns the allocator";
    struct CountingWriter final : DeviceMidiWriter
    {
        long written = 0;
        bool write(int, const std::uint8_t*, int) noexcept override
        {
            ++written;
            return true;
        }
    };
    static const std::uint8_t kick[3] = {0x99, 36, 100};
    static const std::uint8_t tom[3] = {0x92, 67, 90};
    static const std::uint8_t release[3] = {0x89, 36, 0};
    static const std::uint8_t soundOff[3] = {0xB0, 120, 0};

    auto processor = busyProcessor();
    auto link = std::make_shared<DeviceMidiLink>();
    processor->useDeviceMidi(link);
    processor->setMidiOutput(true);
    processor->prepareToPlay(48000.0, 256);
    installBusy(*processor, 3);
    processor->play();

    // Room for more than any block, so resizing it between blocks never
    // allocates inside the counted stretch.
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer hostMidi;
    hostMidi.ensureSize(4096);
    CountingWriter writer;
    Totals totals;
    int hits = 0;
    for (int cycle = 0; cycle < 6000; ++cycle)
    {
        if (cycle % 50 == 0)
            installBusy(*processor, static_cast<std::uint64_t>(cycle));
        const int frames = 2 + (cycle * 53) % 255;
        const std::array<DeviceMidiEvent, 4> events{{{0, 3, kick},
                                                     {frames / 3, 3, tom},
                                                     {frames / 2, 3, release},
                                                     {frames - 1, 3, cycle % 997 == 0 ? soundOff : kick}}};
        const int firstBlock = cycle % 3 == 0 ? frames / 2 : frames;

        const auto before = rttest::countsOfThisThread();
        link->beginCycle(events, &writer);
        for (int done = 0; done < frames;)
        {
            const int n = done == 0 ? firstBlock : frames - done;
            buffer.setSize(2, n, false, false, true);
            hostMidi.clear();
            processor->processBlock(buffer, hostMidi);
            done += n;
        }
        link->endCycle();
        const auto after = rttest::countsOfThisThread();
        totals.allocations += after.allocations - before.allocations;
        totals.locks += after.locks - before.locks;
        totals.frees += after.frees - before.frees;
        hits |= processor->takeHitMask();
    }

    EXPECT_EQ(totals.allocations, 0);
    EXPECT_EQ(totals.locks, 0);
    EXPECT_EQ(totals.frees, 0);
    EXPECT_GT(writer.written, 1000) << "the notes did leave";
    EXPECT_EQ(hits, allSlotsMask);
}

// A plug-in instance as a host runs it: every instrument on its own bus
// (switched on and off now and then), the sequencer's notes going into the
// host's MIDI buffer, whose room the host reserved once, as JUCE's plug-in
// wrappers do.
TEST(RealTime, PluginBusesAndHostMidiOutputNeitherAllocateNorLock)
{
    if (!rttest::probeInstalled())
        GTEST_SKIP() << "the sanitizer owns the allocator";
    auto processor = std::make_unique<OrvikProcessor>(loadEmbeddedSampleSet(), OrvikProcessor::Instance::plugin);
    proctest::switchOnEverything(*processor, 2.0f);
    ASSERT_TRUE(processor->enableAllBuses());
    processor->setMidiOutput(true);
    processor->prepareToPlay(48000.0, 512);
    installBusy(*processor, 5);
    processor->play();

    juce::AudioBuffer<float> buffer(processor->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.ensureSize(OrvikProcessor::hostMidiBytesPerBlock);
    Totals totals;
    long notes = 0;
    float separatePeak = 0.0f;
    for (int block = 0; block < 4000; ++block)
    {
        if (block % 500 == 0)
            processor->setup().separateOutputs.store(block % 1000 == 0);
        if (block % 7 == 0)
            processor->requestAudition((block * 37) & allSlotsMask);
        const int frames = 1 + (block * 53) % 512;
        buffer.setSize(buffer.getNumChannels(), frames, false, false, true);
        fillMidi(midi, block, frames);

        countedBlock(*processor, buffer, midi, totals);

        notes += midi.getNumEvents();
        for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
            separatePeak = std::max(separatePeak, buffer.getMagnitude(channel, 0, frames));
    }

    EXPECT_EQ(totals.allocations, 0);
    EXPECT_EQ(totals.locks, 0);
    EXPECT_EQ(totals.frees, 0);
    EXPECT_GT(notes, 1000);
    EXPECT_GT(separatePeak, 0.01f);
}

// The user's samples change while the audio thread plays every instrument:
// 1000 swaps (new files, the own sound back, points moved) from another
// thread, and the audio thread still neither allocates nor locks; the
// replaced samples are freed on the other side.
TEST(RealTime, SampleSwapsWhilePlayingNeitherAllocateNorLock)
{
    if (!rttest::probeInstalled())
        GTEST_SKIP() << "the sanitizer owns the allocator";
    tavrotest::TempFolder temp;
    std::vector<juce::File> files;
    for (int i = 0; i < 4; ++i)
    {
        files.push_back(temp / ("tone" + juce::String(i) + ".wav"));
        ASSERT_TRUE(tavrotest::writeTone(files.back(), i % 2 == 0 ? 44100 : 48000, 1 + i % 2, 220.0 * (i + 1), 0.3, 0.0,
                                         {"-b", "16"}));
    }

    auto processor = busyProcessor();
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
        ASSERT_EQ(processor->userSamples().load(instrument, files[static_cast<std::size_t>(instrument) % 4]), "");
    processor->prepareToPlay(48000.0, 256);
    installBusy(*processor, 9);
    processor->play();

    std::atomic<bool> done{false};
    std::thread page([&] {
        std::mt19937 random(77);
        for (int swap = 0; swap < 1000; ++swap)
        {
            const int instrument = static_cast<int>(random() % instrumentCount);
            switch (random() % 4)
            {
            case 0:
                processor->userSamples().clear(instrument);
                break;
            case 1:
                processor->userSamples().setPoints(instrument, static_cast<int>(random() % 2000), 13230);
                break;
            default:
                EXPECT_EQ(processor->userSamples().load(instrument, files[random() % 4]), "");
                break;
            }
        }
        done = true;
    });

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    Totals totals;
    int hits = 0;
    float peak = 0.0f;
    for (int block = 0; !done.load() || block < 2000; ++block)
    {
        fillMidi(midi, block, 256);
        countedBlock(*processor, buffer, midi, totals);
        hits |= processor->takeHitMask();
        peak = std::max(peak, processor->takePeak());
    }
    page.join();
    for (int block = 0; block < 400; ++block)
        countedBlock(*processor, buffer, midi, totals);

    EXPECT_EQ(totals.allocations, 0);
    EXPECT_EQ(totals.locks, 0);
    EXPECT_EQ(totals.frees, 0);
    EXPECT_EQ(hits, allSlotsMask);
    EXPECT_GT(peak, 0.1f);
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
    {
        const auto status = processor->userSamples().status(instrument);
        const auto& installed = processor->soundEngine().userSamples[slotForInstrument(instrument)];
        EXPECT_EQ(installed.data, status.frames != nullptr ? status.frames->data() : nullptr) << instrument;
    }
}

// The outside transports and the clock output in the device's own cycle:
// MIDI clock in (clocks, Start, Stop, Song Position Pointer, Continue) on the
// device's MIDI, then JACK transport with a timebase master's bars and
// beats, locates and stops, with the clock output and the notes leaving on
// the device's MIDI, cycles split into two blocks now and then.
TEST(RealTime, SyncSourcesAndClockOutputNeitherAllocateNorLock)
{
    if (!rttest::probeInstalled())
        GTEST_SKIP() << "the sanitizer owns the allocator";
    struct CountingWriter final : DeviceMidiWriter
    {
        long clocks = 0;
        long written = 0;
        bool write(int, const std::uint8_t* data, int) noexcept override
        {
            ++written;
            clocks += data[0] == 0xF8 ? 1 : 0;
            return true;
        }
    };
    static const std::uint8_t clock[1] = {0xF8};
    static const std::uint8_t start[1] = {0xFA};
    static const std::uint8_t stop[1] = {0xFC};
    static const std::uint8_t resume[1] = {0xFB};
    static const std::uint8_t pointer[3] = {0xF2, 16, 0};

    auto processor = busyProcessor();
    auto midi = std::make_shared<DeviceMidiLink>();
    auto transport = std::make_shared<DeviceTransportLink>();
    processor->useDeviceMidi(midi);
    processor->useDeviceTransport(transport);
    processor->setMidiOutput(true);
    processor->prepareToPlay(48000.0, 256);
    installBusy(*processor, 5);
    processor->setClockOutput(true);
    processor->setSyncSource(SyncSource::midiClock);

    // Room for more than any block (the buffer's own bookkeeping needs a
    // little more than 512 frames' worth for a block of 510).
    juce::AudioBuffer<float> buffer(2, 1024);
    juce::MidiBuffer hostMidi;
    hostMidi.ensureSize(4096);
    CountingWriter writer;
    Totals totals;
    std::int64_t frame = 0;
    double nextClock = 100.0;
    std::array<DeviceMidiEvent, 16> events{};
    for (int cycle = 0; cycle < 8000; ++cycle)
    {
        if (cycle == 4000)
            processor->setSyncSource(SyncSource::jack);
        const int frames = 64 + (cycle * 37) % 449;
        std::size_t count = 0;
        if (cycle < 4000)
        {
            // A clock every 1000 frames (120 BPM), Start at cycle 10, Stop,
            // a pointer and Continue now and then.
            while (nextClock < static_cast<double>(frame + frames) && count + 2 < events.size())
            {
                const int at = static_cast<int>(nextClock - static_cast<double>(frame));
                if (cycle % 500 == 10 && count == 0)
                    events[count++] = {at, 1, start};
                if (cycle % 500 == 300 && count == 0)
                    events[count++] = {at, 1, stop};
                if (cycle % 500 == 310 && count == 0)
                {
                    events[count++] = {at, 3, pointer};
                    events[count++] = {at, 1, resume};
                }
                events[count++] = {at, 1, clock};
                nextClock += 1000.0;
            }
        }
        DeviceTransportLink::Cycle jack;
        jack.rolling = cycle % 1000 < 800;
        jack.frame = (cycle % 300 == 0 ? 0 : frame);
        jack.sampleRate = 48000.0;
        jack.hasBeats = cycle % 2000 < 1000;
        jack.ppq = static_cast<double>(jack.frame) / 48000.0 * 2.0;
        jack.bpm = 120.0;
        const int firstBlock = cycle % 3 == 0 ? frames / 2 : frames;

        const auto before = rttest::countsOfThisThread();
        midi->beginCycle({events.data(), count}, &writer);
        transport->beginCycle(jack);
        for (int done = 0; done < frames;)
        {
            const int n = done == 0 ? firstBlock : frames - done;
            buffer.setSize(2, n, false, false, true);
            hostMidi.clear();
            processor->processBlock(buffer, hostMidi);
            done += n;
        }
        transport->endCycle();
        transport->takeRequest();
        midi->endCycle();
        const auto after = rttest::countsOfThisThread();
        totals.allocations += after.allocations - before.allocations;
        totals.locks += after.locks - before.locks;
        totals.frees += after.frees - before.frees;
        frame += frames;
    }

    EXPECT_EQ(totals.allocations, 0);
    EXPECT_EQ(totals.locks, 0);
    EXPECT_EQ(totals.frees, 0);
    EXPECT_GT(writer.clocks, 1000) << "clocks did leave";
    EXPECT_GT(writer.written, writer.clocks) << "so did notes";
}

namespace
{
// A host's play head that rolls, locates, loops back and changes tempo.
struct MovingPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(rolling);
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setPpqPositionOfLastBarStart(std::floor(ppq / 4.0) * 4.0);
        info.setTimeSignature(TimeSignature{block % 3000 < 1500 ? 4 : 7, block % 3000 < 1500 ? 4 : 8});
        return info;
    }

    void advance(int frames, double sampleRate)
    {
        ++block;
        if (rolling)
            ppq += frames * bpm / 60.0 / sampleRate;
        if (block % 300 == 0)
            ppq = static_cast<double>((block * 7) % 64) + 0.37; // a locate
        if (ppq > 48.0)
            ppq -= 32.0; // a loop
        bpm = 90.0 + static_cast<double>(block % 120);
        rolling = block % 1000 < 900;
    }

    double ppq = 0.0;
    double bpm = 120.0;
    bool rolling = true;
    int block = 0;
};
} // namespace

TEST(RealTime, FollowingTheHostsTransportNeitherAllocatesNorLocks)
{
    if (!rttest::probeInstalled())
        GTEST_SKIP() << "the sanitizer owns the allocator";
    auto processor = std::make_unique<OrvikProcessor>(loadEmbeddedSampleSet(), OrvikProcessor::Instance::plugin);
    proctest::switchOnEverything(*processor, 2.0f);
    processor->setMidiOutput(true);
    MovingPlayHead head;
    processor->setPlayHead(&head);
    processor->prepareToPlay(48000.0, 512);
    installBusy(*processor, 9);
    processor->editSettings([](SequencerSettings& s) { s.sync = SyncSource::host; });

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize(OrvikProcessor::hostMidiBytesPerBlock);
    Totals totals;
    long notes = 0;
    bool followed = false;
    for (int block = 0; block < 6000; ++block)
    {
        if (block % 250 == 0)
            installBusy(*processor, static_cast<std::uint64_t>(block), false);
        if (block % 250 == 0)
            processor->editSettings([](SequencerSettings& s) { s.sync = SyncSource::host; });
        const int frames = 1 + (block * 53) % 512;
        buffer.setSize(2, frames, false, false, true);
        fillMidi(midi, block, frames);

        countedBlock(*processor, buffer, midi, totals);

        notes += midi.getNumEvents();
        followed = followed || processor->hostPositionAvailable();
        head.advance(frames, 48000.0);
    }

    EXPECT_EQ(totals.allocations, 0);
    EXPECT_EQ(totals.locks, 0);
    EXPECT_EQ(totals.frees, 0);
    EXPECT_TRUE(followed);
    EXPECT_GT(notes, 1000);
}

// Switching patterns (from the page and by program change, in every switch
// mode) and playing a song whose chain changes as it plays: the audio thread
// neither allocates nor locks.
TEST(RealTime, SwitchingPatternsAndPlayingASongNeitherAllocateNorLock)
{
    if (!rttest::probeInstalled())
        GTEST_SKIP() << "the sanitizer owns the allocator";
    auto processor = busyProcessor();
    processor->prepareToPlay(48000.0, 256);
    // Busy patterns of one bar each, so the song moves on every bar.
    for (int slot = 0; slot < bankSize; ++slot)
        processor->sequencerStore().editSlot(slot, [slot](Pattern& p) {
            p = seqtest::busyPattern(static_cast<std::uint64_t>(slot) + 40);
            p.length.fill(16);
            p.rate.fill(3);
        });
    processor->editSettings([](SequencerSettings& s) {
        s = busySettings(40);
        s.bpm = 300.0;
    });
    processor->play();

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    Totals totals;
    int slotsPlayed = 0;
    int entriesPlayed = 0;
    for (int block = 0; block < 6000; ++block)
    {
        if (block % 37 == 0)
            processor->sequencerStore().select((block / 37) % bankSize);
        if (block % 300 == 0)
            processor->editSettings([block](SequencerSettings& s) {
                s.switchMode = static_cast<SwitchMode>((block / 300) % 3);
                s.songMode = (block / 600) % 2 == 1;
            });
        if (block % 150 == 0)
            processor->editSong([block](Song& song) {
                song.count = 1 + (block / 150) % 64;
                for (int i = 0; i < song.count; ++i)
                    song.entries[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>((i * 5 + block) % bankSize),
                                                                 static_cast<std::uint8_t>(1)};
                song.loop = (block / 450) % 2 == 0;
            });
        if (block % 200 == 100)
            processor->play(); // starts again a song that ended

        const int frames = 1 + (block * 53) % 256;
        buffer.setSize(2, frames, false, false, true);
        midi.clear();
        if (block % 11 == 0)
            midi.addEvent(juce::MidiMessage::programChange(1, block % 20), frames / 2);

        countedBlock(*processor, buffer, midi, totals);
        slotsPlayed |= 1 << processor->sequencerStatus().playingSlot.load();
        entriesPlayed = std::max(entriesPlayed, processor->sequencerStatus().songEntry.load());
    }

    EXPECT_EQ(totals.allocations, 0);
    EXPECT_EQ(totals.locks, 0);
    EXPECT_EQ(totals.frees, 0);
    EXPECT_EQ(slotsPlayed, 0xFFFF) << "every slot played";
    EXPECT_GT(entriesPlayed, 1) << "the song went through entries";
}

// A pattern whose every step of every lane and fill row locks every
// parameter of its instrument, ratchets eight times and is pulled or pushed
// off the grid, at every rate up to 1/32: the locks reach the engine, the
// hits wait in their queue and the notes go out, and the audio thread still
// neither allocates nor locks.
TEST(RealTime, EveryStepFullOfLocksAndRatchetsNeitherAllocatesNorLocks)
{
    if (!rttest::probeInstalled())
        GTEST_SKIP() << "the sanitizer owns the allocator";
    auto processor = std::make_unique<OrvikProcessor>(loadEmbeddedSampleSet(), OrvikProcessor::Instance::plugin);
    proctest::switchOnEverything(*processor, 2.0f);
    processor->setMidiOutput(true);
    processor->prepareToPlay(48000.0, 512);
    const auto fillRow = [](StepDetail& d, std::size_t step) {
        d.ratchet = ratchetCode(8, step % 2 == 0 ? RatchetRamp::rising : RatchetRamp::falling);
        d.timing = static_cast<std::int8_t>(static_cast<int>(step % 25) - 12);
        d.probability = 100;
        for (std::size_t i = 0; i < d.locks.size(); ++i)
            d.locks[i] = static_cast<std::uint8_t>((step * 7 + i * 13) % 128);
    };
    processor->editPattern([&](Pattern& p) {
        for (std::size_t lane = 0; lane < static_cast<std::size_t>(laneCount); ++lane)
        {
            p.steps[lane] = ~std::uint64_t{0};
            p.fill[lane] = 0xFFFF;
            p.rate[lane] = static_cast<std::int32_t>(3 + lane % 3);
            p.length[lane] = static_cast<std::int32_t>(7 + lane * 5);
            for (std::size_t s = 0; s < p.details[lane].size(); ++s)
                fillRow(p.details[lane][s], s);
            for (std::size_t s = 0; s < p.fillDetails[lane].size(); ++s)
                fillRow(p.fillDetails[lane][s], s + lane);
        }
    });
    processor->editSettings([](SequencerSettings& s) {
        s.bpm = 174.0;
        s.swing = 0.66;
    });
    setParameter(*processor, "fill_every", 1.0f); // a fill every two bars
    processor->play();

    juce::AudioBuffer<float> buffer(processor->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.ensureSize(OrvikProcessor::hostMidiBytesPerBlock);
    Totals totals;
    int hits = 0;
    long notes = 0;
    for (int block = 0; block < 3000; ++block)
    {
        const int frames = 1 + (block * 97) % 512;
        buffer.setSize(buffer.getNumChannels(), frames, false, false, true);
        midi.clear();
        countedBlock(*processor, buffer, midi, totals);
        notes += midi.getNumEvents();
        hits |= processor->takeHitMask();
    }

    EXPECT_EQ(totals.allocations, 0);
    EXPECT_EQ(totals.locks, 0);
    EXPECT_EQ(hits, allSlotsMask);
    EXPECT_GT(notes, 10000) << "every ratchet's hits went out";
}
