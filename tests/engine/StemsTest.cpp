/*
 * Plays a busy pattern through the engine and checks the per-slot stems against the stereo output.
 * The parameterized test renders the same pattern twice, on two engines set up alike, once without
 * stems and once with them, so a difference between the two outputs can come only from asking for
 * stems. playBusy owns the buffers and the hit pattern, while a callable passed to it chooses
 * between the bare engine and a BlockRenderer. Two further tests look at a voice sounding alone
 * and at the size of the shares under a master distortion.
 */
#include "EngineTestSupport.h"

#include "engine/BlockRenderer.h"
#include "engine/Stems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace marrow;

namespace
{
constexpr int slotCount = SoundEngine::slotCount;

// A decaying tone for the sample players, which have no recordings here.
const std::vector<float>& sampleTone()
{
    // Built on the first call and kept for the whole run, so the raw pointer given to each engine
    // stays valid while that engine renders.
    static const std::vector<float> tone = [] {
        std::vector<float> samples(6000);
        // The sine has a period of about 126 frames, and the envelope falls to exp(-4.8), about
        // 0.008, by the last of the 6000 frames, so the tone ends almost silent.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::sin(0.05f * static_cast<float>(i)) * std::exp(-0.0008f * static_cast<float>(i));
        return samples;
    }();
    return tone;
}

// Every slot sending to the reverb and the delay, panned apart, and the
// master settings of the case.
void busySound(SoundEngine& engine, const std::vector<std::pair<const char*, float>>& master)
{
    for (int player = 0; player < samplePlayerCount; ++player)
        SoundEngine::setSample(engine, player, sampleTone().data(), static_cast<int32_t>(sampleTone().size()));
    // Needs at least slotCount entries, since the loop below indexes it up to that count. An
    // entry's place decides its pan and nothing else, so it need not be the slot number.
    const char* prefixes[] = {"bd_c", "sd_c", "lt_c", "mt_c", "ht_c", "rs", "hc", "chh", "ohh", "rc", "cr"};
    for (int k = 0; k < slotCount; ++k)
    {
        const std::string prefix = prefixes[k];
        SoundEngine::setParameterPosition(engine, prefix + "_rev", 50.0f);
        SoundEngine::setParameterPosition(engine, prefix + "_dly", 40.0f);
        // Pan positions run from 10 to 110 in steps of 10, so both sides carry sound and their
        // mixes differ.
        SoundEngine::setParameterPosition(engine, prefix + "_pan", static_cast<float>(10 + k * 10));
    }
    // These are parameter values, not knob positions as above. They come last, so a case can
    // override what was set before.
    for (const auto& [key, value] : master)
        SoundEngine::setParameter(engine, key, value);
}

// The stem buffers are indexed by stem first, then by frame.
struct Rendered
{
    std::vector<float> left, right;
    std::vector<std::vector<float>> stemLeft, stemRight;
};

// Two seconds of every slot hit in turn, rendered in pieces of `piece`
// frames through `render(left, right, stems, frames)`.
template <typename Render>
Rendered playBusy(SoundEngine& engine, int frames, int piece, bool withStems, Render&& render)
{
    Rendered out;
    out.left.assign(static_cast<std::size_t>(frames), 0.0f);
    out.right.assign(static_cast<std::size_t>(frames), 0.0f);
    // The filler 7 is far from a plausible sample: a frame the renderer fails to write, or adds to
    // instead of overwriting, upsets the sums. Without stems the filler simply stays.
    out.stemLeft.assign(stemCount, std::vector<float>(static_cast<std::size_t>(frames), 7.0f));
    out.stemRight.assign(stemCount, std::vector<float>(static_cast<std::size_t>(frames), 7.0f));
    int hit = 0;
    for (int done = 0; done < frames; done += piece)
    {
        // The last piece may be shorter: 44100 frames in pieces of 256 end with one of 68.
        const int n = std::min(piece, frames - done);
        // A hit falls before each third piece. With pieces of 300 that is every 900 frames, giving
        // 98 hits in 88200 frames, so all slots sound several times and their tails overlap.
        if ((done / piece) % 3 == 0)
        {
            // Velocities stay within 40 to 127: hit 3 gives 40 + 111 % 88 = 63. The steps of 4 and
            // of slotCount drift against each other, so the 1.5 moves from slot to slot.
            SoundEngine::trigger(engine, hit % slotCount, 40 + (hit * 37) % 88, hit % 4 == 0 ? 1.5f : 1.0f);
            ++hit;
        }
        // Rebuilt for each piece, because the pointers have to advance with the output.
        StemFrames stems;
        for (int k = 0; k < stemCount; ++k)
        {
            stems.left[k] = out.stemLeft[static_cast<std::size_t>(k)].data() + done;
            stems.right[k] = out.stemRight[static_cast<std::size_t>(k)].data() + done;
        }
        render(out.left.data() + done, out.right.data() + done, withStems ? &stems : nullptr, n);
    }
    return out;
}

float peakOf(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const float v : samples)
        peak = std::max(peak, std::abs(v));
    return peak;
}

