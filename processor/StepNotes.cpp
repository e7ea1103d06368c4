/*
 * Picks the MIDI channel and note for one step: toms with a pitch offset go to melodic channels,
 * everything else to the drum channel.
 */
#include "processor/StepNotes.h"

#include "catalogue/InstrumentTable.h"
#include "engine/EngineSlot.h"
#include "sequencer/Pattern.h"

#include <algorithm>

namespace marrow
{
namespace
{
constexpr int middleC = 60;
constexpr int drumChannel = 10;
constexpr int lowTomChannel = 2; // then 3 and 4 for the mid and high tom
} // namespace

MidiNote stepNote(int slot, int velocity, int semitones, bool generalMidi) noexcept
{
    MidiNote note;
    note.velocity = clampVelocity(velocity);
    if (isTomSlot(slot) && semitones != 0)
    {
        note.channel = lowTomChannel + tomIndex(slot);
        // An offset of 5 gives 65 and 30 is capped to 84; -24 gives 36, and lower offsets stay
        // there.
        note.note = semitones < -24 ? 36 : middleC + std::min(semitones, 24);
        return note;
    }
    note.channel = drumChannel;
    note.note = noteForInstrument(instrumentForSlot(slot), generalMidi);
    return note;
}
} // namespace marrow
