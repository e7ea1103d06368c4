#include "engine/OutputLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace marrow;

namespace
{
const float ceiling = std::pow(10.0f, -0.3f / 20.0f);
constexpr double rates[] = {44100.0, 48000.0, 96000.0};

std::unique_ptr<OutputLimiter> makeLimiter(double rate, bool on = true)
{
    auto limiter = std::make_unique<OutputLimiter>();
    prepareOutputLimiter(*limiter, rate, on);
    return limiter;
}

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

// A signal of `frames` frames from left(frame) and right(frame).
Stereo signal(int frames, const std::function<float(int)>& left, const std::function<float(int)>& right)
{
    Stereo s;
    for (int i = 0; i < frames; ++i)
    {
        s.left.push_back(left(i));
        s.right.push_back(right(i));
    }
    return s;
}

float sineAt(int frame, double hertz, double rate, float amplitude)
{
    return amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * frame / rate));
}

float fromDb(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// Runs a copy of `input` through the limiter in blocks of `block` frames,
// with the switch at `on` (the separate outputs none).
Stereo limited(OutputLimiter& limiter, Stereo input, int block, bool on = true, bool mono = false)
{
    float* const noSlots[OutputLimiter::slotCount]{};
    const int frames = static_cast<int>(input.left.size());
    for (int done = 0; done < frames; done += block)
    {
        const int n = std::min(block, frames - done);
        processOutputLimiter(limiter, on, input.left.data() + done, mono ? nullptr : input.right.data() + done, noSlots,
                             n);
    }
    return input;
}

float peakOf(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const float s : samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

// The limiter's gain after each frame of `input` (left only), fed one frame
// at a time.
std::vector<float> gainsFor(OutputLimiter& limiter, const std::vector<float>& input)
{
    float* const noSlots[OutputLimiter::slotCount]{};
    std::vector<float> gains;
    for (float sample : input)
    {
        processOutputLimiter(limiter, true, &sample, nullptr, noSlots, 1);
        gains.push_back(limiter.gain);
    }
    return gains;
}
} // namespace

// The look-ahead is 1.5 ms of whole frames at any rate.
TEST(OutputLimiter, LookAheadIsWholeFramesOfItsTime)
{
    struct Case
    {
        double rate;
        int frames;
    };
    const Case cases[] = {{44100.0, 66}, {48000.0, 72}, {96000.0, 144}, {192000.0, 288}, {0.0, 66}, {-5.0, 66}};
    for (const auto& c : cases)
    {
        const auto limiter = makeLimiter(c.rate);
        EXPECT_EQ(limiter->lookAhead, c.frames) << c.rate;
        EXPECT_EQ(outputLimiterDelay(*limiter, true), c.frames) << c.rate;
        EXPECT_EQ(outputLimiterDelay(*limiter, false), 0) << c.rate;
    }
}

// Whatever stays at or under the ceiling comes out as it went in, only
// delayed by the look-ahead: bit for bit, in stereo and mono, in any block
// size.
TEST(OutputLimiter, BelowTheCeilingTheOutputIsTheDelayedInput)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> within(-ceiling, ceiling);
    const Stereo input = signal(
        20000, [&](int i) { return i % 997 == 0 ? ceiling : within(random); },
        [&](int i) { return i % 991 == 0 ? -ceiling : within(random); });
    for (const double rate : rates)
        for (const int block : {1, 64, 4096})
            for (const bool mono : {false, true})
            {
                auto limiter = makeLimiter(rate);
                const Stereo output = limited(*limiter, input, block, true, mono);
                const int delay = limiter->lookAhead;
                int wrong = 0;
                for (std::size_t i = 0; i < output.left.size(); ++i)
                {
                    const float expectedLeft = i >= static_cast<std::size_t>(delay) ? input.left[i - delay] : 0.0f;
                    const float expectedRight = i >= static_cast<std::size_t>(delay) ? input.right[i - delay] : 0.0f;
                    wrong += output.left[i] != expectedLeft;
                    if (!mono)
                        wrong += output.right[i] != expectedRight;
                }
                EXPECT_EQ(wrong, 0) << rate << " Hz, blocks of " << block << (mono ? ", mono" : ", stereo");
            }
}

