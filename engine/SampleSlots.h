#pragma once

// The user's samples on the engine's slots: how a hit of a slot with a
// sample starts, what the synthesized instruments' own settings give it, and
// the rendering of the synthesized slots' sample voices.

#include "engine/SoundEngine.h"

namespace marrow
{
// Finds the tune settings' rows and stores where each stood: run by init once
// the voices have their initial settings.
void initSampleSlots(SoundEngine& engine) noexcept;

// Starts a hit of a synthesized slot's user sample with hit gain `gain`;
// the instrument's own voice stops.
void startSampleVoiceOfSlot(SoundEngine& engine, int slot, float gain) noexcept;

// The playback rate a synthesized slot's tune gives its sample: four
// octaves over the knob's whole travel, 1 where the setting stood after init.
double sampleRateForTune(const SoundEngine& engine, int slot) noexcept;

// A melodic tom step's pitch on a tom that plays a sample.
void retuneSampleVoice(SoundEngine& engine, int slot, int semitones) noexcept;

// Renders the synthesized slots' sample voices into their slots' outputs:
// written where the slot's own voice was silent (sounded[slot] 0), added
// where it sounded; sounded[] then counts the longer of the two.
void renderSampleVoices(SoundEngine& engine, int frames, float (*outputs)[maxBlockFrames], int* sounded) noexcept;
} // namespace marrow
