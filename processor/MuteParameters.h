#pragma once

#include "catalogue/InstrumentTable.h"
#include "sequencer/Pattern.h"

#include <span>

namespace marrow
{

// Message-side operations on the parameters the sequencer reads: the eleven
// mute switches and `fill_every`. Written against the shape of the host
// parameter class (getValue() normalised 0..1, setValueNotifyingHost(),
// begin/endChangeGesture(), convertTo0to1() for a choice) so they need no
// framework here. Mute parameters are passed in catalogue order; masks are in
// engine-slot order.

// The engine-slot mask of the mute parameters that are on (value 0.5 or more).
template <typename Parameter>
int currentMutes(std::span<Parameter* const, laneCount> muteParameters)
{
    int mask = 0;
    for (int index = 0; index < laneCount; ++index)
    {
        const Parameter* parameter = muteParameters[static_cast<std::size_t>(index)];
        if (parameter != nullptr && parameter->getValue() >= 0.5f)
            mask |= 1 << slotForInstrument(index);
    }
    return mask;
}

// Switches each mute parameter whose state differs from its slot's bit in
// `slotMask`, each within its own change gesture; the others are left alone.
template <typename Parameter>
void setMutes(int slotMask, std::span<Parameter* const, laneCount> muteParameters)
{
    for (int index = 0; index < laneCount; ++index)
    {
        Parameter* parameter = muteParameters[static_cast<std::size_t>(index)];
        if (parameter == nullptr)
            continue;
        const bool wanted = ((slotMask >> slotForInstrument(index)) & 1) != 0;
        const bool isOn = parameter->getValue() >= 0.5f;
        if (wanted == isOn)
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(wanted ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}

// Sets `fill_every` to the option for `bars` (16, 8, 4, 2; anything else is
// off), within a change gesture when `gesture` is set.
template <typename Parameter>
void setFillEvery(Parameter& fillEvery, int bars, bool gesture)
{
    const auto option = static_cast<float>(fillEveryOptionForBars(bars));
    if (gesture)
        fillEvery.beginChangeGesture();
    fillEvery.setValueNotifyingHost(fillEvery.convertTo0to1(option));
    if (gesture)
        fillEvery.endChangeGesture();
}

} // namespace marrow
