/*
 * Pulls device-rate blocks out of the renderer and checks them against 44100 Hz engine frames
 * whose values are known in advance. A reset fixes the rate, then convertEngineBlock asks a source
 * for as many engine frames as the block consumes and carries its position into the next call.
 * Ramp values double as timestamps, so an output sample tells which engine time it was read from.
 * The last two tests swap the ramp for the real engine and for a step that marks a trigger.
 */
#include "engine/BlockRenderer.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace marrow;

namespace
{
// Engine frame n is n on the left, -n on the right and 1000 k + n in slot k;
// every render call is recorded.
struct RampSource
{
    // Number of the next engine frame, and so also the total rendered so far, which the tests
    // compare with consumedAfter.
    long long next = 0;
    std::vector<int> chunks;
    std::vector<int> masks;

    void operator()(float* left, float* right, float* slots, int mask, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            const auto n = static_cast<float>(next + i);
            left[i] = n;
            right[i] = -n;
            // Slots are interleaved, slotCount floats to a frame, and the pointer may be null. A
            // slot outside the mask is written as 0, so a wrong mask shows up in the values too.
            for (int k = 0; slots != nullptr && k < SoundEngine::slotCount; ++k)
                slots[i * SoundEngine::slotCount + k] = ((mask >> k) & 1) ? 1000.0f * k + n : 0.0f;
        }
        next += frames;
        chunks.push_back(frames);
        masks.push_back(mask);
    }
};

std::unique_ptr<BlockRenderer> makeRenderer(double rate)
{
    auto renderer = std::make_unique<BlockRenderer>();
    resetBlockRenderer(*renderer, rate);
    return renderer;
}

// Engine frames consumed by the first `outputs` device frames after a reset.
long long consumedAfter(long long outputs, double rate)
{
    // The first device frame takes one whole engine frame and each later one moves on by ratio. At
    // 48000 Hz, 480 outputs give 1 + 479 x 0.91875 = 441.08, so 441 frames. The 1e-9 keeps a sum
    // that should be whole from rounding down to the frame before.
    const double ratio = 44100.0 / rate;
    return outputs == 0 ? 0 : static_cast<long long>(std::floor(1.0 + (outputs - 1) * ratio + 1e-9));
}
} // namespace

TEST(BlockRenderer, PassesThroughAt44100InChunksOf512)
{
    auto renderer = makeRenderer(44100.0);
    std::vector<float> separate(1300, -1.0f), untouched(1300, -1.0f);
    renderer->separateFlags = (1u << 3) | (1u << 12); // bit 12 is not a slot
    renderer->destinations[3] = separate.data();
    renderer->destinations[4] = untouched.data();
    RampSource source;
    std::vector<float> left(1300), right(1300);
    convertEngineBlock(*renderer, source, left.data(), right.data(), 1300);

    EXPECT_EQ(source.chunks, (std::vector<int>{512, 512, 276}));
    for (const int mask : source.masks)
        EXPECT_EQ(mask, 1 << 3);
    for (int i = 0; i < 1300; ++i)
    {
        ASSERT_EQ(left[i], static_cast<float>(i));
        ASSERT_EQ(right[i], -static_cast<float>(i));
        ASSERT_EQ(separate[i], 3000.0f + static_cast<float>(i));
        ASSERT_EQ(untouched[i], -1.0f);
    }
    // The renderer moves the caller's pointer past what it wrote, so a following block appends
    // unless the pointer is set again.
    EXPECT_EQ(renderer->destinations[3], separate.data() + 1300);
}

TEST(BlockRenderer, InterpolatesAt48000WithOneEngineFrameOfLag)
{
    const double ratio = 44100.0 / 48000.0;
    auto renderer = makeRenderer(48000.0);
    RampSource source;
    std::vector<float> left(480), right(480);
    convertEngineBlock(*renderer, source, left.data(), right.data(), 480);

    // The first frame consumes the first engine frame and still reads 0.
    EXPECT_EQ(left[0], 0.0f);
    // Frames 0 and 1 fall at -1 and -0.08, before engine frame 0, where the ramp formula does not
    // hold yet.
    for (int j = 2; j < 480; ++j)
    {
        const double at = j * ratio - 1.0; // engine time of device frame j, one frame late
        ASSERT_NEAR(left[j], at, 1e-4) << j;
        ASSERT_NEAR(right[j], -at, 1e-4) << j;
    }
    EXPECT_EQ(source.next, consumedAfter(480, 48000.0));
    EXPECT_EQ(source.next, 441);
}

TEST(BlockRenderer, RendersOnlyWhatItConsumesInChunksOfAtMost512)
{
    for (const double rate : {48000.0, 96000.0, 22050.0, 8000.0, 192000.0})
    {
        auto renderer = makeRenderer(rate);
        RampSource source;
        std::vector<float> left(5000), right(5000);
        long long outputs = 0;
        // The sizes add up to 5000. At 8000 Hz a block of 2000 needs about 11025 engine frames, so
        // one call has to be rendered in many chunks.
        for (const int block : {1, 7, 100, 2000, 892, 2000})
        {
            convertEngineBlock(*renderer, source, left.data(), right.data(), block);
            outputs += block;
            ASSERT_EQ(source.next, consumedAfter(outputs, rate)) << rate << " after " << outputs;
        }
        for (const int chunk : source.chunks)
        {
            EXPECT_GT(chunk, 0) << rate;
            EXPECT_LE(chunk, 512) << rate;
        }
    }
}

