#include "processor/ProcessorRig.h"

#include "library/LoopExport.h"
#include "support/BareProcessor.h"
#include "support/BusySound.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace marrow;
using proctest::firstDifference;
using proctest::firstSound;
using proctest::ProcessorRig;

namespace
{
constexpr int bd = 0;
constexpr int sd = 1;
constexpr int lt = 2;
constexpr int chh = 8;
constexpr int cr = 10;

// Steps 0..15 of a one-bar lane.
constexpr std::uint64_t step(int index)
{
    return std::uint64_t{1} << index;
}

// A live processor whose pattern and sound the tests set, and loops rendered
// from offline copies of it, as the "wav" command makes them.
struct LoopRig
{
    explicit LoopRig(double liveRate = 44100.0) : live(liveRate) { clearPattern(); }

    void clearPattern()
    {
        live->editPattern([](Pattern& p) {
            p.steps.fill(0);
            p.accents.fill(0);
            p.fill.fill(0);
        });
    }

    // One lane (engine slot) playing `steps` of a one-bar lane of sixteenths.
    void playSteps(int slot, std::uint64_t steps, double bpm = 120.0)
    {
        live->editPattern([&](Pattern& p) { p.steps[static_cast<std::size_t>(slot)] = steps; });
        live->editSettings([&](SequencerSettings& s) { s.bpm = bpm; });
    }

    std::optional<LoopAudio> render(int bars, double rate, const LoopProgressCallback& progress = {})
    {
        const double tempo = live->patternForExport().bpm;
        auto copy = live->createOfflineCopy(tempo);
        return renderLoopAudio(*copy, rate, tempo, bars, cancel, progress);
    }

    ProcessorRig live;
    std::atomic<bool> cancel{false};
};

std::vector<float> channel(const juce::AudioBuffer<float>& buffer, int index)
{
    const float* data = buffer.getReadPointer(index);
    return {data, data + buffer.getNumSamples()};
}

float largestStep(const std::vector<float>& samples)
{
    float largest = 0.0f;
    for (std::size_t i = 1; i < samples.size(); ++i)
        largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
}

double rms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

std::unique_ptr<juce::AudioFormatReader> readWav(const juce::MemoryBlock& bytes)
{
    juce::WavAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader>(
        format.createReaderFor(new juce::MemoryInputStream(bytes, false), true));
}
} // namespace

