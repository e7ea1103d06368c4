/*
 * Checks how single frames are mixed, how whole blocks are rendered and how hits, retunes and
 * samples reach the engine. Mixing tests hand made-up voice outputs to prepareMix, then to
 * mixFrame or routeVoices, so expected sums can be worked out by hand without running a voice.
 * Render tests prefill their buffers with a value the engine would not produce in silence, which
 * separates a written zero from an untouched one. Tests of ignored input compare the engine's
 * bytes with a snapshot taken beforehand.
 */
#include "EngineTestSupport.h"
#include "engine/FrameMixer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace marrow;

namespace
{
using Voices = float[SoundEngine::slotCount];

// A frame's outputs for given voice outputs, through the engine's mixer.
struct MixedFrame
{
    float left;
    float right;
    std::array<float, SoundEngine::slotCount> slots;
};

// In mono the right pointer is null, so out.right keeps the zero from its initialisation.
MixedFrame mix(SoundEngine& engine, const Voices& voices, bool stereo, int separateMask)
{
    MixedFrame out{};
    // A slot that mixFrame fails to write stays at 99, so the checks for 0 also prove that the
    // unused slots are cleared.
    out.slots.fill(99.0f);
    const MixSetup setup = prepareMix(engine, stereo, separateMask);
    mixFrame(engine, setup, voices, out.slots.data(), out.left, stereo ? &out.right : nullptr);
    return out;
}
} // namespace

// Position 64 is the centre with both sides at full gain. Below it the right side falls as
// position / 64, so 32 gives 0.5; above it the left side falls as 1 - (position - 64) / 63, so 127
// gives exactly 0. The divisors differ because there are 64 steps below the centre and 63 above.
TEST(EngineRender, PanLaw)
{
    struct Case
    {
        uint8_t position;
        float left;
        float right;
    };
    const Case cases[] = {
        {64, 1.0f, 1.0f},
        {0, 1.0f, 0.0f},
        {127, 0.0f, 1.0f},
        {32, 1.0f, 0.5f},
        {96, 1.0f - 32.0f / 63.0f, 1.0f},
        {65, 1.0f - 1.0f / 63.0f, 1.0f},
        {63, 1.0f, 1.0f - 1.0f / 64.0f},
    };
    for (const auto& c : cases)
    {
        uint8_t pan[SoundEngine::slotCount];
        std::fill(std::begin(pan), std::end(pan), c.position);
        const PanGains gains = panGainsFor(pan);
        EXPECT_FLOAT_EQ(gains.left[3], c.left) << int(c.position);
        EXPECT_FLOAT_EQ(gains.right[3], c.right) << int(c.position);
    }
}

// A centred voice goes to both sides at full level, so slot 0 adds its whole 0.1 left and right.
// Volume then scales the finished sums.
TEST(EngineRender, VoicesArePannedAndScaledByVolume)
{
    auto engine = makeEngine();
    SoundEngine::setParameter(*engine, "lt_c_pan", -1.0f); // slot 2 hard left
    SoundEngine::setParameter(*engine, "ohh_pan", 1.0f);   // slot 7 hard right
    SoundEngine::setParameter(*engine, "volume", 0.5f);
    Voices voices{};
    voices[2] = 0.8f;
    voices[7] = 0.4f;
    voices[0] = 0.1f; // centre
    const MixedFrame frame = mix(*engine, voices, true, 0);
    EXPECT_FLOAT_EQ(frame.left, (0.8f + 0.1f) * 0.5f);
    EXPECT_FLOAT_EQ(frame.right, (0.4f + 0.1f) * 0.5f);
    for (const float slot : frame.slots)
        EXPECT_EQ(slot, 0.0f);
}

TEST(EngineRender, MonoIgnoresPan)
{
    auto engine = makeEngine();
    SoundEngine::setParameter(*engine, "lt_c_pan", -1.0f);
    SoundEngine::setParameter(*engine, "cr_pan", 1.0f);
    Voices voices{};
    voices[2] = 0.8f;
    voices[10] = 0.4f;
    // Volume is not set here, so the engine's starting volume of 0.35 applies. Both voices arrive
    // in full although they are panned to opposite sides.
    const MixedFrame frame = mix(*engine, voices, false, 0);
    EXPECT_FLOAT_EQ(frame.left, (0.8f + 0.4f) * 0.35f);
}

