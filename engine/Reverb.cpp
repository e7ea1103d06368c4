#include "engine/Reverb.h"

#include <algorithm>
#include <cmath>

namespace marrow
{
namespace
{
constexpr ReverbSettings initialSettings{0.62f, 0.45f, 150.0f, 0.8f};

// The combs store their signal in steps of 1/2048 (truncated toward zero),
// which gives the tail its grain and lets it fall exactly silent.
inline float quantise(float v) noexcept
{
    return std::trunc(v * 2048.0f) / 2048.0f;
}

inline int32_t advance(int32_t index, int32_t length) noexcept
{
    return index + 1 < length ? index + 1 : 0;
}
} // namespace

void initReverb(Reverb& reverb, int32_t spread, float sampleRate) noexcept
{
    reverb.settings = initialSettings;
    reverb.spread = spread;
    for (auto& line : reverb.comb)
        for (auto& sample : line)
            sample = 0.0f;
    for (int i = 0; i < reverbCombCount; ++i)
    {
        reverb.combIndex[i] = 0;
        reverb.combState[i] = 0.0f;
    }
    for (int i = 0; i < reverbAllpassCapacity; ++i)
        reverb.allpass1[i] = reverb.allpass2[i] = 0.0f;
    reverb.allpassIndex[0] = reverb.allpassIndex[1] = 0;
    reverb.idle = reverbCombLengths[reverbCombCount - 1] + spread;
    clearBiquad(reverb.inputHighPass);
    redesignReverbFilter(reverb, sampleRate);
}

void redesignReverbFilter(Reverb& reverb, float sampleRate) noexcept
{
    designHighPass(reverb.inputHighPass, reverb.settings.hpf, sampleRate);
}

namespace
{
inline float reverbFrame(Reverb& reverb, float input) noexcept
{
    const int32_t spread = reverb.spread;
    const int32_t longestComb = reverbCombLengths[reverbCombCount - 1] + spread;

    // Nothing in and nothing left ringing: only the line positions move on.
    if (input == 0.0f && reverb.idle >= longestComb)
    {
        for (int j = 0; j < reverbCombCount; ++j)
            reverb.combIndex[j] = advance(reverb.combIndex[j], reverbCombLengths[static_cast<size_t>(j)] + spread);
        for (int j = 0; j < 2; ++j)
            reverb.allpassIndex[j] =
                advance(reverb.allpassIndex[j], reverbAllpassLengths[static_cast<size_t>(j)] + spread);
        return 0.0f;
    }

    const float h = processBiquad(reverb.inputHighPass, input);
    const float damping = 0.75f - 0.55f * reverb.settings.tone;
    const float feedback = reverb.settings.decay;

    float sum = 0.0f;
    bool silent = input == 0.0f;
    for (int j = 0; j < reverbCombCount; ++j)
    {
        float& cell = reverb.comb[j][reverb.combIndex[j]];
        const float o = cell;
        float& state = reverb.combState[j];
        state = o + (state - o) * damping;
        cell = quantise(state * feedback + h);
        sum += o;
        silent = silent && cell == 0.0f && state == 0.0f;
    }
    const float m = sum * 0.25f;

    float& cell1 = reverb.allpass1[reverb.allpassIndex[0]];
    const float b1 = cell1;
    cell1 = 0.5f * b1 + m;
    const float p = b1 - 0.5f * m;

    float& cell2 = reverb.allpass2[reverb.allpassIndex[1]];
    const float b2 = cell2;
    cell2 = 0.5f * b2 + p;
    const float y = b2 - 0.5f * p;

    for (int j = 0; j < reverbCombCount; ++j)
        reverb.combIndex[j] = advance(reverb.combIndex[j], reverbCombLengths[static_cast<size_t>(j)] + spread);
    for (int j = 0; j < 2; ++j)
        reverb.allpassIndex[j] = advance(reverb.allpassIndex[j], reverbAllpassLengths[static_cast<size_t>(j)] + spread);

    const Biquad& hp = reverb.inputHighPass;
    silent =
        silent && cell1 == 0.0f && cell2 == 0.0f && hp.x1 == 0.0f && hp.x2 == 0.0f && hp.y1 == 0.0f && hp.y2 == 0.0f;
    if (!silent)
        reverb.idle = 0;
    else if (reverb.idle < longestComb)
        ++reverb.idle;

    return y * reverb.settings.level;
}
} // namespace

float processReverb(Reverb& reverb, float input) noexcept
{
    return reverbFrame(reverb, input);
}

void addReverbBlock(Reverb& reverb, const float* input, float* mix, int n) noexcept
{
    const int32_t spread = reverb.spread;
    const int32_t longestComb = reverbCombLengths[reverbCombCount - 1] + spread;
    if (reverb.idle >= longestComb && std::all_of(input, input + n, [](float x) { return x == 0.0f; }))
    {
        // Idle for the whole block: only the line positions move on, and
        // mix + 0 leaves every sample but -0 as it was.
        for (int j = 0; j < reverbCombCount; ++j)
            reverb.combIndex[j] = (reverb.combIndex[j] + n) % (reverbCombLengths[static_cast<size_t>(j)] + spread);
        for (int j = 0; j < 2; ++j)
            reverb.allpassIndex[j] =
                (reverb.allpassIndex[j] + n) % (reverbAllpassLengths[static_cast<size_t>(j)] + spread);
        for (int i = 0; i < n; ++i)
            mix[i] += 0.0f;
        return;
    }
    for (int i = 0; i < n; ++i)
        mix[i] += reverbFrame(reverb, input[i]);
}
} // namespace marrow
