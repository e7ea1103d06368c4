// Sound locks: a hit that starts with other values of its instrument's
// parameters, and the knob values that come back for the next hit, measured
// on the rendered output against an engine whose knobs were really turned.

#include "VoiceMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace marrow;

namespace
{
constexpr int lowTom = 2;
constexpr int midTom = 3;
constexpr int hitFrames = 26000; // long enough for the delay's first echo

// The same short recording in every sample player, kept for the whole run.
const std::vector<float>& recording()
{
    // Built on the first call and shared afterwards, so the engines a test compares are all given
    // the same samples and a difference in their output can't come from the recording.
    static const std::vector<float> sample = [] {
        std::vector<float> x(static_cast<size_t>(framesIn(300)));
        // A phase step of 0.07 radians gives a period of about 90 frames, and the exponential
        // falls to 1/e after 2500 frames, so this is a tone that fades steadily.
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(std::sin(0.07 * static_cast<double>(i))
                                      * std::exp(-0.0004 * static_cast<double>(i)));
        return x;
    }();
    return sample;
}

// A player without a sample stays silent, so the cases on slots 7 to 10 could show no audible
// difference without this step. Engines that are compared bit for bit must all be built here to
// start from the same state.
std::unique_ptr<SoundEngine> makeLockEngine()
{
    auto engine = makeEngine();
    for (int player = 0; player < samplePlayerCount; ++player)
        SoundEngine::setSample(*engine, player, recording().data(), static_cast<int32_t>(recording().size()));
    return engine;
}

// Both channels of the main output, interleaved, for the next `frames` frames.
std::vector<float> renderMain(SoundEngine& engine, int frames)
{
    // With no slot buffer and a mask of 0, only the main mix is read. Keeping both channels lets a
    // pan lock show up, and it makes the result 2 * frames values long, which matters when a part
    // of it is cut out.
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    SoundEngine::render(engine, left.data(), right.data(), nullptr, 0, frames);
    std::vector<float> out;
    out.reserve(2 * left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

// The two arguments must be different vectors, because insert may not take its range from the
// vector it grows.
void append(std::vector<float>& to, const std::vector<float>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// The key is not checked here. A test that depends on the parameter existing has to assert isValid
// itself, as LockedHit does.
SoundLock lockOf(std::string_view key, float value)
{
    return {SoundEngine::findParameter(key), value};
}

float knobOf(const SoundEngine& engine, std::string_view key)
{
    // NaN compares unequal to everything, so if the call leaves the value unwritten, a caller's
    // own EXPECT_EQ fails as well instead of matching by chance.
    float value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SoundEngine::getParameter(engine, key, value)) << key;
    return value;
}

// In a Sequence the slot here is not read, since the hit uses the slot of its Move. There, an
// empty key stands for a lock without a parameter.
struct LockCase
{
    int slot;
    const char* key;
    float value; // physical
};

// GoogleTest finds this by argument-dependent lookup and prints the case readably in failure
// messages, so it has to stay in the same namespace as the type.
std::ostream& operator<<(std::ostream& out, const LockCase& c)
{
    return out << c.key << "=" << c.value;
}

class LockedHit : public testing::TestWithParam<LockCase>
{};

// Locked: a hit with the lock, then one without. Turned: the knob set to the
// locked value, a hit, the knob back, a hit. The two must sound the same to
// the last bit, and the lock must make a difference at all.
TEST_P(LockedHit, SoundsLikeTheKnobAtThatValueAndTheNextHitLikeTheKnob)
{
    const auto& c = GetParam();
    auto locked = makeLockEngine();
    auto turned = makeLockEngine();
    // The control: it is never locked or turned, and shows what the hit sounds like without the
    // lock.
    auto plain = makeLockEngine();
    const float knob = knobOf(*locked, c.key);

    const SoundLock lock = lockOf(c.key, c.value);
    // Stops here on a misspelt key, which would otherwise surface only later as a lock that
    // changes nothing audible.
    ASSERT_TRUE(lock.parameter.isValid());
    SoundEngine::trigger(*locked, c.slot, 100, 1.0f, {&lock, 1});
    std::vector<float> lockedOut = renderMain(*locked, hitFrames);
    EXPECT_EQ(knobOf(*locked, c.key), knob) << "the knob reads its own value while the lock sounds";
    // No reset comes between the hits, so what still rings from the first one runs into the second
    // render and has to match as well.
    SoundEngine::trigger(*locked, c.slot, 100, 1.0f);
    append(lockedOut, renderMain(*locked, hitFrames));

    SoundEngine::setParameter(*turned, c.key, c.value);
    SoundEngine::trigger(*turned, c.slot, 100, 1.0f);
    std::vector<float> turnedOut = renderMain(*turned, hitFrames);
    // The knob goes back only after the first hit has been rendered. Some parameters, such as a
    // drive, are read while the hit sounds, so an earlier move would alter the very sound the lock
    // is compared with.
    SoundEngine::setParameter(*turned, c.key, knob);
    SoundEngine::trigger(*turned, c.slot, 100, 1.0f);
    append(turnedOut, renderMain(*turned, hitFrames));

    SoundEngine::trigger(*plain, c.slot, 100, 1.0f);
    const std::vector<float> plainOut = renderMain(*plain, hitFrames);

    EXPECT_EQ(firstDifference(lockedOut, turnedOut), -1);
    // The first 2 * hitFrames values are 26000 frames of two channels, which is the locked hit
    // alone and as long as plainOut.
    EXPECT_NE(firstDifference(plainOut, std::vector<float>(lockedOut.begin(), lockedOut.begin() + 2 * hitFrames)), -1)
        << "the lock changes nothing audible";
    // The second hit came without locks, so no slot may still be holding knob values back.
    EXPECT_EQ(locked->heldSlots, 0u);
}

// The key becomes the test's name, so each key may appear once and may contain only letters,
// digits and underscores. Each value must differ audibly from the knob's initial one, or the
// comparison with the plain engine fails.
INSTANTIATE_TEST_SUITE_P(EveryKindOfParameter, LockedHit,
                         testing::Values(LockCase{0, "bd_c_tune", 24.0f}, LockCase{0, "bd_c_decay", 300.0f},
                                         LockCase{0, "bd_c_pan", -1.0f}, LockCase{0, "bd_c_dist_type", 5.0f},
                                         LockCase{1, "sd_c_tune", 300.0f}, LockCase{1, "sd_c_snappy", 0.0f},
                                         LockCase{1, "sd_c_rev", 0.8f}, LockCase{2, "lt_c_tune", 136.0f},
                                         LockCase{3, "mt_c_decay", 300.0f}, LockCase{4, "ht_c_level", 0.2f},
                                         LockCase{5, "rs_tune", 900.0f}, LockCase{5, "rs_dist_type", 3.0f},
                                         LockCase{6, "hc_decay", 40.0f}, LockCase{6, "hc_dly", 0.7f},
                                         LockCase{7, "ohh_pitch", 1.5f}, LockCase{8, "chh_decay", 20.0f},
                                         LockCase{9, "rc_volume", 0.1f}, LockCase{10, "cr_drive", 4.0f}),
                         [](const testing::TestParamInfo<LockCase>& row) { return std::string(row.param.key); });

TEST(SoundLocks, ALockedTuneIsHeardOnItsHitAloneByZeroCrossings)
{
    auto engine = makeVoiceEngine({{"lt_c_sweep_depth", 1.0f}, {"lt_c_attack", 0.0f}});
    // The unlocked tune is 68, so 136 is one octave up. A lock that leaked into the next hit would
    // measure 136 there instead of 68.
    const SoundLock octave = lockOf("lt_c_tune", 136.0f);
    SoundEngine::trigger(*engine, lowTom, 127, 1.0f, {&octave, 1});
    const auto locked = renderSlot(*engine, lowTom, framesIn(600));
    SoundEngine::trigger(*engine, lowTom, 127, 1.0f);
    const auto next = renderSlot(*engine, lowTom, framesIn(600));

    EXPECT_NEAR(frequencyOf(upwardCrossings(locked, 200, 600)), 136.0, 0.05);
    EXPECT_NEAR(frequencyOf(upwardCrossings(next, 200, 600)), 68.0, 0.05);
}

// Sequences of hits and knob moves, played once with locks and once with the
// knobs turned by hand at the same moments.
struct Move
{
    enum Kind
    {
        hit,    // trigger `slot` with `locks`
        knob,   // the locked engine's knob of `key` goes to `value` while a lock holds it
        render, // render `frames`
    } kind;
    int slot = 0;
    std::vector<LockCase> locks;    // what the locked engine's hit locks
    std::vector<LockCase> turnedTo; // the knobs the turned engine sets before that hit
    const char* key = "";
    float value = 0.0f;
    int frames = 0;
};

struct Sequence
{
    const char* name;
    std::vector<Move> moves;
};

std::ostream& operator<<(std::ostream& out, const Sequence& s)
{
    return out << s.name;
}

// The two lists differ once a lock ends. The locked engine restores its knob by itself, while the
// turned one must be told: a hit with no locks after a locked decay needs lt_c_decay set back to
// 1700 in turnedTo.
Move hitWith(int slot, std::vector<LockCase> locks, std::vector<LockCase> turnedTo)
{
    return {Move::hit, slot, std::move(locks), std::move(turnedTo)};
}

Move knobTo(const char* key, float value)
{
    // These helpers fill Move by position, so reordering its fields means changing all three.
    return {Move::knob, 0, {}, {}, key, value};
}

Move renderFor(int frames)
{
    return {Move::render, 0, {}, {}, "", 0.0f, frames};
}

class LockSequence : public testing::TestWithParam<Sequence>
{};

TEST_P(LockSequence, PlaysAsTheKnobsTurnedByHand)
{
    auto locked = makeLockEngine();
    auto turned = makeLockEngine();
    std::vector<float> lockedOut, turnedOut;
    for (const Move& move : GetParam().moves)
    {
        switch (move.kind)
        {
        case Move::hit:
        {
            // This list lives only until the end of the case, while the hit it belongs to is
            // rendered by later moves.
            std::vector<SoundLock> locks;
            for (const LockCase& l : move.locks)
                locks.push_back({l.key[0] == '\0' ? EngineParameter{} : SoundEngine::findParameter(l.key), l.value});
            SoundEngine::trigger(*locked, move.slot, 110, 1.0f, locks);
            for (const LockCase& l : move.turnedTo)
                SoundEngine::setParameter(*turned, l.key, l.value);
            SoundEngine::trigger(*turned, move.slot, 110, 1.0f);
            break;
        }
        case Move::knob:
            // Only the locked engine's knob moves here. The turned engine gets the new value
            // through turnedTo at the next hit, because moving it now would change the sound in
            // progress. The knob must read back its new value even while the lock holds the old
            // one.
            SoundEngine::setParameter(*locked, move.key, move.value);
            EXPECT_EQ(knobOf(*locked, move.key), move.value) << move.key;
            break;
        case Move::render:
            append(lockedOut, renderMain(*locked, move.frames));
            append(turnedOut, renderMain(*turned, move.frames));
            break;
        }
    }
    EXPECT_EQ(firstDifference(lockedOut, turnedOut), -1);
}

// As a lock's value this is unusable, and the hit must play as if that lock had not been given.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// In the first sequence the third hit locks only the decay, so the tune must fall back from 120 to
// the knob's 68 while the decay goes from 200 to 500. The last hit has no locks and returns the
// decay to 1700. The renders between hits are short, so the knobs are swapped close behind the
// previous hit.
INSTANTIATE_TEST_SUITE_P(
    Sequences, LockSequence,
    testing::Values(
        Sequence{"twoLockedHitsThenTheKnob",
                 {hitWith(lowTom, {{lowTom, "lt_c_tune", 90.0f}}, {{lowTom, "lt_c_tune", 90.0f}}), renderFor(3000),
                  hitWith(lowTom, {{lowTom, "lt_c_tune", 120.0f}, {lowTom, "lt_c_decay", 200.0f}},
                          {{lowTom, "lt_c_tune", 120.0f}, {lowTom, "lt_c_decay", 200.0f}}),
                  renderFor(3000),
                  hitWith(lowTom, {{lowTom, "lt_c_decay", 500.0f}},
                          {{lowTom, "lt_c_tune", 68.0f}, {lowTom, "lt_c_decay", 500.0f}}),
                  renderFor(3000), hitWith(lowTom, {}, {{lowTom, "lt_c_decay", 1700.0f}}), renderFor(6000)}},
        // A drive read while the hit sounds stays locked when its knob moves;
        // the next unlocked hit plays the knob where it now stands.
        Sequence{"knobMovedDuringALockedHit",
                 {hitWith(10, {{10, "cr_drive", 4.0f}}, {{10, "cr_drive", 4.0f}}), renderFor(2000),
                  knobTo("cr_drive", 2.5f), renderFor(2000), hitWith(10, {}, {{10, "cr_drive", 2.5f}}),
                  renderFor(4000)}},
        Sequence{"anotherSlotsHitLeavesTheLockAlone",
                 {hitWith(lowTom, {{lowTom, "lt_c_pan", 1.0f}}, {{lowTom, "lt_c_pan", 1.0f}}), renderFor(2000),
                  hitWith(midTom, {}, {}), renderFor(2000), hitWith(lowTom, {}, {{lowTom, "lt_c_pan", 0.0f}}),
                  renderFor(4000)}},
        Sequence{"theFirstOfARepeatedLockCountsAndBrokenOnesAreSkipped",
                 {hitWith(lowTom,
                          {{lowTom, "lt_c_tune", 100.0f},
                           {lowTom, "lt_c_tune", 40.0f},
                           {lowTom, "", 3.0f},
                           {lowTom, "lt_c_decay", nan}},
                          {{lowTom, "lt_c_tune", 100.0f}}),
                  renderFor(3000), hitWith(lowTom, {}, {{lowTom, "lt_c_tune", 68.0f}}), renderFor(3000)}},
        Sequence{"aHitWithAnUnusableLockPutsTheKnobBack",
                 {hitWith(0, {{0, "bd_c_decay", 200.0f}}, {{0, "bd_c_decay", 200.0f}}), renderFor(3000),
                  hitWith(0, {{0, "bd_c_decay", nan}}, {{0, "bd_c_decay", 1380.0f}}), renderFor(6000)}}),
    [](const testing::TestParamInfo<Sequence>& row) { return std::string(row.param.name); });

TEST(SoundLocks, KnobsTurnedWhileHeldAreStoredWithTheirClamp)
{
    auto engine = makeEngine();
    const SoundLock lock = lockOf("rs_dist_type", 2.0f);
    SoundEngine::trigger(*engine, 5, 100, 1.0f, {&lock, 1});
    SoundEngine::setParameter(*engine, "rs_dist_type", 9.0f); // the knob, clamped to 6
    SoundEngine::setParameter(*engine, "cr_pan", 0.5f);       // not held: stored at once

    // getParameter answers with the knob, 6, while the instrument's settings hold what the hit
    // plays, 2. The next hit without a lock brings the two together.
    EXPECT_EQ(knobOf(*engine, "rs_dist_type"), 6.0f);
    EXPECT_EQ(engine->rimShot.settings.distType, 2.0f) << "the locked hit keeps its value";
    SoundEngine::trigger(*engine, 5, 100, 1.0f);
    EXPECT_EQ(engine->rimShot.settings.distType, 6.0f);
    // Pan is stored in steps of 1/127 of its range: 0.5 lies at position 95.25, which becomes 95
    // and reads back as about 0.496.
    EXPECT_EQ(knobOf(*engine, "cr_pan"), -1.0f + 2.0f * (95.0f / 127.0f));
}

TEST(SoundLocks, APositionMapsAsTheHostsKnobWouldWithoutMovingIt)
{
    // The positions include a fractional one and two outside 0 to 127, so both routes must round
    // and limit them alike.
    for (const char* key : {"bd_c_tune", "hc_decay", "ohh_pitch", "sd_c_pan", "rs_dist_type", "master_dist"})
        for (const float position : {0.0f, 33.4f, 64.0f, 127.0f, 140.0f, -3.0f})
        {
            auto byPosition = makeEngine();
            SoundEngine::setParameterPosition(*byPosition, key, position);
            auto byValue = makeEngine();
            const auto untouched = snapshotOf(*byValue);
            const float value = SoundEngine::valueOfPosition(SoundEngine::findParameter(key), position);
            EXPECT_TRUE(sameBytes(*byValue, *untouched));
            // The computed value passes through setParameter's own rounding and must still land
            // exactly where setting the position directly does.
            SoundEngine::setParameter(*byValue, key, value);
            EXPECT_EQ(valueOf(*byValue, key), valueOf(*byPosition, key)) << key << " " << position;
        }
    // A handle that names no parameter yields 0 whatever the position.
    EXPECT_EQ(SoundEngine::valueOfPosition(EngineParameter{}, 64.0f), 0.0f);
}
} // namespace
