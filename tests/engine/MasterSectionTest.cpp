#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace marrow;

namespace
{
MasterSection makeMaster()
{
    MasterSection master{};
    initMasterSection(master, 44100.0f);
    master.volume = 1.0f;
    return master;
}

float sine(int frame, double hertz = 1000.0)
{
    return static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * frame / 44100.0));
}

double toDb(double gain)
{
    return 20.0 * std::log10(gain);
}

// Runs a steady full-scale sine through the compressor and returns the gain
// of the last 100 ms (output peak over input peak) in dB.
double steadySineGainDb(MasterSection& master, int frames)
{
    float peak = 0.0f;
    for (int frame = 0; frame < frames; ++frame)
    {
        float left = sine(frame);
        float right = left;
        processMaster(master, left, &right);
        if (frame >= frames - 4410)
            peak = std::max(peak, std::fabs(left));
    }
    return toDb(peak);
}
} // namespace

// The distortion stage drives the input and the curve alike and trims by 0.7:
// "Diode" at drive 2 gives 0.7 tanh(4 x) / tanh(2) on each side.
TEST(MasterSection, DistortionStage)
{
    struct Case
    {
        float dist;
        float drive;
        float x;
        float expected;
    };
    const Case cases[] = {
        {1.0f, 2.0f, 0.1f, 0.7f * std::tanh(0.4f) / std::tanh(2.0f)},
        {1.0f, 2.0f, -0.5f, 0.7f * std::tanh(-2.0f) / std::tanh(2.0f)},
        {1.0f, 2.0f, 3.0f, 0.7f * std::tanh(12.0f) / std::tanh(2.0f)},
        {0.0f, 12.0f, 0.3f, 0.3f}, // off: drive has no effect
        {0.49f, 12.0f, 0.3f, 0.3f},
        {2.0f, 1.5f, 0.2f, 0.7f * (std::tanh(0.45f + 0.35f) - 0.33638f) * 0.958f}, // "Hard Clip"
    };
    for (const auto& c : cases)
    {
        MasterSection master = makeMaster();
        master.dist = c.dist;
        master.drive = c.drive;
        float left = c.x;
        float right = -c.x;
        processMaster(master, left, &right);
        EXPECT_NEAR(left, c.expected, 1e-6f) << c.dist << " " << c.x;
        if (c.dist < 2.0f) // the symmetric curves mirror the right side
        {
            EXPECT_NEAR(right, -c.expected, 1e-6f) << c.dist << " " << c.x;
        }
    }
}

TEST(MasterSection, VolumeScalesTheOutput)
{
    auto engine = makeEngine();
    EXPECT_EQ(engine->master.volume, 0.35f);
    float left = 4.0f;
    float right = -0.5f;
    processMaster(engine->master, left, &right);
    EXPECT_FLOAT_EQ(left, 1.4f); // no limiter: the output may exceed full scale
    EXPECT_FLOAT_EQ(right, -0.175f);
}

// Amounts up to 0.001 leave the compressor off and its state untouched. The
// tone is 18 dB over full scale, loud enough to be reduced at any amount.
TEST(MasterSection, CompressorSwitchesOnAbove0Point001)
{
    struct Case
    {
        float amount;
        bool on;
    };
    for (const auto& c : {Case{0.0f, false}, Case{0.001f, false}, Case{0.0011f, true}, Case{1.0f, true}})
    {
        MasterSection master = makeMaster();
        master.comp = c.amount;
        float left = 0.0f;
        for (int frame = 0; frame < 4410; ++frame)
        {
            left = 8.0f * sine(frame);
            float right = left;
            processMaster(master, left, &right);
        }
        EXPECT_EQ(master.envelope != 0.0f, c.on) << c.amount;
        EXPECT_EQ(master.gainDb < -1.0f, c.on) << c.amount;
        if (!c.on)
        {
            EXPECT_EQ(left, 8.0f * sine(4409)) << c.amount;
        }
    }
}

