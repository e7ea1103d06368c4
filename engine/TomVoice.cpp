#include "engine/TomVoice.h"

namespace marrow
{
namespace
{
constexpr float initialPitchHz = 100.0f;
constexpr float noiseBandPassHz = 1200.0f;
constexpr float noiseBandPassQ = 1.2f;
constexpr float outputHighPassHz = 20.0f;
} // namespace

void initTomVoice(TomVoice& tom, float sampleRate) noexcept
{
    tom.osc1.sampleRate = sampleRate;
    tom.osc2.sampleRate = sampleRate;
    tom.osc3.sampleRate = sampleRate;
    holdRamp(tom.pitch, initialPitchHz);
    designBandPass(tom.noiseBandPass, noiseBandPassHz, noiseBandPassQ, sampleRate);
    designHighPass(tom.outputHighPass, outputHighPassHz, sampleRate);
}

void startTomVoice(TomVoice& tom, const DrumVoiceSettings& settings, float gain, float sampleRate) noexcept
{
    // The tom synthesis is not in yet: a trigger starts no sound.
}

void retuneTomVoice(TomVoice& tom, const DrumVoiceSettings& settings, int semitones, float sampleRate) noexcept
{
    // Re-targets the pitch glide once the tom synthesis is in.
}

float stepTomVoice(TomVoice& tom, const DrumVoiceSettings& settings, const VoiceFrame& frame) noexcept
{
    if (tom.life <= 0.0)
        return 0.0f;
    tom.life -= 1.0;
    return 0.0f;
}
} // namespace marrow
