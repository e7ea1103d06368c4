#pragma once

// Hand clap voice, engine slot 6.
//
// Per frame it computes: four noise bursts `spread` ms apart (levels 1.22,
// 1.35, 1.68, 1.0, each decaying over `tone_decay` ms) and, from the fourth,
// a tail at `tail` decaying over `decay` ms; the enveloped noise through a
// band-pass at `tune` (Q 2), the drive stage and a 400 Hz high-pass, scaled
// by `volume` and the hit gain.

#include "engine/Biquad.h"
#include "engine/Ramp.h"
#include "engine/Shaper.h"
#include "engine/VoiceBlock.h"

#include <cstdint>

namespace marrow
{
// Keys: "hc_" and the name.
struct ClapSettings
{
    float tune;      // Hz, band-pass centre
    float spread;    // ms between bursts
    float toneDecay; // ms per burst
    float decay;     // ms of the tail
    float tail;      // tail level
    float drive;     // Shaper drive
    float distType;  // Shaper type 0..6
    float volume;
};

struct ClapVoice
{
    static constexpr float bandPassQ = 2.0f;

    ClapSettings settings;
    Biquad bandPass; // at `tune`, Q 2
    Biquad highPass; // 400 Hz
    Ramp burst;      // envelope of the current burst of the clap's opening flutter
    Ramp tailRamp;   // envelope of the tail after the last burst
    int32_t burstIndex;
    double burstTimer; // frames
    float gain;
    ShaperState shaper;
    double life; // frames left; silent and skipped at <= 0
};

void initClapVoice(ClapVoice& voice, float sampleRate) noexcept;

// Redesigns the band-pass from `tune`.
void redesignClapFilter(ClapVoice& voice, float sampleRate) noexcept;

// Starts the clap with hit gain `gain`: the first burst sounds in the next
// frame, the others follow `spread` ms apart.
void startClapVoice(ClapVoice& voice, float gain, float sampleRate) noexcept;

// Renders one block of the clap into out[0..block.frames) and returns how
// many frames it sounded for; the frames after those are set to 0. A clap
// whose life has run out returns 0 and leaves `out` and itself untouched.
int renderClapBlock(ClapVoice& voice, const VoiceBlock& block, float* out) noexcept;
} // namespace marrow
