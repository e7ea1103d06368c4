#pragma once

// Rim shot voice, engine slot 5.
//
// Per frame it computes: a two-frame impulse (with a little noise) ringing
// two resonant band-passes at `tune` and `tune2`, under a 200 ms decay,
// through the drive stage (`saturation`, `dist_type`) and a 120 Hz high-pass,
// scaled by `volume` and the hit gain.

#include "engine/Biquad.h"
#include "engine/Ramp.h"
#include "engine/Shaper.h"
#include "engine/VoiceBlock.h"

#include <cstdint>

namespace marrow
{
// Keys: "rs_" and the name.
struct RimShotSettings
{
    float tune;       // Hz, band-pass 1
    float tune2;      // Hz, band-pass 2
    float res;        // resonance (band-pass Q)
    float decay;      // ms
    float noise;      // impulse noise amount
    float saturation; // Shaper drive
    float distType;   // Shaper type 0..6
    float volume;
};

struct RimShotVoice
{
    RimShotSettings settings;
    Biquad bandPass1; // at `tune`, Q = `res`
    Biquad bandPass2; // at `tune2`, Q = 1.1 `res`
    Biquad highPass;  // 120 Hz
    Ramp envelope;
    int32_t impulse;
    float gain; // initially 1
    ShaperState shaper;
    double life; // frames left; silent and skipped at <= 0
};

void initRimShotVoice(RimShotVoice& voice, float sampleRate) noexcept;

// Redesigns both band-passes from `tune`, `tune2` and `res` (Q floor 0.0001).
void redesignRimShotFilters(RimShotVoice& voice, float sampleRate) noexcept;

// Starts the rim shot with hit gain `gain`. Every trigger puts `tune2` back
// at 2.286 x `tune`, `res` at 10, `decay` at 200 ms and `noise` at 0.35; the
// band-passes are redesigned only when that changed something.
void startRimShotVoice(RimShotVoice& voice, float gain, float sampleRate) noexcept;

// Renders one block of the rim shot into out[0..block.frames) and returns
// how many frames it sounded for; the frames after those are set to 0. A rim
// shot whose life has run out returns 0 and leaves `out` and itself
// untouched.
int renderRimShotBlock(RimShotVoice& voice, const VoiceBlock& block, float* out) noexcept;
} // namespace marrow
