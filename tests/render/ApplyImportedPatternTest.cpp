/*
 * Checks how an imported pattern and its tempo are written over sequencer state that already holds
 * values. Each case builds a fresh import and target, seeds the target with values the import must
 * overwrite or leave alone, applies the import, then compares lane by lane. Notes and tempo go
 * through separate calls because the tempo belongs to the settings, not to the pattern.
 */
#include "render/RenderJob.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

// An imported MIDI pattern (lanes in catalogue order) laid onto the
// sequencer's pattern (lanes by engine slot), as the page applies it.

using namespace marrow;

namespace
{
struct Hit
{
    int instrument; // catalogue order
    int step;
    std::uint8_t kind; // 1 plain, 2 accented
    std::uint8_t velocity;
    std::int8_t pitch;
};
} // namespace

TEST(ApplyImportedPattern, LanesGoToTheirEngineSlots)
{
    struct Case
    {
        Hit hit;
        int slot;
    };
    // The hats and cymbals swap places between the two orders.
    const Case cases[] = {
        {{0, 0, 1, 100, 0}, 0}, {{1, 4, 2, 93, 0}, 1},    {{3, 63, 1, 7, 5}, 3},  {{7, 3, 2, 110, 0}, 8},
        {{8, 15, 1, 64, 0}, 7}, {{9, 31, 1, 127, 0}, 10}, {{10, 47, 2, 1, 0}, 9}, {{6, 12, 1, 50, 0}, 6},
    };
    for (const bool pitches : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE("instrument " + std::to_string(c.hit.instrument) + (pitches ? ", with pitches" : ""));
            ImportedPattern imported;
            const auto from = static_cast<std::size_t>(c.hit.instrument);
            const auto step = static_cast<std::size_t>(c.hit.step);
            // The import stores a kind per step, while the pattern packs each lane's steps into a
            // 64-bit mask, with accents in a second mask.
            imported.steps[from][step] = c.hit.kind;
            imported.velocities[from][step] = c.hit.velocity;
            imported.pitches[from][step] = c.hit.pitch;
            imported.hasPitches = pitches;
            imported.length = 64;

            Pattern pattern;
            pattern.pitch[static_cast<std::size_t>(c.slot)][step] = -3; // an offset the import must keep or replace
            render::applyImportedPattern(pattern, imported);
            for (int slot = 0; slot < laneCount; ++slot)
            {
                const auto lane = static_cast<std::size_t>(slot);
                // The shifted one must be 64 bits wide, since the steps reach 63.
                const std::uint64_t bit = std::uint64_t{1} << c.hit.step;
                // Checking every slot also catches a hit copied to a second lane. Instrument 7 at
                // step 3 with kind 2 must give 0x8 in both masks of slot 8 and zero in the other
                // slots.
                EXPECT_EQ(pattern.steps[lane], slot == c.slot ? bit : 0) << "slot " << slot;
                EXPECT_EQ(pattern.accents[lane], slot == c.slot && c.hit.kind == 2 ? bit : 0) << "slot " << slot;
            }
            const auto lane = static_cast<std::size_t>(c.slot);
            EXPECT_EQ(pattern.vel[lane][step], c.hit.velocity);
            // Without pitches the seeded -3 stays, even where the import holds 5; with them even a
            // 0 replaces it.
            EXPECT_EQ(pattern.pitch[lane][step], pitches ? c.hit.pitch : -3);
        }
}

TEST(ApplyImportedPattern, EveryLaneTakesTheLengthInSixteenthsAndTheFileTempo)
{
    struct Case
    {
        int length;
        std::optional<double> bpm;
        double expectedBpm;
    };
    // With no tempo in the import, the 97 set below must survive.
    const Case cases[] = {{16, std::nullopt, 97.0}, {32, 140.0, 140.0}, {48, 60.5, 60.5}, {64, std::nullopt, 97.0}};
    for (const auto& c : cases)
    {
        ImportedPattern imported;
        imported.length = c.length;
        imported.bpm = c.bpm;
        Pattern pattern;
        SequencerSettings settings;
        settings.bpm = 97.0;
        // Rate and length start at values that no case expects, so a lane the import skips fails
        // the checks.
        pattern.rate.fill(0);
        pattern.length.fill(5);
        pattern.steps.fill(~std::uint64_t{0}); // the import replaces every lane
        render::applyImportedPattern(pattern, imported);
        render::applyImportedTempo(settings, imported);
        for (int slot = 0; slot < laneCount; ++slot)
        {
            const auto lane = static_cast<std::size_t>(slot);
            EXPECT_EQ(pattern.length[lane], c.length);
            EXPECT_EQ(pattern.rate[lane], 3) << "sixteenth notes";
            // No hits were put in this import, so every lane must end up empty.
            EXPECT_EQ(pattern.steps[lane], 0u);
        }
        EXPECT_EQ(settings.bpm, c.expectedBpm);
    }
}
