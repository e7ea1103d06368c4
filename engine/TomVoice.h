#pragma once

// Tom voice, engine slots 2..4 (low, mid, high tom). The settings live in the
// slot's DrumVoice record; this holds what sounds.
//
// Per frame it computes: three shaped-triangle partials at f, 1.5 f and
// 2.75 f (f from the pitch glide, re-targeted by retuneTomVoice for melodic
// toms) with their own decays, plus a band-passed noise burst at `attack`,
// through the drive stage and a 20 Hz high-pass, scaled by hit gain times
// `level`.

#include "engine/Biquad.h"
#include "engine/DrumVoice.h"
#include "engine/Ramp.h"
#include "engine/Shaper.h"
#include "engine/TriangleOscillator.h"
#include "engine/VoiceBlock.h"

namespace marrow
{
struct TomVoice
{
    TriangleOscillator osc1;
    TriangleOscillator osc2;
    TriangleOscillator osc3;
    Ramp a1; // partial levels
    Ramp a2;
    Ramp a3;
    Ramp pitch; // initial value 100 Hz
    Ramp noiseBurst;
    Biquad noiseBandPass;  // 1200 Hz, Q 1.2
    Biquad outputHighPass; // 20 Hz
    float gain;
    float attack; // copied from the settings at the trigger
    ShaperState shaper;
    double life; // frames left; silent and skipped at <= 0
};

void initTomVoice(TomVoice& tom, float sampleRate) noexcept;

// Starts the tom with hit gain `gain`, reading the slot's settings.
void startTomVoice(TomVoice& tom, const DrumVoiceSettings& settings, float gain, float sampleRate) noexcept;

// Re-targets the pitch glide by `semitones` right after a trigger (melodic
// toms): below -48 the ratio is 1/16, above +48 it is +48.
void retuneTomVoice(TomVoice& tom, const DrumVoiceSettings& settings, int semitones, float sampleRate) noexcept;

// Toms renderTomVoiceBlocks renders side by side.
inline constexpr int maxTomsAtOnce = 3;

// renderTomVoiceBlock for `count` (at most maxTomsAtOnce) toms at once, tom k
// with settings[k] into out[k], the frames it sounded for into sounded[k];
// the sounding ones run side by side.
void renderTomVoiceBlocks(TomVoice* toms, const DrumVoiceSettings* const* settings, int count, const VoiceBlock& block,
                          float* const* out, int* sounded) noexcept;

// Renders one block of the tom into out[0..block.frames) and returns how many
// frames it sounded for; the frames after those are set to 0. A tom whose
// life has run out returns 0 and leaves `out` and itself untouched.
int renderTomVoiceBlock(TomVoice& tom, const DrumVoiceSettings& settings, const VoiceBlock& block, float* out) noexcept;
} // namespace marrow
