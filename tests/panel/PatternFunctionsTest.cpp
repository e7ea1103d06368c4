#include "NativeRig.h"

#include "catalogue/InstrumentTable.h"

// The pattern's native functions through the real table on a real processor.

using marrow::Pattern;
using marrow::SequencerSettings;
using paneltest::NativeRig;

namespace
{
// Two hexadecimal digits per value, in the case given.
juce::String hexText(const std::vector<int>& values, bool upper = false)
{
    // Masking to eight bits writes a negative value in two's complement, so -24 becomes e8. The
    // padding keeps small values at two digits, without which the steps after them would shift.
    juce::String text;
    for (const int value : values)
        text << juce::String::toHexString(value & 0xff).paddedLeft('0', 2);
    return upper ? text.toUpperCase() : text;
}

// Gives count copies of value, with the entry at index replaced by other when index is not
// negative. The index must be below count.
std::vector<int> repeated(int value, int count, int index = -1, int other = 0)
{
    std::vector<int> values(static_cast<std::size_t>(count), value);
    if (index >= 0)
        values[static_cast<std::size_t>(index)] = other;
    return values;
}

// Every lane holds something other than the defaults, so a case shows what
// it writes and what it keeps.
Pattern preparedPattern()
{
    Pattern pattern;
    for (int lane = 0; lane < marrow::laneCount; ++lane)
    {
        const auto i = static_cast<std::size_t>(lane);
        // All steps and accents are on here, so a call that replaces them with a few bits leaves a
        // visible difference.
        pattern.steps[i] = ~0ull;
        pattern.accents[i] = ~0ull;
        // Length 48 and rate 1 differ from the 16 and 3 that most cases send, so these cannot pass
        // by being left alone.
        pattern.length[i] = 48;
        pattern.rate[i] = 1;
        pattern.vel[i].fill(50);
        pattern.pitch[i].fill(3);
        pattern.fill[i] = 0xff00;
        pattern.fillAccents[i] = 0x0f00;
        pattern.fillVel[i].fill(60);
        pattern.fillPitch[i].fill(-2);
    }
    return pattern;
}

// What one lane should hold after the call. Steps, accents, length and rate are compared in every
// case that writes a lane, since five arguments already set them. The optional fields belong to
// later arguments, and an empty one means that the value from preparedPattern has to survive.
struct LaneCase
{
    const char* name;
    std::vector<juce::var> args;
    int lane; // engine slot written; -1: nothing written
    std::uint64_t steps = 0;
    std::uint64_t accents = 0;
    int length = 16;
    int rate = 3;
    std::optional<int> velocity = {};     // every step's velocity; nothing: kept
    // Needed where a text gives step 0 another value than the rest; left empty, step 0 is expected
    // to match the others.
    std::optional<int> velocityAt0 = {};  // step 0's, when it differs
    std::optional<int> pitch = {};        // every step's pitch; nothing: kept
    std::optional<int> pitchAt0 = {};     // step 0's, when it differs
    std::optional<int> fill = {};         // fill bits; nothing: kept
    std::optional<int> fillAccents = {};  // fill accent bits
    std::optional<int> fillVelocity = {}; // steps 1..15; step 0 below
    std::optional<int> fillVelocityAt0 = {};
    std::optional<int> fillPitch = {};
    std::optional<int> fillPitchAt0 = {};
};

std::vector<juce::var> args(std::initializer_list<juce::var> values)
{
    return std::vector<juce::var>(values);
}
} // namespace

