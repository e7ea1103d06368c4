// The processor as any host may drive it: every common sample rate, every
// block size from 1 to 4096 and sizes that change from block to block,
// prepare called again without a release, state saved and restored, silence,
// random parameters, and parameter changes from another thread. No case may
// allocate or lock on the audio thread.

#include "ConformanceRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace conformance;

namespace
{
constexpr double allRates[] = {44100.0, 48000.0, 88200.0, 96000.0};

std::int64_t framesOf(double rate, double seconds)
{
    return static_cast<std::int64_t>(rate * seconds);
}

void expectRealtimeSafe(const Rendered& r, const std::string& what)
{
    EXPECT_EQ(r.firstNonFinite, -1) << what;
    if (!rttest::probeInstalled())
        return; // the sanitizer owns the allocator
    EXPECT_EQ(r.allocations, 0) << what;
    EXPECT_EQ(r.frees, 0) << what;
    EXPECT_EQ(r.locks, 0) << what;
}

class AtEveryRate : public ::testing::TestWithParam<double>
{
protected:
    double rate() const { return GetParam(); }

    // A busy processor prepared for `maximumBlock`, rendered as `plan` cuts it.
    Rendered busyRun(const BlockPlan& plan, int maximumBlock, double seconds = 0.6)
    {
        auto processor = makeProcessor();
        makeBusy(*processor);
        processor->prepareToPlay(rate(), maximumBlock);
        return render(*processor, framesOf(rate(), seconds), plan);
    }
};

std::string rateName(const ::testing::TestParamInfo<double>& info)
{
    return std::to_string(static_cast<int>(info.param)) + "Hz";
}
} // namespace

// How a run is cut into blocks changes nothing in what it sounds like: steps
// land on their frames and the rate conversion carries over block edges.
TEST_P(AtEveryRate, OutputDoesNotDependOnBlockSize)
{
    const Rendered reference = busyRun(fixedBlocks(512), 512);
    expectRealtimeSafe(reference, "blocks of 512");
    ASSERT_GT(reference.peak(), 0.05f) << "the busy pattern must sound for the comparison to mean anything";

    for (const int size : {1, 2, 3, 7, 16, 64, 100, 128, 255, 441, 1024, 2048, 4096})
    {
        const Rendered run = busyRun(fixedBlocks(size), size);
        expectRealtimeSafe(run, "blocks of " + std::to_string(size));
        EXPECT_EQ(firstDifference(reference, run), -1) << "blocks of " << size;
    }
    for (const std::uint32_t seed : {1u, 2u, 3u})
    {
        const Rendered run = busyRun(varyingBlocks(seed), largestBlock);
        expectRealtimeSafe(run, "varying blocks, seed " + std::to_string(seed));
        EXPECT_EQ(firstDifference(reference, run), -1) << "varying blocks, seed " << seed;
    }
}

// A host may prepare again without releasing (a device restart, a rate
// change): what follows sounds as from a freshly prepared processor.
TEST_P(AtEveryRate, PreparingTwiceStartsAfresh)
{
    const Rendered fresh = busyRun(fixedBlocks(256), 256);

    for (const double firstRate : {rate(), 44100.0, 192000.0})
    {
        auto processor = makeProcessor();
        makeBusy(*processor);
        processor->prepareToPlay(firstRate, 4096);
        const Rendered before = render(*processor, framesOf(firstRate, 0.3), fixedBlocks(333));
        expectRealtimeSafe(before, "before the second prepare");
        processor->prepareToPlay(rate(), 256);
        processor->prepareToPlay(rate(), 256);
        auto once = makeProcessor();
        once->prepareToPlay(rate(), 256);
        EXPECT_EQ(processor->getLatencySamples(), once->getLatencySamples());
        const Rendered again = render(*processor, framesOf(rate(), 0.6), fixedBlocks(256));
        expectRealtimeSafe(again, "after the second prepare");
        EXPECT_EQ(firstDifference(fresh, again), -1) << "first prepared at " << firstRate << " Hz";
    }
}

