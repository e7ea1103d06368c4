#pragma once

// Stems: the stereo output taken apart into one share per engine slot and
// one for the effects' return (reverb and delay), which add up to the output
// within float rounding. Offline renders ask for them (the loop export's
// stems); the output itself is computed exactly as without them.
//
// A slot's share is its voice as it enters the mix (panned; a slot on a
// separate output has none), the return's share what the reverb and the
// delay add; the master section then acts on each share as it acted on
// their sum, frame by frame and side by side: each share is scaled by the
// ratio of the section's output to its input. For the compressor, the volume
// and anything else that only scales the sum, that is exactly what it did
// to the sum. Where the master distortion bends the sum so far that the
// ratio exceeds `stemRatioLimit` (a sum near zero under a curve that does
// not pass through zero, a held Bitcrush value), or where the sum is zero,
// the slots' shares are 0 and the return's share takes the whole output, so
// that no share ever swells beyond what it carried.

#include "engine/EngineSlot.h"

namespace marrow
{
inline constexpr int stemCount = engineSlotCount + 1;
inline constexpr int returnStem = engineSlotCount; // the reverb and delay return, after the slots
inline constexpr float stemRatioLimit = 32.0f;

// Where one render writes its stems: `frames` values from each pointer on.
struct StemFrames
{
    float* left[stemCount];
    float* right[stemCount];
};
} // namespace marrow
