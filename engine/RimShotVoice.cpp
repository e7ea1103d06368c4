/*
 * Rings two band-pass filters with a brief kick and shapes the result into a short percussive hit,
 * one block at a time. A trigger arms the impulse count, envelope and life, and rendering uses
 * them up; they stay in the voice, so a hit runs on across blocks. Initialisation must come before
 * the first trigger, which leaves the high-pass as it finds it.
 */
#include "engine/RimShotVoice.h"

#include <algorithm>

namespace marrow
{
namespace
{
constexpr RimShotSettings initialSettings{210.0f, 480.0f, 10.0f, 200.0f, 0.35f, 1.4f, 0.0f, 1.1f};
constexpr float highPassHz = 120.0f;
constexpr float tune2Ratio = 2.286f;
constexpr float fixedRes = 10.0f;
constexpr float fixedDecayMs = 200.0f;
constexpr float fixedNoise = 0.35f;
constexpr float lifeMs = 220.0f;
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
    RimShotSettings& s = voice.settings;
    const float tune2 = tune2Ratio * s.tune;
    // Exact comparison is enough, since an unchanged `tune` gives the same product again. At the
    // initial 210 Hz the product is about 480.06, not the stored 480, so the first hit redesigns.
    if (s.tune2 != tune2 || s.res != fixedRes)
    {
        s.tune2 = tune2;
        s.res = fixedRes;
        redesignRimShotFilters(voice, sampleRate);
    }
    s.decay = fixedDecayMs;
    s.noise = fixedNoise;
    startGlide(voice.envelope, 1.0f, silenceFloor, fixedDecayMs, sampleRate);
    voice.impulse = 2;
    voice.gain = gain;
    // Life outlasts the 200 ms glide: at 48 kHz, about 10560 frames against 9600, with the
    // envelope held at its floor for the rest.
    voice.life = framesForMs(lifeMs, sampleRate);
}

int renderRimShotBlock(RimShotVoice& voice, const VoiceBlock& block, float* out) noexcept
{
    const int n = takeLifeFrames(voice.life, block.frames);
    if (n == 0)
        return 0;
    const RimShotSettings& s = voice.settings;

    // A two-frame kick, roughened by a little noise, rings both resonators.
    float kick[maxBlockFrames];
    for (int i = 0; i < n; ++i)
    {
        kick[i] = 0.0f;
        // The count lives in the voice, so a one-frame block leaves the second kick frame to the
        // next block.
        if (voice.impulse > 0)
        {
            kick[i] = 1.0f + block.noise[i] * s.noise;
            --voice.impulse;
        }
    }
    float e[maxBlockFrames];
    float ring1[maxBlockFrames];
    float ring2[maxBlockFrames];
    rampBlock(voice.envelope, e, n);
    const BiquadLane resonators[2] = {{&voice.bandPass1, kick, ring1, n}, {&voice.bandPass2, kick, ring2, n}};
    processBiquads(resonators);
    float y[maxBlockFrames];
    forEachFrame(n, [&](auto i) { store(y, i, load(e, i) * (60.0f * load(ring1, i) + 32.0f * load(ring2, i))); });
    shapeBlock(y, n, s.saturation, s.distType, voice.shaper);
    processBiquadBlock(voice.highPass, y, y, n);
    // Hit gain comes after the shaper, so it changes loudness but not the amount of distortion.
    forEachFrame(n, [&](auto i) { store(out, i, load(y, i) * s.volume * voice.gain); });
    std::fill(out + n, out + block.frames, 0.0f);
    return n;
}
} // namespace marrow
