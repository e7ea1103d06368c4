/*
 * Checks the sequencer's records and the code that carries them: how values are brought into
 * range, how records cross a mirror, what the store publishes, and how mutes and the fill period
 * reach parameters. The range tests share one shape: a case damages a default record, normalise
 * repairs it, and the result must equal a second default record with the expected values written
 * in. The mirror test sends randomly filled records through and reads them back. The store tests
 * compare edit copies and publication counts around each operation, and the parameter tests use a
 * fake that logs its changes.
 */
#include "processor/MuteParameters.h"
#include "sequencer/PatternStore.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using marrow::Pattern;
using marrow::SequencerSettings;
using marrow::Song;

namespace
{

// NaN compares false with every number, so a clamp built on comparisons can let it through. The
// settings cases expect a fixed fallback value instead.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Infinities are not clamped to the nearer end either: a tempo of -inf must become 120, whereas 0
// becomes 30.
constexpr double inf = std::numeric_limits<double>::infinity();

// Whole records are compared, so a row also fails when normalise changes a field that the row does
// not list.
struct NormaliseCase
{
    const char* name;
    std::function<void(Pattern&)> set;
    std::function<void(Pattern&)> expect; // applied to a default pattern
};

// GoogleTest uses this to print the parameter of a failed test; without it, it would fall back to
// dumping the object's bytes.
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

    // Reports a bare true or false, so a failure shows the case's name but not which field
    // differs.
    EXPECT_TRUE(actual == expected);
}

