#include "VoiceMeasure.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace marrow;

namespace
{
// Each instrument's tune, decay and level keys (empty where it has none),
// and a decay long enough to outlast the test sample.
struct SlotKeys
{
    int slot;
    const char* tune;
    const char* decay;
    float longDecay;
    const char* level;
};

constexpr std::array<SlotKeys, 11> slotKeys{{
    {0, "bd_c_tune", "bd_c_decay", 4000.0f, "bd_c_level"},
    {1, "sd_c_tune", "", 0.0f, "sd_c_level"},
    {2, "lt_c_tune", "lt_c_decay", 2600.0f, "lt_c_level"},
    {3, "mt_c_tune", "mt_c_decay", 2200.0f, "mt_c_level"},
    {4, "ht_c_tune", "ht_c_decay", 2000.0f, "ht_c_level"},
    {5, "rs_tune", "", 0.0f, "rs_volume"},
    {6, "hc_tune", "hc_decay", 1000.0f, "hc_volume"},
    {7, "ohh_pitch", "ohh_decay", 1200.0f, "ohh_volume"},
    {8, "chh_pitch", "chh_decay", 300.0f, "chh_volume"},
    {9, "rc_pitch", "rc_decay", 3000.0f, "rc_volume"},
    {10, "cr_pitch", "cr_decay", 3000.0f, "cr_volume"},
}};

constexpr int silentLead = 200;    // frames of silence before the tone
constexpr double sinePeriod = 100; // 441 Hz at the engine's rate

// A test sample: silence, then a sine of 441 Hz.
std::vector<float> toneSample(int frames)
{
    std::vector<float> data(static_cast<size_t>(frames), 0.0f);
    for (int i = silentLead; i < frames; ++i)
        data[static_cast<size_t>(i)] =
            static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * (i - silentLead) / sinePeriod));
    return data;
}

SampleRange wholeOf(const std::vector<float>& data)
{
    return {data.data(), 0, static_cast<int32_t>(data.size())};
}

// The first frame louder than a small threshold.
int onsetOf(const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > 1e-3f)
            return static_cast<int>(i);
    return -1;
}

std::unique_ptr<SoundEngine> engineWithLongDecays()
{
    auto engine = makeVoiceEngine();
    for (const auto& keys : slotKeys)
        if (std::string(keys.decay).size() > 0)
            SoundEngine::setParameter(*engine, keys.decay, keys.longDecay);
    return engine;
}
} // namespace

// Every instrument plays its sample through its own output: from the
// sample's first sound, at the sample's own pitch while tune stays where it
// was, and for the sample's whole length.
TEST(UserSample, EveryInstrumentPlaysItsSampleAtItsOwnPitchAndLength)
{
    const auto sample = toneSample(13230); // 0.3 s
    for (const auto& keys : slotKeys)
    {
        auto engine = engineWithLongDecays();
        SoundEngine::setUserSample(*engine, keys.slot, wholeOf(sample));
        const auto out = playSlot(*engine, keys.slot, 22050);
        EXPECT_EQ(onsetOf(out), silentLead + 1) << keys.slot;
        EXPECT_EQ(soundingFrames(out), 13230) << keys.slot;
        EXPECT_NEAR(frequencyOf(upwardCrossings(out, 10.0, 290.0)), 441.0, 0.2) << keys.slot;
    }
}

// Tune moves the sample four octaves over its whole travel, as the hats'
// tune does: the ratio between two knob positions is 2^(4 x distance / 127).
TEST(UserSample, TuneChangesThePlaybackRate)
{
    const auto sample = toneSample(44100);
    const struct
    {
        float low;
        float high;
    } positions[] = {{40.0f, 52.0f}, {64.0f, 100.0f}, {10.0f, 127.0f}};
    for (const auto& keys : slotKeys)
        for (const auto& p : positions)
        {
            double measured[2];
            for (int i = 0; i < 2; ++i)
            {
                auto engine = engineWithLongDecays();
                SoundEngine::setUserSample(*engine, keys.slot, wholeOf(sample));
                SoundEngine::setParameterPosition(*engine, keys.tune, i == 0 ? p.low : p.high);
                const auto out = playSlot(*engine, keys.slot, 8820);
                measured[i] = frequencyOf(upwardCrossings(out, 20.0, 190.0));
            }
            const double expected = std::exp2(4.0 * (p.high - p.low) / 127.0);
            EXPECT_NEAR(measured[1] / measured[0], expected, expected * 2e-3) << keys.tune << " " << p.high;
        }
}

