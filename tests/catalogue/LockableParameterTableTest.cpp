// Every parameter a step can lock, as the processor resolves them: a locked
// hit must sound exactly as the hit of a host whose knob stands at that
// position.

#include "catalogue/LockableParameterTable.h"
#include "catalogue/InstrumentTable.h"
#include "catalogue/ParameterCatalogue.h"
#include "catalogue/ParameterDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace marrow;

namespace
{
// Every sample player gets the same sample, so whichever player an instrument uses has the same
// source. An empty vector will do where only the parameter table is wanted and nothing is
// rendered.
std::unique_ptr<SoundEngine> freshEngine(const std::vector<float>& sample)
{
    auto engine = std::make_unique<SoundEngine>();
    SoundEngine::init(*engine, SoundEngine::internalRate);
    for (int player = 0; player < samplePlayerCount; ++player)
        SoundEngine::setSample(*engine, player, sample.data(), static_cast<int32_t>(sample.size()));
    return engine;
}

// The right channel is appended to the left, so one vector comparison covers both: 3000 frames
// give 6000 values.
std::vector<float> render(SoundEngine& engine, int frames)
{
    std::vector<float> left(static_cast<size_t>(frames)), right(left.size());
    SoundEngine::render(engine, left.data(), right.data(), nullptr, 0, frames);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// How the processor moves a knob (ParameterForwarding): the position, and at
// the default position the engine's exact default value.
void turnKnob(SoundEngine& engine, std::string_view id, float position, float defaultPosition, float defaultValue)
{
    // The order matters: the exact default has to be set last, or the value derived from the
    // position would overwrite it.
    SoundEngine::setParameterPosition(engine, id, position);
    if (position == defaultPosition)
        SoundEngine::setParameter(engine, id, defaultValue);
}
} // namespace

TEST(LockableParameterTable, LockIndexIsTheInstrumentsOwnParameterInHostOrder)
{
    auto engine = freshEngine({});
    const LockableParameters table = resolveLockableParameters(*engine);
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
    {
        // The table is indexed by slot while the ids are listed by instrument, so the number has
        // to be converted first.
        const auto slot = static_cast<size_t>(slotForInstrument(instrument));
        const auto ids = instrumentParameterIds(instrument);
        ASSERT_LE(ids.size(), static_cast<size_t>(soundLockCount)) << instrumentId(instrument);
        // A fatal check, because the loop below indexes the slot's entries by the number of ids.
        ASSERT_EQ(table.counts[slot], ids.size()) << instrumentId(instrument);
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const LockableParameter& lockable = table.slots[slot][i];
            EXPECT_EQ(lockable.parameter, SoundEngine::findParameter(ids[i])) << ids[i];
            EXPECT_EQ(lockable.defaultPosition, catalogueDefault(*engine, ids[i])) << ids[i];
        }
    }
}

TEST(LockableParameterTable, ALockedHitSoundsAsTheKnobAtThatPosition)
{
    // A sine that fades in a straight line: full strength at the start, half at sample 3000,
    // almost nothing at the end.
    std::vector<float> sample(6000);
    for (size_t i = 0; i < sample.size(); ++i)
        sample[i] =
            static_cast<float>(std::sin(0.05 * static_cast<double>(i)) * (1.0 - static_cast<double>(i) / 6000.0));
    // The engine used here is gone after this statement, so the table's entries must hold good for
    // the other engines created below.
    const LockableParameters table = resolveLockableParameters(*freshEngine(sample));

    for (int instrument = 0; instrument < instrumentCount; ++instrument)
    {
        const int slot = slotForInstrument(instrument);
        const auto ids = instrumentParameterIds(instrument);
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const LockableParameter& lockable = table.slots[static_cast<size_t>(slot)][i];
            const auto info = parameterTable()[static_cast<size_t>(parameterIndex(ids[i]))];
            // For a choice the raw value is the option's index, so three options give 0, 1 and 2.
            // Other kinds are tried at both ends of 0 to 127, next to them, in the middle and at
            // the default position cut to a whole number. A repeated value only repeats a
            // comparison.
            std::vector<int> raws;
            if (info.kind == ParameterKind::choice)
                for (size_t option = 0; option < info.options.size(); ++option)
                    raws.push_back(static_cast<int>(option));
            else
                raws = {0, 1, 64, 126, 127, static_cast<int>(lockable.defaultPosition)};

            for (const int raw : raws)
            {
                // New engines for each value, so no ringing tail or earlier knob position carries
                // over and both sides start out alike.
                auto locked = freshEngine(sample);
                auto turned = freshEngine(sample);
                const SoundLock lock{lockable.parameter, lockedValue(lockable, static_cast<uint8_t>(raw))};
                SoundEngine::trigger(*locked, slot, 100, 1.0f, {&lock, 1});
                turnKnob(*turned, ids[i], static_cast<float>(raw), lockable.defaultPosition, lockable.defaultValue);
                SoundEngine::trigger(*turned, slot, 100, 1.0f);
                // Compared without tolerance: the lock has to lead to the very same engine value
                // as the knob, since a rounding difference could already change a sample.
                EXPECT_EQ(render(*locked, 3000), render(*turned, 3000)) << ids[i] << " at " << raw;
            }
        }
    }
}