TEST(LoopExport, LoopLengthIsWholeBarsAtTheTempo)
{
    struct Case
    {
        int bars;
        double tempo;
        double rate;
        std::optional<std::int64_t> frames;
    };
    const Case cases[] = {
        {1, 120.0, 48000.0, 96000},
        {1, 120.0, 44100.0, 88200},
        {4, 128.0, 44100.0, 330750},
        {16, 30.0, 96000.0, 12288000},      // 128 seconds, well within ten minutes
        {1, 128.0, 44100.0, 82688},         // 82687.5 rounds away from zero
        {3, 97.5, 48000.0, 354462},         // 354461.538...
        {16, 6.4, 44100.0, 26460000},       // exactly ten minutes
        {16, 6.39, 44100.0, std::nullopt},  // just above
        {1, 1.0e9, 44100.0, std::nullopt},  // below one frame
        {0, 120.0, 44100.0, std::nullopt},  // no bars
        {-2, 120.0, 44100.0, std::nullopt}, // negative
        {1, 0.0, 44100.0, std::nullopt},    // no tempo
        {1, 120.0, 0.0, std::nullopt},      // no rate
        {1, std::nan(""), 44100.0, std::nullopt},
        {1, 120.0, std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loopLengthFrames(c.bars, c.tempo, c.rate), c.frames)
            << c.bars << " bars at " << c.tempo << " bpm, " << c.rate << " Hz";
}

// Whole renders through the "wav" command's renderer, read back by JUCE's
// WAV reader: stereo 32-bit float at the render's rate, exactly the loop.
TEST(LoopExport, WavFileHoldsExactlyTheLoop)
{
    struct Case
    {
        int bars;
        double tempo;
        double rate;
        std::int64_t frames;
        bool busy; // a pattern that plays, or an empty one (quick)
    };
    const Case cases[] = {
        {1, 120.0, 48000.0, 96000, true},
        {1, 120.0, 44100.0, 88200, true},
        {4, 128.0, 44100.0, 330750, true},
        {16, 30.0, 96000.0, 12288000, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.bars) + " bars at " + std::to_string(c.tempo) + " bpm, " + std::to_string(c.rate)
                     + " Hz");
        LoopRig rig;
        if (c.busy)
        {
            rig.playSteps(bd, step(0) | step(8), c.tempo);
            rig.playSteps(chh, 0x5555, c.tempo);
        }
        else
        {
            rig.live->editSettings([&](SequencerSettings& s) { s.bpm = c.tempo; });
        }
        FileExchange::LoopRequest request{std::shared_ptr<juce::AudioProcessor>(rig.live->createOfflineCopy(c.tempo)),
                                          c.rate, c.tempo, c.bars};
        const auto bytes = renderLoopWav(request, rig.cancel);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(juce::String(static_cast<const char*>(bytes.getData()), 4), "RIFF");
        EXPECT_EQ(juce::String(static_cast<const char*>(bytes.getData()) + 8, 4), "WAVE");

        const auto reader = readWav(bytes);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->numChannels, 2u);
        EXPECT_EQ(reader->bitsPerSample, 32u);
        EXPECT_TRUE(reader->usesFloatingPointData);
        EXPECT_EQ(reader->sampleRate, c.rate);
        EXPECT_EQ(reader->lengthInSamples, c.frames);
        EXPECT_TRUE(reader->metadataValues.getAllKeys().isEmpty()) << reader->metadataValues.getDescription();

        if (c.busy)
        {
            juce::AudioBuffer<float> read(2, static_cast<int>(c.frames));
            ASSERT_TRUE(reader->read(&read, 0, static_cast<int>(c.frames), 0, true, true));
            EXPECT_GT(read.getMagnitude(0, 0, read.getNumSamples()), 0.01f) << "the pattern is in the file";
        }
    }
}

TEST(LoopExport, WavBytesReadBackExactly)
{
    juce::AudioBuffer<float> loop(2, 70000); // more than one chunk of the writer
    juce::Random random(7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < loop.getNumSamples(); ++i)
            loop.setSample(c, i, random.nextFloat() * 3.0f - 1.5f); // beyond full scale too
    const auto bytes = loopWavBytes(loop, 22050.0);
    const auto reader = readWav(bytes);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 22050.0);
    ASSERT_EQ(reader->lengthInSamples, loop.getNumSamples());
    juce::AudioBuffer<float> read(2, loop.getNumSamples());
    ASSERT_TRUE(reader->read(&read, 0, loop.getNumSamples(), 0, true, true));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(firstDifference(channel(read, c), channel(loop, c)), -1) << "channel " << c;

    EXPECT_TRUE(loopWavBytes(juce::AudioBuffer<float>(1, 100), 44100.0).isEmpty()) << "a loop is stereo";
}

