#include "engine/DrumVoice.h"

#include "engine/LevelGate.h"
#include "engine/MathBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>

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
constexpr float bassDrumClickHz = 2500.0f;
constexpr float sweepHoldMs = 16.0f;
constexpr float snareOsc2Ratio = 1.585f;
constexpr float snareOsc2Mix = 0.4f;
constexpr float snareSweepDepth = 1.045f;
constexpr float snareSweepMs = 30.0f;
constexpr float snareDecayMs = 340.0f;
constexpr float snareNoiseHighPassHz = 1000.0f;
constexpr float clickMs = 3.0f;
constexpr float noiseHoldMs = 24.0f;
constexpr float fallbackNoiseDecayMs = 84.0f;

// Whole frames in a time: 40 ms at 44100 Hz is exactly 1764 (multiplying by
// the rate before dividing keeps float rounding from losing a frame).
int32_t wholeFrames(float ms, float sampleRate)
{
    const float frames = ms * sampleRate / 1000.0f;
    return frames >= 1.0f ? static_cast<int32_t>(std::min(frames, 1e9f)) : 0;
}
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
    DrumVoiceSettings& s = voice.settings;
    if (slot == 0)
    {
        // One oscillator only. The click low-pass keeps its coefficients until
        // the voice's next redesign, which then picks up this 2500 Hz.
        s.tune2 = 0.0f;
        s.osc2Mix = 0.0f;
        s.clickTone = bassDrumClickHz;
        voice.holdTimeMs = bassDrumHoldMs;
        voice.bassDrumMode = true;
    }
    else
    {
        s.tune2 = snareOsc2Ratio * s.tune;
        s.osc2Mix = snareOsc2Mix;
        s.sweepDepth = snareSweepDepth;
        s.sweepTime = snareSweepMs;
        s.decay = snareDecayMs;
        s.attack = 0.0f;
        if (s.noiseHp < 990.0f || s.noiseHp > 1010.0f)
        {
            s.noiseHp = snareNoiseHighPassHz;
            redesignDrumVoiceFilters(voice, sampleRate);
        }
    }

    resetTriangle(voice.osc1);
    resetTriangle(voice.osc2);
    clearBiquad(voice.oscHighPass);

    if (voice.bassDrumMode)
    {
        const float tuneScale = std::clamp(s.tune, 6.0f, 32.0f);
        const float depth = std::clamp(s.sweepDepth, 0.0f, 1.0f);
        voice.sweepBase = s.pitchMod > 0.0f ? bassDrumBaseHz * (1.0f + (s.pitchMod - 1.0f) * depth) : bassDrumBaseHz;
        voice.sweepAmount = (1.0f + 1.2f * depth) * tuneScale * 4.6f;
        voice.sweepMultiplier = std::exp(-1.0f / (tuneScale * sampleRate / 1000.0f));
        voice.sweepHold = wholeFrames(sweepHoldMs, sampleRate);
        holdRamp(voice.pitch, voice.sweepBase);
    }
    else
        startGlide(voice.pitch, s.sweepDepth * s.tune, std::max(s.tune, 1e-9f), s.sweepTime, sampleRate);

    holdRamp(voice.amplitude, 1.0f);
    voice.holdCounter = wholeFrames(voice.holdTimeMs, sampleRate);
    if (voice.holdCounter < 1)
        startGlide(voice.amplitude, 1.0f, silenceFloor, s.decay, sampleRate);

    startGlide(voice.click, 1.0f, silenceFloor, clickMs, sampleRate);
    voice.impulse = 2;

    if (s.snappy > 0.0f)
    {
        holdRamp(voice.noise, 1.0f);
        voice.noiseDelay = wholeFrames(noiseHoldMs, sampleRate);
        voice.noiseFinished = false;
    }

    voice.gain = gain * s.level;
    voice.life = framesForMs(std::max(s.decay, s.noiseDecay) + 20.0f, sampleRate);
}

