#include "processor/ProcessorRig.h"

#include "library/LoopExport.h"
#include "sequencer/StepDetails.h"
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

    std::optional<LoopAudio> render(int bars, double rate, const LoopProgressCallback& progress = {},
                                    bool withStems = false)
    {
        const double tempo = live->patternForExport().bpm;
        auto copy = live->createOfflineCopy(tempo);
        return renderLoopAudio(*copy, rate, tempo, bars, cancel, progress, {withStems, false});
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
        const auto files = renderLoopWav(request, rig.cancel);
        EXPECT_TRUE(files.stems.empty());
        const auto& bytes = files.loop;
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

// Stems: one loop per instrument and one of the effects' return, from the
// same render, at the device's rate as the loop: they add up to the loop
// within float rounding, leave the loop exactly as it is without them, and
// each carries only its own instrument.
TEST(LoopExport, StemsAddUpToTheLoop)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        LoopRig rig(rate);
        proctest::switchOnEverything(*rig.live, 0.0f);
        rig.playSteps(bd, step(0) | step(8));
        rig.playSteps(sd, step(4) | step(12));
        rig.playSteps(chh, 0x5555);
        rig.playSteps(cr, step(15));
        const auto plain = rig.render(2, rate);
        const auto split = rig.render(2, rate, {}, true);
        ASSERT_TRUE(plain.has_value());
        ASSERT_TRUE(split.has_value());
        EXPECT_TRUE(plain->stems.empty());
        ASSERT_EQ(split->stems.size(), static_cast<std::size_t>(stemCount));
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(firstDifference(channel(split->loop, c), channel(plain->loop, c)), -1) << "channel " << c;

        const int frames = split->loop.getNumSamples();
        const float peak = split->loop.getMagnitude(0, frames);
        ASSERT_GT(peak, 0.1f);
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
            {
                double sum = 0.0;
                for (const auto& stem : split->stems)
                    sum += stem.getSample(c, i);
                worst = std::max(worst, static_cast<float>(std::abs(sum - split->loop.getSample(c, i))));
            }
        EXPECT_LE(worst, peak * 1e-5f);

        const auto level = [&split](int stem) {
            const auto& buffer = split->stems[static_cast<std::size_t>(stem)];
            return buffer.getMagnitude(0, buffer.getNumSamples());
        };
        for (const int playing : {bd, sd, chh, cr, returnStem})
            EXPECT_GT(level(playing), 0.001f) << "stem " << playing;
        for (const int silent : {lt, 3, 4, 5, 6, 7, 9})
            EXPECT_EQ(level(silent), 0.0f) << "stem " << silent;
    }
}

TEST(LoopExport, StemsAreNamedAfterTheirInstrumentsBesideTheLoop)
{
    const juce::File loop("/music/groove.wav");
    const std::pair<int, const char*> cases[] = {
        {0, "groove-bd.wav"}, {1, "groove-sd.wav"},  {7, "groove-ohh.wav"},        {8, "groove-chh.wav"},
        {9, "groove-rc.wav"}, {10, "groove-cr.wav"}, {returnStem, "groove-fx.wav"}};
    for (const auto& [stem, name] : cases)
        EXPECT_EQ(stemFile(loop, stemName(stem)).getFullPathName(), juce::String("/music/") + name) << stem;
}

TEST(LoopExport, StemsOfALoopTooLongAreRefused)
{
    LoopRig rig;
    rig.live->editSettings([](SequencerSettings& s) { s.bpm = 30.0; });
    // 32 bars at 30 BPM: 256 s, beyond the stems' 190 s.
    const double tempo = 30.0;
    auto copy = rig.live->createOfflineCopy(tempo);
    EXPECT_FALSE(renderLoopAudio(*copy, 44100.0, tempo, 32, rig.cancel, {}, {true, false}).has_value());
    EXPECT_EQ(stemsTooLong(32 * 4 * 2 * 44100, 44100.0),
              "Can't export stems of a loop this long: 256.0 s, and stems are made for loops up to 190 s at 44100 Hz");
}

