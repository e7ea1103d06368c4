#include "engine/DrumVoice.h"

#include <array>

namespace marrow
{
namespace
{
// Initial settings per slot: bass drum, snare, low, mid and high tom.
constexpr std::array<DrumVoiceSettings, 5> initialSettings{{
    // tune, sweepDepth, sweepTime, decay, attack, clickTone, drive, level, distType,
    // tune2, osc2Mix, snappy, noiseDecay, noiseHp, pitchMod
    {13.0f, 0.0f, 0.0f, 1380.0f, 0.1f, 2500.0f, 0.85f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {205.0f, 1.045f, 30.0f, 320.0f, 0.15f, 3000.0f, 1.8f, 0.62f, 0.0f, 325.0f, 0.4f, 0.5f, 1200.0f, 1000.0f, 1.0f},
    {68.0f, 1.12f, 200.0f, 1700.0f, 0.18f, 3000.0f, 2.0f, 0.55f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {102.0f, 1.12f, 180.0f, 1050.0f, 0.18f, 3000.0f, 2.0f, 0.55f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {132.0f, 1.12f, 160.0f, 1100.0f, 0.18f, 3000.0f, 2.0f, 0.55f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
}};

constexpr float bassDrumHoldMs = 40.0f;
constexpr float bassDrumBaseHz = 49.0f;
constexpr float noiseLowPassHz = 6500.0f;
constexpr float oscHighPassHz = 20.0f;
constexpr float fallbackNoiseHighPassHz = 800.0f;
} // namespace

void initDrumVoice(DrumVoice& voice, int slot, float sampleRate) noexcept
{
    voice.settings = initialSettings[static_cast<size_t>(slot)];
    voice.holdTimeMs = slot == 0 ? bassDrumHoldMs : 0.0f;
    voice.bassDrumMode = false;
    voice.sweepBase = bassDrumBaseHz;
    voice.osc1.sampleRate = sampleRate;
    voice.osc2.sampleRate = sampleRate;
    holdRamp(voice.pitch, voice.settings.tune);
    designLowPass(voice.noiseLowPass, noiseLowPassHz, sampleRate);
    designHighPass(voice.oscHighPass, oscHighPassHz, sampleRate);
    redesignDrumVoiceFilters(voice, sampleRate);
}

void redesignDrumVoiceFilters(DrumVoice& voice, float sampleRate) noexcept
{
    designLowPass(voice.clickLowPass, voice.settings.clickTone, sampleRate);
    const float noiseHp = voice.settings.noiseHp <= 0.0f ? fallbackNoiseHighPassHz : voice.settings.noiseHp;
    designHighPass(voice.noiseHighPass, noiseHp, sampleRate);
}

void startDrumVoice(DrumVoice& voice, int slot, float gain, float sampleRate) noexcept
{
    // The bass-drum and snare synthesis is not in yet: a trigger starts no
    // sound, so the voice keeps no life and stays silent.
}

float stepDrumVoice(DrumVoice& voice, const VoiceFrame& frame) noexcept
{
    if (voice.life <= 0.0)
        return 0.0f;
    voice.life -= 1.0;
    return 0.0f;
}
} // namespace marrow
