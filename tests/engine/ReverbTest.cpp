#include "EngineTestSupport.h"
#include "engine/DenormalGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace marrow;

namespace
{
std::unique_ptr<Reverb> makeReverb(int32_t spread)
{
    auto reverb = std::make_unique<Reverb>();
    initReverb(*reverb, spread, 44100.0f);
    return reverb;
}

// A short click in the open hat's player, sent fully to the reverb.
struct ReverbRig
{
    std::unique_ptr<SoundEngine> engine = makeEngine();
    std::vector<float> click = std::vector<float>(64, 0.9f);

    ReverbRig()
    {
        SoundEngine::setSample(*engine, 0, click.data(), static_cast<int32_t>(click.size()));
        SoundEngine::setParameter(*engine, "ohh_rev", 1.0f);
        SoundEngine::setParameter(*engine, "ohh_decay", 5.0f);
    }
};

bool isQuantised(float v)
{
    return std::trunc(v * 2048.0f) / 2048.0f == v;
}

// The reverb signal of `input`, rendered in blocks of `block` frames the way
// the engine renders it.
std::vector<float> reverbOf(Reverb& reverb, const std::vector<float>& input, int block = maxBlockFrames)
{
    std::vector<float> output(input.size(), 0.0f);
    for (size_t done = 0; done < input.size(); done += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min(input.size() - done, static_cast<size_t>(block)));
        addReverbBlock(reverb, input.data() + done, output.data() + done, n);
    }
    return output;
}

// An impulse of `height` at frame 0, then silence.
std::vector<float> impulse(int frames, float height = 1.0f)
{
    std::vector<float> input(static_cast<size_t>(frames), 0.0f);
    input[0] = height;
    return input;
}
} // namespace

// The first echo of an impulse comes back after the shortest comb: 1116
// frames on the left, 23 later on the right.
TEST(Reverb, FirstEchoArrivesAfterTheShortestComb)
{
    for (const auto& [spread, firstEcho] : {std::pair{reverbLeftSpread, 1116}, std::pair{reverbRightSpread, 1139}})
    {
        auto reverb = makeReverb(spread);
        const auto output = reverbOf(*reverb, impulse(3000));
        const auto first = std::find_if(output.begin(), output.end(), [](float y) { return y != 0.0f; });
        EXPECT_EQ(first - output.begin(), firstEcho) << spread;
    }
}

// Idle or not, every line index runs over its own length: after n frames
// each index is n modulo the line's effective length, whatever the blocks.
TEST(Reverb, LinesHaveTheirExactLengths)
{
    struct Case
    {
        int32_t spread;
        int32_t combs[4];
        int32_t allpasses[2];
    };
    const Case cases[] = {
        {reverbLeftSpread, {1116, 1188, 1277, 1356}, {556, 441}},
        {reverbRightSpread, {1139, 1211, 1300, 1379}, {579, 464}},
    };
    const int frames = 10007;
    for (const auto& c : cases)
        for (const bool busy : {false, true})
            for (const int block : {1, 37, maxBlockFrames})
            {
                SCOPED_TRACE(testing::Message()
                             << "spread " << c.spread << (busy ? ", busy" : ", idle") << ", blocks of " << block);
                auto reverb = makeReverb(c.spread);
                reverbOf(*reverb, std::vector<float>(frames, busy ? 0.3f : 0.0f), block);
                for (int j = 0; j < 4; ++j)
                    EXPECT_EQ(reverb->combIndex[j], frames % c.combs[j]) << "comb " << j;
                for (int j = 0; j < 2; ++j)
                    EXPECT_EQ(reverb->allpassIndex[j], frames % c.allpasses[j]) << "allpass " << j;
            }
}

// Only the comb lines hold quantised values; the allpasses keep full precision.
TEST(Reverb, CombLinesAreQuantisedToSteps)
{
    auto reverb = makeReverb(reverbLeftSpread);
    std::vector<float> sine(5000);
    for (size_t frame = 0; frame < sine.size(); ++frame)
        sine[frame] = 0.3f * std::sin(0.05f * static_cast<float>(frame));
    reverbOf(*reverb, sine);
    int coarseAllpassValues = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 1356; ++i)
            ASSERT_TRUE(isQuantised(reverb->comb[j][i])) << j << " " << i;
    for (int i = 0; i < 556; ++i)
        coarseAllpassValues += isQuantised(reverb->allpass1[i]) ? 1 : 0;
    EXPECT_LT(coarseAllpassValues, 100);
}

// After a hit the tail decays until quantisation zeroes the combs; then both
// instances count the silence, go idle and stay exactly silent.
TEST(Reverb, TailEndsInExactSilenceAndGoesIdle)
{
    ReverbRig rig;
    SoundEngine::setParameter(*rig.engine, "rev_decay", 0.9f);
    SoundEngine::trigger(*rig.engine, 7, 127, 1.0f);

    const int block = 4410;
    std::vector<float> left(block), right(block);
    int blocksUntilSilent = -1;
    for (int b = 0; b < 300 && blocksUntilSilent < 0; ++b)
    {
        SoundEngine::render(*rig.engine, left.data(), right.data(), nullptr, 0, block);
        bool silent = true;
        for (int i = 0; i < block; ++i)
            silent = silent && left[i] == 0.0f && right[i] == 0.0f;
        if (b == 0)
        {
            ASSERT_FALSE(silent) << "the reverb rings";
        }
        if (silent && rig.engine->reverbLeft.idle >= 1356 && rig.engine->reverbRight.idle >= 1379)
            blocksUntilSilent = b;
    }
    ASSERT_GT(blocksUntilSilent, 0) << "the tail never ended";

    const auto before = snapshotOf(*rig.engine);
    SoundEngine::render(*rig.engine, left.data(), right.data(), nullptr, 0, block);
    for (int i = 0; i < block; ++i)
        ASSERT_TRUE(left[i] == 0.0f && right[i] == 0.0f);
    EXPECT_EQ(rig.engine->reverbLeft.idle, 1356);
    EXPECT_EQ(rig.engine->reverbRight.idle, 1379);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(rig.engine->reverbLeft.combState[j], 0.0f);
    // Idle frames touch nothing but the indices.
    EXPECT_EQ(std::memcmp(rig.engine->reverbLeft.comb, before->reverbLeft.comb, sizeof(before->reverbLeft.comb)), 0);

    // A new hit wakes it again.
    SoundEngine::trigger(*rig.engine, 7, 127, 1.0f);
    SoundEngine::render(*rig.engine, left.data(), right.data(), nullptr, 0, block);
    EXPECT_EQ(rig.engine->reverbLeft.idle, 0);
}

