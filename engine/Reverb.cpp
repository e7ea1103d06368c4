#include "engine/Reverb.h"

namespace marrow
{
namespace
{
constexpr ReverbSettings initialSettings{0.62f, 0.45f, 150.0f, 0.8f};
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

float processReverb(Reverb& reverb, float input) noexcept
{
    // The reverb network is not in yet: it returns nothing.
    return 0.0f;
}
} // namespace marrow
