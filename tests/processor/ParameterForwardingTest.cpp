/*
 * Checks how parameter changes on the processor reach the sound engine. Most tests set a parameter
 * through ProcessorRig, render a short block so that the change is sent, and read the engine's
 * value back. The expected value comes from the controller map for a moved parameter, but from a
 * freshly initialised engine for one at its default position, since the two can differ there.
 * Choices bypass the map and arrive as plain indices.
 */
#include "ProcessorRig.h"

#include "engine/ControllerMap.h"

#include <gtest/gtest.h>

#include <memory>

using namespace marrow;
using proctest::ProcessorRig;

namespace
{
// Starts from a number no parameter is expected to hold, so a failed lookup, which does not stop
// the test, cannot pass for a real value.
float engineValue(const OrvikProcessor& processor, std::string_view key)
{
    float value = -12345.0f;
    EXPECT_TRUE(SoundEngine::getParameter(processor.soundEngine(), key, value)) << key;
    return value;
}

float freshEngineValue(std::string_view key)
{
    auto engine = std::make_unique<SoundEngine>();
    SoundEngine::init(*engine, SoundEngine::internalRate);
    float value = -12345.0f;
    EXPECT_TRUE(SoundEngine::getParameter(*engine, key, value)) << key;
    return value;
}

// The key needs a row in the controller map: the row number becomes an array index without a
// check.
float mapped(std::string_view key, float position)
{
    return positionToValue(controllerMap()[static_cast<std::size_t>(controllerRowForKey(key))], position);
}
} // namespace

TEST(ParameterForwarding, ForwardsTheSoundParametersOnlyInParameterOrder)
{
    ProcessorRig rig;
    // A scratch list over the processor's own tree and a fresh engine.
    auto engine = std::make_unique<SoundEngine>();
    SoundEngine::init(*engine, SoundEngine::internalRate);
    const ParameterForwarding list(rig->parameters(), *engine);
    const auto& entries = list.entries();
    ASSERT_EQ(entries.size(), 110u);
    EXPECT_EQ(entries.front().id, "bd_c_tune");
    EXPECT_EQ(entries.back().id, "dly_pp");
    for (const auto& entry : entries)
    {
        EXPECT_NE(entry.id, "note_map");
        EXPECT_NE(entry.id.substr(0, 5), "mute_");
        EXPECT_NE(entry.id, "fill");
        EXPECT_NE(entry.id, "fill_every");
        // An entry starts as if its default had already been sent, so an untouched parameter has
        // nothing to forward.
        EXPECT_EQ(entry.lastForwarded, entry.defaultPosition) << entry.id;
    }
}

// A position cannot always express the engine's initial value: `bd_c_tune`
// starts at 13 and sits at position 34, which maps to 12.95.
TEST(ParameterForwarding, ADefaultPositionRestoresTheExactDefaultValue)
{
    struct Case
    {
        const char* id;
        float defaultPosition;
        float away;
    };
    const Case cases[] = {
        {"bd_c_tune", 34.0f, 100.0f},
        {"lt_c_decay", 111.0f, 3.0f},
        {"hc_tune", 63.0f, 127.0f},
        {"volume", 44.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        ProcessorRig rig;
        const float exact = freshEngineValue(c.id);
        // If both values were equal, the last check could not tell a restored default from a
        // mapped position.
        ASSERT_NE(exact, mapped(c.id, c.defaultPosition)) << "the default must not be a position's value";

        // The parameter has to leave its default first; otherwise the return to it would be no
        // change to forward.
        rig.set(c.id, c.away);
        rig.render(64);
        EXPECT_EQ(engineValue(*rig, c.id), mapped(c.id, c.away));

        rig.set(c.id, c.defaultPosition);
        rig.render(64);
        EXPECT_EQ(engineValue(*rig, c.id), exact);
    }
}

TEST(ParameterForwarding, ChoicesArriveAsOptionIndices)
{
    ProcessorRig rig;
    rig.set("dly_time", 12.0f);
    rig.set("master_dist", 3.0f);
    rig.set("sd_c_dist_type", 6.0f);
    rig.render(64);
    EXPECT_EQ(engineValue(*rig, "dly_time"), 12.0f);
    EXPECT_EQ(engineValue(*rig, "master_dist"), 3.0f);
    EXPECT_EQ(engineValue(*rig, "sd_c_dist_type"), 6.0f);
}

TEST(ParameterForwarding, NothingReachesTheEngineBeforeThePrepare)
{
    auto processor = std::make_unique<OrvikProcessor>(proctest::embeddedSamples());
    auto* tune = processor->parameters().getParameter("bd_c_tune");
    // The host interface takes values from 0 to 1, so the position 100 is converted first.
    tune->setValueNotifyingHost(tune->convertTo0to1(100.0f));
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    EXPECT_EQ(engineValue(*processor, "bd_c_tune"), freshEngineValue("bd_c_tune"));

    // The prepare's reset sends what differs from the defaults.
    processor->prepareToPlay(48000.0, 64);
    EXPECT_EQ(engineValue(*processor, "bd_c_tune"), mapped("bd_c_tune", 100.0f));
}

TEST(ParameterForwarding, TheResetReappliesChangedParametersAndKeepsExactDefaults)
{
    ProcessorRig rig;
    rig.set("sd_c_tune", 3.0f);
    rig.set("bd_c_tune", 100.0f);
    rig.render(64);
    // Back at its default position, this one must survive the reset as the exact 13, not as the
    // mapped 12.95.
    rig.set("bd_c_tune", 34.0f);
    rig.render(64);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // Both ways to a reset are tried: a direct call, then an all-sound-off message 10 frames
        // into the next block.
        if (round == 0)
            rig->reset();
        else
            rig.render(64, {proctest::allSoundOff(rig.rendered + 10)});
        EXPECT_EQ(engineValue(*rig, "sd_c_tune"), mapped("sd_c_tune", 3.0f));
        EXPECT_EQ(engineValue(*rig, "bd_c_tune"), freshEngineValue("bd_c_tune"));
        // Nothing is due any more: the next block sends nothing new.
        rig.render(64);
        EXPECT_EQ(engineValue(*rig, "sd_c_tune"), mapped("sd_c_tune", 3.0f));
        EXPECT_EQ(engineValue(*rig, "bd_c_tune"), freshEngineValue("bd_c_tune"));
    }
}
