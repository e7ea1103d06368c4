#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace marrow;

namespace
{
constexpr int openHat = 7;
constexpr int closedHat = 8;
constexpr int ride = 9;
constexpr int crash = 10;
constexpr int framesPerMs = 44;

int ms(double milliseconds)
{
    return static_cast<int>(milliseconds * 44.1);
}

std::vector<float> sineSample(int frames, double period)
{
    std::vector<float> data(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        data[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * i / period));
    return data;
}

// Renders with every sample slot on its own separate output, so each player
// can be read alone; returns the slot frames (11 per frame).
std::vector<float> renderSlots(SoundEngine& engine, int frames)
{
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    std::vector<float> slots(static_cast<size_t>(frames) * SoundEngine::slotCount);
    const int sampleSlots = (1 << openHat) | (1 << closedHat) | (1 << ride) | (1 << crash);
    SoundEngine::render(engine, left.data(), right.data(), slots.data(), sampleSlots, frames);
    return slots;
}

float slotAt(const std::vector<float>& slots, int frame, int slot)
{
    return slots[static_cast<size_t>(frame) * SoundEngine::slotCount + static_cast<size_t>(slot)];
}

float peakOf(const std::vector<float>& slots, int slot, int from, int to)
{
    float peak = 0.0f;
    for (int frame = from; frame < to; ++frame)
        peak = std::max(peak, std::fabs(slotAt(slots, frame, slot)));
    return peak;
}

// Frames from the start of `slot` to its last non-zero output, plus one.
int soundingFrames(const std::vector<float>& slots, int slot)
{
    const int frames = static_cast<int>(slots.size()) / SoundEngine::slotCount;
    for (int frame = frames - 1; frame >= 0; --frame)
        if (slotAt(slots, frame, slot) != 0.0f)
            return frame + 1;
    return 0;
}

// Counts upward zero crossings of a slot's output.
int upwardCrossings(const std::vector<float>& slots, int slot, int from, int to)
{
    int count = 0;
    for (int frame = from + 1; frame < to; ++frame)
        if (slotAt(slots, frame - 1, slot) < 0.0f && slotAt(slots, frame, slot) >= 0.0f)
            ++count;
    return count;
}

struct HatRig
{
    std::unique_ptr<SoundEngine> engine = makeEngine();
    std::vector<float> sample = sineSample(88200, 50.0);

    HatRig()
    {
        for (int player = 0; player < samplePlayerCount; ++player)
            SoundEngine::setSample(*engine, player, sample.data(), static_cast<int32_t>(sample.size()));
        // Long decays so that only a choke can end a hat early.
        SoundEngine::setParameter(*engine, "ohh_decay", 2000.0f);
        SoundEngine::setParameter(*engine, "chh_decay", 2000.0f);
        SoundEngine::setParameter(*engine, "volume", 1.0f);
    }
};
} // namespace

// The open and closed hat cut each other: the one already ringing fades out
// within 3 ms of the other's hit and is silent from 6 ms on.
TEST(SamplePlayer, HatsChokeEachOther)
{
    struct Case
    {
        int first;
        int second;
        float hatChoke;
    };
    const Case cases[] = {
        {openHat, closedHat, 1.0f},
        {closedHat, openHat, 1.0f},
        {openHat, closedHat, 0.0f},
        {closedHat, openHat, 0.0f},
    };
    for (const auto& c : cases)
    {
        HatRig rig;
        SoundEngine::setParameter(*rig.engine, "hat_choke", c.hatChoke);
        SoundEngine::trigger(*rig.engine, c.first, 127, 1.0f);
        const auto before = renderSlots(*rig.engine, ms(100));
        ASSERT_GT(peakOf(before, c.first, ms(90), ms(100)), 0.1f);

        SoundEngine::trigger(*rig.engine, c.second, 127, 1.0f);
        const auto after = renderSlots(*rig.engine, ms(50));
        EXPECT_GT(peakOf(after, c.second, 0, ms(50)), 0.1f) << "the second hat sounds";
        if (c.hatChoke == 1.0f)
        {
            EXPECT_LT(peakOf(after, c.first, 3 * framesPerMs + 1, ms(6)), 1e-4f) << c.first;
            EXPECT_EQ(peakOf(after, c.first, ms(6) + 1, ms(50)), 0.0f) << c.first;
        }
        else
        {
            EXPECT_GT(peakOf(after, c.first, ms(40), ms(50)), 0.1f) << c.first << " rings on";
        }
    }
}