TEST(EngineRender, SeparateSlotsLeaveTheMixButKeepTheirSends)
{
    auto engine = makeEngine();
    SoundEngine::setParameter(*engine, "sd_c_rev", 0.5f);
    SoundEngine::setParameter(*engine, "sd_c_dly", 0.25f);
    SoundEngine::setParameter(*engine, "sd_c_pan", -1.0f); // pan does not touch a separate slot
    Voices voices{};
    voices[1] = 0.6f;
    voices[4] = 0.2f;
    const int mask = 1 << 1;

    const MixedFrame frame = mix(*engine, voices, true, mask);
    EXPECT_FLOAT_EQ(frame.left, 0.2f * 0.35f);
    EXPECT_FLOAT_EQ(frame.right, 0.2f * 0.35f);
    // The separate slot is scaled by volume as well, although it skips the pan and the main mix.
    EXPECT_FLOAT_EQ(frame.slots[1], 0.6f * 0.35f);
    for (int k = 0; k < SoundEngine::slotCount; ++k)
    {
        if (k != 1)
        {
            EXPECT_EQ(frame.slots[k], 0.0f) << k;
        }
    }

    // routeVoices stops before volume is applied: slot 1 still reads 0.6 here, against 0.6 * 0.35
    // from mixFrame. The sends are taken at this level too, so volume does not change them.
    std::array<float, SoundEngine::slotCount> slotFrame{};
    const FrameSums sums = routeVoices(*engine, prepareMix(*engine, true, mask), voices, slotFrame.data());
    EXPECT_FLOAT_EQ(sums.reverbSend, 0.6f * 0.5f);
    EXPECT_FLOAT_EQ(sums.delaySend, 0.6f * 0.25f);
    EXPECT_FLOAT_EQ(slotFrame[1], 0.6f);
}

TEST(EngineRender, SendsSumEveryVoice)
{
    auto engine = makeEngine();
    Voices voices{};
    // The voices are 0.1 to 1.1 and add up to 0.1 * 66 = 6.6. The tolerance leaves room for the
    // rounding of eleven float additions.
    for (int k = 0; k < SoundEngine::slotCount; ++k)
    {
        voices[k] = 0.1f * static_cast<float>(k + 1);
        engine->reverbSend[k] = 0.5f;
        engine->delaySend[k] = k == 9 ? 1.0f : 0.0f;
    }
    const FrameSums sums = routeVoices(*engine, prepareMix(*engine, false, 0), voices, nullptr);
    EXPECT_NEAR(sums.reverbSend, 0.5f * 6.6f, 1e-6f);
    EXPECT_FLOAT_EQ(sums.delaySend, voices[9]);
    EXPECT_NEAR(sums.left, 6.6f, 1e-6f);
}

TEST(EngineRender, PingPongIsOffInMono)
{
    auto engine = makeEngine();
    SoundEngine::setParameter(*engine, "dly_pp", 1.0f);
    EXPECT_TRUE(prepareMix(*engine, true, 0).pingPong);
    EXPECT_FALSE(prepareMix(*engine, false, 0).pingPong);
    // Bits above slot 10 are dropped, so 0xFFFF becomes 0x7FF, one bit for each of the eleven
    // slots.
    EXPECT_EQ(prepareMix(*engine, true, 0xFFFF).separateMask, 0x7FFu);
}

// Float addition rounds differently in a different order, so moving slot 8 from its place at the
// end could change the last bits of a mix.
TEST(EngineRender, VoicesAreSummedInEngineOrder)
{
    EXPECT_EQ(voiceOrder, (std::array<int, 11>{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 8}));
}

// The noise source must advance once per frame even when no voice sounds; otherwise later noise
// would depend on how the idle time was spent. All eleven values of each slot frame are cleared,
// not just that of flagged slot 3.
TEST(EngineRender, IdleEngineRendersSilenceAndOneNoiseValuePerFrame)
{
    auto engine = makeEngine();
    NoiseSource reference{};
    seedNoise(reference);
    std::vector<float> left(300, 5.0f), right(300, 5.0f), slots(300 * 11, 5.0f);
    SoundEngine::render(*engine, left.data(), right.data(), slots.data(), 1 << 3, 300);
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_EQ(left[i], 0.0f);
        ASSERT_EQ(right[i], 0.0f);
        nextNoise(reference);
    }
    for (const float slot : slots)
        ASSERT_EQ(slot, 0.0f);
    EXPECT_EQ(engine->noise.state, reference.state);
}

