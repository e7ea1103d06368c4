#include "engine/TomVoice.h"

#include "engine/MathBlocks.h"

#include <algorithm>
#include <cmath>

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
    resetTriangle(tom.osc1);
    resetTriangle(tom.osc2);
    resetTriangle(tom.osc3);
    clearBiquad(tom.outputHighPass);
    startGlide(tom.pitch, settings.sweepDepth * settings.tune, std::max(settings.tune, 1e-9f), settings.sweepTime,
               sampleRate);
    startGlide(tom.a1, 1.0f, silenceFloor, settings.decay, sampleRate);
    startGlide(tom.a2, 0.55f, silenceFloor, 110.0f, sampleRate);
    startGlide(tom.a3, 0.45f, silenceFloor, 70.0f, sampleRate);
    startGlide(tom.noiseBurst, 1.0f, silenceFloor, 8.0f, sampleRate);
    tom.attack = settings.attack;
    tom.gain = gain * settings.level;
    tom.life = framesForMs(settings.decay + 60.0f, sampleRate);
}

void retuneTomVoice(TomVoice& tom, const DrumVoiceSettings& settings, int semitones, float sampleRate) noexcept
{
    const float ratio = semitones < -48 ? 0.0625f : std::exp2(static_cast<float>(std::min(semitones, 48)) / 12.0f);
    const float base = settings.tune * ratio;
    startGlide(tom.pitch, settings.sweepDepth * base, std::max(base, 1e-9f), settings.sweepTime, sampleRate);
}

int renderTomVoiceBlock(TomVoice& tom, const DrumVoiceSettings& settings, const VoiceBlock& block, float* out) noexcept
{
    const int n = takeLifeFrames(tom.life, block.frames);
    if (n == 0)
        return 0;

    // Three inharmonic partials (1, 1.5, 2.75), the upper two dying quickly.
    float f[maxBlockFrames];
    float f2[maxBlockFrames];
    float f3[maxBlockFrames];
    float partials[3 * maxBlockFrames];
    rampBlock(tom.pitch, f, n);
    forEachFrame(n, [&](auto i) {
        store(f2, i, 1.5f * load(f, i));
        store(f3, i, 2.75f * load(f, i));
    });
    const TriangleLane oscillators[3] = {
        {&tom.osc1, f, partials, n}, {&tom.osc2, f2, partials + n, n}, {&tom.osc3, f3, partials + 2 * n, n}};
    advanceTriangles(oscillators);
    forEachFrame(3 * n, [&](auto i) { store(partials, i, 2.0f * load(partials, i)); });
    tanhBlock(partials, partials, 3 * n);

    float a1[maxBlockFrames];
    float a2[maxBlockFrames];
    float a3[maxBlockFrames];
    rampBlock(tom.a1, a1, n);
    rampBlock(tom.a2, a2, n);
    rampBlock(tom.a3, a3, n);

    // An 8 ms burst of band-passed noise for the stick.
    float burst[maxBlockFrames];
    float bandPassed[maxBlockFrames];
    rampBlock(tom.noiseBurst, burst, n);
    processBiquadBlock(tom.noiseBandPass, block.noise, bandPassed, n);

    float y[maxBlockFrames];
    const float* const o1 = partials;
    const float* const o2 = partials + n;
    const float* const o3 = partials + 2 * n;
    forEachFrame(n, [&](auto i) {
        const auto body =
            0.55f * (load(o1, i) * load(a1, i) + load(o2, i) * load(a2, i) + load(o3, i) * load(a3, i)) / block.tanh2;
        store(y, i, body + load(burst, i) * load(bandPassed, i) * tom.attack * 1.5f);
    });
    shapeBlock(y, n, settings.drive, settings.distType, tom.shaper);
    processBiquadBlock(tom.outputHighPass, y, y, n);
    forEachFrame(n, [&](auto i) { store(out, i, load(y, i) * tom.gain); });
    std::fill(out + n, out + block.frames, 0.0f);
    return n;
}
} // namespace marrow
