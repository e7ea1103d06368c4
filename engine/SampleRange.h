#pragma once

#include <cstdint>

namespace marrow
{
// The stretch of a mono sample (frames at the engine's 44100 Hz) that a hit
// plays: frames start..end-1 of data. The engine never owns the frames: the
// recordings belong to the processor's sample set, a user's sample to the
// hand-over that installed it, which keeps it alive while any voice reads it.
struct SampleRange
{
    const float* data = nullptr; // nullptr: nothing to play
    int32_t start = 0;
    int32_t end = 0;

    bool isEmpty() const noexcept { return data == nullptr || end <= start; }
};

// Reads up to n frames of `range` from `position`, `step` sample frames per
// output frame, by linear interpolation between a frame and the next one (0
// past the end). Stops at the end: returns how many frames were read, out
// holds them, and `position` is where the next read starts. A frame whose
// neighbour lies past the end interpolates towards 0.
inline int readSampleFrames(const SampleRange& range, double& position, double step, float* out, int n) noexcept
{
    const double end = static_cast<double>(range.end);
    double p = position;
    int read = 0;
    for (; read < n && p < end; ++read)
    {
        const auto k = static_cast<int32_t>(p);
        const float s0 = range.data[k];
        const float s1 = k + 1 < range.end ? range.data[k + 1] : 0.0f;
        out[read] = s0 + static_cast<float>(p - static_cast<double>(k)) * (s1 - s0);
        p += step;
    }
    position = p;
    return read;
}
} // namespace marrow