// Signals far over full scale never put a sample above the ceiling, and the
// limiter turns the whole frame down, both sides alike, instead of clipping
// the loud side.
TEST(OutputLimiter, NoSampleGoesOverTheCeiling)
{
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    struct Case
    {
        std::string name;
        std::function<float(int, double)> left;
        float rightScale; // the right side is the left times this
    };
    const Case cases[] = {
        {"a lone spike of +12 dB", [](int i, double) { return i == 3000 ? fromDb(12.0f) : 0.0f; }, -0.5f},
        {"a 50 Hz sine at +6 dB", [](int i, double rate) { return sineAt(i, 50.0, rate, fromDb(6.0f)); }, 0.8f},
        {"noise at +20 dB", [&](int, double) { return fromDb(20.0f) * noise(random); }, 0.3f},
        {"a 1 kHz square at +3 dB",
         [](int i, double rate) { return sineAt(i, 1000.0, rate, 1.0f) >= 0.0f ? fromDb(3.0f) : -fromDb(3.0f); },
         -1.0f},
        {"spikes every 7 frames over a quiet sine",
         [](int i, double rate) { return (i % 7 == 0 ? 3.0f : 0.0f) + sineAt(i, 220.0, rate, 0.1f); }, 1.0f},
        {"the right side louder", [](int i, double rate) { return sineAt(i, 80.0, rate, 0.5f); }, 4.0f},
    };
    for (const auto& c : cases)
        for (const double rate : rates)
            for (const int block : {1, 256})
            {
                const Stereo input = signal(
                    static_cast<int>(rate / 4), [&](int i) { return c.left(i, rate); },
                    [&](int i) { return c.rightScale * c.left(i, rate); });
                auto limiter = makeLimiter(rate);
                const Stereo output = limited(*limiter, input, block);
                EXPECT_LE(peakOf(output.left), ceiling) << c.name << " at " << rate;
                EXPECT_LE(peakOf(output.right), ceiling) << c.name << " at " << rate;

                const int delay = limiter->lookAhead;
                int unlinked = 0;
                for (std::size_t i = delay; i < output.left.size(); ++i)
                {
                    const float inLeft = input.left[i - delay];
                    const float inRight = input.right[i - delay];
                    if (std::fabs(inLeft) < 1e-3f || std::fabs(inRight) < 1e-3f)
                        continue;
                    const float gainLeft = output.left[i] / inLeft;
                    const float gainRight = output.right[i] / inRight;
                    unlinked += std::fabs(gainLeft - gainRight) > 1e-5f * std::max(gainLeft, gainRight);
                }
                EXPECT_EQ(unlinked, 0) << c.name << " at " << rate;
            }
}

// A single peak: the gain glides down over the look-ahead, meets the peak at
// exactly what it needs, holds for 10 ms and then comes back over its 40 ms
// release, neither at once (which would distort a bass drum's body) nor so
// slowly that the next sixteenth is still turned down.
TEST(OutputLimiter, GainGlidesHoldsAndRecovers)
{
    for (const float overDb : {1.0f, 6.0f, 12.0f})
        for (const double rate : rates)
        {
            auto limiter = makeLimiter(rate);
            const int delay = limiter->lookAhead;
            const int spike = 1000;
            const float height = ceiling * fromDb(overDb);
            std::vector<float> input(static_cast<std::size_t>(rate * 0.4), 0.0f);
            input[spike] = height;
            const auto gains = gainsFor(*limiter, input);
            const float needed = ceiling / height;
            const auto label = std::to_string(overDb) + " dB over at " + std::to_string(rate);

            EXPECT_EQ(gains[spike - 1], 1.0f) << label;
            // Down in equal steps to what the peak needs by the frame it
            // leaves the delay.
            const float step = (1.0f - needed) / static_cast<float>(delay);
            for (int j = 0; j < delay; ++j)
                EXPECT_NEAR(gains[spike + j], 1.0f - step * static_cast<float>(j + 1), 1e-5f) << label << " " << j;
            EXPECT_NEAR(gains[spike + delay], needed, 1e-6f) << label;

            const int holdEnd = spike + limiter->hold;
            EXPECT_NEAR(gains[holdEnd], needed, 1e-6f) << label;
            const auto at = [&](double seconds) { return gains[static_cast<std::size_t>(holdEnd + rate * seconds)]; };
            const float halfway = 1.0f - (1.0f - needed) * std::exp(-0.5f); // after half the release time
            EXPECT_NEAR(at(0.020), halfway, 0.05f * (1.0f - needed)) << label;
            EXPECT_GT(20.0f * std::log10(at(0.2)), -0.1f) << label;
        }
}

