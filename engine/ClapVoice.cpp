#include "engine/ClapVoice.h"

#include <array>

namespace marrow
{
namespace
{
constexpr ClapSettings initialSettings{950.0f, 12.0f, 50.0f, 345.0f, 0.58f, 1.6f, 0.0f, 1.3f};
constexpr float highPassHz = 400.0f;
constexpr int burstCount = 4;
constexpr std::array<float, burstCount> burstLevels{1.22f, 1.35f, 1.68f, 1.0f};
} // namespace

void initClapVoice(ClapVoice& voice, float sampleRate) noexcept
{
    voice.settings = initialSettings;
    designHighPass(voice.highPass, highPassHz, sampleRate);
    redesignClapFilter(voice, sampleRate);
}

void redesignClapFilter(ClapVoice& voice, float sampleRate) noexcept
{
    designBandPass(voice.bandPass, voice.settings.tune, ClapVoice::bandPassQ, sampleRate);
}

void startClapVoice(ClapVoice& voice, float gain, float sampleRate) noexcept
{
    voice.burstIndex = 0;
    voice.burstTimer = 0.0;
    holdRamp(voice.tailRamp, 0.0f);
    voice.gain = gain;
    const ClapSettings& s = voice.settings;
    voice.life = framesForMs(4.0f * s.spread + s.decay + 40.0f, sampleRate);
}

float renderClapFrame(ClapVoice& voice, const VoiceFrame& frame) noexcept
{
    const ClapSettings& s = voice.settings;
    // Four hands, `spread` ms apart; the room's tail rises with the last one.
    if (voice.burstIndex < burstCount)
    {
        if (voice.burstTimer <= 0.0)
        {
            const int k = voice.burstIndex;
            startGlide(voice.burst, burstLevels[static_cast<size_t>(k)], silenceFloor, s.toneDecay, frame.sampleRate);
            if (k == burstCount - 1)
                startGlide(voice.tailRamp, s.tail, silenceFloor, s.decay, frame.sampleRate);
            voice.burstIndex = k + 1;
            voice.burstTimer = framesForMs(s.spread, frame.sampleRate) - 1.0;
        }
        else
            voice.burstTimer -= 1.0;
    }
    const float burst = stepRamp(voice.burst);
    const float env = burst + stepRamp(voice.tailRamp);

    const float x = processBiquad(voice.bandPass, frame.noise) * env;
    const float y = shape(x, s.drive, s.distType, voice.shaper);
    return processBiquad(voice.highPass, y) * s.volume * voice.gain;
}
} // namespace marrow