// Start and end points trim the sample: the hit begins with the frame at
// the start point and lasts exactly end - start frames.
TEST(UserSample, StartAndEndPointsTrimTheHit)
{
    // Shorter than the closed hat's longest decay.
    const auto sample = toneSample(13000);
    const struct
    {
        int32_t start;
        int32_t end;
    } trims[] = {{0, 13000}, {silentLead + 25, 5000}, {1000, 1001}, {7000, 12999}};
    for (const auto& keys : slotKeys)
        for (const auto& trim : trims)
        {
            auto engine = engineWithLongDecays();
            SoundEngine::setUserSample(*engine, keys.slot, {sample.data(), trim.start, trim.end});
            const auto out = playSlot(*engine, keys.slot, 22050);
            EXPECT_EQ(soundingFrames(out), trim.end - trim.start) << keys.slot << " " << trim.start;
            // A quarter period in, the sine is at its peak: the first frame
            // of the hit is the sample's frame at the start point.
            if (trim.start == silentLead + 25)
            {
                EXPECT_GT(std::fabs(out[0]), 0.3f) << keys.slot;
            }
        }
}

// The decay shapes a geometric envelope that ends the hit after the decay;
// the snare and the rim shot, whose decay no user reaches, hold their level.
TEST(UserSample, DecayShapesTheEnvelope)
{
    const auto sample = toneSample(44100);
    for (const auto& keys : slotKeys)
    {
        auto engine = makeVoiceEngine();
        const bool decays = std::string(keys.decay).size() > 0;
        if (decays)
            SoundEngine::setParameter(*engine, keys.decay, 200.0f);
        SoundEngine::setUserSample(*engine, keys.slot, wholeOf(sample));
        const auto out = playSlot(*engine, keys.slot, 44100);
        const float early = peakOf(out, 5.0, 25.0);
        const float later = peakOf(out, 150.0, 170.0);
        ASSERT_GT(early, 0.05f) << keys.slot;
        if (decays)
        {
            EXPECT_EQ(soundingFrames(out), framesIn(200.0)) << keys.slot;
            EXPECT_LT(later, early * 0.05f) << keys.slot;
        }
        else
        {
            EXPECT_EQ(soundingFrames(out), 44100) << keys.slot;
            EXPECT_NEAR(later, early, early * 0.01f) << keys.slot;
        }
    }
}

// Level and velocity scale a synthesized instrument's sample in proportion
// (its drive stage shapes the sample before the envelope, as the voice
// shapes its tone), measured over the tone's first cycle (a geometric glide
// to a fixed floor falls a little more slowly from a lower start, 0.35% in
// those 5 ms of the clap's 1 s decay); velocity 0 is silent.
TEST(UserSample, LevelAndVelocityScaleTheHit)
{
    const auto sample = toneSample(8000);
    for (const auto& keys : slotKeys)
    {
        if (!isSynthesizedSlot(keys.slot))
            continue;
        const auto peakWith = [&](float level, int velocity) {
            auto engine = engineWithLongDecays();
            SoundEngine::setParameter(*engine, keys.level, level);
            SoundEngine::setUserSample(*engine, keys.slot, wholeOf(sample));
            return peakOf(playSlot(*engine, keys.slot, 8000, velocity), 4.5, 7.0);
        };
        const float full = peakWith(1.0f, 127);
        EXPECT_NEAR(peakWith(0.5f, 127), 0.5f * full, full * 5e-3f) << keys.slot;
        EXPECT_NEAR(peakWith(1.0f, 64), full * 64.0f / 127.0f, full * 5e-3f) << keys.slot;
        EXPECT_LT(peakWith(1.0f, 0), 1e-8f) << keys.slot;
    }
}

