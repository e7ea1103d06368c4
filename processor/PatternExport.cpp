#include "processor/PatternExport.h"

#include "catalogue/InstrumentTable.h"
#include "sequencer/PatternCycle.h"

namespace marrow
{
PatternExport makePatternExport(const Pattern& pattern, double bpm, double swing, bool melodicToms, std::uint64_t seed,
                                int fillEveryBars) noexcept
{
    PatternExport snapshot;
    snapshot.bpm = bpm;
    snapshot.swing = swing;
    snapshot.seed = seed;
    snapshot.melodicToms = melodicToms;
    snapshot.fillEveryBars = std::max(0, fillEveryBars);
    snapshot.cycleBars = patternCycleBars(pattern, snapshot.fillEveryBars);
    for (int index = 0; index < laneCount; ++index)
    {
        const int slot = slotForInstrument(index);
        const auto s = static_cast<std::size_t>(slot);
        ExportLane& lane = snapshot.lanes[static_cast<std::size_t>(index)];
        for (std::size_t step = 0; step < maxSteps; ++step)
        {
            const bool on = ((pattern.steps[s] >> step) & 1u) != 0;
            const bool accented = ((pattern.accents[s] >> step) & 1u) != 0;
            lane.steps[step] = static_cast<std::uint8_t>(on ? (accented ? 2 : 1) : 0);
        }
        for (std::size_t step = 0; step < fillSteps; ++step)
        {
            const bool on = ((pattern.fill[s] >> step) & 1u) != 0;
            const bool accented = ((pattern.fillAccents[s] >> step) & 1u) != 0;
            lane.fill[step] = static_cast<std::uint8_t>(on ? (accented ? 2 : 1) : 0);
        }
        lane.velocities = pattern.vel[s];
        lane.pitches = pattern.pitch[s];
        lane.details = pattern.details[s];
        lane.fillVelocities = pattern.fillVel[s];
        lane.fillPitches = pattern.fillPitch[s];
        lane.fillDetails = pattern.fillDetails[s];
        lane.tomChannel = isTomSlot(slot) ? slot : 0;
        lane.slot = slot;
        lane.length = pattern.length[s];
        lane.beatsPerStep = beatsPerStep(pattern.rate[s]);
        lane.swung = rateSwings(pattern.rate[s]);
    }
    return snapshot;
}
SongExport makeSongExport(const SequencerContent& content, double bpm, bool melodicToms, int fillEveryBars)
{
    SongExport snapshot;
    snapshot.song = content.song;
    snapshot.names = content.names;
    snapshot.bpm = bpm;
    for (int slot = 0; slot < bankSize; ++slot)
    {
        const auto s = static_cast<std::size_t>(slot);
        snapshot.slots[s] = makePatternExport(content.pattern(slot), bpm, content.settings.swing, melodicToms,
                                              content.settings.seed, fillEveryBars);
        snapshot.slotBars[s] = patternRepeatBars(content.pattern(slot));
    }
    return snapshot;
}
} // namespace marrow
