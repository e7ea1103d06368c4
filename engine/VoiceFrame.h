#pragma once

namespace marrow
{
// What every voice's per-frame step receives from the render loop: the one
// noise value shared by all voices in this frame, the oscillator shaping
// constants (computed once per render call) and the engine sample rate.
struct VoiceFrame
{
    float noise;      // this frame's NoiseSource value, [-1, 1)
    float tanh16;     // tanh(1.6)
    float tanh2;      // tanh(2)
    float sampleRate; // Hz
};

// Counts down a voice's life in frames: true, with one frame taken, while it
// lasts; false, with nothing taken, once it has run out, so a finished voice
// costs only this test.
inline bool takeLifeFrame(double& life) noexcept
{
    if (life <= 0.0)
        return false;
    life -= 1.0;
    return true;
}
} // namespace marrow