TEST(EngineRender, NothingIsRenderedForNoFrames)
{
    auto engine = makeEngine();
    const auto before = snapshotOf(*engine);
    float left[4] = {5, 5, 5, 5}, right[4] = {5, 5, 5, 5};
    SoundEngine::render(*engine, left, right, nullptr, 0, 0);
    SoundEngine::render(*engine, left, right, nullptr, 0, -10);
    // Without a left buffer the call does nothing, even with a positive frame count.
    SoundEngine::render(*engine, nullptr, right, nullptr, 0, 4);
    // A separate mask without a slot buffer is ignored instead of written through.
    SoundEngine::render(*engine, left, right, nullptr, 0x7FF, 0);
    EXPECT_TRUE(sameBytes(*engine, *before));
    EXPECT_EQ(left[0], 5.0f);
    EXPECT_EQ(right[3], 5.0f);
}

TEST(EngineRender, MonoRenderLeavesTheRightSideAlone)
{
    auto engine = makeEngine();
    float left[16];
    SoundEngine::render(*engine, left, nullptr, nullptr, 0x7FF, 16);
    for (const float value : left)
        EXPECT_EQ(value, 0.0f);
}

// The expected gain is accent * gain * (1 - depth * (1 - velocity / 127)), with velocity clamped
// to 0 to 127 and accent starting at 2. Velocity 64 at depth 0.5 gives 2 * (1 - 0.5 * 63 / 127),
// about 1.5.
TEST(EngineTrigger, HitGain)
{
    struct Case
    {
        int velocity;
        float velDepth;
        float gain;
        float hitGain;
    };
    const Case cases[] = {
        {127, 1.0f, 1.0f, 2.0f},
        {0, 1.0f, 1.0f, 0.0f},   // cuts the voice, nothing heard
        {300, 1.0f, 1.0f, 2.0f}, // clamped to 127
        {-5, 1.0f, 1.0f, 0.0f},
        {64, 1.0f, 1.0f, 2.0f * 64.0f / 127.0f},
        {64, 0.0f, 1.0f, 2.0f}, // velocity has no effect
        {64, 0.5f, 1.0f, 2.0f * (1.0f - 0.5f * 63.0f / 127.0f)},
        {127, 1.0f, 1.5f, 3.0f}, // an accented step
    };
    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        SoundEngine::setParameter(*engine, "vel_depth", c.velDepth);
        EXPECT_FLOAT_EQ(SoundEngine::hitGain(*engine, c.velocity, c.gain), c.hitGain)
            << c.velocity << " " << c.velDepth << " " << c.gain;
    }
    auto engine = makeEngine();
    SoundEngine::setParameter(*engine, "accent", 3.0f);
    EXPECT_FLOAT_EQ(SoundEngine::hitGain(*engine, 127, 1.0f), 3.0f);
}

TEST(EngineTrigger, SlotsOutsideTheEngineAreIgnored)
{
    auto engine = makeEngine();
    const auto before = snapshotOf(*engine);
    for (const int slot : {-1, 11, 12, 1 << 30})
    {
        SoundEngine::trigger(*engine, slot, 127, 1.0f);
        SoundEngine::retuneTom(*engine, slot, 12);
    }
    // Slots 1 and 5 exist but are not toms, so retuning them must change nothing either.
    SoundEngine::retuneTom(*engine, 1, 12);
    SoundEngine::retuneTom(*engine, 5, 12);
    SoundEngine::setSample(*engine, 4, nullptr, 10);
    SoundEngine::setSample(*engine, -1, nullptr, 10);
    EXPECT_TRUE(sameBytes(*engine, *before));
}

// The player keeps the caller's pointer and copies nothing, so the data must outlive its use. A
// length of zero or less removes the sample.
TEST(EngineSamples, InstallingReferencesTheCallersData)
{
    auto engine = makeEngine();
    const std::vector<float> data(100, 0.5f);
    SoundEngine::setSample(*engine, 3, data.data(), 100);
    EXPECT_EQ(engine->players[3].data, data.data());
    EXPECT_EQ(engine->players[3].length, 100);
    SoundEngine::setSample(*engine, 3, data.data(), 0);
    EXPECT_EQ(engine->players[3].data, nullptr);
    SoundEngine::setSample(*engine, 2, data.data(), -4);
    EXPECT_EQ(engine->players[2].data, nullptr);
    EXPECT_EQ(engine->players[2].length, 0);
}
