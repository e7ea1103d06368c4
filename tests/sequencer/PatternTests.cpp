/*
 * Checks the limits a pattern is held to and the ways it travels. Table rows damage single fields
 * and compare the normalised result with a whole expected pattern; random patterns then go through
 * the mirror and must come back equal. The store tests follow the counters through play, stop,
 * fill requests and replacement, and check that each operation publishes its result. The last part
 * covers the rate and bar tables and the helpers that write mutes and the fill interval, with a
 * fake parameter recording each write.
 */
#include "processor/MuteParameters.h"
#include "sequencer/PatternStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using marrow::Pattern;

namespace
{

// Ordinary clamping lets NaN through, since comparisons with it are false. Rows using it expect a
// fixed value instead: 120 for bpm, 0.5 for swing and for accentAmount.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Infinity also falls back to the fixed value and not to the nearest limit: minus infinity as bpm
// gives 120, not 30.
constexpr double inf = std::numeric_limits<double>::infinity();

// One row of the table. Both functions start from their own default pattern, so expect must name
// every field that normalise is meant to leave different from the default.
struct NormaliseCase
{
    const char* name;
    std::function<void(Pattern&)> set;
    std::function<void(Pattern&)> expect; // applied to a default pattern
};

std::ostream& operator<<(std::ostream& out, const NormaliseCase& row)
{
    return out << row.name;
}

class Normalise : public testing::TestWithParam<NormaliseCase>
{};

TEST_P(Normalise, ClampsInsteadOfRejecting)
{
    Pattern actual;
    GetParam().set(actual);
    marrow::normalise(actual);

    Pattern expected;
    GetParam().expect(expected);

    // Comparing whole patterns also catches a change to a field that the row did not touch.
    EXPECT_TRUE(actual == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Normalise,
    testing::Values(
        NormaliseCase{"lengthZero", [](Pattern& p) { p.length[3] = 0; }, [](Pattern& p) { p.length[3] = 1; }},
        NormaliseCase{"lengthNegative", [](Pattern& p) { p.length[3] = -7; }, [](Pattern& p) { p.length[3] = 1; }},
        NormaliseCase{"length65", [](Pattern& p) { p.length[10] = 65; }, [](Pattern& p) { p.length[10] = 64; }},
        NormaliseCase{"rateNegative", [](Pattern& p) { p.rate[0] = -1; }, [](Pattern& p) { p.rate[0] = 0; }},
        NormaliseCase{"rate9", [](Pattern& p) { p.rate[0] = 9; }, [](Pattern& p) { p.rate[0] = 5; }},
        NormaliseCase{"accentsWithinSteps",
                      [](Pattern& p) {
                          p.steps[2] = 0b0110;
                          // Bit 3 is an accent without a step and must go; bit 2 has both and
                          // stays; bit 1 remains a step without an accent.
                          p.accents[2] = 0b1100;
                      },
                      [](Pattern& p) {
                          p.steps[2] = 0b0110;
                          p.accents[2] = 0b0100;
                      }},
        NormaliseCase{"fillAccentsWithinFill",
                      [](Pattern& p) {
                          p.fill[2] = 0x00F0;
                          // 0xFF10 limited to the fill mask 0x00F0 leaves 0x0010.
                          p.fillAccents[2] = 0xFF00 | 0x0010;
                      },
                      [](Pattern& p) {
                          p.fill[2] = 0x00F0;
                          p.fillAccents[2] = 0x0010;
                      }},
        NormaliseCase{"velocities",
                      [](Pattern& p) {
                          // Velocities end up within 1 to 127. Zero rises to 1, so a step that is
                          // set cannot be silenced through its velocity. The first and last steps
                          // are used to show that the whole array is covered.
                          p.vel[4][63] = 0;
                          p.vel[4][0] = 200;
                          p.fillVel[9][15] = 0;
                          p.fillVel[9][1] = 128;
                      },
                      [](Pattern& p) {
                          p.vel[4][63] = 1;
                          p.vel[4][0] = 127;
                          p.fillVel[9][15] = 1;
                          p.fillVel[9][1] = 127;
                      }},
        NormaliseCase{"pitches",
                      [](Pattern& p) {
                          // Pitches are held within 24 either way. The values just outside, 25 and
                          // -25, test the edge, and -128 is the lowest an eight-bit field can
                          // hold.
                          p.pitch[2][5] = 100;
                          p.pitch[2][6] = -128;
                          p.fillPitch[3][0] = 25;
                          p.fillPitch[3][1] = -25;
                      },
                      [](Pattern& p) {
                          p.pitch[2][5] = 24;
                          p.pitch[2][6] = -24;
                          p.fillPitch[3][0] = 24;
                          p.fillPitch[3][1] = -24;
                      }},
        NormaliseCase{"masks",
                      [](Pattern& p) {
                          // Eleven lanes use the low eleven bits, 0x7FF. In 0x8801 bits 15 and 11
                          // name no lane, so only bit 0 is kept.
                          p.mutes = 0xFFFF;
                          p.solos = 0x8801;
                      },
                      [](Pattern& p) {
                          p.mutes = 0x7FF;
                          p.solos = 0x001;
                      }},
        NormaliseCase{"bpm0", [](Pattern& p) { p.bpm = 0.0; }, [](Pattern& p) { p.bpm = 30.0; }},
        NormaliseCase{"bpm1000", [](Pattern& p) { p.bpm = 1000.0; }, [](Pattern& p) { p.bpm = 300.0; }},
        NormaliseCase{"bpmNaN", [](Pattern& p) { p.bpm = nan; }, [](Pattern& p) { p.bpm = 120.0; }},
        NormaliseCase{"bpmInfinite", [](Pattern& p) { p.bpm = -inf; }, [](Pattern& p) { p.bpm = 120.0; }},
        NormaliseCase{"swing0.9", [](Pattern& p) { p.swing = 0.9; }, [](Pattern& p) { p.swing = 0.75; }},
        NormaliseCase{"swing0.2", [](Pattern& p) { p.swing = 0.2; }, [](Pattern& p) { p.swing = 0.5; }},
        NormaliseCase{"swingNaN", [](Pattern& p) { p.swing = nan; }, [](Pattern& p) { p.swing = 0.5; }},
        NormaliseCase{"swingInfinite", [](Pattern& p) { p.swing = inf; }, [](Pattern& p) { p.swing = 0.5; }},
        NormaliseCase{"swingKept", [](Pattern& p) { p.swing = 0.66; }, [](Pattern& p) { p.swing = 0.66; }},
        NormaliseCase{"accentAmountNaN", [](Pattern& p) { p.accentAmount = nan; },
                      [](Pattern& p) { p.accentAmount = 0.5; }},
        NormaliseCase{"accentAmount2", [](Pattern& p) { p.accentAmount = 2.0; },
                      [](Pattern& p) { p.accentAmount = 1.0; }},
        NormaliseCase{"accentAmountNegative", [](Pattern& p) { p.accentAmount = -1.0; },
                      [](Pattern& p) { p.accentAmount = 0.0; }},
        NormaliseCase{"fillEvery3", [](Pattern& p) { p.fillEvery = 3; }, [](Pattern& p) { p.fillEvery = 0; }},
        NormaliseCase{"fillEvery8", [](Pattern& p) { p.fillEvery = 8; }, [](Pattern& p) { p.fillEvery = 8; }}),
    [](const testing::TestParamInfo<NormaliseCase>& row) {
        // Test names may not contain a dot, so swing0.9 becomes swing0_9.
        std::string name = row.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// The table above relies on this: its expected patterns are defaults that are never normalised
// themselves, so a default that normalise altered would make rows fail for the wrong reason.
TEST(Normalise, DefaultsAreAlreadyNormal)
{
    Pattern pattern;
    marrow::normalise(pattern);
    EXPECT_TRUE(pattern == Pattern{});
    EXPECT_EQ(pattern.length[0], 16);
    EXPECT_EQ(pattern.rate[10], 3);
    EXPECT_EQ(pattern.vel[10][63], 110);
    EXPECT_EQ(pattern.fillVel[0][15], 110);
    EXPECT_TRUE(pattern.enabled);
}

// Every field of a randomly filled (then normalised) pattern crosses the
// mirror unchanged.
TEST(PatternMirror, CarriesEveryField)
{
    // The fixed seed gives the same patterns on every run, so a failing round can be repeated.
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 50; ++round)
    {
        Pattern pattern;
        for (int lane = 0; lane < marrow::laneCount; ++lane)
        {
            const auto l = static_cast<std::size_t>(lane);
            pattern.steps[l] = random();
            pattern.accents[l] = random();
            // Reaches past the valid range on both sides, 0 and 65 to 69, so that normalising has
            // work to do. The rate below does the same with 6.
            pattern.length[l] = static_cast<std::int32_t>(random() % 70);
            pattern.rate[l] = static_cast<std::int32_t>(random() % 7);
            for (auto& v : pattern.vel[l])
                v = static_cast<std::uint8_t>(random());
            for (auto& v : pattern.pitch[l])
                v = static_cast<std::int8_t>(random());
            pattern.fill[l] = static_cast<std::uint16_t>(random());
            pattern.fillAccents[l] = static_cast<std::uint16_t>(random());
            for (auto& v : pattern.fillVel[l])
                v = static_cast<std::uint8_t>(random());
            for (auto& v : pattern.fillPitch[l])
                v = static_cast<std::int8_t>(random());
        }
        pattern.fillRequestCounter = static_cast<std::uint32_t>(random());
        pattern.fillEvery = static_cast<std::int32_t>(random() % 17);
        pattern.mutes = static_cast<std::uint16_t>(random());
        pattern.solos = static_cast<std::uint16_t>(random());
        // From 20 to 319.99, so some values are clamped to 30 or 300.
        pattern.bpm = 20.0 + static_cast<double>(random() % 30000) / 100.0;
        pattern.accentAmount = static_cast<double>(random() % 1000) / 999.0;
        // The largest remainder, 999, gives 0.5 + 0.25, so swing stays within 0.5 to 0.75 and
        // keeps its varied fractions.
        pattern.swing = 0.5 + static_cast<double>(random() % 1000) / 3996.0;
        pattern.playRequest = (random() & 1) != 0;
        pattern.enabled = (random() & 1) != 0;
        pattern.startCounter = random();
        // The mirror is used here without the store, so the test has to normalise the pattern
        // itself before publishing it.
        marrow::normalise(pattern);

        marrow::PatternMirror mirror;
        mirror.publish(pattern);
        Pattern read;
        ASSERT_TRUE(mirror.read(read));
        ASSERT_TRUE(read == pattern) << "round " << round;
    }
}

// The counter goes up by one for a play that starts playback, for every stop and for a
// replacement. Here play gives 1, a repeated play leaves it, two stops give 3, play gives 4 and
// replace gives 5.
TEST(PatternStore, PlayStopAndReplaceMoveTheStartCounter)
{
    marrow::PatternStore store;
    EXPECT_EQ(store.copy().startCounter, 0u);

    store.play();
    EXPECT_TRUE(store.copy().playRequest);
    EXPECT_EQ(store.copy().startCounter, 1u);

    store.play(); // already playing: no restart
    EXPECT_EQ(store.copy().startCounter, 1u);

    store.stop();
    store.stop(); // stopping again still counts
    EXPECT_FALSE(store.copy().playRequest);
    EXPECT_EQ(store.copy().startCounter, 3u);

    store.play();
    store.requestFill();
    store.requestFill();
    Pattern loaded;
    // These three values must not get through: a replacement stops playback, moves the store's own
    // start counter on and keeps the two fill requests already counted.
    loaded.playRequest = true;
    loaded.startCounter = 99;
    loaded.fillRequestCounter = 7;
    loaded.bpm = 0.0;
    store.replace(loaded);

    const Pattern now = store.copy();
    EXPECT_FALSE(now.playRequest);
    EXPECT_EQ(now.startCounter, 5u);
    EXPECT_EQ(now.fillRequestCounter, 2u);
    EXPECT_EQ(now.bpm, 30.0);
}

// Unlike a replacement, a preset leaves playback running and the start counter where it was. Its
// pattern fields are taken over and normalised, so a swing of 0.9 arrives as 0.75.
TEST(PatternStore, PresetKeepsTransportAndFillRequests)
{
    marrow::PatternStore store;
    store.play();
    store.requestFill();

    Pattern preset;
    preset.steps[0] = 0xF;
    preset.playRequest = false;
    preset.startCounter = 42;
    preset.fillRequestCounter = 9;
    preset.enabled = false;
    preset.swing = 0.9;
    store.applyFromPreset(preset);

    const Pattern now = store.copy();
    EXPECT_TRUE(now.playRequest);
    EXPECT_EQ(now.startCounter, 1u);
    EXPECT_EQ(now.fillRequestCounter, 1u);
    EXPECT_EQ(now.steps[0], 0xFu);
    EXPECT_FALSE(now.enabled); // everything else comes from the preset
    EXPECT_EQ(now.swing, 0.75);
}

TEST(PatternStore, EveryOperationPublishesTheNormalisedEditCopy)
{
    marrow::PatternStore store;
    // They run in this order on one store, so each begins with what the previous ones left. The
    // plain publish at the end changes nothing and must still count as a publication.
    const std::function<void()> operations[] = {
        [&] {
            store.edit([](Pattern& p) {
                p.length[1] = 0;
                p.vel[1][1] = 0;
            });
        },
        [&] { store.play(); },
        [&] { store.requestFill(); },
        [&] { store.applyFromPreset(Pattern{}); },
        [&] { store.edit([](Pattern& p) { p.bpm = nan; }); },
        [&] { store.stop(); },
        [&] { store.replace(Pattern{}); },
        [&] { store.publish(); },
    };
    // Taken after construction, so the test does not depend on how often a new store has already
    // published.
    std::uint64_t publications = store.mirror().publications();
    for (const auto& operation : operations)
    {
        operation();
        Pattern published;
        ASSERT_TRUE(store.mirror().read(published));
        EXPECT_TRUE(published == store.copy());
        // The expected count rises by one per operation, which catches both a missing and a
        // doubled publication.
        EXPECT_EQ(store.mirror().publications(), ++publications);
    }
}

// Rate numbers outside 0 to 5 are clamped to the nearest end: -3 counts as a whole beat and 12 as
// an eighth of one.
TEST(RateTable, BeatsPerStep)
{
    const double expected[] = {1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
    for (int rate = 0; rate < 6; ++rate)
        EXPECT_DOUBLE_EQ(marrow::beatsPerStep(rate), expected[rate]) << rate;
    EXPECT_DOUBLE_EQ(marrow::beatsPerStep(-3), 1.0);
    EXPECT_DOUBLE_EQ(marrow::beatsPerStep(12), 0.125);
}

// Unlike the rates, values outside the table are not clamped but mean off. Option 5 gives 0 bars,
// and 3 or 32 bars give option 0.
TEST(FillEveryTable, OptionsAndBars)
{
    const std::pair<int, int> optionToBars[] = {{0, 0}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 0}, {-1, 0}};
    for (auto [option, bars] : optionToBars)
        EXPECT_EQ(marrow::fillEveryBarsForOption(option), bars) << option;

    const std::pair<int, int> barsToOption[] = {{16, 4}, {8, 3}, {4, 2}, {2, 1}, {0, 0}, {3, 0}, {32, 0}, {-4, 0}};
    for (auto [bars, option] : barsToOption)
        EXPECT_EQ(marrow::fillEveryOptionForBars(bars), option) << bars;
}

// Stands in for a host parameter: normalised value, gestures and changes.
struct FakeParameter
{
    float value = 0.0f;
    // Number of positions, at least 2, because convertTo0to1 divides by one less. With five,
    // option 3 becomes 3 / 4 = 0.75.
    int options = 2; // a switch; a choice of five for `fill_every`
    int gesturesBegun = 0;
    int gesturesEnded = 0;
    std::vector<float> changes;
    std::vector<bool> changedWithinGesture;

    float getValue() const { return value; }
    float convertTo0to1(float plain) const { return plain / static_cast<float>(options - 1); }
    void beginChangeGesture() { ++gesturesBegun; }
    void endChangeGesture() { ++gesturesEnded; }
    void setValueNotifyingHost(float v)
    {
        value = v;
        changes.push_back(v);
        // True while a gesture is open, meaning one more has begun than ended. A write before the
        // begin or after the end records false.
        changedWithinGesture.push_back(gesturesBegun > gesturesEnded);
    }
};

// Mask bits follow engine slots while the handles follow another order, so slot 8 reaches
// parameter 7 and slot 10 reaches parameter 9. Parameters already in the wanted state must receive
// neither a write nor a gesture.
TEST(MuteParameters, SetMutesSwitchesOnlyWhatDiffersInCatalogueOrder)
{
    std::array<FakeParameter, marrow::laneCount> parameters{};
    std::array<FakeParameter*, marrow::laneCount> handles{};
    for (std::size_t i = 0; i < handles.size(); ++i)
        handles[i] = &parameters[i];
    parameters[0].value = 1.0f; // bd muted already
    // The first call leaves this untouched because 0.6 already counts as muted. Clearing the mask
    // later writes 0, which is then its only recorded change.
    parameters[5].value = 0.6f; // rs counts as on

    // Engine slots 0 (bd), 5 (rs), 8 (chh, instrument 7) and 10 (cr, instrument 9).
    const int slotMask = (1 << 0) | (1 << 5) | (1 << 8) | (1 << 10);
    marrow::setMutes<FakeParameter>(slotMask, handles);

    for (int index = 0; index < marrow::laneCount; ++index)
    {
        const auto& parameter = parameters[static_cast<std::size_t>(index)];
        const bool switched = index == 7 || index == 9;
        EXPECT_EQ(parameter.changes, switched ? std::vector<float>{1.0f} : std::vector<float>{}) << index;
        EXPECT_EQ(parameter.changedWithinGesture, switched ? std::vector<bool>{true} : std::vector<bool>{}) << index;
        EXPECT_EQ(parameter.gesturesEnded, parameter.gesturesBegun) << index;
    }
    // Reading back must undo the reordering and return the same slot mask, with the 0.6 counted as
    // set.
    EXPECT_EQ(marrow::currentMutes<FakeParameter>(handles), slotMask);

    marrow::setMutes<FakeParameter>(0, handles);
    EXPECT_EQ(parameters[5].changes, std::vector<float>{0.0f});
    EXPECT_EQ(marrow::currentMutes<FakeParameter>(handles), 0);
}

TEST(FillEveryParameter, BarsBecomeTheChoiceWithOrWithoutGesture)
{
    const std::tuple<int, bool, float> cases[] = {
        {16, true, 1.0f}, {8, false, 0.75f}, {4, true, 0.5f}, {2, false, 0.25f}, {5, true, 0.0f},
    };
    for (auto [bars, gesture, normalised] : cases)
    {
        FakeParameter fillEvery;
        fillEvery.options = 5;
        // Equals the choice for 4 bars, and the row with 4 still expects a write. Unlike the
        // mutes, the value is sent even when it stays the same.
        fillEvery.value = 0.5f;
        marrow::setFillEvery(fillEvery, bars, gesture);
        EXPECT_EQ(fillEvery.changes, std::vector<float>{normalised}) << bars;
        // The flag decides whether the write is wrapped in a gesture. Without it the single change
        // must arrive outside of one.
        EXPECT_EQ(fillEvery.changedWithinGesture, std::vector<bool>{gesture}) << bars;
        EXPECT_EQ(fillEvery.gesturesEnded, fillEvery.gesturesBegun) << bars;
    }
}

} // namespace