// A crash on the last step rings past the loop's end; the file's first
// samples carry that ringing, exactly as the live processor plays it after
// the bar line when the pattern repeats without a hit there.
TEST(LoopExport, TheTailOfTheLastHitOpensTheFile)
{
    for (const double rate : {44100.0, 48000.0})
    {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        LoopRig rig(rate);
        rig.playSteps(cr, step(15));
        const auto audio = rig.render(1, rate);
        ASSERT_TRUE(audio.has_value());
        const auto length = static_cast<std::size_t>(audio->loop.getNumSamples());
        const auto left = channel(audio->loop, 0);

        // The live processor, playing from its first step, a little past one
        // repeat of the bar.
        const int latency = rig.live->getLatencySamples();
        rig.live->play();
        rig.live.render(latency + static_cast<std::int64_t>(length) * 2);
        const auto& live = rig.live.left;
        const double ringing = rms(live, latency + length, latency + length + length / 8);
        ASSERT_GT(ringing, 0.001) << "the crash still rings after the bar line";

        EXPECT_GT(rms(left, 0, length / 8), 0.5 * ringing) << "the file opens with the crash's tail";
        // Up to the crash's next hit, the file's start is the live sound after
        // the bar line (a longer tail would wrap more than once).
        const std::size_t compare = std::min<std::size_t>(length * 15 / 16, audio->tailFrames);
        float largestDifference = 0.0f;
        for (std::size_t i = 0; i < compare; ++i)
            largestDifference = std::max(largestDifference, std::abs(left[i] - live[latency + length + i]));
        EXPECT_LT(largestDifference, 1.0e-6f);
    }
}

TEST(LoopExport, SilenceEndsTheTailAfterHalfASecond)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        LoopRig rig(rate);
        const auto audio = rig.render(1, rate);
        ASSERT_TRUE(audio.has_value());
        EXPECT_EQ(audio->loop.getMagnitude(0, audio->loop.getNumSamples()), 0.0f) << "a silent file";
        // Half a second of quiet blocks, counted in whole blocks.
        const auto halfSecond = static_cast<std::int64_t>(rate / 2);
        const auto expected = (halfSecond + loopBlockFrames - 1) / loopBlockFrames * loopBlockFrames;
        EXPECT_EQ(audio->tailFrames, expected);
        EXPECT_LT(audio->tailFrames, halfSecond + loopBlockFrames);
        EXPECT_EQ(audio->renderedFrames, audio->loop.getNumSamples() + audio->tailFrames);
    }
}

TEST(LoopExport, TheFirstHitLandsOnTheFirstSample)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        LoopRig rig(rate);
        rig.playSteps(bd, step(0));
        const auto audio = rig.render(1, rate);
        ASSERT_TRUE(audio.has_value());
        const auto left = channel(audio->loop, 0);
        EXPECT_EQ(firstSound(left), 0);

        // The live processor's output without its latency, frame for frame:
        // the hit, once (playing on past the loop's end would add the next
        // repeat's first hit on top of it).
        const int latency = rig.live->getLatencySamples();
        rig.live->play();
        rig.live.render(latency + 4000);
        EXPECT_LE(firstSound(rig.live.left), latency) << "the hit starts within the latency";
        const std::vector<float> live(rig.live.left.begin() + latency, rig.live.left.end());
        EXPECT_EQ(firstDifference(std::vector<float>(left.begin(), left.begin() + 4000), live), -1);
    }
}

// The loop repeated end to end: the step from its last sample to its first is
// no larger than the steps inside it, where a missing or misplaced tail would
// jump by the level of the sound still ringing.
TEST(LoopExport, RepeatingTheLoopMakesNoClick)
{
    struct Case
    {
        const char* what;
        std::function<void(LoopRig&)> setUp;
    };
    const Case cases[] = {
        {"a long kick on the last step",
         [](LoopRig& r) {
             r.live.set("bd_c_decay", 127.0f);
             r.playSteps(bd, step(15), 150.0);
         }},
        {"a long low tom on the last step",
         [](LoopRig& r) {
             r.live.set("lt_c_decay", 127.0f);
             r.playSteps(lt, step(15), 150.0);
         }},
        {"kicks and a low tom into the reverb",
         [](LoopRig& r) {
             r.live.set("bd_c_decay", 127.0f);
             r.live.set("lt_c_decay", 127.0f);
             r.live.set("bd_c_rev", 90.0f);
             r.live.set("lt_c_rev", 90.0f);
             r.live.set("rev_decay", 120.0f);
             r.playSteps(bd, step(4) | step(12));
             r.playSteps(lt, step(15));
         }},
    };
    for (const auto& c : cases)
        for (const double rate : {44100.0, 48000.0})
        {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(rate) + " Hz");
            LoopRig rig(rate);
            c.setUp(rig);
            const auto audio = rig.render(1, rate);
            ASSERT_TRUE(audio.has_value());
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto samples = channel(audio->loop, ch);
                const float seam = std::abs(samples.front() - samples.back());
                const float inside = largestStep(samples);
                // Nothing plays on the first step: without the tail the loop
                // would start at 0 and jump by the level of its last sample.
                EXPECT_GT(std::abs(samples.back()), inside) << "channel " << ch << ": a test that could fail";
                EXPECT_LE(seam, inside) << "channel " << ch;
            }
        }
}