// Switching crosses between the direct and the delayed signal over the
// look-ahead: no frame jumps, and once crossed the output is exactly the
// delayed signal (on) or exactly the input (off).
TEST(OutputLimiter, SwitchingCrossesWithoutAJump)
{
    for (const double rate : rates)
        for (const bool toOn : {true, false})
        {
            auto limiter = makeLimiter(rate, !toOn);
            const int delay = limiter->lookAhead;
            const int frames = static_cast<int>(rate / 10);
            const int switchAt = frames / 2;
            const auto sine = [&](int i) { return sineAt(i, 440.0, rate, 0.8f); };
            const Stereo input = signal(frames, sine, sine);
            Stereo output = input;
            float* const noSlots[OutputLimiter::slotCount]{};
            processOutputLimiter(*limiter, !toOn, output.left.data(), output.right.data(), noSlots, switchAt);
            processOutputLimiter(*limiter, toOn, output.left.data() + switchAt, output.right.data() + switchAt, noSlots,
                                 frames - switchAt);

            const float largestStep = 0.8f * static_cast<float>(2.0 * std::numbers::pi * 440.0 / rate);
            float worstStep = 0.0f;
            for (int i = delay + 1; i < frames; ++i)
                worstStep = std::max(worstStep, std::fabs(output.left[i] - output.left[i - 1]));
            EXPECT_LE(worstStep, 2.0f * largestStep) << rate << (toOn ? " on" : " off");

            int wrong = 0;
            for (int i = switchAt + delay; i < frames; ++i)
                wrong += output.left[i] != (toOn ? input.left[i - delay] : input.left[i]);
            EXPECT_EQ(wrong, 0) << rate << (toOn ? " on" : " off");
        }
}

// Separate outputs keep in step with the main output's delay while the
// limiter is on, at their own level whatever the main output needed; a slot
// that had no output for a while starts again from silence, not from what it
// played before.
TEST(OutputLimiter, SeparateOutputsAreDelayedAlike)
{
    for (const bool on : {true, false})
    {
        auto limiter = makeLimiter(48000.0, on);
        const int delay = outputLimiterDelay(*limiter, on);
        const int frames = 4800;
        std::vector<float> main(frames, 2.0f); // far over the ceiling
        std::vector<float> slot(frames);
        for (int i = 0; i < frames; ++i)
            slot[i] = sineAt(i, 300.0, 48000.0, 1.5f);
        std::vector<float> out = slot;
        float* slots[OutputLimiter::slotCount]{};
        slots[3] = out.data();
        processOutputLimiter(*limiter, on, main.data(), nullptr, slots, frames);
        int wrong = 0;
        for (int i = 0; i < frames; ++i)
            wrong += out[i] != (i >= delay ? slot[i - delay] : 0.0f);
        EXPECT_EQ(wrong, 0) << (on ? "on" : "off");

        // A block without the slot's output, then the slot again.
        float* none[OutputLimiter::slotCount]{};
        std::vector<float> more(256, 0.5f);
        processOutputLimiter(*limiter, on, more.data(), nullptr, none, 256);
        std::vector<float> again(256, 0.25f);
        slots[3] = again.data();
        processOutputLimiter(*limiter, on, more.data(), nullptr, slots, 256);
        for (int i = 0; i < delay; ++i)
            EXPECT_EQ(again[i], 0.0f) << (on ? "on " : "off ") << i;
        EXPECT_EQ(again[delay], 0.25f) << (on ? "on" : "off");
    }
}

// How the frames are cut into calls changes nothing, across many laps of the
// gain's running sum.
TEST(OutputLimiter, BlockSizesGiveTheSameFrames)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> loud(-3.0f, 3.0f);
    const Stereo input = signal(
        60000, [&](int i) { return i % 5000 < 400 ? loud(random) : 0.1f * loud(random); },
        [&](int) { return 0.5f * loud(random); });
    auto whole = makeLimiter(48000.0);
    const Stereo reference = limited(*whole, input, 60000);
    for (const int block : {1, 7, 64, 1000, 4099})
    {
        auto limiter = makeLimiter(48000.0);
        const Stereo output = limited(*limiter, input, block);
        EXPECT_EQ(output.left, reference.left) << block;
        EXPECT_EQ(output.right, reference.right) << block;
    }
}

// A reset forgets everything: what played before it never comes out after.
TEST(OutputLimiter, ResetStartsFromSilence)
{
    auto limiter = makeLimiter(48000.0);
    std::vector<float> loud(1000, 3.0f);
    float* const noSlots[OutputLimiter::slotCount]{};
    processOutputLimiter(*limiter, true, loud.data(), nullptr, noSlots, 1000);
    resetOutputLimiter(*limiter, true);
    std::vector<float> quiet(200, 0.5f);
    processOutputLimiter(*limiter, true, quiet.data(), nullptr, noSlots, 200);
    for (int i = 0; i < limiter->lookAhead; ++i)
        EXPECT_EQ(quiet[i], 0.0f) << i;
    EXPECT_EQ(quiet[limiter->lookAhead], 0.5f);
}