// Save the state, move everything somewhere else, restore: the processor
// sounds exactly as before, and so does a new processor given the state.
TEST_P(AtEveryRate, StateRoundTripRendersTheSameSound)
{
    std::mt19937 random(static_cast<std::uint32_t>(rate()));
    auto processor = makeProcessor();
    // "fill" is the momentary fill button: held, it asks for a fill; it is
    // not part of the state, so it is left released.
    const auto randomise = [&](std::uint64_t seed) {
        randomiseParameters(*processor, random, false);
        setPlain(*processor, "fill", 0.0f);
        marrow::SequencerContent content;
        content.currentPattern() = seqtest::busyPattern(seed);
        content.settings = seqtest::busySettings(seed);
        processor->replaceSequencer(content);
    };
    randomise(77);

    juce::MemoryBlock saved;
    processor->getStateInformation(saved);
    const auto playFromStart = [this](marrow::OrvikProcessor& p) {
        p.play();
        p.prepareToPlay(rate(), 512);
        return render(p, framesOf(rate(), 0.6), varyingBlocks(9));
    };
    const Rendered original = playFromStart(*processor);
    expectRealtimeSafe(original, "the saved sound");
    ASSERT_GT(original.peak(), 0.0f);

    randomise(78);
    const Rendered elsewhere = playFromStart(*processor);
    ASSERT_NE(checksum(elsewhere), checksum(original)) << "randomising must change the sound";

    processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_FALSE(processor->lastStateWasRefused());
    const Rendered restored = playFromStart(*processor);
    EXPECT_EQ(checksum(restored), checksum(original));
    EXPECT_EQ(firstDifference(original, restored), -1);

    juce::MemoryBlock savedAgain;
    processor->getStateInformation(savedAgain);
    EXPECT_TRUE(savedAgain == saved) << "the restored state must write back what was saved";

    auto other = makeProcessor();
    other->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    const Rendered elsewhereRestored = playFromStart(*other);
    EXPECT_EQ(checksum(elsewhereRestored), checksum(original)) << "a new processor given the state";
}

// Nothing playing, nothing triggered: exact silence, whatever the buffer held
// and however the sound is set. The one exception is the master distortion's
// "Hard Clip" and "BFZ" curves, whose DC-removing constants are rounded to
// five places: they leave a constant offset of a few millionths (below
// -100 dBFS), never noise.
TEST_P(AtEveryRate, SilenceWhenNothingPlays)
{
    std::mt19937 random(5);
    for (int draw = 0; draw < 8; ++draw)
    {
        auto processor = makeProcessor();
        if (draw < 2)
            proctest::switchOnEverything(*processor, 0.0f);
        else
            randomiseParameters(*processor, random, draw % 2 == 0);
        if (draw == 1)
            setPlain(*processor, "master_dist", 0.0f);
        setPlain(*processor, "fill_every", 0.0f);
        const auto* distortion = processor->parameters().getRawParameterValue("master_dist");
        const int curve = static_cast<int>(std::lround(distortion->load()));
        processor->prepareToPlay(rate(), 1024);
        const Rendered quiet =
            render(*processor, framesOf(rate(), 1.0), varyingBlocks(static_cast<std::uint32_t>(draw)));
        expectRealtimeSafe(quiet, "silence, draw " + std::to_string(draw));
        if (curve == 2 || curve == 4)
        {
            EXPECT_LT(quiet.peak(), 1.0e-5f) << "draw " << draw << ", master distortion " << curve;
            const auto last = quiet.left.size() - 1;
            EXPECT_EQ(quiet.left[last / 2], quiet.left[last]) << "an offset, not a sound; draw " << draw;
        }
        else
        {
            EXPECT_EQ(quiet.peak(), 0.0f) << "draw " << draw << ", master distortion " << curve;
        }
    }
}