namespace
{
// Renders `frames` frames of a processor in blocks that never cross
// `boundaries`, calling `at(i)` before the block that starts at boundary i.
std::vector<float> renderThrough(juce::AudioProcessor& processor, std::int64_t frames,
                                 const std::vector<std::int64_t>& boundaries,
                                 const std::function<void(std::size_t)>& at)
{
    processor.setPlayConfigDetails(0, 2, 48000.0, 500);
    processor.prepareToPlay(48000.0, 500);
    std::vector<float> left;
    juce::AudioBuffer<float> block(2, 500);
    juce::MidiBuffer midi;
    std::size_t next = 0;
    for (std::int64_t done = 0; done < frames;)
    {
        if (next < boundaries.size() && boundaries[next] == done)
            at(next++);
        std::int64_t until = frames;
        if (next < boundaries.size())
            until = std::min(until, boundaries[next]);
        const int n = static_cast<int>(std::min<std::int64_t>(500, until - done));
        block.setSize(2, n, false, false, true);
        block.clear();
        processor.processBlock(block, midi);
        left.insert(left.end(), block.getReadPointer(0), block.getReadPointer(0) + n);
        done += n;
    }
    return left;
}
} // namespace

// A song renders as its patterns played one after another from their first
// steps on one processor, the tails of each entry's last hits ringing on
// into the next as they would live: sample for sample. Its export (a song
// that plays once) is that render with its tail after the end.
TEST(LoopExport, ASongIsItsPatternsOneAfterAnother)
{
    constexpr std::int64_t bar = 96000; // 120 BPM at 48000 Hz
    LoopRig rig(48000.0);
    rig.live.set("cr_rev", 80.0f);
    rig.live.set("sd_c_dly", 60.0f);
    auto& store = rig.live->sequencerStore();
    store.editSlot(0, [](Pattern& p) {
        p.steps.fill(0);
        p.steps[bd] = 0x1111;
        p.steps[cr] = step(15); // rings into what follows
    });
    store.editSlot(1, [](Pattern& p) {
        p.steps.fill(0);
        p.steps[sd] = 1 | step(10) | (std::uint64_t{1} << 20);
        p.length[sd] = 24; // two bars a repeat
        p.steps[chh] = 0x5555;
    });
    store.editSlot(2, [](Pattern& p) {
        p.steps.fill(0);
        p.steps[lt] = 0x0F0F;
        p.rate[lt] = 2;
        p.length[lt] = 12;
    });
    rig.live->editSong([](Song& song) {
        song.count = 3;
        song.entries[0] = {0, 2};
        song.entries[1] = {1, 1};
        song.entries[2] = {2, 1};
        song.loop = false;
    });
    const std::vector<std::pair<int, std::int64_t>> entries = {{0, 2 * bar}, {1, 2 * bar}, {2, bar}};
    const std::int64_t songFrames = 5 * bar;
    const std::int64_t frames = songFrames + bar;

    auto song = rig.live->createOfflineCopy(120.0, {-1, true});
    const auto played = renderThrough(*song, frames, {}, [](std::size_t) {});

    auto one = rig.live->createOfflineCopy(120.0, {0, false});
    auto& manual = dynamic_cast<OrvikProcessor&>(*one);
    std::vector<std::int64_t> boundaries;
    std::int64_t at = 0;
    for (const auto& [slot, length] : entries)
    {
        boundaries.push_back(at);
        at += length;
    }
    boundaries.push_back(songFrames);
    const auto oneAfterAnother = renderThrough(manual, frames, boundaries, [&](std::size_t i) {
        if (i >= entries.size())
        {
            manual.stop();
            return;
        }
        manual.editSettings([&](SequencerSettings& s) {
            s.current = entries[i].first;
            ++s.selectCounter;
            s.selectAtOnce = true;
        });
        manual.sequencerStore().play(true); // the lanes from their first steps
    });
    ASSERT_EQ(played.size(), oneAfterAnother.size());
    EXPECT_GT(rms(played, 0, played.size()), 0.01);
    EXPECT_GT(rms(played, songFrames, songFrames + bar / 4), 0.0005) << "the tail rings after the song";
    EXPECT_EQ(firstDifference(played, oneAfterAnother), -1);

    auto exportCopy = rig.live->createOfflineCopy(120.0, {-1, true});
    const auto audio = renderLoopAudio(*exportCopy, 48000.0, 120.0, 5, rig.cancel, {}, {false, true});
    ASSERT_TRUE(audio.has_value());
    const auto exported = channel(audio->loop, 0);
    const auto latency = static_cast<std::size_t>(rig.live->getLatencySamples());
    EXPECT_EQ(static_cast<std::int64_t>(exported.size()),
              songFrames + audio->tailFrames - static_cast<std::int64_t>(latency));
    EXPECT_GT(audio->tailFrames, bar / 4);
    const std::size_t compare = std::min(exported.size(), played.size() - latency);
    EXPECT_EQ(firstDifference(std::vector<float>(exported.begin(), exported.begin() + static_cast<long>(compare)),
                              std::vector<float>(played.begin() + static_cast<long>(latency),
                                                 played.begin() + static_cast<long>(latency + compare))),
              -1);
}