TEST(PatternFunctions, SeqLaneWritesOneLaneWithItsConversionsAndKeepsWhatIsNotSent)
{
    const auto vel127 = hexText(repeated(0x7f, 64), true);
    const auto velWith00 = hexText(repeated(100, 64, 5, 0));
    const auto velWith128 = hexText(repeated(100, 64, 63, 128));
    const auto pitchEdges = hexText(repeated(24, 64, 0, -24));
    const auto pitchWith25 = hexText(repeated(0, 64, 9, 25));
    const auto fillVelWith00 = hexText(repeated(90, 16, 0, 0));
    const auto fillPitchBeyond = hexText(repeated(-32, 16, 0, 100));

    const LaneCase cases[] = {
        {"five arguments: the closed hat (instrument 7) is lane 8, accents cleared, the rest kept",
         args({7, 1, juce::int64(0x80000000), 32, 2}), 8, 1 | (0x80000000ull << 32), 0, 32, 2},
        {"length 0 stores 1, rate 9 stores 5", args({0, 1, 0, 0, 9}), 0, 1, 0, 1, 5},
        {"length 100 stores 64, a negative rate 0", args({0, 1, 0, 100, -4}), 0, 1, 0, 64, 0},
        {"an instrument below 0 is the bass drum", args({-3, 2, 0, 16, 3}), 0, 2, 0, 16, 3},
        {"an instrument above 10 is the ride (lane 9)", args({12, 2, 0, 16, 3}), 9, 2, 0, 16, 3},
        {"only the low 32 bits of each half count",
         args({1, juce::int64(0x100000003), juce::int64(0x100000001), 16, 3}), 1, 3 | (1ull << 32), 0, 16, 3},
        {"steps as text read their leading digits", args({1, "5 steps", 0, 16, "3"}), 1, 5, 0, 16, 3},
        {"seven arguments: accents, kept only on steps that are on", args({2, 0xf, 0, 16, 3, 0x35, 0}), 2, 0xf, 0x5, 16,
         3},
        {"velocities in upper case", args({3, 1, 0, 16, 3, 0, 0, vel127}), 3, 1, 0, 16, 3, 127},
        {"one velocity of 00 rejects the whole text", args({3, 1, 0, 16, 3, 0, 0, velWith00}), 3, 1, 0, 16, 3},
        {"a velocity above 127 rejects the whole text", args({3, 1, 0, 16, 3, 0, 0, velWith128}), 3, 1, 0, 16, 3},
        {"a velocity text one digit short is not taken", args({3, 1, 0, 16, 3, 0, 0, vel127.dropLastCharacters(1)}), 3,
         1, 0, 16, 3},
        {"a velocity text with a letter beyond f is not taken",
         args({3, 1, 0, 16, 3, 0, 0, vel127.replaceSection(10, 1, "g")}), 3, 1, 0, 16, 3},
        {"pitches -24 (e8) and 24", args({4, 1, 0, 16, 3, 0, 0, "", pitchEdges}), 4, 1, 0, 16, 3, {}, {}, 24, -24},
        {"one pitch of 25 rejects the whole text", args({4, 1, 0, 16, 3, 0, 0, vel127, pitchWith25}), 4, 1, 0, 16, 3,
         127},
        {"ten arguments leave the fill alone", args({5, 1, 0, 16, 3, 0, 0, "", "", 0x1}), 5, 1, 0, 16, 3},
        {"eleven arguments: fill bits and fill accents, low 16 bits",
         args({5, 1, 0, 16, 3, 0, 0, "", "", 0x1ffff, 0x10003}),
         5,
         1,
         0,
         16,
         3,
         {},
         {},
         {},
         {},
         0xffff,
         0x3},
        {"fill velocities and pitches are clamped, not refused",
         args({6, 1, 0, 16, 3, 0, 0, "", "", 0x1, 0x1, fillVelWith00, fillPitchBeyond}),
         6,
         1,
         0,
         16,
         3,
         {},
         {},
         {},
         {},
         0x1,
         0x1,
         90,
         1,
         -24,
         24},
        {"fill texts of the wrong length are not taken",
         args({6, 1, 0, 16, 3, 0, 0, "", "", 0x1, 0x1, fillVelWith00 + "00", "ff"}),
         6,
         1,
         0,
         16,
         3,
         {},
         {},
         {},
         {},
         0x1,
         0x1},
        {"four arguments change nothing", args({0, 1, 0, 16}), -1},
    };

    NativeRig rig;
    const Pattern prepared = preparedPattern();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        rig.processor().editPattern([&](Pattern& p) { p = prepared; });
        const auto before = rig.processor().patternCopy();
        EXPECT_TRUE(rig.call("seqLane", c.args).isVoid());
        const auto after = rig.processor().patternCopy();

        for (int lane = 0; lane < marrow::laneCount; ++lane)
        {
            const auto i = static_cast<std::size_t>(lane);
            if (lane != c.lane)
            {
                EXPECT_EQ(after.steps[i], before.steps[i]) << "lane " << lane << " is not touched";
                EXPECT_EQ(after.vel[i], before.vel[i]) << "lane " << lane;
                continue;
            }
            EXPECT_EQ(after.steps[i], c.steps);
            EXPECT_EQ(after.accents[i], c.accents);
            EXPECT_EQ(after.length[i], c.length);
            EXPECT_EQ(after.rate[i], c.rate);
            EXPECT_EQ(after.vel[i][0], c.velocityAt0.value_or(c.velocity.value_or(50)));
            EXPECT_EQ(after.vel[i][63], c.velocity.value_or(50));
            EXPECT_EQ(after.pitch[i][0], c.pitchAt0.value_or(c.pitch.value_or(3)));
            EXPECT_EQ(after.pitch[i][63], c.pitch.value_or(3));
            EXPECT_EQ(after.fill[i], c.fill.value_or(0xff00));
            EXPECT_EQ(after.fillAccents[i], c.fillAccents.value_or(0x0f00));
            EXPECT_EQ(after.fillVel[i][0], c.fillVelocityAt0.value_or(c.fillVelocity.value_or(60)));
            EXPECT_EQ(after.fillVel[i][15], c.fillVelocity.value_or(60));
            EXPECT_EQ(after.fillPitch[i][0], c.fillPitchAt0.value_or(c.fillPitch.value_or(-2)));
            EXPECT_EQ(after.fillPitch[i][15], c.fillPitch.value_or(-2));
        }
    }
}

