#pragma once

// The engine's frames, a block at a time, after the block's noise values are
// drawn: the voices in their fixed order, then routing (pan, sends, separate
// outputs), reverb, delay and the master section. SoundEngine::render calls
// these once per block. Every frame's sums are formed in the same order as
// if the frames were mixed one by one.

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

// Every voice's output of one block, indexed by slot. Bit k of `sounding` is
// set when slot k sounded in the block; the samples of a slot without it are
// all 0 and not written.
struct VoiceOutputs
{
    float samples[SoundEngine::slotCount][maxBlockFrames];
    uint32_t sounding;
};

void computeVoices(SoundEngine& engine, const VoiceBlock& block, VoiceOutputs& voices) noexcept;

// The sums of one block.
struct BlockSums
{
    float left[maxBlockFrames];
    float right[maxBlockFrames];
    float reverbSend[maxBlockFrames];
    float delaySend[maxBlockFrames];
};

// Pans the voices into the mix (or into their separate-output entries of
// `slots`, 11 per frame) and sums the sends. A voice that did not sound adds
// nothing: its sums would only gain +0, which changes no sum (a sum that
// starts at +0 never becomes -0).
void routeVoices(const SoundEngine& engine, const MixSetup& setup, const VoiceOutputs& voices, int frames, float* slots,
                 BlockSums& sums) noexcept;

// Routes the voices, adds reverb and delay, runs the master section and
// writes the frames; separate-output entries are scaled by `volume`, the
// others set to 0. outR = nullptr for mono frames.
void mixBlock(SoundEngine& engine, const MixSetup& setup, const VoiceOutputs& voices, int frames, float* slots,
              float* outL, float* outR) noexcept;

// mixBlock of a stereo render that also writes its stems (Stems.h): the
// same output, the reverb's and the delay's contributions kept apart before
// they are added (adding each to +0 first changes no sum: a mix sum is never
// -0), and each share taken through the master section by the ratio of its
// output to its input.
void mixBlockWithStems(SoundEngine& engine, const MixSetup& setup, const VoiceOutputs& voices, int frames, float* slots,
                       float* outL, float* outR, const StemFrames& stems) noexcept;

// One frame's sums and one frame through mixBlock, from the voices' outputs.
struct FrameSums
{
    float left;
    float right;
    float reverbSend;
    float delaySend;
};

FrameSums routeVoices(const SoundEngine& engine, const MixSetup& setup, const float (&voices)[SoundEngine::slotCount],
                      float* slotFrame) noexcept;

void mixFrame(SoundEngine& engine, const MixSetup& setup, const float (&voices)[SoundEngine::slotCount],
              float* slotFrame, float& outL, float* outR) noexcept;
} // namespace marrow