// The ranges that hold after normalise: length 1 to 64, rate 0 to 5, velocity 1 to 127, pitch -24
// to 24, timing -12 to 12, and probability up to 100 with 0 left alone. Main rows and fill rows
// follow the same rules, so several cases touch both.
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
                          // An accent survives only where its step is on: 0b1100 and 0b0110 share
                          // bit 2, which leaves 0b0100.
                          p.accents[2] = 0b1100;
                      },
                      [](Pattern& p) {
                          p.steps[2] = 0b0110;
                          p.accents[2] = 0b0100;
                      }},
        NormaliseCase{"fillAccentsWithinFill",
                      [](Pattern& p) {
                          p.fill[2] = 0x00F0;
                          // 0xFF10 overlaps the fill row 0x00F0 in bit 4 alone, so 0x0010 remains.
                          p.fillAccents[2] = 0xFF00 | 0x0010;
                      },
                      [](Pattern& p) {
                          p.fill[2] = 0x00F0;
                          p.fillAccents[2] = 0x0010;
                      }},
        NormaliseCase{"velocities",
                      [](Pattern& p) {
                          // A velocity of 0 is raised to 1 rather than switching the step off; the
                          // step masks alone say which steps are on.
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
                          p.pitch[2][5] = 100;
                          // The lowest value the signed byte can hold. Its magnitude, 128, does
                          // not fit the same type, so the clamp has to cope with this end as well.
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
        NormaliseCase{"probabilityAbove100", [](Pattern& p) { p.details[3][9].probability = 101; },
                      [](Pattern& p) { p.details[3][9].probability = 100; }},
        NormaliseCase{"probabilityZeroKept", [](Pattern& p) { p.fillDetails[3][9].probability = 0; },
                      [](Pattern& p) { p.fillDetails[3][9].probability = 0; }},
        NormaliseCase{"ratchetCounts",
                      [](Pattern& p) {
                          // The low four bits hold the count, the bits from 4 up a second value. A
                          // count that is not accepted, such as 5 or 0, falls back to 1 and not to
                          // the nearest accepted one.
                          p.details[0][0].ratchet = 5;
                          p.details[0][1].ratchet = 0;
                          p.details[0][2].ratchet = 8 | (2 << 4);
                          // The two parts are repaired separately: the count 3 stays, while an
                          // upper value of 3 is reset to 0. The upper values 2 and 1 in the
                          // neighbouring rows are kept.
                          p.details[0][3].ratchet = 3 | (3 << 4);
                          p.fillDetails[0][4].ratchet = 6 | (1 << 4);
                      },
                      [](Pattern& p) {
                          p.details[0][0].ratchet = 1;
                          p.details[0][1].ratchet = 1;
                          p.details[0][2].ratchet = 8 | (2 << 4);
                          p.details[0][3].ratchet = 3;
                          p.fillDetails[0][4].ratchet = 6 | (1 << 4);
                      }},
        NormaliseCase{"timing",
                      [](Pattern& p) {
                          p.details[6][0].timing = 13;
                          p.details[6][1].timing = -128;
                          // Exactly on the limit, so it must come through unchanged.
                          p.fillDetails[6][2].timing = -12;
                      },
                      [](Pattern& p) {
                          p.details[6][0].timing = 12;
                          p.details[6][1].timing = -12;
                          p.fillDetails[6][2].timing = -12;
                      }},
        NormaliseCase{"locks",
                      [](Pattern& p) {
                          p.details[1][5].locks[0] = 200;
                          p.details[1][5].locks[15] = 127;
                          // The marker for an unlocked parameter must pass the clamp as it is. It
                          // is also the default, so `expect` has no line for it.
                          p.fillDetails[1][5].locks[3] = marrow::notLocked;
                      },
                      [](Pattern& p) {
                          p.details[1][5].locks[0] = 127;
                          p.details[1][5].locks[15] = 127;
                      }}),
    [](const testing::TestParamInfo<NormaliseCase>& row) {
        // GoogleTest accepts only letters, digits and underscores in the name of a parameterised
        // test, and the names within one instantiation must be unique.
        std::string name = row.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

struct SettingsCase
{
    const char* name;
    std::function<void(SequencerSettings&)> set;
    std::function<void(SequencerSettings&)> expect; // applied to default settings
};

std::ostream& operator<<(std::ostream& out, const SettingsCase& row)
{
    return out << row.name;
}

class NormaliseSettings : public testing::TestWithParam<SettingsCase>
{};

TEST_P(NormaliseSettings, ClampsInsteadOfRejecting)
{
    SequencerSettings actual;
    GetParam().set(actual);
    marrow::normalise(actual);

    SequencerSettings expected;
    GetParam().expect(expected);

    EXPECT_TRUE(actual == expected);
}

// Three kinds of repair appear here. Finite numbers go to the nearer end of their range, NaN and
// infinities go to a fixed value, and choices outside the known set go to a fixed member: a fill
// period of 3 becomes 0, and unknown enum values become `bar` and `internal`. The slot is a
// number, so 16 becomes 15 and -1 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Fields, NormaliseSettings,
    testing::Values(
        SettingsCase{"masks",
                     [](SequencerSettings& s) {
                         s.mutes = 0xFFFF;
                         // Bits 15, 11 and 0 are set; the masks keep bits 0 to 10, one for each
                         // lane, so only bit 0 is left.
                         s.solos = 0x8801;
                     },
                     [](SequencerSettings& s) {
                         s.mutes = 0x7FF;
                         s.solos = 0x001;
                     }},
        SettingsCase{"bpm0", [](SequencerSettings& s) { s.bpm = 0.0; }, [](SequencerSettings& s) { s.bpm = 30.0; }},
        SettingsCase{"bpm1000", [](SequencerSettings& s) { s.bpm = 1000.0; },
                     [](SequencerSettings& s) { s.bpm = 300.0; }},
        SettingsCase{"bpmNaN", [](SequencerSettings& s) { s.bpm = nan; }, [](SequencerSettings& s) { s.bpm = 120.0; }},
        SettingsCase{"bpmInfinite", [](SequencerSettings& s) { s.bpm = -inf; },
                     [](SequencerSettings& s) { s.bpm = 120.0; }},
        SettingsCase{"swing0.9", [](SequencerSettings& s) { s.swing = 0.9; },
                     [](SequencerSettings& s) { s.swing = 0.75; }},
        SettingsCase{"swing0.2", [](SequencerSettings& s) { s.swing = 0.2; },
                     [](SequencerSettings& s) { s.swing = 0.5; }},
        SettingsCase{"swingNaN", [](SequencerSettings& s) { s.swing = nan; },
                     [](SequencerSettings& s) { s.swing = 0.5; }},
        SettingsCase{"swingInfinite", [](SequencerSettings& s) { s.swing = inf; },
                     [](SequencerSettings& s) { s.swing = 0.5; }},
        SettingsCase{"swingKept", [](SequencerSettings& s) { s.swing = 0.66; },
                     [](SequencerSettings& s) { s.swing = 0.66; }},
        SettingsCase{"accentAmountNaN", [](SequencerSettings& s) { s.accentAmount = nan; },
                     [](SequencerSettings& s) { s.accentAmount = 0.5; }},
        SettingsCase{"accentAmount2", [](SequencerSettings& s) { s.accentAmount = 2.0; },
                     [](SequencerSettings& s) { s.accentAmount = 1.0; }},
        SettingsCase{"accentAmountNegative", [](SequencerSettings& s) { s.accentAmount = -1.0; },
                     [](SequencerSettings& s) { s.accentAmount = 0.0; }},
        SettingsCase{"fillEvery3", [](SequencerSettings& s) { s.fillEvery = 3; },
                     [](SequencerSettings& s) { s.fillEvery = 0; }},
        SettingsCase{"fillEvery8", [](SequencerSettings& s) { s.fillEvery = 8; },
                     [](SequencerSettings& s) { s.fillEvery = 8; }},
        SettingsCase{"slotAbove15", [](SequencerSettings& s) { s.current = 16; },
                     [](SequencerSettings& s) { s.current = 15; }},
        SettingsCase{"slotNegative", [](SequencerSettings& s) { s.current = -1; },
                     [](SequencerSettings& s) { s.current = 0; }},
        SettingsCase{"unknownSwitchMode", [](SequencerSettings& s) { s.switchMode = marrow::SwitchMode{7}; },
                     [](SequencerSettings& s) { s.switchMode = marrow::SwitchMode::bar; }},
        SettingsCase{"unknownSync", [](SequencerSettings& s) { s.sync = marrow::SyncSource{9}; },
                     [](SequencerSettings& s) { s.sync = marrow::SyncSource::internal; }}),
    [](const testing::TestParamInfo<SettingsCase>& row) {
        // Needed for names such as swing0.9, which becomes swing0_9.
        std::string name = row.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

struct SongCase
{
    const char* name;
    std::function<void(Song&)> set;
    std::function<void(Song&)> expect; // applied to the empty song
};

std::ostream& operator<<(std::ostream& out, const SongCase& row)
{
    return out << row.name;
}

class NormaliseSong : public testing::TestWithParam<SongCase>
{};

TEST_P(NormaliseSong, ClampsInsteadOfRejecting)
{
    Song actual;
    GetParam().set(actual);
    marrow::normalise(actual);

    Song expected;
    GetParam().expect(expected);

    EXPECT_TRUE(actual == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, NormaliseSong,
    testing::Values(SongCase{"countAbove64", [](Song& s) { s.count = 65; }, [](Song& s) { s.count = 64; }},
                    SongCase{"countNegative", [](Song& s) { s.count = -2; }, [](Song& s) { s.count = 0; }},
                    SongCase{"entries",
                             [](Song& s) {
                                 s.count = 3;
                                 // Both fields are out of range, one too high and one too low: the
                                 // first is limited to 0 to 15, the second to 1 to 99.
                                 s.entries[0] = {16, 0};
                                 s.entries[1] = {15, 100};
                                 s.entries[2] = {4, 99};
                             },
                             [](Song& s) {
                                 s.count = 3;
                                 s.entries[0] = {15, 1};
                                 s.entries[1] = {15, 99};
                                 s.entries[2] = {4, 99};
                             }},
                    SongCase{"entriesPastTheCountReset",
                             [](Song& s) {
                                 s.count = 1;
                                 s.entries[0] = {2, 3};
                                 // Valid in itself, but past the count of 1, so it goes back to
                                 // the default entry. Otherwise two songs with the same entries in
                                 // use could compare unequal.
                                 s.entries[1] = {5, 5};
                             },
                             [](Song& s) {
                                 s.count = 1;
                                 s.entries[0] = {2, 3};
                             }}),
    [](const testing::TestParamInfo<SongCase>& row) { return std::string(row.param.name); });

// The range tests above depend on this: their expected record starts as a default one and is never
// normalised itself, so a default that normalise changed would make unrelated cases fail.
TEST(Normalise, DefaultsAreAlreadyNormal)
{
    Pattern pattern;
    marrow::normalise(pattern);
    EXPECT_TRUE(pattern == Pattern{});
    // Comparing with Pattern{} says nothing about what the defaults are, so these lines pin their
    // values, mostly at the first or last lane, step and lock.
    EXPECT_EQ(pattern.length[0], 16);
    EXPECT_EQ(pattern.rate[10], 3);
    EXPECT_EQ(pattern.vel[10][63], 110);
    EXPECT_EQ(pattern.fillVel[0][15], 110);
    EXPECT_EQ(pattern.details[10][63].probability, 100);
    EXPECT_EQ(pattern.details[10][63].ratchet, 1);
    EXPECT_EQ(pattern.fillDetails[0][15].locks[15], marrow::notLocked);

    SequencerSettings settings;
    marrow::normalise(settings);
    EXPECT_TRUE(settings == SequencerSettings{});
    EXPECT_TRUE(settings.enabled);

    Song song;
    marrow::normalise(song);
    EXPECT_TRUE(song == Song{});
}

// Fills the fields with raw generator output and normalises at the end, so that the result is a
// pattern the store could hold. It uses the generator directly, without standard distributions,
// whose results may differ between library implementations. A field added to Pattern has to be
// filled here too, or the mirror test sees just its default.
Pattern randomPattern(std::mt19937_64& random)
{
    Pattern pattern;
    for (int lane = 0; lane < marrow::laneCount; ++lane)
    {
        const auto l = static_cast<std::size_t>(lane);
        pattern.steps[l] = random();
        pattern.accents[l] = random();
        // Gives 0 to 69, a little beyond both ends: 0 becomes 1, and 65 to 69 become 64.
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
        // The two rows have different lengths and so different array types; pointers to their
        // first elements let one loop serve both. The loop covers the first fillSteps entries of
        // each.
        for (auto* row : {pattern.details[l].data(), pattern.fillDetails[l].data()})
            for (std::size_t s = 0; s < marrow::fillSteps; ++s)
            {
                row[s].probability = static_cast<std::uint8_t>(random());
                row[s].condition = static_cast<std::uint8_t>(random());
                row[s].ratchet = static_cast<std::uint8_t>(random());
                row[s].timing = static_cast<std::int8_t>(random());
                for (auto& lock : row[s].locks)
                    lock = static_cast<std::uint8_t>(random());
            }
        // The loop above stops well before the end of the main row, so the last step gets a value
        // of its own. A mirror that carried too few steps would lose it.
        pattern.details[l][marrow::maxSteps - 1].locks[7] = static_cast<std::uint8_t>(random());
    }
    marrow::normalise(pattern);
    return pattern;
}

SequencerSettings randomSettings(std::mt19937_64& random)
{
    SequencerSettings settings;
    settings.fillRequestCounter = static_cast<std::uint32_t>(random());
    // Gives 0 to 16, of which normalise keeps the supported periods and turns others, such as 3,
    // into 0.
    settings.fillEvery = static_cast<std::int32_t>(random() % 17);
    settings.mutes = static_cast<std::uint16_t>(random());
    settings.solos = static_cast<std::uint16_t>(random());
    // Runs from 20 to 319.99 in hundredths, so both limits, 30 and 300, are crossed at times.
    settings.bpm = 20.0 + static_cast<double>(random() % 30000) / 100.0;
    settings.accentAmount = static_cast<double>(random() % 1000) / 999.0;
    // The largest remainder, 999, adds 999/3996 = 0.25, so the value spans 0.5 to 0.75, the whole
    // permitted range.
    settings.swing = 0.5 + static_cast<double>(random() % 1000) / 3996.0;
    settings.playRequest = (random() & 1) != 0;
    settings.enabled = (random() & 1) != 0;
    settings.startCounter = random();
    settings.seed = random();
    settings.selectCounter = static_cast<std::uint32_t>(random());
    settings.current = static_cast<std::int32_t>(random() % 16);
    settings.switchMode = marrow::SwitchMode{static_cast<unsigned char>(random() % 3)};
    settings.sync = marrow::SyncSource{static_cast<unsigned char>(random() % 4)};
    settings.selectAtOnce = (random() & 1) != 0;
    settings.songMode = (random() & 1) != 0;
    settings.clockOut = (random() & 1) != 0;
    marrow::normalise(settings);
    return settings;
}

Song randomSong(std::mt19937_64& random)
{
    Song song;
    song.count = static_cast<std::int32_t>(random() % 65);
    // Fills entries past the count as well; normalise then resets those, so the song that is
    // returned has defaults there.
    for (auto& entry : song.entries)
        entry = {static_cast<std::uint8_t>(random() % 16), static_cast<std::uint8_t>(1 + random() % 99)};
    song.loop = (random() & 1) != 0;
    marrow::normalise(song);
    return song;
}

// Every field of randomly filled (then normalised) records crosses a mirror
// unchanged, and a read reports the publication it saw.
TEST(RecordMirror, CarriesEveryField)
{
    // A fixed seed makes each run use the same records, so a failing round can be repeated.
    std::mt19937_64 random(20240611);
    // A field that a mirror dropped would read back as its default, and in a single round the
    // random value might happen to equal that default.
    for (int round = 0; round < 50; ++round)
    {
        const Pattern pattern = randomPattern(random);
        marrow::RecordMirror<Pattern> patternMirror;
        patternMirror.publish(pattern);
        Pattern readPattern;
        std::uint64_t publication = 0;
        ASSERT_TRUE(patternMirror.read(readPattern, publication));
        ASSERT_TRUE(readPattern == pattern) << "round " << round;
        EXPECT_EQ(publication, 2u) << "the default, then this one";

        const SequencerSettings settings = randomSettings(random);
        // The record given to the constructor is published at once, so it can be read without a
        // call to publish.
        marrow::RecordMirror<SequencerSettings> settingsMirror(settings);
        SequencerSettings readSettings;
        ASSERT_TRUE(settingsMirror.read(readSettings));
        ASSERT_TRUE(readSettings == settings) << "round " << round;

        const Song song = randomSong(random);
        marrow::RecordMirror<Song> songMirror;
        songMirror.publish(song);
        // The same song again: the number counts calls to publish, not changes in content, so the
        // read below reports 3, with the default as the first.
        songMirror.publish(song);
        Song readSong;
        ASSERT_TRUE(songMirror.read(readSong, publication));
        ASSERT_TRUE(readSong == song) << "round " << round;
        EXPECT_EQ(publication, 3u);
    }
}

// Follows the counter through one sequence: play makes it 1, a second play leaves it, two stops
// make it 3, play 4, replace 5, and two forced plays 6 and 7.
TEST(PatternStore, PlayStopAndReplaceMoveTheStartCounter)
{
    marrow::PatternStore store;
    EXPECT_EQ(store.settingsCopy().startCounter, 0u);

    store.play();
    EXPECT_TRUE(store.settingsCopy().playRequest);
    EXPECT_EQ(store.settingsCopy().startCounter, 1u);

    store.play(); // already playing: no restart
    EXPECT_EQ(store.settingsCopy().startCounter, 1u);

    store.stop();
    store.stop(); // stopping again still counts
    EXPECT_FALSE(store.settingsCopy().playRequest);
    EXPECT_EQ(store.settingsCopy().startCounter, 3u);

    store.play();
    store.requestFill();
    store.requestFill();
    marrow::SequencerContent loaded;
    // The loaded content asks to play and brings counters of its own. None of this may take
    // effect: a replacement stops the transport and goes on from the store's own counts.
    loaded.settings.playRequest = true;
    loaded.settings.startCounter = 99;
    loaded.settings.fillRequestCounter = 7;
    loaded.settings.bpm = 0.0;
    store.replace(loaded);

    const SequencerSettings now = store.settingsCopy();
    EXPECT_FALSE(now.playRequest);
    // The store's own 4 plus one for the replacement, not the loaded 99.
    EXPECT_EQ(now.startCounter, 5u);
    // The two requests made above, not the loaded 7.
    EXPECT_EQ(now.fillRequestCounter, 2u);
    EXPECT_EQ(now.bpm, 30.0);

    store.play(true); // asked to restart while the request is on
    EXPECT_EQ(store.settingsCopy().startCounter, 6u);
    // The request is already on, where a plain play() changes nothing; with true the counter still
    // moves.
    store.play(true);
    EXPECT_EQ(store.settingsCopy().startCounter, 7u);
}

// Unlike replace, applying a preset leaves the transport running, so a new sound can be chosen
// while playing.
TEST(PatternStore, PresetKeepsTransportFillRequestsAndSync)
{
    marrow::PatternStore store;
    store.play();
    store.requestFill();
    // Both differ from the values that the preset carries, so the checks below can tell which side
    // won.
    store.editSettings([](SequencerSettings& s) {
        s.sync = marrow::SyncSource::host;
        s.clockOut = true;
    });

    marrow::SequencerContent preset;
    // Goes into slot 3, which the preset also selects; copy() below returns the selected slot and
    // therefore shows these steps.
    preset.pattern(3).steps[0] = 0xF;
    preset.settings.current = 3;
    preset.settings.playRequest = false;
    preset.settings.startCounter = 42;
    preset.settings.fillRequestCounter = 9;
    preset.settings.enabled = false;
    preset.settings.swing = 0.9;
    preset.settings.sync = marrow::SyncSource::internal;
    preset.settings.clockOut = false;
    store.applyFromPreset(preset);

    const SequencerSettings now = store.settingsCopy();
    EXPECT_TRUE(now.playRequest);
    // Still 1 from the play() above: the preset's 42 is ignored, and applying it does not count as
    // a restart.
    EXPECT_EQ(now.startCounter, 1u);
    EXPECT_EQ(now.fillRequestCounter, 1u);
    EXPECT_EQ(now.sync, marrow::SyncSource::host);
    EXPECT_TRUE(now.clockOut);
    EXPECT_EQ(store.copy().steps[0], 0xFu);
    EXPECT_FALSE(now.enabled); // everything else comes from the preset
    // The preset's 0.9 was limited on the way in, so content from a preset is normalised like an
    // edit.
    EXPECT_EQ(now.swing, 0.75);
    EXPECT_EQ(now.current, 3);
    EXPECT_TRUE(now.selectAtOnce) << "a preset's pattern takes over at once";
}

// Each operation publishes the normalised edit copy of what it changed, and
// nothing else: one slot, the settings or the song.
TEST(PatternStore, EveryOperationPublishesWhatItChanged)
{
    marrow::PatternStore store;
    // Makes 5 the selected slot, the one that edit() changes without being told a slot.
    store.select(5);

    // What one operation should publish. A slot of -1 matches no index in the loop below, so every
    // slot must then keep its count.
    struct Operation
    {
        const char* name;
        std::function<void()> run;
        int slot;      // the slot it publishes, -1 for none
        bool settings; // whether it publishes the settings
        bool song;
    };
    // The rows share one store and run in this order. The edit needs slot 5 selected, so it comes
    // before select(2), and duplicateSlot(5) runs while slot 6 is the one it fills.
    const Operation operations[] = {
        {"edit",
         [&] {
             store.edit([](Pattern& p) {
                 p.length[1] = 0;
                 p.vel[1][1] = 0;
             });
         },
         5, false, false},
        {"editSlot", [&] { store.editSlot(9, [](Pattern& p) { p.rate[0] = 7; }); }, 9, false, false},
        {"play", [&] { store.play(); }, -1, true, false},
        {"requestFill", [&] { store.requestFill(); }, -1, true, false},
        {"editSettings", [&] { store.editSettings([](SequencerSettings& s) { s.bpm = nan; }); }, -1, true, false},
        {"stop", [&] { store.stop(); }, -1, true, false},
        {"select", [&] { store.select(2); }, -1, true, false},
        {"editSong", [&] { store.editSong([](Song& s) { s.count = 70; }); }, -1, false, true},
        {"clearSlot", [&] { store.clearSlot(9); }, 9, false, false},
        {"duplicateSlot", [&] { EXPECT_EQ(store.duplicateSlot(5), 6); }, 6, false, false},
        {"putSlot", [&] { store.putSlot(12, Pattern{}, "x"); }, 12, false, false},
    };
    for (const auto& operation : operations)
    {
        // The counts are taken afresh before each operation, because the store keeps the
        // publications of the earlier rows.
        std::array<std::uint64_t, marrow::bankSize> slotsBefore{};
        for (int slot = 0; slot < marrow::bankSize; ++slot)
            slotsBefore[static_cast<std::size_t>(slot)] =
                store.mirrors().slots[static_cast<std::size_t>(slot)].publications();
        const auto settingsBefore = store.mirrors().settings.publications();
        const auto songBefore = store.mirrors().song.publications();

        operation.run();

        for (int slot = 0; slot < marrow::bankSize; ++slot)
        {
            const auto& mirror = store.mirrors().slots[static_cast<std::size_t>(slot)];
            // Checks all slots, not just the expected one, so that a needless publication
            // elsewhere fails too.
            EXPECT_EQ(mirror.publications(),
                      slotsBefore[static_cast<std::size_t>(slot)] + (slot == operation.slot ? 1 : 0))
                << operation.name << " slot " << slot;
            // Holds for untouched slots as well: an edit that reached the store's copy without
            // being published would show here as a difference.
            Pattern published;
            ASSERT_TRUE(mirror.read(published));
            EXPECT_TRUE(published == store.slotCopy(slot)) << operation.name << " slot " << slot;
        }
        EXPECT_EQ(store.mirrors().settings.publications(), settingsBefore + (operation.settings ? 1 : 0))
            << operation.name;
        EXPECT_EQ(store.mirrors().song.publications(), songBefore + (operation.song ? 1 : 0)) << operation.name;
        SequencerSettings settings;
        ASSERT_TRUE(store.mirrors().settings.read(settings));
        EXPECT_TRUE(settings == store.settingsCopy()) << operation.name;
        Song song;
        ASSERT_TRUE(store.mirrors().song.read(song));
        EXPECT_TRUE(song == store.songCopy()) << operation.name;
    }
    // The edit wrote 0. The loop has shown that mirror and copy agree, so the mirror holds the
    // repaired 1 too.
    EXPECT_EQ(store.slotCopy(5).length[1], 1) << "normalised before it was published";
    EXPECT_EQ(store.songCopy().count, 64);
}

// Replacing, applying a preset and publishing everything publish every slot,
// the song and the settings.
TEST(PatternStore, WholeReplacementsPublishEverything)
{
    marrow::PatternStore store;
    const std::function<void()> operations[] = {
        [&] { store.replace(marrow::SequencerContent{}); },
        [&] { store.applyFromPreset(marrow::SequencerContent{}); },
        [&] { store.publish(); },
    };
    for (const auto& operation : operations)
    {
        const auto settingsBefore = store.mirrors().settings.publications();
        const auto songBefore = store.mirrors().song.publications();
        // The last slot of the bank stands for all of them: a loop that ended early would miss it
        // first.
        const auto slotBefore = store.mirrors().slots[15].publications();
        operation();
        EXPECT_EQ(store.mirrors().settings.publications(), settingsBefore + 1);
        EXPECT_EQ(store.mirrors().song.publications(), songBefore + 1);
        // Exactly one more, so a replacement may not publish a slot once for its content and again
        // for normalising.
        EXPECT_EQ(store.mirrors().slots[15].publications(), slotBefore + 1);
    }
}

TEST(RateTable, BeatsPerStep)
{
    // Beats per step by rate index: quarters, eighths, eighth triplets, sixteenths, sixteenth
    // triplets and thirty-seconds.
    const double expected[] = {1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
    for (int rate = 0; rate < 6; ++rate)
        EXPECT_DOUBLE_EQ(marrow::beatsPerStep(rate), expected[rate]) << rate;
    // An index outside 0 to 5 takes the nearest end of the table instead of reading past it: -3
    // acts as 0 and 12 as 5.
    EXPECT_DOUBLE_EQ(marrow::beatsPerStep(-3), 1.0);
    EXPECT_DOUBLE_EQ(marrow::beatsPerStep(12), 0.125);
}

TEST(FillEveryTable, OptionsAndBars)
{
    // Options 1 to 4 double the period from 2 to 16 bars. Option 0 and indices outside the list
    // mean no automatic fill.
    const std::pair<int, int> optionToBars[] = {{0, 0}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 0}, {-1, 0}};
    for (auto [option, bars] : optionToBars)
        EXPECT_EQ(marrow::fillEveryBarsForOption(option), bars) << option;

    // The reverse direction, which agrees with the table above for options 0 to 4. A period that
    // is not offered gives option 0 rather than the nearest one, so 3 and 32 both switch fills
    // off.
    const std::pair<int, int> barsToOption[] = {{16, 4}, {8, 3}, {4, 2}, {2, 1}, {0, 0}, {3, 0}, {32, 0}, {-4, 0}};
    for (auto [bars, option] : barsToOption)
        EXPECT_EQ(marrow::fillEveryOptionForBars(bars), option) << bars;
}

// Stands in for a host parameter: normalised value, gestures and changes.
struct FakeParameter
{
    float value = 0.0f;
    int options = 2; // a switch; a choice of five for `fill_every`
    int gesturesBegun = 0;
    int gesturesEnded = 0;
    std::vector<float> changes;
    std::vector<bool> changedWithinGesture;

    float getValue() const { return value; }
    // Spreads the options evenly over 0 to 1: with five, option 3 becomes 3/4 = 0.75; with two, 1
    // becomes 1.
    float convertTo0to1(float plain) const { return plain / static_cast<float>(options - 1); }
    void beginChangeGesture() { ++gesturesBegun; }
    void endChangeGesture() { ++gesturesEnded; }
    void setValueNotifyingHost(float v)
    {
        value = v;
        changes.push_back(v);
        // A gesture is open while more have begun than ended, so this records whether the change
        // fell between the two calls.
        changedWithinGesture.push_back(gesturesBegun > gesturesEnded);
    }
};

TEST(MuteParameters, SetMutesSwitchesOnlyWhatDiffersInCatalogueOrder)
{
    std::array<FakeParameter, marrow::laneCount> parameters{};
    // The functions take the parameters as pointers in catalogue order, while the mask counts
    // engine slots. The two orders differ, which is why slot 8 belongs to index 7 here.
    std::array<FakeParameter*, marrow::laneCount> handles{};
    for (std::size_t i = 0; i < handles.size(); ++i)
        handles[i] = &parameters[i];
    parameters[0].value = 1.0f; // bd muted already
    // Lies above the middle but is not exactly 1, so setMutes must compare the on or off state and
    // not the number.
    parameters[5].value = 0.6f; // rs counts as on

    // Engine slots 0 (bd), 5 (rs), 8 (chh, instrument 7) and 10 (cr, instrument 9).
    const int slotMask = (1 << 0) | (1 << 5) | (1 << 8) | (1 << 10);
    marrow::setMutes<FakeParameter>(slotMask, handles);

    for (int index = 0; index < marrow::laneCount; ++index)
    {
        const auto& parameter = parameters[static_cast<std::size_t>(index)];
        // Slots 0 and 5 are in the mask but already on, so just the parameters for slots 8 and 10
        // are due a change.
        const bool switched = index == 7 || index == 9;
        EXPECT_EQ(parameter.changes, switched ? std::vector<float>{1.0f} : std::vector<float>{}) << index;
        EXPECT_EQ(parameter.changedWithinGesture, switched ? std::vector<bool>{true} : std::vector<bool>{}) << index;
        EXPECT_EQ(parameter.gesturesEnded, parameter.gesturesBegun) << index;
    }
    // Reading goes back from catalogue order to slot order and must return the mask that was set.
    EXPECT_EQ(marrow::currentMutes<FakeParameter>(handles), slotMask);

    marrow::setMutes<FakeParameter>(0, handles);
    // The single entry also shows that the first call sent this parameter nothing: the change from
    // 0.6 to 0 is its first.
    EXPECT_EQ(parameters[5].changes, std::vector<float>{0.0f});
    EXPECT_EQ(marrow::currentMutes<FakeParameter>(handles), 0);
}

TEST(FillEveryParameter, BarsBecomeTheChoiceWithOrWithoutGesture)
{
    // Bars, whether to wrap the change in a gesture, and the value sent. Eight bars are option 3
    // of 0 to 4, hence 0.75; five bars are not offered and give option 0. Quarters are exact in a
    // float, so they can be compared directly.
    const std::tuple<int, bool, float> cases[] = {
        {16, true, 1.0f}, {8, false, 0.75f}, {4, true, 0.5f}, {2, false, 0.25f}, {5, true, 0.0f},
    };
    for (auto [bars, gesture, normalised] : cases)
    {
        FakeParameter fillEvery;
        fillEvery.options = 5;
        // Equals the value for four bars, yet that case expects a change too: setFillEvery sends
        // the value even when it is already set, unlike setMutes.
        fillEvery.value = 0.5f;
        marrow::setFillEvery(fillEvery, bars, gesture);
        EXPECT_EQ(fillEvery.changes, std::vector<float>{normalised}) << bars;
        EXPECT_EQ(fillEvery.changedWithinGesture, std::vector<bool>{gesture}) << bars;
        // Also covers the cases without a gesture, where both counts stay 0.
        EXPECT_EQ(fillEvery.gesturesEnded, fillEvery.gesturesBegun) << bars;
    }
}

} // namespace