TEST(PatternFunctions, MasksTempoSwingAccentEnabledFillAndTransport)
{
    struct Case
    {
        const char* name;
        const char* function;
        std::vector<juce::var> args;
        std::function<void(NativeRig&, const SequencerSettings& before)> check;
    };
    const auto mutedInstruments = [](NativeRig& rig) {
        int mask = 0;
        for (int instrument = 0; instrument < marrow::instrumentCount; ++instrument)
            if (rig.plain("mute_" + juce::String(marrow::instrumentId(instrument).data())) >= 0.5f)
                mask |= 1 << instrument;
        return mask;
    };
    const Case cases[] = {
        {"mutes 384: the closed and the open hat", "seqMutes", args({384}),
         [&](NativeRig& rig, const SequencerSettings&) {
             EXPECT_EQ(mutedInstruments(rig), 384);
             EXPECT_EQ(rig.processor().currentMutes(), (1 << 7) | (1 << 8));
         }},
        {"mute bits above 10 are ignored", "seqMutes", args({1 | 2048 | 4096}),
         [&](NativeRig& rig, const SequencerSettings&) { EXPECT_EQ(mutedInstruments(rig), 1); }},
        {"mutes without an argument change nothing",
         "seqMutes",
         {},
         [&](NativeRig& rig, const SequencerSettings&) { EXPECT_EQ(mutedInstruments(rig), 0); }},
        {"solo the crash (instrument 9): lane 10", "seqSolos", args({512}),
         [](NativeRig& rig, const SequencerSettings&) { EXPECT_EQ(rig.processor().settingsCopy().solos, 1 << 10); }},
        {"tempo 500 stores 300", "seqBpm", args({500}),
         [](NativeRig& rig, const SequencerSettings&) { EXPECT_EQ(rig.processor().settingsCopy().bpm, 300.0); }},
        {"tempo 97.5", "seqBpm", args({97.5}),
         [](NativeRig& rig, const SequencerSettings&) { EXPECT_EQ(rig.processor().settingsCopy().bpm, 97.5); }},
        {"tempo without an argument stays",
         "seqBpm",
         {},
         [](NativeRig& rig, const SequencerSettings& before) {
             EXPECT_EQ(rig.processor().settingsCopy().bpm, before.bpm);
         }},
        {"swing 0.2 stores 0.5", "seqSwing", args({0.2}),
         [](NativeRig& rig, const SequencerSettings&) { EXPECT_EQ(rig.processor().settingsCopy().swing, 0.5); }},
        {"swing 0.66", "seqSwing", args({0.66}),
         [](NativeRig& rig, const SequencerSettings&) { EXPECT_EQ(rig.processor().settingsCopy().swing, 0.66); }},
        {"accent 1.5 stores 1", "seqAccent", args({1.5}),
         [](NativeRig& rig, const SequencerSettings&) { EXPECT_EQ(rig.processor().settingsCopy().accentAmount, 1.0); }},
        {"disabled", "seqEnabled", args({false}),
         [](NativeRig& rig, const SequencerSettings&) { EXPECT_FALSE(rig.processor().settingsCopy().enabled); }},
        {"fill every 3 bars selects Off", "fillEvery", args({3}),
         [](NativeRig& rig, const SequencerSettings&) { EXPECT_EQ(rig.plain("fill_every"), 0.0f); }},
        {"fill every 16 bars selects the fifth option", "fillEvery", args({16}),
         [](NativeRig& rig, const SequencerSettings&) { EXPECT_EQ(rig.plain("fill_every"), 4.0f); }},
        {"a fill request counts once",
         "fillPress",
         {},
         [](NativeRig& rig, const SequencerSettings& before) {
             EXPECT_EQ(rig.processor().settingsCopy().fillRequestCounter, before.fillRequestCounter + 1);
         }},
        {"\"play\" starts", "transport", args({"play"}),
         [](NativeRig& rig, const SequencerSettings& before) {
             const auto after = rig.processor().settingsCopy();
             EXPECT_TRUE(after.playRequest);
             EXPECT_EQ(after.startCounter, before.startCounter + 1);
         }},
        {"\"Play\" stops: the comparison is exact", "transport", args({"Play"}),
         [](NativeRig& rig, const SequencerSettings& before) {
             const auto after = rig.processor().settingsCopy();
             EXPECT_FALSE(after.playRequest);
             EXPECT_EQ(after.startCounter, before.startCounter + 1);
         }},
        {"transport without an argument does nothing",
         "transport",
         {},
         [](NativeRig& rig, const SequencerSettings& before) { EXPECT_EQ(rig.processor().settingsCopy(), before); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NativeRig rig;
        const auto before = rig.processor().settingsCopy();
        EXPECT_TRUE(rig.call(c.function, c.args).isVoid());
        c.check(rig, before);
    }
}

TEST(PatternFunctions, AuditionPlaysTheInstrumentsEngineSlotOnce)
{
    struct Case
    {
        juce::var instrument;
        int slot;
    };
    // Instruments 7 and 8 trade places, and 10 goes to slot 9. Numbers outside 0 to 10 are limited
    // first, so 40 becomes 10 and then slot 9, and -5 becomes 0. The text "10" is read as a
    // number.
    const Case cases[] = {{7, 8}, {8, 7}, {0, 0}, {-5, 0}, {40, 9}, {"10", 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.instrument.toString());
        NativeRig rig;
        // Taking the mask also clears it, so hits from before the call cannot be counted as the
        // audition.
        rig.processor().takeHitMask();
        EXPECT_TRUE(rig.call("audition", {c.instrument}).isVoid());
        // The request is played while audio is rendered, so the mask is read only afterwards.
        rig.rig.render(512);
        EXPECT_EQ(rig.processor().takeHitMask(), 1 << c.slot);
        // The mask was emptied by the read above. A second render that leaves it at 0 shows that
        // the request was used up and not played again.
        rig.rig.render(512);
        EXPECT_EQ(rig.processor().takeHitMask(), 0) << "played once";
    }
}
