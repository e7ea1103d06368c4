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
} // namespace marrow
