#include "engine/ClapVoice.h"

namespace marrow
{
namespace
{
constexpr ClapSettings initialSettings{950.0f, 12.0f, 50.0f, 345.0f, 0.58f, 1.6f, 0.0f, 1.3f};
constexpr float highPassHz = 400.0f;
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
    // The clap synthesis is not in yet: a trigger starts no sound.
}

float stepClapVoice(ClapVoice& voice, const VoiceFrame& frame) noexcept
{
    if (voice.life <= 0.0)
        return 0.0f;
    voice.life -= 1.0;
    return 0.0f;
}
} // namespace marrow
