/*
 * Turns one MIDI message into at most one action and keeps no state between calls. The checks run
 * in a fixed order and the first match wins: program change, all sound off, melodic toms,
 * keyswitches, then the note map. A message that matches none of them returns the action with its
 * default kind, none.
 */
#include "processor/MidiInput.h"

#include "catalogue/InstrumentTable.h"

#include <algorithm>

namespace marrow
{
namespace
{
constexpr int noteOnStatus = 0x90;
constexpr int controllerStatus = 0xB0;
constexpr int programChangeStatus = 0xC0;
constexpr int allSoundOff = 120;

int tomSemitones(int note) noexcept
{
    // Middle C, note 60, gives 0; results run from -48 to 48, and notes 0 to 12 all give -48.
    return note < 12 ? -48 : std::min(note, 108) - 60;
}
} // namespace

MidiInputAction interpretMidiInput(const std::uint8_t* data, int size, bool melodicToms, bool generalMidi,
                                   bool keyswitches) noexcept
{
    MidiInputAction action;
    if (data != nullptr && size == 2 && (data[0] & 0xF0) == programChangeStatus)
    {
        const int program = data[1] & 0x7F;
        if (program < keyswitchCount)
        {
            action.kind = MidiInputAction::Kind::select;
            action.slot = program;
        }
        return action;
    }
    // Note-ons and controller changes are three bytes long; nothing shorter or
    // longer (system exclusive) plays anything.
    if (data == nullptr || size != 3)
        return action;

    const int type = data[0] & 0xF0;
    const int channel = (data[0] & 0x0F) + 1;
    const int first = data[1] & 0x7F;
    const int second = data[2] & 0x7F;

    if (type == controllerStatus && first == allSoundOff)
    {
        action.kind = MidiInputAction::Kind::reset;
        return action;
    }
    // A note-on with velocity 0 is MIDI's other way to write a note-off.
    if (type != noteOnStatus || second == 0)
        return action;

    // Tested before the keyswitches, so with both on, note 5 on channel 3 plays slot 3 and does
    // not choose slot 5.
    if (melodicToms && channel >= 2 && channel <= 4)
    {
        action.kind = MidiInputAction::Kind::trigger;
        action.slot = channel;
        action.velocity = second;
        action.semitones = tomSemitones(first);
        return action;
    }

    if (keyswitches && first >= lowestKeyswitch && first < lowestKeyswitch + keyswitchCount)
    {
        action.kind = MidiInputAction::Kind::select;
        action.slot = first - lowestKeyswitch;
        return action;
    }

    const int slot = slotForInstrument(instrumentForNote(first, generalMidi));
    // Leaves the kind at none, so a trigger from the note map never carries a negative slot.
    if (slot < 0)
        return action;
    action.kind = MidiInputAction::Kind::trigger;
    action.slot = slot;
    action.velocity = second;
    return action;
}
} // namespace marrow