TEST(BlockRenderer, SplittingABlockChangesNothing)
{
    auto whole = makeRenderer(48000.0);
    auto split = makeRenderer(48000.0);
    RampSource wholeSource, splitSource;
    std::vector<float> wholeLeft(3000), wholeRight(3000), splitLeft(3000), splitRight(3000);
    convertEngineBlock(*whole, wholeSource, wholeLeft.data(), wholeRight.data(), 3000);
    int done = 0;
    // Sizes just below, at and above the 512 chunk limit, adding up to 3000. The comparison is
    // exact, so the phase and the held engine frame must cross block edges without any rounding of
    // their own.
    for (const int block : {1, 2, 3, 511, 512, 513, 1458})
    {
        convertEngineBlock(*split, splitSource, splitLeft.data() + done, splitRight.data() + done, block);
        done += block;
    }
    ASSERT_EQ(done, 3000);
    EXPECT_EQ(wholeLeft, splitLeft);
    EXPECT_EQ(wholeRight, splitRight);
}

TEST(BlockRenderer, SeparateSlotsAreInterpolatedToo)
{
    const double ratio = 44100.0 / 48000.0;
    auto renderer = makeRenderer(48000.0);
    std::vector<float> slot10(200, -1.0f);
    renderer->separateFlags = 1u << 10;
    renderer->destinations[10] = slot10.data();
    RampSource source;
    std::vector<float> left(100), right(100);
    convertEngineBlock(*renderer, source, left.data(), right.data(), 100);
    convertEngineBlock(*renderer, source, left.data(), right.data(), 100); // appends
    // Near 10000 neighbouring floats lie about 0.001 apart, hence a wider tolerance than for the
    // main outputs. Frame 100 is the first of the second call.
    for (int j = 2; j < 200; ++j)
        ASSERT_NEAR(slot10[j], 10000.0 + j * ratio - 1.0, 2e-3) << j;
    EXPECT_EQ(renderer->destinations[10], slot10.data() + 200);
}

TEST(BlockRenderer, ResetStartsOverAndBadRatesCountAs44100)
{
    auto renderer = makeRenderer(48000.0);
    RampSource source;
    float left[10], right[10];
    convertEngineBlock(*renderer, source, left, right, 10);
    resetBlockRenderer(*renderer, 48000.0);
    RampSource fresh;
    convertEngineBlock(*renderer, fresh, left, right, 1);
    EXPECT_EQ(fresh.next, 1);
    // This is the check that proves the reset: without it the frame would also consume one engine
    // frame, but would blend in frame 8 of the earlier run.
    EXPECT_EQ(left[0], 0.0f);

    // NaN compares false with everything, so a plain test for rate <= 0 would let it through.
    for (const double rate : {0.0, -1.0, std::nan("")})
    {
        resetBlockRenderer(*renderer, rate);
        EXPECT_EQ(renderer->deviceRate, 44100.0);
        EXPECT_EQ(renderer->ratio, 1.0);
    }
}

TEST(BlockRenderer, DrivesTheEngineFrameByFrame)
{
    // The engine advances exactly as many frames as the device block consumes,
    // so a trigger after this call lands on the next engine frame.
    auto engine = makeEngine();
    auto renderer = makeRenderer(48000.0);
    std::vector<float> left(480, 1.0f), right(480, 1.0f);
    renderEngineBlock(*renderer, *engine, left.data(), right.data(), 480);
    NoiseSource reference{};
    seedNoise(reference);
    // The noise generator serves as a frame counter: its state matches only if the engine stepped
    // it once for each of the 441 frames consumed, even while silent.
    for (int i = 0; i < 441; ++i)
        nextNoise(reference);
    EXPECT_EQ(engine->noise.state, reference.state);
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ(left[i], 0.0f);

    resetBlockRenderer(*renderer, 44100.0);
    std::vector<float> onlyLeft(700, 1.0f);
    // The right output may be null. 700 frames also exceed one chunk, so the null has to survive
    // into the second.
    renderEngineBlock(*renderer, *engine, onlyLeft.data(), nullptr, 700);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(onlyLeft[i], 0.0f);
}

// A trigger between calls starts on the next engine frame; framesBeforeOnset
// must name the first device frame that shows it, wherever the phase stands.
TEST(BlockRenderer, FramesBeforeOnsetNameTheFirstFrameATriggerReaches)
{
    // Silence until the trigger, then 1 on every engine frame.
    struct StepSource
    {
        bool on = false;
        void operator()(float* left, float* right, float*, int, int frames) const
        {
            std::fill(left, left + frames, on ? 1.0f : 0.0f);
            std::fill(right, right + frames, on ? 1.0f : 0.0f);
        }
    };
    for (const double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
        for (int before = 0; before < 48; ++before)
        {
            auto renderer = makeRenderer(rate);
            StepSource source;
            std::vector<float> left(64), right(64);
            convertEngineBlock(*renderer, source, left.data(), right.data(), before);
            // Ask after the earlier block and before the next, since the answer depends on the
            // current phase. At 192000 Hz after 1 frame the trigger lands on engine frame 1;
            // device frame 5 is the first to read past engine time 0 (5 x 0.2297 - 1 = 0.15), so
            // the answer is 4.
            const int predicted = framesBeforeOnset(*renderer);
            source.on = true;
            convertEngineBlock(*renderer, source, left.data(), right.data(), 64);
            // Any share of the step makes a sample nonzero, so this finds the first blended frame,
            // not the first at full level.
            const auto first = std::find_if(left.begin(), left.end(), [](float x) { return x != 0.0f; });
            ASSERT_EQ(first - left.begin(), predicted) << rate << " Hz after " << before << " frames";
        }
}
