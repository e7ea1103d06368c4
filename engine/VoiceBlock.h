#pragma once

#include "engine/FrameLanes.h"

namespace marrow
{
// The engine renders its frames in blocks of at most this many: each voice
// computes a whole block before the next voice starts, so its state stays in
// registers and its arithmetic can run several frames at once.
inline constexpr int maxBlockFrames = 64;

// What every voice's block receives from the render loop: the noise values
// drawn for the block (one per frame, shared by all voices), the oscillator
// shaping constants (computed once per render call) and the engine sample
// rate.
struct VoiceBlock
{
    const float* noise; // NoiseSource values, [-1, 1), one per frame
    int frames;         // 1..maxBlockFrames
    float tanh16;       // tanh(1.6)
    float tanh2;        // tanh(2)
    float sampleRate;   // Hz
};

// Counts down a voice's life over a block of `frames` frames, one frame of
// life per frame while life is left: returns how many frames the voice
// sounds for, 0 once its life has run out (a finished voice costs only this
// test). Subtracting whole frames from a life below 2^52 frames is exact, so
// taking the whole block at once leaves exactly what frame-by-frame would.
inline int takeLifeFrames(double& life, int frames) noexcept
{
    if (life > static_cast<double>(frames - 1))
    {
        life -= static_cast<double>(frames);
        return frames;
    }
    int count = 0;
    while (count < frames && !(life <= 0.0))
    {
        life -= 1.0;
        ++count;
    }
    return count;
}
} // namespace marrow
