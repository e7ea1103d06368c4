#include "EngineFingerprints.h"
#include "EngineScenarios.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace marrow;

// The engine built with the C library's tanh and pow (see cmake/Tests.cmake).
namespace marrowReference
{
std::vector<float> renderEngineScenario(int index, int callLimit);
}

namespace
{
std::string hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}
} // namespace

// With the C library's functions, every scenario renders exactly what the
// frame-by-frame engine rendered: the blocks change no arithmetic.
TEST(EngineReference, ScenariosMatchTheirFingerprints)
{
    ASSERT_EQ(std::size(engineFingerprints), static_cast<size_t>(engineScenarioCount()));
    for (int index = 0; index < engineScenarioCount(); ++index)
    {
        const EngineFingerprint& expected = engineFingerprints[index];
        ASSERT_EQ(engineScenarioName(index), expected.name);
        const EngineFingerprint actual = fingerprintOf(expected.name, marrowReference::renderEngineScenario(index, 0));
        EXPECT_EQ(actual.count, expected.count) << expected.name;
        EXPECT_EQ(hex(actual.hash), hex(expected.hash)) << expected.name;
        for (size_t k = 0; k < expected.probes.size(); ++k)
            EXPECT_EQ(hex(actual.probes[k]), hex(expected.probes[k])) << expected.name << ", probe " << k;
        EXPECT_EQ(hex(actual.peak), hex(expected.peak)) << expected.name << ", peak";
    }
}

// The engine's own tanh and pow (engine/MathBlocks.h) round differently from
// the C library's in the last place, tanh in about 5% of its values. The
// engine's float filters turn any such difference into a slow drift: a 20 Hz
// high-pass amplifies the rounding of its own recursion by about
// 1 / (1 - pole)^2 at its lowest frequencies, so nudging a single tune
// setting by one ulp moves the output just as far (about -70 dB of the
// signal, up to 3e-4 in a sample). A Bitcrush quantises: one ulp can move a
// sample to the next level. So the output must stay within -60 dB of the
// library build's, and within -40 dB where a Bitcrush shapes it.
TEST(EngineReference, OwnRoutinesSoundLikeTheLibrary)
{
    for (int index = 0; index < engineScenarioCount(); ++index)
    {
        const std::string name(engineScenarioName(index));
        const auto reference = marrowReference::renderEngineScenario(index, 0);
        const auto actual = renderEngineScenario(index);
        ASSERT_EQ(actual.size(), reference.size()) << name;
        double error = 0.0;
        double signal = 0.0;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            const double d = static_cast<double>(actual[i]) - reference[i];
            error += d * d;
            signal += static_cast<double>(reference[i]) * reference[i];
        }
        ASSERT_GT(signal, 0.0) << name;
        const bool bitcrushed = name == "shaper type 6" || name == "master distortion 7";
        EXPECT_LT(10.0 * std::log10(error / signal), bitcrushed ? -40.0 : -60.0) << name;
    }
}

// How the host cuts the frames into render calls changes nothing: voices,
// effects and the block renderer keep their state across calls exactly.
TEST(EngineReference, OutputDoesNotDependOnCallLengths)
{
    const char* names[] = {"busy kit",        "delay ping-pong",      "shaper type 6",
                           "hats with choke", "block renderer 48000", "busy kit separate outputs"};
    for (const char* name : names)
    {
        int index = 0;
        while (index < engineScenarioCount() && engineScenarioName(index) != name)
            ++index;
        ASSERT_LT(index, engineScenarioCount()) << name;
        const auto reference = renderEngineScenario(index);
        for (const int limit : {1, 13, 4096})
        {
            const auto cut = renderEngineScenario(index, limit);
            ASSERT_EQ(cut.size(), reference.size()) << name << ", calls of " << limit;
            size_t first = 0;
            while (first < cut.size() && std::memcmp(&cut[first], &reference[first], sizeof(float)) == 0)
                ++first;
            EXPECT_EQ(first, cut.size()) << name << ", calls of " << limit << ": first difference at value " << first;
        }
    }
}
