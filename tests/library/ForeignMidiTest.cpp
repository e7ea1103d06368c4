/*
 * Runs a Python script once to write MIDI files into a temporary folder, then imports them one by
 * one and compares the resulting pattern with a table entry. The data flows from generatedFolder()
 * through importMidiPattern() into the checks of the parameterised test, which is instantiated at
 * the end with the expected hits, length, tempo, velocities and pitches. A file may appear in the
 * table more than once, because the import settings in the entry decide which instruments its
 * notes become.
 */
#include "support/ChildRun.h"
#include "support/TempFolder.h"

#include "catalogue/InstrumentTable.h"
#include "library/MidiImport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// MIDI files written by another program (Python's mido, from
// foreign_midi.py) import to the patterns they play.

using namespace marrow;

namespace
{
// The values are row numbers in the imported pattern, so they must match the importer's numbering.
// Row 3 has no name here and is written as a bare number where the tom channels are set.
enum Lane
{
    bd = 0,
    sd = 1,
    lt = 2,
    ht = 4,
    rs = 5,
    hc = 6,
    chh = 7,
    ohh = 8,
    cr = 9,
    rc = 10
};

// The generated files, made once for the whole suite.
const juce::File& generatedFolder()
{
    // Both statics live until the program ends, so the files outlast the individual cases. The
    // folder has to come first, because the script is given its path.
    static const tavrotest::TempFolder folder;
    static const bool made = [] {
        juce::ChildProcess python;
        const juce::StringArray command{TAVRO_SYSTEM_PYTHON, TAVRO_SOURCE_DIR "/tests/library/foreign_midi.py",
                                        folder.folder.getFullPathName()};
        if (!python.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return false;
        const auto run = tavrotest::runToEnd(python);
        const bool ok = run.status == 0;
        // ADD_FAILURE records the failure without leaving the function. The false result is kept
        // in the static, so later calls fail at EXPECT_TRUE without starting the script again.
        if (!ok)
            ADD_FAILURE() << "foreign_midi.py failed: " << run.output;
        return ok;
    }();
    EXPECT_TRUE(made);
    return folder.folder;
}

// A group of steps on one lane that share a hit value. A lane with both plain and accented steps
// needs two groups, as bd has in daw_loop.mid.
struct Hit
{
    int lane;
    std::vector<int> steps;
    int hit; // 1 plain, 2 accented
};

// Hits describe the whole pattern, while velocities and pitches are spot checks of the cells they
// list. An empty bpm means that the import must report no tempo.
struct ForeignCase
{
    const char* file;
    bool generalMidiCurrent;
    bool melodicToms;
    std::vector<Hit> hits;
    int length;
    std::optional<double> bpm;
    // (lane, step) -> velocity, and (lane, step) -> pitch offset.
    std::map<std::pair<int, int>, int> velocities;
    std::map<std::pair<int, int>, int> pitches;
};

// GoogleTest prints the parameter through this operator when a case fails. The flags are part of
// the text because the file name alone does not identify a case.
std::ostream& operator<<(std::ostream& out, const ForeignCase& c)
{
    return out << c.file << (c.generalMidiCurrent ? " under General MIDI" : " under Drum Rack")
               << (c.melodicToms ? " with melodic toms" : "");
}

class ForeignMidi : public testing::TestWithParam<ForeignCase>
{};

TEST_P(ForeignMidi, ImportsThePatternItPlays)
{
    const auto& c = GetParam();
    juce::MemoryBlock bytes;
    ASSERT_TRUE(generatedFolder().getChildFile(c.file).loadFileAsData(bytes));

    MidiImportSettings settings;
    // Rows 2 to 4 get MIDI channels 2 to 4. Channel 2 for lt is what the melodic case of
    // other_channels.mid relies on.
    settings.tomChannels[lt] = 2;
    settings.tomChannels[3] = 3;
    settings.tomChannels[ht] = 4;
    settings.melodicToms = c.melodicToms;
    settings.generalMidiCurrent = c.generalMidiCurrent;
    settings.instrumentForNote = [](int note, bool generalMidi) { return instrumentForNote(note, generalMidi); };
    const auto result = importMidiPattern(bytes.getData(), bytes.getSize(), settings);
    ASSERT_TRUE(result.pattern) << result.message;
    const auto& pattern = *result.pattern;

    // The rows start out silent and are compared whole, so a hit that the table does not list
    // fails the test just like a missing one.
    ImportedPattern::Row expected[laneCount]{};
    for (const auto& hit : c.hits)
        for (const int step : hit.steps)
            expected[hit.lane][static_cast<std::size_t>(step)] = static_cast<std::uint8_t>(hit.hit);
    for (int lane = 0; lane < laneCount; ++lane)
        EXPECT_EQ(pattern.steps[static_cast<std::size_t>(lane)], expected[lane]) << "lane " << lane;

    EXPECT_EQ(pattern.length, c.length);
    if (c.bpm)
    {
        ASSERT_TRUE(pattern.bpm);
        // MIDI stores a tempo as whole microseconds per quarter note, so it seldom comes back as a
        // round number: 60000000 / 652174 is about 91.99999.
        EXPECT_NEAR(*pattern.bpm, *c.bpm, 1e-4);
    }
    else
    {
        EXPECT_FALSE(pattern.bpm);
    }
    for (const auto& [where, velocity] : c.velocities)
        EXPECT_EQ(pattern.velocities[static_cast<std::size_t>(where.first)][static_cast<std::size_t>(where.second)],
                  velocity)
            << "lane " << where.first << " step " << where.second;
    for (const auto& [where, pitch] : c.pitches)
        EXPECT_EQ(pattern.pitches[static_cast<std::size_t>(where.first)][static_cast<std::size_t>(where.second)], pitch)
            << "lane " << where.first << " step " << where.second;
}

const std::vector<int> evenSteps{0, 2, 4, 6, 8, 10, 12, 14};
const std::vector<int> everyStep{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Expected accents cannot be worked out from a fixed velocity limit: bd at 110 is plain in
// format1.mid, while sd at 94 is accented in several_tracks.mid. Changing one flag changes the
// lanes: in several_tracks.mid the notes expected on chh under General MIDI are expected on hc
// under Drum Rack.
INSTANTIATE_TEST_SUITE_P(
    Files, ForeignMidi,
    testing::Values(
        // One track; the crash is only known to General MIDI, which wins.
        ForeignCase{"format0.mid",
                    false,
                    false,
                    {{bd, {0, 8}, 1}, {sd, {4, 12}, 1}, {chh, evenSteps, 1}, {cr, {0}, 2}},
                    16,
                    100.0,
                    {{{bd, 0}, 100}, {{chh, 2}, 80}, {{cr, 0}, 103}},
                    {}},
        ForeignCase{"format1.mid",
                    false,
                    false,
                    {{bd, {0, 4, 8, 12, 16, 20, 24, 28}, 1},
                     {rc, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}, 1}},
                    32,
                    120.0,
                    {{{bd, 28}, 110}, {{rc, 30}, 70}},
                    {}},
        // 36 and 37 are known to both maps: the current one decides.
        ForeignCase{"running_status.mid",
                    false,
                    false,
                    {{bd, {0, 3, 6, 9, 12}, 1}, {sd, {2, 10}, 1}},
                    16,
                    std::nullopt,
                    {{{bd, 12}, 90}, {{sd, 2}, 100}},
                    {}},
        ForeignCase{
            "running_status.mid", true, false, {{bd, {0, 3, 6, 9, 12}, 1}, {rs, {2, 10}, 1}}, 16, std::nullopt, {}, {}},
        ForeignCase{"several_tracks.mid",
                    true,
                    false,
                    {{bd, {0, 7, 10}, 2}, {sd, {4, 12}, 2}, {chh, everyStep, 1}, {ohh, {15}, 1}},
                    16,
                    150.0,
                    {{{bd, 7}, 110}, {{sd, 4}, 94}, {{chh, 9}, 60}},
                    {}},
        ForeignCase{"several_tracks.mid",
                    false,
                    false,
                    {{bd, {0, 7, 10}, 2}, {ht, {4, 12}, 2}, {hc, everyStep, 1}, {rc, {15}, 1}},
                    16,
                    150.0,
                    {},
                    {}},
        ForeignCase{"other_channels.mid", false, false, {{bd, {0, 8}, 1}, {sd, {4}, 1}}, 16, std::nullopt, {}, {}},
        // With melodic toms, MIDI channel 2 plays the low tom at pitch.
        ForeignCase{"other_channels.mid",
                    false,
                    true,
                    {{bd, {0, 8}, 1}, {lt, {4, 12}, 1}},
                    16,
                    std::nullopt,
                    {},
                    {{{lt, 4}, -23}, {{lt, 12}, 4}, {{bd, 0}, 0}}},
        // Off the grid by up to 100 of 240 ticks per step, with ghost notes,
        // accents, controllers, a reset message and a later tempo change.
        ForeignCase{"daw_loop.mid",
                    false,
                    false,
                    {{bd, {6, 8, 22}, 1},
                     {bd, {0, 16}, 2},
                     {sd, {4, 12, 14, 20, 28, 30}, 1},
                     {chh, {0, 2, 4, 6, 8, 10, 12, 16, 18, 20, 22, 24, 26, 28}, 1},
                     {ohh, {14, 30}, 1},
                     {cr, {0}, 2}},
                    32,
                    60000000.0 / 652174.0,
                    {{{bd, 0}, 110}, {{bd, 6}, 100}, {{sd, 12}, 105}, {{sd, 14}, 35}, {{cr, 0}, 103}, {{ohh, 30}, 90}},
                    {}}));
} // namespace