// The largest difference between the output and the sum of the stems.
float sumError(const Rendered& r, bool right)
{
    const auto& output = right ? r.right : r.left;
    const auto& stems = right ? r.stemRight : r.stemLeft;
    float worst = 0.0f;
    for (std::size_t i = 0; i < output.size(); ++i)
    {
        // Summed in double, so the measured error is that of the stems and not of this addition.
        double sum = 0.0;
        for (const auto& stem : stems)
            sum += stem[i];
        worst = std::max(worst, static_cast<float>(std::abs(sum - output[i])));
    }
    return worst;
}

struct StemCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> master;
    double deviceRate; // 0: the engine alone
};

// GoogleTest uses this to print the parameter when a case fails.
std::ostream& operator<<(std::ostream& out, const StemCase& c)
{
    return out << c.name;
}

class Stems : public testing::TestWithParam<StemCase>
{};

// The stems add up to the output within float rounding, and asking for them
// changes nothing in the output, bit for bit.
TEST_P(Stems, AddUpToTheOutputWhichTheyLeaveAsItWas)
{
    const auto& c = GetParam();
    constexpr int frames = 2 * 44100;
    auto plain = makeEngine();
    auto split = makeEngine();
    busySound(*plain, c.master);
    busySound(*split, c.master);
    auto plainRenderer = std::make_unique<BlockRenderer>();
    auto splitRenderer = std::make_unique<BlockRenderer>();
    // With a device rate of 0 the renderers are reset too but never used.
    resetBlockRenderer(*plainRenderer, c.deviceRate);
    resetBlockRenderer(*splitRenderer, c.deviceRate);

    const auto renderWith = [&c](SoundEngine& engine, BlockRenderer& renderer) {
        return [&c, &engine, &renderer](float* left, float* right, const StemFrames* stems, int n) {
            if (c.deviceRate == 0.0)
            {
                SoundEngine::render(engine, left, right, nullptr, 0, n, stems);
                return;
            }
            // The switch and the destinations must be set before each block, as the pointers move
            // on with every piece. Left and right alternate: stem 3 uses entries 6 and 7.
            renderer.stemsOn = stems != nullptr;
            for (int k = 0; stems != nullptr && k < stemCount; ++k)
            {
                renderer.stemDestinations[2 * k] = stems->left[k];
                renderer.stemDestinations[2 * k + 1] = stems->right[k];
            }
            renderEngineBlock(renderer, engine, left, right, n);
        };
    };
    const auto reference = playBusy(*plain, frames, 300, false, renderWith(*plain, *plainRenderer));
    const auto stems = playBusy(*split, frames, 300, true, renderWith(*split, *splitRenderer));

    EXPECT_EQ(stems.left, reference.left);
    EXPECT_EQ(stems.right, reference.right);
    const float peak = std::max(peakOf(reference.left), peakOf(reference.right));
    // Stops the case if the output is nearly silent, as the bounds below scale with the peak and
    // would mean little.
    ASSERT_GT(peak, 0.1f);
    EXPECT_LE(sumError(stems, false), peak * 1e-5f);
    EXPECT_LE(sumError(stems, true), peak * 1e-5f);

    // Every slot and the return carry sound of their own, on both sides.
    for (int k = 0; k < stemCount; ++k)
    {
        EXPECT_GT(peakOf(stems.stemLeft[static_cast<std::size_t>(k)]), 0.0f) << "stem " << k;
        EXPECT_GT(peakOf(stems.stemRight[static_cast<std::size_t>(k)]), 0.0f) << "stem " << k;
    }
}

// The last three cases go through the BlockRenderer, at the engine's own rate, above it and below
// it. Names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Master, Stems,
                         testing::Values(StemCase{"plain", {}, 0.0},
                                         StemCase{"compressor", {{"master_comp", 1.0f}}, 0.0},
                                         StemCase{"quiet", {{"volume", 0.05f}}, 0.0},
                                         StemCase{"pingPong", {{"dly_pp", 1.0f}, {"master_comp", 0.6f}}, 0.0},
                                         StemCase{"diode", {{"master_dist", 1.0f}, {"master_drive", 4.0f}}, 0.0},
                                         StemCase{"hardClip", {{"master_dist", 2.0f}, {"master_comp", 1.0f}}, 0.0},
                                         StemCase{"bitcrush", {{"master_dist", 7.0f}, {"master_drive", 3.0f}}, 0.0},
                                         StemCase{"passThrough", {{"master_comp", 1.0f}}, 44100.0},
                                         StemCase{"interpolated", {{"master_comp", 1.0f}}, 48000.0},
                                         StemCase{"interpolatedDown", {{"dly_pp", 1.0f}}, 32000.0}),
                         [](const testing::TestParamInfo<StemCase>& row) { return std::string(row.param.name); });

