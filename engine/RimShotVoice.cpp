#include "engine/RimShotVoice.h"

#include <algorithm>

namespace marrow
{
namespace
{
constexpr RimShotSettings initialSettings{210.0f, 480.0f, 10.0f, 200.0f, 0.35f, 1.4f, 0.0f, 1.1f};
constexpr float highPassHz = 120.0f;
} // namespace

void initRimShotVoice(RimShotVoice& voice, float sampleRate) noexcept
{
    voice.settings = initialSettings;
    voice.gain = 1.0f;
    designHighPass(voice.highPass, highPassHz, sampleRate);
    redesignRimShotFilters(voice, sampleRate);
}

void redesignRimShotFilters(RimShotVoice& voice, float sampleRate) noexcept
{
    const float q = std::max(voice.settings.res, 0.0001f);
    designBandPass(voice.bandPass1, voice.settings.tune, q, sampleRate);
    designBandPass(voice.bandPass2, voice.settings.tune2, 1.1f * q, sampleRate);
}

void startRimShotVoice(RimShotVoice& voice, float gain, float sampleRate) noexcept
{
    // The rim shot synthesis is not in yet: a trigger starts no sound.
}

float stepRimShotVoice(RimShotVoice& voice, const VoiceFrame& frame) noexcept
{
    if (voice.life <= 0.0)
        return 0.0f;
    voice.life -= 1.0;
    return 0.0f;
}
} // namespace marrow
