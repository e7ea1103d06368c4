/*
 * Designs second-order filters and runs them over blocks of samples. Each design turns its
 * frequency into a cosine and a sine, derives alpha from them, and leaves the five coefficients to
 * one shared last step. The designs touch only coefficients, while processing and clearing change
 * only the state.
 */
#include "engine/Biquad.h"

#include <cmath>

namespace marrow
{
namespace
{
struct Angle
{
    float cosine;
    float sine;
};

// Frequencies at or above Nyquist are pulled just below it; 0 Hz and below
// use a tiny positive angle so that the design stays finite.
Angle angleFor(float frequency, float sampleRate)
{
    // As a fraction of Nyquist: 11025 Hz at a rate of 44100 gives 0.5, a quarter turn.
    float w = frequency / (sampleRate / 2.0f);
    if (w >= 1.0f)
        w = 0.9999f;
    const float omega = w <= 0.0f ? 0.00031415926f : 3.14159265f * w;
    return {std::cos(omega), std::sin(omega)};
}

void finish(Biquad& filter, float b0, float b1, float b2, float cosine, float alpha, float k)
{
    filter.b0 = b0;
    filter.b1 = b1;
    filter.b2 = b2;
    // The b values arrive already scaled by k; only the feedback pair is scaled here.
    filter.a1 = -2.0f * cosine * k;
    filter.a2 = (1.0f - alpha) * k;
}
} // namespace

void designLowPass(Biquad& filter, float frequency, float sampleRate) noexcept
{
    const auto [cw, sw] = angleFor(frequency, sampleRate);
    const float alpha = sw / 1.4142f;
    const float k = 1.0f / (1.0f + alpha);
    // At a quarter of the sample rate alpha is 0.7071, k 0.5858 and edge 0.2929, which gives a
    // gain of 1 at 0 Hz.
    const float edge = (1.0f - cw) / 2.0f * k;
    finish(filter, edge, (1.0f - cw) * k, edge, cw, alpha, k);
}

void designHighPass(Biquad& filter, float frequency, float sampleRate) noexcept
{
    const auto [cw, sw] = angleFor(frequency, sampleRate);
    const float alpha = sw / 1.4142f;
    const float k = 1.0f / (1.0f + alpha);
    const float edge = (1.0f + cw) / 2.0f * k;
    finish(filter, edge, -(1.0f + cw) * k, edge, cw, alpha, k);
}

void designBandPass(Biquad& filter, float frequency, float q, float sampleRate) noexcept
{
    const auto [cw, sw] = angleFor(frequency, sampleRate);
    // q must be above 0, as it divides here.
    const float alpha = sw / (2.0f * q);
    const float k = 1.0f / (1.0f + alpha);
    finish(filter, alpha * k, 0.0f, -alpha * k, cw, alpha, k);
}

void processBiquadBlock(Biquad& filter, const float* in, float* out, int n) noexcept
{
    const float b0 = filter.b0, b1 = filter.b1, b2 = filter.b2, a1 = filter.a1, a2 = filter.a2;
    float x1 = filter.x1, x2 = filter.x2, y1 = filter.y1, y2 = filter.y2;
    for (int i = 0; i < n; ++i)
    {
        // The input is read before out[i] is written, which is what lets both be one array.
        const float x = in[i];
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    filter.x1 = x1;
    filter.x2 = x2;
    filter.y1 = y1;
    filter.y2 = y2;
}

void clearBiquad(Biquad& filter) noexcept
{
    filter.x1 = filter.x2 = filter.y1 = filter.y2 = 0.0f;
}
} // namespace marrow