TEST(SamplePlayer, RideAndCrashAreNeverChoked)
{
    HatRig rig;
    SoundEngine::trigger(*rig.engine, ride, 127, 1.0f);
    SoundEngine::trigger(*rig.engine, crash, 127, 1.0f);
    renderSlots(*rig.engine, ms(10));
    SoundEngine::trigger(*rig.engine, openHat, 127, 1.0f);
    SoundEngine::trigger(*rig.engine, closedHat, 127, 1.0f);
    const auto slots = renderSlots(*rig.engine, ms(20));
    EXPECT_GT(peakOf(slots, ride, ms(15), ms(20)), 0.05f);
    EXPECT_GT(peakOf(slots, crash, ms(15), ms(20)), 0.05f);
}

// Pitch is a playback-rate factor: a 50-frame period plays at 882 Hz at
// pitch 1, an octave lower at 0.5; 0 and below play at speed 1.
TEST(SamplePlayer, PitchSetsThePlaybackRate)
{
    struct Case
    {
        float pitch;
        double hertz;
    };
    const Case cases[] = {{1.0f, 882.0}, {0.5f, 441.0}, {2.0f, 1764.0}, {0.0f, 882.0}, {-1.0f, 882.0}};
    for (const auto& c : cases)
    {
        HatRig rig;
        SoundEngine::setParameter(*rig.engine, "rc_pitch", c.pitch);
        SoundEngine::trigger(*rig.engine, ride, 127, 1.0f);
        const auto slots = renderSlots(*rig.engine, 44100);
        // One second of output: crossings per second are hertz.
        EXPECT_NEAR(upwardCrossings(slots, ride, 0, 44100), c.hertz, 2.0) << c.pitch;
    }
}

// Each frame is the interpolated sample times the envelope, then, above a
// drive of 0.25, the Shaper with a (0.5 drive + 1) pre-gain.
TEST(SamplePlayer, DriveStageShapesTheEnvelopedSample)
{
    struct Case
    {
        float drive;
        float type;
        float expected; // first output frame for a constant 0.5 sample at hit gain 2
    };
    const float enveloped = 0.5f * 2.0f * 0.45f; // sample x hit gain x ride volume
    const Case cases[] = {
        {0.85f, 0.0f, std::tanh(0.85f * enveloped * 1.425f) / std::tanh(0.85f)}, // initial: Diode
        {0.25f, 0.0f, enveloped},                                                // bypassed
        {4.0f, 0.0f, std::tanh(4.0f * enveloped * 3.0f) / std::tanh(4.0f)},
        {4.0f, 4.0f,
         [&] {
             const float v = std::clamp(4.0f * enveloped * 3.0f + 0.12f, -1.0f, 1.0f);
             return (v - v * v * v / 3.0f - 0.119424f) * 1.0141988f;
         }()},
    };
    const std::vector<float> constant(1000, 0.5f);
    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        SoundEngine::setSample(*engine, 1, constant.data(), 1000);
        SoundEngine::setParameter(*engine, "rc_drive", c.drive);
        SoundEngine::setParameter(*engine, "rc_dist_type", c.type);
        SoundEngine::trigger(*engine, ride, 127, 1.0f);
        const auto slots = renderSlots(*engine, 1);
        EXPECT_NEAR(slotAt(slots, 0, ride) / 0.35f, c.expected, 1e-5f) << c.drive << " " << c.type;
    }
}