// After stop, the sound rings out within the tail length the processor
// reports, with every effect on.
TEST_P(AtEveryRate, TheTailEndsWithinTheReportedTailLength)
{
    auto processor = makeProcessor();
    makeBusy(*processor);
    processor->prepareToPlay(rate(), 2048);
    const Rendered playing = render(*processor, framesOf(rate(), 1.0), fixedBlocks(2048));
    ASSERT_GT(playing.peak(), 0.05f);
    processor->stop();
    const double tail = processor->getTailLengthSeconds();
    const Rendered ringing = render(*processor, framesOf(rate(), tail), fixedBlocks(2048));
    expectRealtimeSafe(ringing, "the tail");
    const Rendered after = render(*processor, framesOf(rate(), 0.5), fixedBlocks(2048));
    EXPECT_LT(after.peak(), 1.0e-4f) << "still sounding " << tail << " s after stop";
}

// Any combination of parameter values, drawn at random or at the ends of
// their ranges, with a busy pattern, fills and auditions: finite output.
TEST_P(AtEveryRate, RandomParametersNeverGiveNanOrInfinity)
{
    std::mt19937 random(static_cast<std::uint32_t>(rate()) + 11u);
    auto processor = makeProcessor();
    processor->prepareToPlay(rate(), largestBlock);
    for (int draw = 0; draw < 24; ++draw)
    {
        randomiseParameters(*processor, random, draw % 4 == 3);
        processor->replaceSequencer(busyContent(static_cast<std::uint64_t>(random())));
        processor->play();
        const Rendered run = render(*processor, framesOf(rate(), 0.4), varyingBlocks(static_cast<std::uint32_t>(draw)),
                                    [&processor](int block) {
                                        if (block % 17 == 0)
                                            processor->requestAudition(marrow::allSlotsMask);
                                    });
        expectRealtimeSafe(run, "draw " + std::to_string(draw));
        if (run.firstNonFinite >= 0)
        {
            juce::MemoryBlock state;
            processor->getStateInformation(state);
            ADD_FAILURE() << "non-finite output at frame " << run.firstNonFinite << " of draw " << draw
                          << "; state: " << state.toBase64Encoding();
            return;
        }
    }
}

// The page moves parameters, mutes and the pattern on another thread while
// the audio thread plays. The audio thread neither allocates nor locks, and
// its output stays finite. Under ThreadSanitizer (docs/testing.md) this is also the
// race check of the parameter and pattern hand-over.
TEST_P(AtEveryRate, ParameterChangesFromAnotherThread)
{
    auto processor = makeProcessor();
    makeBusy(*processor);
    processor->prepareToPlay(rate(), 256);

    std::atomic<bool> done{false};
    std::atomic<long> changes{0};
    std::thread page([&] {
        std::mt19937 random(3);
        const auto& parameters = processor->getParameters();
        std::uniform_int_distribution<int> which(0, parameters.size() - 1);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (std::uint64_t n = 0; !done.load(); ++n)
        {
            parameters[which(random)]->setValueNotifyingHost(value(random));
            if (n % 64 == 0)
            {
                processor->setMutes(static_cast<int>(random()) & 0x3F);
                processor->editPattern([n](marrow::Pattern& p) { p = seqtest::busyPattern(n); });
                processor->editSettings([n](marrow::SequencerSettings& s) {
                    const bool playing = s.playRequest;
                    s = seqtest::busySettings(n);
                    s.playRequest = playing;
                });
                processor->requestAudition(static_cast<int>(random()) & marrow::allSlotsMask);
                processor->requestFill();
            }
            changes.fetch_add(1);
            if (n % 256 == 0)
                std::this_thread::yield();
        }
    });

    const Rendered run = render(*processor, framesOf(rate(), 2.0), varyingBlocks(4));
    done = true;
    page.join();

    expectRealtimeSafe(run, "while another thread changes parameters");
    EXPECT_GT(changes.load(), 100);
    EXPECT_GT(run.peak(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Rates, AtEveryRate, ::testing::ValuesIn(allRates), rateName);
