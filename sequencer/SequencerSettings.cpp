/*
 * Brings a settings record into range in place, field by field; a bad value is replaced and never
 * reported.
 */
#include "sequencer/SequencerSettings.h"

#include "sequencer/Pattern.h"

#include <algorithm>
#include <cmath>

namespace marrow
{

namespace
{

// std::clamp returns NaN unchanged because both its comparisons are false, so non-finite values
// are replaced before clamping.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

void normalise(SequencerSettings& settings) noexcept
{
    settings.bpm = std::clamp(finiteOr(settings.bpm, 120.0), minimumTempo, maximumTempo);
    // Infinity becomes 0.5 here, while a finite value that is too large, such as 0.9, becomes
    // 0.75.
    settings.swing = std::isfinite(settings.swing) && settings.swing >= 0.5 ? std::min(settings.swing, 0.75) : 0.5;
    settings.accentAmount = std::clamp(finiteOr(settings.accentAmount, 0.5), 0.0, 1.0);
    settings.solos &= allSlotsMask;
    settings.mutes &= allSlotsMask;
    if (fillEveryOptionForBars(settings.fillEvery) == 0)
        settings.fillEvery = 0;
    settings.current = std::clamp(settings.current, 0, bankSize - 1);
    // The enum's byte can hold values that name no enumerator, so each valid mode is tested for.
    if (settings.switchMode != SwitchMode::bar && settings.switchMode != SwitchMode::end
        && settings.switchMode != SwitchMode::now)
        settings.switchMode = SwitchMode::bar;
    if (settings.sync != SyncSource::internal && settings.sync != SyncSource::host && settings.sync != SyncSource::jack
        && settings.sync != SyncSource::midiClock)
        settings.sync = SyncSource::internal;
}

} // namespace marrow
