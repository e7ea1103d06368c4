/*
 * Copies a pattern into a snapshot that holds no reference to it, reordering the lanes from engine
 * slots to catalogue order and unpacking the step and accent bit masks into one byte per step.
 */
#include "processor/PatternExport.h"

#include "catalogue/InstrumentTable.h"

namespace marrow
{
PatternExport makePatternExport(const Pattern& pattern, double bpm, double swing, bool melodicToms,
                                std::uint64_t seed) noexcept
{
    PatternExport snapshot;
    snapshot.bpm = bpm;
    snapshot.swing = swing;
    snapshot.seed = seed;
    snapshot.melodicToms = melodicToms;
    for (int index = 0; index < laneCount; ++index)
    {
        const int slot = slotForInstrument(index);
        const auto s = static_cast<std::size_t>(slot);
        ExportLane& lane = snapshot.lanes[static_cast<std::size_t>(index)];
        for (std::size_t step = 0; step < maxSteps; ++step)
        {
            // Bit n of a slot's mask is step n. An accent on a step that is off gives 0, so it is
            // not carried over.
            const bool on = ((pattern.steps[s] >> step) & 1u) != 0;
            const bool accented = ((pattern.accents[s] >> step) & 1u) != 0;
            lane.steps[step] = static_cast<std::uint8_t>(on ? (accented ? 2 : 1) : 0);
        }
        lane.velocities = pattern.vel[s];
        lane.pitches = pattern.pitch[s];
        lane.details = pattern.details[s];
        // For a tom, the slot number also serves as its MIDI channel.
        lane.tomChannel = isTomSlot(slot) ? slot : 0;
        lane.slot = slot;
        lane.length = pattern.length[s];
        lane.beatsPerStep = beatsPerStep(pattern.rate[s]);
        lane.swung = rateSwings(pattern.rate[s]);
    }
    return snapshot;
}
} // namespace marrow