TEST(LoopExport, CancellingStopsAfterTheCurrentBlock)
{
    struct Case
    {
        const char* what;
        bool inTail; // cancel in the tail pass instead of the main pass
        int atBlock; // of that pass
    };
    const Case cases[] = {{"first block", false, 1}, {"main pass", false, 40}, {"tail", true, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopRig rig;
        rig.live.set("ohh_decay", 127.0f);
        rig.playSteps(7, ~std::uint64_t{0}); // the open hat rings into the tail
        int blocks = 0;
        int afterCancel = 0;
        const auto audio = rig.render(4, 44100.0, [&](const LoopProgress& progress) {
            if (rig.cancel.load())
                ++afterCancel;
            if (progress.inTail == c.inTail && ++blocks == c.atBlock)
                rig.cancel.store(true);
        });
        EXPECT_FALSE(audio.has_value());
        EXPECT_EQ(blocks, c.atBlock);
        EXPECT_EQ(afterCancel, 0);
    }
}

// The live processor keeps playing on its own thread while a copy of it
// renders a loop on another: its output is the same, sample for sample, as
// without the render.
TEST(LoopExport, TheLiveProcessorPlaysOnUndisturbed)
{
    constexpr int blockSize = 256;
    // Plays blocks on an audio thread of its own until `frames` frames are
    // out, or, without a count, while a loop renders and a little after.
    const auto play = [](std::optional<std::size_t> frames, int& blocksDuringRender) {
        ProcessorRig rig(48000.0, 2, blockSize);
        proctest::switchOnEverything(*rig, 1.0f);
        rig->editPattern([](Pattern& p) {
            for (int lane = 0; lane < laneCount; ++lane)
                p.steps[static_cast<std::size_t>(lane)] = 0x9249249249249249ull >> lane;
        });
        rig->editSettings([](SequencerSettings& s) { s.bpm = 133.0; });
        rig->play();

        std::atomic<int> blocks{0};
        std::atomic<bool> stop{false};
        std::thread audio([&] {
            while (frames ? rig.left.size() < *frames : !stop.load())
            {
                rig.render(blockSize);
                ++blocks;
            }
        });
        if (!frames)
        {
            while (blocks.load() < 10)
                std::this_thread::yield();
            std::atomic<bool> cancel{false};
            const double tempo = rig->patternForExport().bpm;
            auto copy = rig->createOfflineCopy(tempo);
            const int before = blocks.load();
            std::thread render([&] { EXPECT_TRUE(renderLoopAudio(*copy, 48000.0, tempo, 2, cancel).has_value()); });
            render.join();
            blocksDuringRender = blocks.load() - before;
            const int after = blocks.load();
            while (blocks.load() < after + 10)
                std::this_thread::yield();
            stop.store(true);
        }
        audio.join();
        return rig.left;
    };
    int blocksDuringRender = 0;
    const auto withRender = play(std::nullopt, blocksDuringRender);
    int unused = 0;
    const auto alone = play(withRender.size(), unused);
    EXPECT_GT(blocksDuringRender, 0) << "the live processor played while the loop rendered";
    EXPECT_GT(proctest::peakOf(alone), 0.01f);
    EXPECT_EQ(firstDifference(alone, withRender), -1);
}

// A processor whose output is a function of the frame it plays, with a
// latency of its choice: shows where every frame of the render ends up.
class ScriptedProcessor : public BareProcessor
{
public:
    ScriptedProcessor(int latency, std::function<float(std::int64_t frame)> signal)
        : latency(latency), signal(std::move(signal))
    {}

    void prepareToPlay(double rate, int block) override
    {
        preparedRate = rate;
        preparedBlock = block;
        setLatencySamples(latency);
    }
    void releaseResources() override { ++released; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        outputs = getTotalNumOutputChannels();
        midiSeen = midiSeen || !midi.isEmpty();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float value = signal(frame++);
            buffer.setSample(0, i, value);
            buffer.setSample(1, i, -value);
        }
    }

    const int latency;
    const std::function<float(std::int64_t)> signal;
    std::int64_t frame = 0;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    int outputs = 0;
    int released = 0;
    bool midiSeen = false;
};