TEST(Reverb, LevelScalesAndDecayLengthensTheTail)
{
    const auto energyOf = [](float level, float decay, int from, int to) {
        auto reverb = makeReverb(reverbLeftSpread);
        reverb->settings.level = level;
        reverb->settings.decay = decay;
        std::vector<float> burst(static_cast<size_t>(to), 0.0f);
        std::fill(burst.begin(), burst.begin() + 100, 0.5f);
        const auto output = reverbOf(*reverb, burst);
        double energy = 0.0;
        for (int frame = from; frame < to; ++frame)
            energy += static_cast<double>(output[static_cast<size_t>(frame)]) * output[static_cast<size_t>(frame)];
        return energy;
    };
    EXPECT_NEAR(energyOf(0.4f, 0.62f, 0, 20000) / energyOf(0.8f, 0.62f, 0, 20000), 0.25, 1e-6);
    EXPECT_GT(energyOf(0.8f, 0.85f, 20000, 40000), 10.0 * energyOf(0.8f, 0.5f, 20000, 40000));
}

// A mono render runs the left instance only.
TEST(Reverb, MonoRenderLeavesTheRightInstanceAlone)
{
    ReverbRig rig;
    SoundEngine::trigger(*rig.engine, 7, 127, 1.0f);
    const auto before = snapshotOf(*rig.engine);
    std::vector<float> mono(3000);
    SoundEngine::render(*rig.engine, mono.data(), nullptr, nullptr, 0, 3000);
    EXPECT_EQ(std::memcmp(&rig.engine->reverbRight, &before->reverbRight, sizeof(Reverb)), 0);
    EXPECT_EQ(rig.engine->reverbLeft.combIndex[0], 3000 % 1116);
    bool echoed = false;
    for (int i = 1116; i < 3000; ++i)
        echoed = echoed || mono[static_cast<size_t>(i)] != 0.0f;
    EXPECT_TRUE(echoed);
}

// Bursts and silences long enough for both instances to go idle (with
// denormals flushed, as the engine renders) and wake again at different
// offsets within a block: cut into any blocks, alone or as a pair, the
// reverb gives the same signal bit for bit and ends in the same state.
TEST(Reverb, BlocksAndPairsChangeNothing)
{
    const DenormalGuard flushing;
    std::vector<float> input(400000, 0.0f);
    for (size_t start : {0u, 100001u, 200002u, 300045u})
        for (size_t i = 0; i < 150; ++i)
            input[start + i] = 0.4f * std::sin(0.07f * static_cast<float>(i)) + (i % 7 == 0 ? 0.2f : 0.0f);

    // Frame by frame, counting the bursts that found both instances idle.
    auto referenceLeft = makeReverb(reverbLeftSpread);
    auto referenceRight = makeReverb(reverbRightSpread);
    std::vector<float> left(input.size(), 0.0f), right(input.size(), 0.0f);
    int wokenFromIdle = 0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const bool idle = referenceLeft->idle == 1356 && referenceRight->idle == 1379;
        wokenFromIdle += idle && input[i] != 0.0f && (i == 0 || input[i - 1] == 0.0f) ? 1 : 0;
        addReverbBlock(*referenceLeft, &input[i], &left[i], 1);
        addReverbBlock(*referenceRight, &input[i], &right[i], 1);
    }
    ASSERT_EQ(wokenFromIdle, 4);
    ASSERT_TRUE(std::any_of(left.begin(), left.end(), [](float y) { return y != 0.0f; })) << "the reverb rings";

    for (const int block : {3, 37, maxBlockFrames})
    {
        SCOPED_TRACE(testing::Message() << "blocks of " << block);
        auto alone = makeReverb(reverbLeftSpread);
        EXPECT_EQ(reverbOf(*alone, input, block), left);

        auto pairLeft = makeReverb(reverbLeftSpread);
        auto pairRight = makeReverb(reverbRightSpread);
        std::vector<float> mixLeft(input.size(), 0.0f), mixRight(input.size(), 0.0f);
        for (size_t done = 0; done < input.size(); done += static_cast<size_t>(block))
        {
            const int n = static_cast<int>(std::min(input.size() - done, static_cast<size_t>(block)));
            addReverbPairBlock(*pairLeft, *pairRight, input.data() + done, mixLeft.data() + done,
                               mixRight.data() + done, n);
        }
        EXPECT_EQ(mixLeft, left);
        EXPECT_EQ(mixRight, right);
        for (const Reverb* reverb : {alone.get(), pairLeft.get()})
            EXPECT_EQ(std::memcmp(reverb, referenceLeft.get(), sizeof(Reverb)), 0);
        EXPECT_EQ(std::memcmp(pairRight.get(), referenceRight.get(), sizeof(Reverb)), 0);
    }
}
