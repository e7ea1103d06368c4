// A step's sound lock through the whole processor: heard on its step alone
// (the low tom's pitch by zero crossings of the output), and never seen by
// the host as a parameter change.

#include "ProcessorRig.h"

#include "engine/SoundEngine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace marrow;
using proctest::ProcessorRig;

namespace
{
constexpr double rate = 44100.0;
constexpr int lowTom = 2;
constexpr int tuneLock = 0; // lt_c_tune is the low tom's first parameter

// Mean frequency over the upward zero crossings between two frames.
double frequencyBetween(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::vector<double> at;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, x.size()); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            at.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    if (at.size() < 2)
        return 0.0;
    return static_cast<double>(at.size() - 1) * rate / (at.back() - at.front());
}

struct ParameterChanges : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++count; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    int count = 0;
};
} // namespace

TEST(StepLockSound, ALockedTuneIsHeardOnItsStepAloneAndTheHostSeesNoChange)
{
    struct Case
    {
        int knob;
        int lock;
    };
    for (const Case c : {Case{40, 100}, Case{90, 20}, Case{64, 127}})
    {
        ProcessorRig rig(rate, 2, 256);
        rig.set("lt_c_tune", static_cast<float>(c.knob));
        rig.set("lt_c_rev", 0.0f);
        rig.set("lt_c_dly", 0.0f);
        rig.set("lt_c_attack", 0.0f);
        rig->editPattern([&c](Pattern& p) {
            p.steps[lowTom] = 0b111;
            p.rate[lowTom] = 0; // quarters: one a second at 60 bpm
            p.length[lowTom] = 4;
            p.details[lowTom][1].locks[tuneLock] = static_cast<std::uint8_t>(c.lock);
        });
        ParameterChanges changes;
        rig->addListener(&changes);
        rig.playSteps(lowTom, 0b111, 60.0);
        rig.render(3 * 44100);
        rig->removeListener(&changes);

        const auto tune = SoundEngine::findParameter("lt_c_tune");
        const double knobHz = SoundEngine::valueOfPosition(tune, static_cast<float>(c.knob));
        const double lockHz = SoundEngine::valueOfPosition(tune, static_cast<float>(c.lock));
        ASSERT_GT(std::abs(lockHz - knobHz), 5.0);
        // After each hit's glide and the upper partials, 0.3 s to 0.95 s.
        const auto heard = [&rig](int hit) {
            const auto start = static_cast<std::size_t>(hit) * 44100;
            return frequencyBetween(rig.left, start + 13230, start + 41895);
        };
        EXPECT_NEAR(heard(0), knobHz, knobHz * 0.005) << "knob " << c.knob;
        EXPECT_NEAR(heard(1), lockHz, lockHz * 0.005) << "lock " << c.lock;
        EXPECT_NEAR(heard(2), knobHz, knobHz * 0.005) << "knob " << c.knob << " after the lock";

        EXPECT_EQ(changes.count, 0) << "no parameter moved for the host";
        const auto* parameter = rig->parameters().getParameter("lt_c_tune");
        EXPECT_EQ(parameter->convertFrom0to1(parameter->getValue()), static_cast<float>(c.knob));
    }
}