// A steady full-scale sine (level 0 dB) at amount 1: threshold -8 dB, ratio
// 5, so about 8 x (1 - 1/5) = 6.4 dB of reduction and, with 8.8 dB of
// make-up, a net gain of about +2.4 dB. At amount 0.5 the threshold is
// 10 - 18 x 0.5 = +1 dB: the sine sits 1 dB under it, inside the soft knee.
TEST(MasterSection, SteadySineSettlesAtTheCurvesGain)
{
    struct Case
    {
        float amount;
        double reductionDb;
        double netDb;
    };
    const double kneeReduction = 4.0 / 12.0 * (1.0 - 1.0 / 3.5); // (-1 + 3)^2 / 12 x (1 - 1/ratio)
    const Case cases[] = {
        {1.0f, -6.4, 2.4},
        {0.5f, -kneeReduction, 2.75 - kneeReduction},
    };
    for (const auto& c : cases)
    {
        MasterSection master = makeMaster();
        master.comp = c.amount;
        const double net = steadySineGainDb(master, 44100);
        // The 35 ms detector release lets the envelope sag a little between
        // peaks of a 1 kHz sine, so the figures hold to about 0.2 dB.
        EXPECT_NEAR(master.gainDb, c.reductionDb, 0.2) << c.amount;
        EXPECT_NEAR(net, c.netDb, 0.2) << c.amount;
    }
}

// Reduction sets in within a few milliseconds and recovers slowly.
TEST(MasterSection, AttackIsFastAndReleaseSlow)
{
    MasterSection master = makeMaster();
    master.comp = 1.0f;
    for (int frame = 0; frame < 132; ++frame) // 3 ms of a loud tone
    {
        float left = sine(frame);
        processMaster(master, left, nullptr);
    }
    EXPECT_LT(master.gainDb, -0.6 * 6.4 * 0.9);
    for (int frame = 0; frame < 44100; ++frame)
    {
        float left = sine(frame);
        processMaster(master, left, nullptr);
    }
    const float settled = master.gainDb;
    for (int frame = 0; frame < 4410; ++frame) // 100 ms of silence
    {
        float left = 0.0f;
        processMaster(master, left, nullptr);
    }
    EXPECT_LT(master.gainDb, 0.3f * settled); // still reducing after 100 ms
    EXPECT_GT(master.gainDb, settled);
    for (int frame = 0; frame < 44100; ++frame)
    {
        float left = 0.0f;
        processMaster(master, left, nullptr);
    }
    EXPECT_GT(master.gainDb, -0.01f);
}

// Switching the compressor off freezes its detector and gain; switching it on
// again continues from there.
TEST(MasterSection, CompressorStateFreezesWhileOff)
{
    MasterSection master = makeMaster();
    master.comp = 1.0f;
    steadySineGainDb(master, 4410);
    const float envelope = master.envelope;
    const float gain = master.gainDb;

    master.comp = 0.0f;
    for (int frame = 0; frame < 10000; ++frame)
    {
        float left = 0.0f;
        float right = 0.0f;
        processMaster(master, left, &right);
    }
    EXPECT_EQ(master.envelope, envelope);
    EXPECT_EQ(master.gainDb, gain);

    master.comp = 1.0f;
    float left = 0.0f;
    processMaster(master, left, nullptr);
    EXPECT_FLOAT_EQ(master.envelope, envelope * master.detectorRelease);
}

// The detector follows the louder side in stereo and the left side in mono.
TEST(MasterSection, DetectorUsesTheLouderSideOrTheLeftInMono)
{
    MasterSection stereo = makeMaster();
    stereo.comp = 1.0f;
    float left = 0.1f;
    float right = -0.8f;
    processMaster(stereo, left, &right);
    EXPECT_FLOAT_EQ(stereo.envelope, 0.8f);

    MasterSection mono = makeMaster();
    mono.comp = 1.0f;
    float only = -0.1f;
    processMaster(mono, only, nullptr);
    EXPECT_FLOAT_EQ(mono.envelope, 0.1f);
}

// Through the whole engine: separate outputs skip the master stages and get
// only `volume`.
TEST(MasterSection, SeparateOutputsBypassDistortionAndCompressor)
{
    auto engine = makeEngine();
    const std::vector<float> constant(2000, 0.5f);
    SoundEngine::setSample(*engine, 1, constant.data(), 2000);
    SoundEngine::setParameter(*engine, "rc_drive", 0.0f);
    SoundEngine::setParameter(*engine, "master_dist", 3.0f);
    SoundEngine::setParameter(*engine, "master_comp", 1.0f);
    SoundEngine::trigger(*engine, 9, 127, 1.0f);
    float left[1], right[1], slots[11];
    SoundEngine::render(*engine, left, right, slots, 1 << 9, 1);
    EXPECT_FLOAT_EQ(slots[9], 0.5f * 2.0f * 0.45f * 0.35f);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(engine->master.envelope, 0.0f);
}
