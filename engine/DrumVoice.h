#pragma once

// Synthesized drum voice, engine slots 0..4. Slots 0 (bass drum) and 1 (snare)
// play through this voice; the toms (slots 2..4) keep their settings here and
// play through TomVoice.
//
// Per frame it computes: a pitch-swept shaped-triangle body (bass-drum mode:
// an exponential sweep above a base pitch after a 16 ms hold; standard mode:
// a geometric glide), an optional second oscillator, the drive stage, a
// low-passed noise click and, when `snappy` > 0, a delayed band-limited noise
// burst; the sum scaled by the hit gain times `level`.
//
// The triggers override some settings: the bass drum always plays one
// oscillator with a 2500 Hz click and a 40 ms hold; the snare always plays its
// second oscillator at 1.585 x `tune`, a 340 ms decay, no click and a noise
// high-pass near 1000 Hz.

#include "engine/Biquad.h"
#include "engine/Ramp.h"
#include "engine/Shaper.h"
#include "engine/TriangleOscillator.h"
#include "engine/VoiceBlock.h"

#include <cstdint>

namespace marrow
{
// Keys: the slot prefix (`bd`, `sd`, `lt`, `mt`, `ht`), "_c_", the name.
struct DrumVoiceSettings
{
    float tune;       // Hz (bass drum: sweep scale 6..32)
    float sweepDepth; // start-pitch factor (bass drum: depth 0..1)
    float sweepTime;  // ms of the pitch glide
    float decay;      // ms of the amplitude decay
    float attack;     // click level (toms: noise burst level)
    float clickTone;  // Hz, click low-pass
    float drive;      // Shaper drive
    float level;      // output level
    float distType;   // Shaper type, unclamped
    float tune2;      // Hz, second oscillator
    float osc2Mix;    // second-oscillator mix
    float snappy;     // noise level
    float noiseDecay; // ms
    float noiseHp;    // Hz, noise high-pass (800 Hz when <= 0)
    float pitchMod;   // bass-drum pitch factor
};

struct DrumVoice
{
    DrumVoiceSettings settings;

    // Fixed per voice; the bass-drum trigger sets its own.
    float holdTimeMs;  // full-level hold before the decay: 40 ms bass drum, else 0
    bool bassDrumMode; // set by the slot 0 trigger

    // Bass-drum sweep.
    float sweepAmount;     // Hz above the base
    float sweepMultiplier; // per-frame decay of the sweep amount
    int32_t sweepHold;     // frames before the sweep starts falling
    float sweepBase;       // Hz

    TriangleOscillator osc1;
    TriangleOscillator osc2;
    Ramp pitch;
    Ramp amplitude;
    Ramp click;
    Ramp noise;
    Biquad clickLowPass;  // at `clickTone`
    Biquad noiseHighPass; // at `noiseHp`, 800 Hz when that is <= 0
    Biquad noiseLowPass;  // 6500 Hz
    Biquad oscHighPass;   // 20 Hz
    int32_t holdCounter;
    int32_t noiseDelay;
    bool noiseFinished;
    ShaperState shaper;
    int32_t impulse;
    float gain;
    double life; // frames left; the voice is silent and skipped at <= 0
};

// Settings to their initial values for `slot` (0..4), filters designed.
void initDrumVoice(DrumVoice& voice, int slot, float sampleRate) noexcept;

// Redesigns the click low-pass and the noise high-pass from the settings; run
// after every change of one of the voice's settings.
void redesignDrumVoiceFilters(DrumVoice& voice, float sampleRate) noexcept;

// Starts the voice for slot 0 or 1 with hit gain `gain`, cutting what it played.
void startDrumVoice(DrumVoice& voice, int slot, float gain, float sampleRate) noexcept;

// Renders one block of the voice into out[0..block.frames) and returns how
// many frames it sounded for; the frames after those are set to 0. A voice
// whose life has run out returns 0 and leaves `out` and itself untouched.
int renderDrumVoiceBlock(DrumVoice& voice, const VoiceBlock& block, float* out) noexcept;
} // namespace marrow