// The instrument's drive stage: another distortion type, or more drive,
// changes the sample's sound, also while the hit is sounding.
TEST(UserSample, DriveAndDistortionShapeTheSample)
{
    const auto sample = toneSample(8000);
    const char* const driveKeys[] = {"bd_c_drive", "sd_c_drive",    "lt_c_drive", "mt_c_drive",
                                     "ht_c_drive", "rs_saturation", "hc_drive",   "ohh_drive",
                                     "chh_drive",  "rc_drive",      "cr_drive"};
    for (const auto& keys : slotKeys)
    {
        const auto render = [&](float drive) {
            auto engine = engineWithLongDecays();
            SoundEngine::setUserSample(*engine, keys.slot, wholeOf(sample));
            SoundEngine::trigger(*engine, keys.slot, 127, 1.0f);
            auto first = renderSlot(*engine, keys.slot, 2000);
            SoundEngine::setParameter(*engine, driveKeys[keys.slot], drive);
            const auto rest = renderSlot(*engine, keys.slot, 2000);
            first.insert(first.end(), rest.begin(), rest.end());
            return first;
        };
        const auto gentle = render(0.85f);
        const auto hard = render(12.0f);
        EXPECT_EQ(firstDifference(gentle, hard), 2000) << keys.slot;
    }
}

// A synthesized instrument's sample and its own voice take turns: a hit of
// its own sound after the sample was taken away cuts the ringing sample and
// plays exactly what the instrument plays without ever having had one.
TEST(UserSample, OwnSoundComesBackAtTheNextHit)
{
    const auto sample = toneSample(44100);
    for (const auto& keys : slotKeys)
    {
        auto engine = engineWithLongDecays();
        auto plain = engineWithLongDecays();
        SoundEngine::setUserSample(*engine, keys.slot, wholeOf(sample));
        SoundEngine::trigger(*engine, keys.slot, 127, 1.0f);
        renderSlot(*engine, keys.slot, 4410);
        EXPECT_EQ(SoundEngine::soundingSample(*engine, keys.slot), sample.data()) << keys.slot;

        SoundEngine::setUserSample(*engine, keys.slot, {});
        EXPECT_EQ(SoundEngine::soundingSample(*engine, keys.slot), sample.data())
            << keys.slot << ": a sounding hit plays on with its sample";
        if (!isSynthesizedSlot(keys.slot))
            continue;
        const auto own = playSlot(*engine, keys.slot, 8820);
        renderSlot(*plain, keys.slot, 4410);
        const auto expected = playSlot(*plain, keys.slot, 8820);
        EXPECT_EQ(firstDifference(own, expected), -1) << keys.slot;
        EXPECT_EQ(SoundEngine::soundingSample(*engine, keys.slot), nullptr) << keys.slot;
    }
}

// What a slot's sounding hit reads: the user's sample while it sounds,
// nothing once the hit has ended; a recording for the players.
TEST(UserSample, SoundingSampleFollowsTheHit)
{
    const auto sample = toneSample(2000);
    const auto recording = toneSample(3000);
    for (const auto& keys : slotKeys)
    {
        auto engine = engineWithLongDecays();
        for (int player = 0; player < samplePlayerCount; ++player)
            SoundEngine::setSample(*engine, player, recording.data(), static_cast<int32_t>(recording.size()));
        EXPECT_EQ(SoundEngine::soundingSample(*engine, keys.slot), nullptr) << keys.slot;
        SoundEngine::trigger(*engine, keys.slot, 127, 1.0f);
        const float* own = isSynthesizedSlot(keys.slot) ? nullptr : recording.data();
        EXPECT_EQ(SoundEngine::soundingSample(*engine, keys.slot), own) << keys.slot;

        SoundEngine::setUserSample(*engine, keys.slot, wholeOf(sample));
        SoundEngine::trigger(*engine, keys.slot, 127, 1.0f);
        renderSlot(*engine, keys.slot, 1999);
        EXPECT_EQ(SoundEngine::soundingSample(*engine, keys.slot), sample.data()) << keys.slot;
        renderSlot(*engine, keys.slot, 2);
        EXPECT_EQ(SoundEngine::soundingSample(*engine, keys.slot), nullptr) << keys.slot;
    }
}