namespace
{
// levelGate for one frame or four.
inline float gateLevel(float level) noexcept
{
    return levelGate(level);
}

inline FrameLanes gateLevel(FrameLanes level) noexcept
{
    return choose(level > 0.0002f, (level - 0.0002f) * 1.0002f, FrameLanes{});
}

// The snare noise's envelope over a block: returns how many frames, from the
// first, run the noise (0 unless the voice has `snappy` > 0 and its noise is
// not finished) and writes their gated envelope.
int snareNoiseEnvelope(DrumVoice& voice, const VoiceBlock& block, int frames, float* envelope) noexcept
{
    const DrumVoiceSettings& s = voice.settings;
    if (!(s.snappy > 0.0f))
        return 0;
    int j = 0;
    while (j < frames && !voice.noiseFinished)
    {
        // The noise holds for 24 ms before its decay starts; the gate does
        // not apply while it holds.
        if (voice.noiseDelay >= 2)
        {
            const int held = std::min(frames - j, voice.noiseDelay - 1);
            voice.noiseDelay -= held;
            rampBlock(voice.noise, envelope + j, held);
            j += held;
            continue;
        }
        if (voice.noiseDelay == 1)
        {
            voice.noiseDelay = 0;
            const float decayMs = s.noiseDecay > 0.0f ? 0.7f * s.noiseDecay : fallbackNoiseDecayMs;
            startGlide(voice.noise, voice.noise.value, silenceFloor, decayMs, block.sampleRate);
        }
        // Gated from here on; the first frame the gate closes is the last
        // one that runs the noise.
        Ramp probe = voice.noise;
        rampBlock(probe, envelope + j, frames - j);
        int open = 0;
        while (j + open < frames && levelGate(envelope[j + open]) > 0.0f)
            ++open;
        if (j + open == frames)
            voice.noise = probe;
        else
        {
            rampBlock(voice.noise, envelope + j, open + 1);
            voice.noiseFinished = true;
        }
        const int end = voice.noiseFinished ? j + open + 1 : frames;
        float* const gated = envelope + j;
        forEachFrame(end - j, [&](auto k) { store(gated, k, gateLevel(load(gated, k))); });
        j = end;
    }
    return j;
}

// The voice's filters over a block, side by side: the tone's DC blocker on
// `tone` in place, the click's low-pass from the noise into `clickNoise`
// and, for the first `noiseFrames` frames, the snare's band-limiting pair
// from the noise into `snareNoise`.
void filterDrumBlock(DrumVoice& voice, const VoiceBlock& block, int n, int noiseFrames, float* tone, float* clickNoise,
                     float* snareNoise) noexcept
{
    if (noiseFrames > 0)
    {
        const BiquadLane lanes[4] = {{&voice.oscHighPass, tone, tone, n},
                                     {&voice.clickLowPass, block.noise, clickNoise, n},
                                     {&voice.noiseHighPass, block.noise, snareNoise, noiseFrames},
                                     {&voice.noiseLowPass, snareNoise, snareNoise, noiseFrames}};
        processBiquads(lanes);
    }
    else
    {
        const BiquadLane lanes[2] = {{&voice.oscHighPass, tone, tone, n},
                                     {&voice.clickLowPass, block.noise, clickNoise, n}};
        processBiquads(lanes);
    }
}
} // namespace

