#include "EngineFingerprints.h"
#include "EngineScenarios.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace marrow;

namespace
{
std::string hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}
} // namespace

// Every scenario renders exactly the output the reference engine rendered.
TEST(EngineReference, ScenariosMatchTheirFingerprints)
{
    ASSERT_EQ(std::size(engineFingerprints), static_cast<size_t>(engineScenarioCount()));
    for (int index = 0; index < engineScenarioCount(); ++index)
    {
        const EngineFingerprint& expected = engineFingerprints[index];
        ASSERT_EQ(engineScenarioName(index), expected.name);
        const EngineFingerprint actual = fingerprintOf(expected.name, renderEngineScenario(index));
        EXPECT_EQ(actual.count, expected.count) << expected.name;
        EXPECT_EQ(hex(actual.hash), hex(expected.hash)) << expected.name;
        for (size_t k = 0; k < expected.probes.size(); ++k)
            EXPECT_EQ(hex(actual.probes[k]), hex(expected.probes[k])) << expected.name << ", probe " << k;
        EXPECT_EQ(hex(actual.peak), hex(expected.peak)) << expected.name << ", peak";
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
