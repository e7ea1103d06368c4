#include "engine/ClapVoice.h"

#include <algorithm>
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

namespace
{
// What a frame does before its envelopes step: while bursts remain, either
// start the next one or count down towards it.
void startBurstOrCountDown(ClapVoice& voice, float sampleRate) noexcept
{
    if (voice.burstIndex >= burstCount)
        return;
    if (voice.burstTimer > 0.0)
    {
        voice.burstTimer -= 1.0;
        return;
    }
    const ClapSettings& s = voice.settings;
    const int k = voice.burstIndex;
    startGlide(voice.burst, burstLevels[static_cast<size_t>(k)], silenceFloor, s.toneDecay, sampleRate);
    if (k == burstCount - 1)
        startGlide(voice.tailRamp, s.tail, silenceFloor, s.decay, sampleRate);
    voice.burstIndex = k + 1;
    voice.burstTimer = framesForMs(s.spread, sampleRate) - 1.0;
}
} // namespace

int renderClapBlock(ClapVoice& voice, const VoiceBlock& block, float* out) noexcept
{
    const int n = takeLifeFrames(voice.life, block.frames);
    if (n == 0)
        return 0;
    const ClapSettings& s = voice.settings;

    // Four hands, `spread` ms apart; the room's tail rises with the last one.
    // The envelopes run in stretches between the starts of bursts.
    float env[maxBlockFrames];
    float tail[maxBlockFrames];
    int i = 0;
    while (i < n)
    {
        startBurstOrCountDown(voice, block.sampleRate);
        // The frames after it that only count down belong to this stretch.
        int length = 1;
        if (voice.burstIndex >= burstCount)
            length = n - i;
        else
            while (i + length < n && voice.burstTimer > 0.0)
            {
                voice.burstTimer -= 1.0;
                ++length;
            }
        rampBlock(voice.burst, env + i, length);
        rampBlock(voice.tailRamp, tail + i, length);
        i += length;
    }
    forEachFrame(n, [&](auto k) { store(env, k, load(env, k) + load(tail, k)); });

    float x[maxBlockFrames];
    processBiquadBlock(voice.bandPass, block.noise, x, n);
    forEachFrame(n, [&](auto k) { store(x, k, load(x, k) * load(env, k)); });
    shapeBlock(x, n, s.drive, s.distType, voice.shaper);
    processBiquadBlock(voice.highPass, x, x, n);
    forEachFrame(n, [&](auto k) { store(out, k, load(x, k) * s.volume * voice.gain); });
    std::fill(out + n, out + block.frames, 0.0f);
    return n;
}
} // namespace marrow