int renderDrumVoiceBlock(DrumVoice& voice, const VoiceBlock& block, float* out) noexcept
{
    const int n = takeLifeFrames(voice.life, block.frames);
    if (n == 0)
        return 0;
    const DrumVoiceSettings& s = voice.settings;
    const bool secondOscillator = s.tune2 > 0.0f && s.osc2Mix > 0.0f;

    // Pitch: a held base plus a sweep that holds for 16 ms, then falls
    // exponentially (bass drum); or the pitch glide (snare).
    float f[maxBlockFrames];
    rampBlock(voice.pitch, f, n);
    if (voice.bassDrumMode)
        for (int i = 0; i < n; ++i)
        {
            f[i] = voice.sweepBase + voice.sweepAmount;
            if (voice.sweepHold > 0)
                --voice.sweepHold;
            else
                voice.sweepAmount *= voice.sweepMultiplier;
        }

    // Amplitude: full level through the hold, then the decay.
    float a[maxBlockFrames];
    {
        int held = 0;
        if (voice.holdCounter > 0)
        {
            held = std::min(n, voice.holdCounter - 1);
            voice.holdCounter -= held;
            rampBlock(voice.amplitude, a, held);
            if (held < n)
            {
                voice.holdCounter = 0;
                startGlide(voice.amplitude, voice.amplitude.value, silenceFloor, s.decay, block.sampleRate);
            }
        }
        rampBlock(voice.amplitude, a + held, n - held);
        if (secondOscillator)
            forEachFrame(n, [&](auto i) { store(a, i, gateLevel(load(a, i))); });
    }

    // Tone: a softly shaped triangle with a little even-harmonic asymmetry,
    // cleared of its DC; the snare blends a second, harder-shaped triangle.
    float tone[maxBlockFrames];
    advanceTriangleBlock(voice.osc1, f, tone, n);
    forEachFrame(n, [&](auto i) { store(tone, i, 1.6f * load(tone, i)); });
    tanhBlock(tone, tone, n);
    forEachFrame(n, [&](auto i) {
        const auto t = load(tone, i) / block.tanh16;
        store(tone, i, t + 0.05f * t * t);
    });

    // Snare noise: holds for 24 ms, then decays over 0.7 x `noise_decay`.
    float envelope[maxBlockFrames];
    const int noiseFrames = snareNoiseEnvelope(voice, block, n, envelope);
    float clickNoise[maxBlockFrames];
    float snareNoise[maxBlockFrames];
    filterDrumBlock(voice, block, n, noiseFrames, tone, clickNoise, snareNoise);
    if (secondOscillator)
    {
        float o1[maxBlockFrames];
        float o2[maxBlockFrames];
        forEachFrame(n, [&](auto i) { store(o1, i, 2.0f * load(tone, i)); });
        if (s.tune > 1.0f)
            forEachFrame(n, [&](auto i) { store(o2, i, load(f, i) * s.tune2 / s.tune); });
        else
            std::copy(f, f + n, o2);
        advanceTriangleBlock(voice.osc2, o2, o2, n);
        forEachFrame(n, [&](auto i) { store(o2, i, 2.0f * load(o2, i)); });
        tanhBlock(o1, o1, n);
        tanhBlock(o2, o2, n);
        forEachFrame(n, [&](auto i) {
            store(tone, i, (load(o1, i) / block.tanh2 + s.osc2Mix * (load(o2, i) / block.tanh2)) / (1.0f + s.osc2Mix));
        });
    }
    shapeBlock(tone, n, s.drive, s.distType, voice.shaper);

    // Click: a two-frame impulse plus low-passed noise under a 3 ms decay.
    float click[maxBlockFrames];
    rampBlock(voice.click, click, n);
    float impulse[maxBlockFrames];
    std::fill(impulse, impulse + n, 0.0f);
    for (int i = 0; i < n && voice.impulse > 0; ++i)
    {
        impulse[i] = 1.0f;
        --voice.impulse;
    }
    forEachFrame(
        n, [&](auto i) { store(click, i, (load(impulse, i) + load(clickNoise, i)) * (load(click, i) * s.attack)); });

    // The snare noise: its envelope times the band-limited noise.
    float snare[maxBlockFrames];
    std::fill(snare + noiseFrames, snare + n, 0.0f);
    forEachFrame(noiseFrames,
                 [&](auto k) { store(snare, k, s.snappy * load(envelope, k) * load(snareNoise, k) * 1.95f); });

    forEachFrame(
        n, [&](auto i) { store(out, i, (load(click, i) + load(a, i) * load(tone, i) + load(snare, i)) * voice.gain); });
    std::fill(out + n, out + block.frames, 0.0f);
    return n;
}
} // namespace marrow