// Frame k of the processor lands on loop frame (k - latency) modulo the
// length, added to whatever landed there before; the first `latency` frames
// are dropped.
TEST(LoopExport, EveryFrameIsFoldedOntoItsPlaceInTheLoop)
{
    struct Case
    {
        int latency;
        std::int64_t soundFrames; // the signal is k + 1 up to here, then 0
    };
    const Case cases[] = {{0, 1500}, {0, 5500}, {2, 5500}, {3, 2001}, {700, 9000}};
    // At 1000 Hz one bar at 120 bpm is 2000 frames; every sum stays exact.
    const double rate = 1000.0;
    const std::int64_t length = 2000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE("latency " + std::to_string(c.latency) + ", sound " + std::to_string(c.soundFrames));
        ScriptedProcessor processor(
            c.latency, [&c](std::int64_t k) { return k < c.soundFrames ? static_cast<float>(k + 1) : 0.0f; });
        std::atomic<bool> cancel{false};
        const auto audio = renderLoopAudio(processor, rate, 120.0, 1, cancel);
        ASSERT_TRUE(audio.has_value());
        ASSERT_EQ(audio->loop.getNumSamples(), length);
        EXPECT_EQ(processor.preparedRate, rate);
        EXPECT_EQ(processor.preparedBlock, loopBlockFrames);
        EXPECT_EQ(processor.outputs, 2);
        EXPECT_EQ(processor.getTotalNumInputChannels(), 0);
        EXPECT_EQ(processor.released, 1);
        EXPECT_FALSE(processor.midiSeen);
        EXPECT_EQ(audio->renderedFrames, processor.frame);

        int wrong = 0;
        for (std::int64_t j = 0; j < length; ++j)
        {
            double expected = 0.0;
            for (std::int64_t k = c.latency + j; k < c.soundFrames; k += length)
                expected += static_cast<double>(k + 1);
            if (audio->loop.getSample(0, static_cast<int>(j)) != static_cast<float>(expected)
                || audio->loop.getSample(1, static_cast<int>(j)) != -static_cast<float>(expected))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0);

        // The main pass plays the loop's length; the tail ends with the first
        // block that completes half a second (500 frames) of quiet.
        const std::int64_t loudTail = std::max<std::int64_t>(0, c.soundFrames - length);
        const std::int64_t loudBlocks = (loudTail + loopBlockFrames - 1) / loopBlockFrames;
        EXPECT_EQ(audio->tailFrames, (loudBlocks + 1) * loopBlockFrames);
    }
}

// A sound that never fades: the tail ends at 30 seconds.
TEST(LoopExport, TheTailStopsAfterThirtySeconds)
{
    for (const double rate : {1000.0, 44100.0})
    {
        ScriptedProcessor processor(0, [](std::int64_t) { return 0.25f; });
        std::atomic<bool> cancel{false};
        const auto audio = renderLoopAudio(processor, rate, 300.0, 1, cancel);
        ASSERT_TRUE(audio.has_value());
        const auto limit = static_cast<std::int64_t>(30.0 * rate);
        EXPECT_EQ(audio->tailFrames, (limit + loopBlockFrames - 1) / loopBlockFrames * loopBlockFrames) << rate;
    }
}