// The hats cut each other when they play samples too.
TEST(UserSample, HatsWithSamplesChokeEachOther)
{
    const auto sample = toneSample(44100);
    const int pairs[][2] = {{7, 8}, {8, 7}};
    for (const auto& pair : pairs)
    {
        auto engine = engineWithLongDecays();
        SoundEngine::setParameter(*engine, "ohh_decay", 1000.0f);
        SoundEngine::setParameter(*engine, "chh_decay", 300.0f);
        SoundEngine::setUserSample(*engine, pair[0], wholeOf(sample));
        SoundEngine::setUserSample(*engine, pair[1], wholeOf(sample));
        SoundEngine::trigger(*engine, pair[0], 127, 1.0f);
        renderSlot(*engine, pair[0], framesIn(50.0));
        SoundEngine::trigger(*engine, pair[1], 127, 1.0f);
        const auto after = renderSlot(*engine, pair[0], framesIn(50.0));
        EXPECT_EQ(soundingFrames(after), framesIn(6.0) + 1) << pair[0];
    }
}

// A melodic tom step's pitch offset moves a tom's sample by semitones.
TEST(UserSample, MelodicTomStepsTransposeTheSample)
{
    const auto sample = toneSample(44100);
    const int semitones[] = {-12, -5, 0, 7, 12};
    for (const int slot : {2, 3, 4})
        for (const int offset : semitones)
        {
            auto engine = engineWithLongDecays();
            SoundEngine::setUserSample(*engine, slot, wholeOf(sample));
            SoundEngine::trigger(*engine, slot, 127, 1.0f);
            SoundEngine::retuneTom(*engine, slot, offset);
            const auto out = renderSlot(*engine, slot, 8820);
            EXPECT_NEAR(frequencyOf(upwardCrossings(out, 20.0, 190.0)), 441.0 * std::exp2(offset / 12.0), 0.5)
                << slot << " " << offset;
        }
}

// How the frames are cut into render calls changes nothing: every
// instrument playing a sample, hits at fixed frames, tune moving in between,
// rendered in one call per stretch and in calls of 1 to 97 frames.
TEST(UserSample, RenderCallsOfAnySizeGiveTheSameFrames)
{
    const auto sample = toneSample(30000);
    const int hitsAt[] = {0, 3001, 7777, 12000, 20013};
    const auto render = [&](int (*callSize)(int)) {
        auto engine = engineWithLongDecays();
        for (const auto& keys : slotKeys)
            SoundEngine::setUserSample(*engine, keys.slot, {sample.data(), 100, 29000});
        std::vector<float> left(44100), right(44100);
        int done = 0;
        for (std::size_t hit = 0; hit <= std::size(hitsAt); ++hit)
        {
            const int until = hit < std::size(hitsAt) ? hitsAt[hit] : 44100;
            for (int call = 0; done < until; ++call)
            {
                const int n = std::min(callSize(call), until - done);
                SoundEngine::render(*engine, left.data() + done, right.data() + done, nullptr, 0, n);
                done += n;
            }
            if (hit < std::size(hitsAt))
            {
                const int slot = static_cast<int>(hit * 3) % SoundEngine::slotCount;
                SoundEngine::trigger(*engine, slot, 100, 1.0f);
                SoundEngine::trigger(*engine, (slot + 5) % SoundEngine::slotCount, 127, 1.5f);
                SoundEngine::setParameterPosition(*engine, slotKeys[static_cast<std::size_t>(slot)].tune,
                                                  static_cast<float>(20 * hit));
            }
        }
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    const auto whole = render([](int) { return 1 << 20; });
    const auto pieces = render([](int call) { return 1 + (call * 37) % 97; });
    EXPECT_EQ(firstDifference(whole, pieces), -1);
    EXPECT_GT(peakOf(whole, 0.0, 1000.0), 0.01f);
}
