#include "engine/FrameMixer.h"

namespace marrow
{
PanGains panGainsFor(const uint8_t (&pan)[SoundEngine::slotCount]) noexcept
{
    PanGains gains{};
    for (int k = 0; k < SoundEngine::slotCount; ++k)
    {
        const int p = pan[k];
        const float x = p >= 64 ? static_cast<float>(p - 64) / 63.0f : static_cast<float>(p - 64) * 0.015625f;
        gains.left[k] = x > 0.0f ? 1.0f - x : 1.0f;
        gains.right[k] = x < 0.0f ? 1.0f + x : 1.0f;
    }
    return gains;
}

MixSetup prepareMix(const SoundEngine& engine, bool stereo, int separateMask) noexcept
{
    MixSetup setup{};
    if (stereo)
        setup.gains = panGainsFor(engine.pan);
    setup.stereo = stereo;
    setup.pingPong = stereo && engine.pingPong >= 0.5f;
    setup.separateMask = static_cast<uint32_t>(separateMask) & static_cast<uint32_t>(SoundEngine::slotMask);
    return setup;
}

void computeVoices(SoundEngine& engine, const VoiceFrame& frame, float (&voices)[SoundEngine::slotCount]) noexcept
{
    constexpr int bassDrum = slotIndex(EngineSlot::bassDrum);
    constexpr int snare = slotIndex(EngineSlot::snare);
    constexpr int lowTom = slotIndex(EngineSlot::lowTom);
    voices[bassDrum] = stepDrumVoice(engine.drums[bassDrum], frame);
    voices[snare] = stepDrumVoice(engine.drums[snare], frame);
    for (int tom = 0; tom < tomCount; ++tom)
        voices[lowTom + tom] = stepTomVoice(engine.toms[tom], engine.drums[lowTom + tom].settings, frame);
    voices[slotIndex(EngineSlot::rimShot)] = stepRimShotVoice(engine.rimShot, frame);
    voices[slotIndex(EngineSlot::clap)] = stepClapVoice(engine.clap, frame);
    for (int player = 0; player < samplePlayerCount; ++player)
        voices[slotForSamplePlayer(player)] = stepSamplePlayer(engine.players[player]);
}

FrameSums routeVoices(const SoundEngine& engine, const MixSetup& setup, const float (&voices)[SoundEngine::slotCount],
                      float* slotFrame) noexcept
{
    FrameSums sums{};
    for (const int k : voiceOrder)
    {
        const float s = voices[k];
        if ((setup.separateMask >> k) & 1u)
            slotFrame[k] = s;
        else if (setup.stereo)
        {
            sums.left += s * setup.gains.left[k];
            sums.right += s * setup.gains.right[k];
        }
        else
            sums.left += s;
        sums.reverbSend += s * engine.reverbSend[k];
        sums.delaySend += s * engine.delaySend[k];
    }
    return sums;
}

void mixFrame(SoundEngine& engine, const MixSetup& setup, const float (&voices)[SoundEngine::slotCount],
              float* slotFrame, float& outL, float* outR) noexcept
{
    FrameSums sums = routeVoices(engine, setup, voices, slotFrame);
    float left = sums.left;
    float right = sums.right;

    left += processReverb(engine.reverbLeft, sums.reverbSend);
    if (setup.stereo)
        right += processReverb(engine.reverbRight, sums.reverbSend);

    processDelay(engine.delay, sums.delaySend, setup.pingPong, setup.stereo, left, right, engine.sampleRate);
    processMaster(engine.master, left, setup.stereo ? &right : nullptr);

    outL = left;
    if (setup.stereo && outR != nullptr)
        *outR = right;

    if (slotFrame != nullptr)
        for (int k = 0; k < SoundEngine::slotCount; ++k)
            slotFrame[k] = ((setup.separateMask >> k) & 1u) ? slotFrame[k] * engine.master.volume : 0.0f;
}
} // namespace marrow
