#include "processor/StepNotes.h"

#include "catalogue/InstrumentTable.h"

#include <algorithm>

namespace marrow
{
namespace
{
constexpr int middleC = 60;
constexpr int drumChannel = 10;

bool isTomSlot(int slot) noexcept
{
    return slot >= 2 && slot <= 4;
}
} // namespace

MidiNote stepNote(int slot, int velocity, int semitones, bool generalMidi) noexcept
{
    MidiNote note;
    note.velocity = std::clamp(velocity, 1, 127);
    if (isTomSlot(slot) && semitones != 0)
    {
        note.channel = slot;
        note.note = semitones < -24 ? 36 : middleC + std::min(semitones, 24);
        return note;
    }
    note.channel = drumChannel;
    note.note = noteForInstrument(instrumentForSlot(slot), generalMidi);
    return note;
}
} // namespace marrow