namespace
{
constexpr int rs = 5;

// One step detail, on step 2 of a rim shot lane playing steps 0, 2, 4 and 6.
struct DetailCase
{
    const char* name;
    std::function<void(StepDetail&)> set;
};
} // namespace

// Ratchets, micro-timing, chance, conditions and sound locks in a loop
// export: each changes what the loop holds, and the loop holds what the live
// processor plays from its start, frame for frame (two bars, so that a
// condition's second pass is in it; the hits ring out well before the end,
// so nothing folds onto the start).
TEST(LoopExport, StepDetailsPlayAsTheyPlayLive)
{
    const DetailCase cases[] = {
        {"four flat hits", [](StepDetail& d) { d.ratchet = ratchetCode(4, RatchetRamp::flat); }},
        {"three rising hits", [](StepDetail& d) { d.ratchet = ratchetCode(3, RatchetRamp::rising); }},
        {"half a step late", [](StepDetail& d) { d.timing = 12; }},
        {"a third of a step early", [](StepDetail& d) { d.timing = -8; }},
        {"late and ratcheted",
         [](StepDetail& d) {
             d.timing = 5;
             d.ratchet = ratchetCode(2, RatchetRamp::falling);
         }},
        {"one time in two", [](StepDetail& d) { d.condition = ratioCondition(1, 2); }},
        {"at 30 %", [](StepDetail& d) { d.probability = 30; }},
        {"its first sound locked", [](StepDetail& d) { d.locks[0] = 127; }},
    };
    constexpr int bars = 2;
    constexpr double rate = 44100.0;
    const auto loopOf = [](LoopRig& rig) {
        auto audio = rig.render(bars, rate);
        EXPECT_TRUE(audio.has_value());
        return audio ? channel(audio->loop, 0) : std::vector<float>{};
    };

    LoopRig plainRig(rate);
    plainRig.playSteps(rs, step(0) | step(2) | step(4) | step(6));
    const auto plain = loopOf(plainRig);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopRig rig(rate);
        rig.playSteps(rs, step(0) | step(2) | step(4) | step(6));
        rig.live->editPattern([&c](Pattern& p) { c.set(p.details[rs][2]); });
        rig.live->editSettings([](SequencerSettings& s) { s.seed = 0x5eed; });
        const auto loop = loopOf(rig);
        ASSERT_EQ(loop.size(), plain.size());
        EXPECT_NE(firstDifference(loop, plain), -1) << "the detail changes nothing";

        const int latency = rig.live->getLatencySamples();
        rig.live->play();
        rig.live.render(latency + static_cast<std::int64_t>(loop.size()));
        const std::vector<float> live(rig.live.left.begin() + latency, rig.live.left.end());
        EXPECT_EQ(firstDifference(loop, live), -1);
    }
}