// A slot's stem is its voice in the mix, panned, scaled by the master
// section: alone with no sends and a plain master, it is the output, and
// every other stem is silent.
TEST(Stems, ALoneVoiceIsTheOutput)
{
    auto engine = makeEngine();
    SoundEngine::setParameterPosition(*engine, "sd_c_pan", 20.0f);
    constexpr int frames = 4096;
    Rendered rendered;
    rendered.left.assign(frames, 0.0f);
    rendered.right.assign(frames, 0.0f);
    rendered.stemLeft.assign(stemCount, std::vector<float>(frames, 7.0f));
    rendered.stemRight.assign(stemCount, std::vector<float>(frames, 7.0f));
    StemFrames stems;
    for (int k = 0; k < stemCount; ++k)
    {
        stems.left[k] = rendered.stemLeft[static_cast<std::size_t>(k)].data();
        stems.right[k] = rendered.stemRight[static_cast<std::size_t>(k)].data();
    }
    // Slot 1 is the one panned above through sd_c_pan, and its stem has the same index.
    SoundEngine::trigger(*engine, 1, 127, 1.0f);
    SoundEngine::render(*engine, rendered.left.data(), rendered.right.data(), nullptr, 0, frames, &stems);
    for (int k = 0; k < stemCount; ++k)
    {
        const auto& left = rendered.stemLeft[static_cast<std::size_t>(k)];
        const auto& right = rendered.stemRight[static_cast<std::size_t>(k)];
        if (k == 1)
        {
            for (int i = 0; i < frames; ++i)
            {
                EXPECT_NEAR(left[static_cast<std::size_t>(i)], rendered.left[static_cast<std::size_t>(i)], 1e-7f);
                EXPECT_NEAR(right[static_cast<std::size_t>(i)], rendered.right[static_cast<std::size_t>(i)], 1e-7f);
            }
            EXPECT_GT(peakOf(left), 0.01f);
            EXPECT_LT(peakOf(right), peakOf(left)) << "panned left";
        }
        else
        {
            // Exact zero, so a silent stem must really be written: an untouched one would still
            // hold 7.
            EXPECT_EQ(peakOf(left), 0.0f) << "stem " << k;
            EXPECT_EQ(peakOf(right), 0.0f) << "stem " << k;
        }
    }
}

// Under a master distortion no share swells beyond its ratio limit: what
// the curve adds where the sum is near zero goes to the return.
TEST(Stems, NoShareSwellsUnderTheMasterDistortion)
{
    auto engine = makeEngine();
    busySound(*engine, {{"master_dist", 4.0f}, {"master_drive", 5.0f}}); // BFZ: a curve off zero
    constexpr int frames = 44100;
    // The same hits through a plain master give each slot's undistorted share to compare with.
    auto shares = makeEngine();
    busySound(*shares, {});
    // Both engines get the same volume, so it cannot shift the ratio between the two renders.
    SoundEngine::setParameter(*shares, "volume", 1.0f);
    SoundEngine::setParameter(*engine, "volume", 1.0f);
    const auto bent =
        playBusy(*engine, frames, 256, true, [&engine](float* left, float* right, const StemFrames* stems, int n) {
            SoundEngine::render(*engine, left, right, nullptr, 0, n, stems);
        });
    const auto straight =
        playBusy(*shares, frames, 256, true, [&shares](float* left, float* right, const StemFrames* stems, int n) {
            SoundEngine::render(*shares, left, right, nullptr, 0, n, stems);
        });
    // The return is left out, because it takes up what the limited shares leave over.
    for (int k = 0; k < slotCount; ++k)
        for (int i = 0; i < frames; ++i)
        {
            const auto at = static_cast<std::size_t>(i);
            const auto s = static_cast<std::size_t>(k);
            // The tiny addend leaves room for rounding where the straight share is zero. ASSERT
            // ends the test at the first frame over the limit instead of reporting thousands.
            ASSERT_LE(std::abs(bent.stemLeft[s][at]), stemRatioLimit * std::abs(straight.stemLeft[s][at]) + 1e-12f)
                << "stem " << k << " at " << i;
        }
    // Limiting the shares must not cost the sum: the stems still have to add up to the distorted
    // output.
    const float peak = std::max(peakOf(bent.left), peakOf(bent.right));
    EXPECT_LE(sumError(bent, false), peak * 1e-5f);
    EXPECT_LE(sumError(bent, true), peak * 1e-5f);
}
} // namespace
