#pragma once

// One engine frame, after the noise value is drawn: the voices in their fixed
// order, then routing (pan, sends, separate outputs), reverb, delay and the
// master section. SoundEngine::render calls these once per frame.

#include "engine/SoundEngine.h"

#include <array>
#include <cstdint>

namespace marrow
{
// The order the voices are computed and summed in: slots 0..6, then the
// sample players open hat (7), ride (9), crash (10), closed hat (8).
inline constexpr std::array<int, SoundEngine::slotCount> voiceOrder{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 8};

// Linear balance law without centre attenuation: 64 is full level on both
// sides, 0 left only, 127 right only.
struct PanGains
{
    float left[SoundEngine::slotCount];
    float right[SoundEngine::slotCount];
};

PanGains panGainsFor(const uint8_t (&pan)[SoundEngine::slotCount]) noexcept;

// What stays fixed for one render call.
struct MixSetup
{
    PanGains gains;
    bool stereo;
    bool pingPong;         // off in a mono render
    uint32_t separateMask; // bits 0..10
};

MixSetup prepareMix(const SoundEngine& engine, bool stereo, int separateMask) noexcept;

// Every voice's output of this frame, indexed by slot.
void computeVoices(SoundEngine& engine, const VoiceFrame& frame, float (&voices)[SoundEngine::slotCount]) noexcept;

struct FrameSums
{
    float left;
    float right;
    float reverbSend;
    float delaySend;
};

// Pans the voices into the mix (or into their separate-output entries of
// slotFrame) and sums the sends.
FrameSums routeVoices(const SoundEngine& engine, const MixSetup& setup, const float (&voices)[SoundEngine::slotCount],
                      float* slotFrame) noexcept;

// Routes the voices, adds reverb and delay, runs the master section and
// writes the frame; separate-output entries are scaled by `volume`, the
// others set to 0. outR = nullptr for a mono frame.
void mixFrame(SoundEngine& engine, const MixSetup& setup, const float (&voices)[SoundEngine::slotCount],
              float* slotFrame, float& outL, float* outR) noexcept;
} // namespace marrow