// The decay, not the sample, sets how long a hit lasts: a short decay cuts
// the sample, a long one goes on in silence after the sample's last frame.
TEST(SamplePlayer, DecaySetsTheLifeOfAHit)
{
    const std::vector<float> constant(1000, 0.5f);
    struct Case
    {
        const char* key;
        float decayMs;
        int slot;
        int soundingFrames;
    };
    const Case cases[] = {
        {"rc_decay", 10.0f, ride, 441},   // shorter than the sample
        {"rc_decay", 100.0f, ride, 1000}, // the sample ends first
        {"rc_decay", 0.0f, ride, 0},          {"rc_decay", -5.0f, ride, 0}, {"ohh_decay_closed", 10.0f, closedHat, 441},
        {"chh_decay", 10.0f, closedHat, 441},
    };
    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        for (int player = 0; player < samplePlayerCount; ++player)
            SoundEngine::setSample(*engine, player, constant.data(), 1000);
        SoundEngine::setParameter(*engine, c.key, c.decayMs);
        SoundEngine::trigger(*engine, c.slot, 127, 1.0f);
        const auto slots = renderSlots(*engine, 3000);
        EXPECT_EQ(soundingFrames(slots, c.slot), c.soundingFrames) << c.key << " " << c.decayMs;
    }
}

TEST(SamplePlayer, LongDecayKeepsTheHitAliveAfterTheSample)
{
    const std::vector<float> constant(1000, 0.5f);
    auto engine = makeEngine();
    SoundEngine::setSample(*engine, 1, constant.data(), 1000);
    SoundEngine::setParameter(*engine, "rc_decay", 100.0f);
    SoundEngine::trigger(*engine, ride, 127, 1.0f);
    renderSlots(*engine, 2000);
    EXPECT_NEAR(engine->players[1].life, 4410.0 - 2000.0, 1.0);
    renderSlots(*engine, 3000);
    EXPECT_LE(engine->players[1].life, 0.0);
}

// The alias addresses the closed hat: the open hat keeps its own decay.
TEST(SamplePlayer, ClosedDecayAliasShortensOnlyTheClosedHat)
{
    HatRig rig;
    SoundEngine::setParameter(*rig.engine, "hat_choke", 0.0f);
    SoundEngine::setParameter(*rig.engine, "ohh_decay_closed", 200.0f);
    SoundEngine::trigger(*rig.engine, openHat, 127, 1.0f);
    SoundEngine::trigger(*rig.engine, closedHat, 127, 1.0f);
    const auto slots = renderSlots(*rig.engine, 2 * 44100);
    EXPECT_NEAR(soundingFrames(slots, closedHat), ms(200), 2);
    EXPECT_NEAR(soundingFrames(slots, openHat), ms(2000), 2);
}

TEST(SamplePlayer, PlayerWithoutSampleStaysSilentAndKeepsItsLife)
{
    auto engine = makeEngine();
    SoundEngine::trigger(*engine, crash, 127, 1.0f);
    const double life = engine->players[2].life;
    ASSERT_GT(life, 0.0);
    const auto slots = renderSlots(*engine, 500);
    EXPECT_EQ(peakOf(slots, crash, 0, 500), 0.0f);
    EXPECT_EQ(engine->players[2].life, life);
}

TEST(SamplePlayer, SampleInterpolatesBetweenFramesAndEndsOnZero)
{
    const std::vector<float> ramp{0.0f, 0.4f, 0.8f};
    auto engine = makeEngine();
    SoundEngine::setSample(*engine, 2, ramp.data(), 3);
    SoundEngine::setParameter(*engine, "cr_drive", 0.0f);
    SoundEngine::setParameter(*engine, "cr_pitch", 0.5f);
    SoundEngine::setParameter(*engine, "cr_volume", 0.5f);
    SoundEngine::setParameter(*engine, "volume", 1.0f);
    SoundEngine::trigger(*engine, crash, 127, 1.0f); // envelope starts at 2 x 0.5 = 1
    const auto slots = renderSlots(*engine, 8);
    // Positions 0, 0.5, 1, 1.5, 2, 2.5 (between the last frame and 0), 3 (past the end).
    const float expected[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.4f, 0.0f};
    for (int frame = 0; frame < 7; ++frame)
    {
        const float envelope = std::pow(1e-5f, static_cast<float>(frame) / (1800.0f * 44.1f));
        EXPECT_NEAR(slotAt(slots, frame, crash), expected[frame] * envelope, 1e-5f) << frame;
    }
}
