/*
 * Synthesises the tom drums from three triangle partials and a noise burst. startTomVoice sets up
 * the glides, gain and lifetime of a hit, retuneTomVoice may then replace the pitch glide, and
 * each render call advances what is left. Rendering first picks the toms that still have life,
 * packs them into arrays of a fixed size and runs their oscillators and filters side by side. Each
 * tom then passes through distortion, a high-pass and its gain, in that order.
 */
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
    // The oscillators divide by this rate on every advance, so it has to be set before the first
    // render.
    tom.osc1.sampleRate = sampleRate;
    tom.osc2.sampleRate = sampleRate;
    tom.osc3.sampleRate = sampleRate;
    holdRamp(tom.pitch, initialPitchHz);
    designBandPass(tom.noiseBandPass, noiseBandPassHz, noiseBandPassQ, sampleRate);
    designHighPass(tom.outputHighPass, outputHighPassHz, sampleRate);
}

void startTomVoice(TomVoice& tom, const DrumVoiceSettings& settings, float gain, float sampleRate) noexcept
{
    // Phase 0.25 is a zero crossing, so the partials of each hit start from the same point near
    // silence. The noise band-pass and the shaper carry their state over from the previous hit.
    resetTriangle(tom.osc1);
    resetTriangle(tom.osc2);
    resetTriangle(tom.osc3);
    clearBiquad(tom.outputHighPass);
    // The pitch falls or rises to the tune: depth 3 and tune 100 sweep from 300 Hz to 100 Hz. The
    // floor keeps the target above zero when the tune is 0.
    startGlide(tom.pitch, settings.sweepDepth * settings.tune, std::max(settings.tune, 1e-9f), settings.sweepTime,
               sampleRate);
    // The decay setting governs the lowest partial alone; the upper two and the noise burst have
    // fixed times in milliseconds.
    startGlide(tom.a1, 1.0f, silenceFloor, settings.decay, sampleRate);
    startGlide(tom.a2, 0.55f, silenceFloor, 110.0f, sampleRate);
    startGlide(tom.a3, 0.45f, silenceFloor, 70.0f, sampleRate);
    startGlide(tom.noiseBurst, 1.0f, silenceFloor, 8.0f, sampleRate);
    // Attack and level are latched here, so changing them affects the next hit. Drive and
    // distortion type are read from the settings on every block and also change a ringing tom.
    tom.attack = settings.attack;
    tom.gain = gain * settings.level;
    // The extra 60 ms let the voice run on past the decay before it is skipped. A decay of 300 ms
    // at 44100 Hz gives about 15876 frames.
    tom.life = framesForMs(settings.decay + 60.0f, sampleRate);
}

void retuneTomVoice(TomVoice& tom, const DrumVoiceSettings& settings, int semitones, float sampleRate) noexcept
{
    // 12 semitones give a ratio of 2. Both ends meet their limits without a step, as -48 semitones
    // is 1/16 as well; the upper limit is 16.
    const float ratio = semitones < -48 ? 0.0625f : std::exp2(static_cast<float>(std::min(semitones, 48)) / 12.0f);
    const float base = settings.tune * ratio;
    // Restarts the whole sweep around the new base and leaves levels and life alone. Called before
    // startTomVoice it would have no effect, since that sets the pitch glide again.
    startGlide(tom.pitch, settings.sweepDepth * base, std::max(base, 1e-9f), settings.sweepTime, sampleRate);
}

namespace
{
// `Count` sounding toms over one block, side by side: their nine oscillators
// in one loop, their partials' tanh in one call, their band-passes in one
// loop and their high-passes in another, so that the recursions of the toms
// overlap in time. Each tom computes exactly what it would alone. n[c] is
// how many frames tom c sounds for (at least 1).
template <int Count>
void renderToms(TomVoice* const (&toms)[Count], const DrumVoiceSettings* const (&settings)[Count],
                const int (&n)[Count], const VoiceBlock& block, float* const (&out)[Count]) noexcept
{
    // Three inharmonic partials (1, 1.5, 2.75), the upper two dying quickly.
    float f[Count][3][maxBlockFrames];
    // Filled without gaps although toms may sound for different lengths, so that one tanh call
    // covers exactly `total` values. Toms of 64 and 10 frames start their partials at 0, 64, 128,
    // 192, 202 and 212, with a total of 222.
    float partials[Count * 3 * maxBlockFrames];
    const float* partial[Count][3];
    TriangleLane oscillators[3 * Count];
    int total = 0;
    for (int c = 0; c < Count; ++c)
    {
        TomVoice& tom = *toms[c];
        rampBlock(tom.pitch, f[c][0], n[c]);
        forEachFrame(n[c], [&](auto i) {
            store(f[c][1], i, 1.5f * load(f[c][0], i));
            store(f[c][2], i, 2.75f * load(f[c][0], i));
        });
        TriangleOscillator* const osc[3] = {&tom.osc1, &tom.osc2, &tom.osc3};
        for (int p = 0; p < 3; ++p)
        {
            oscillators[3 * c + p] = {osc[p], f[c][p], partials + total, n[c]};
            partial[c][p] = partials + total;
            total += n[c];
        }
    }
    advanceTriangles(oscillators);
    // First half of the shaping tanh(2 * tri) / tanh(2). The division waits until the partials are
    // summed, which takes one per frame instead of three.
    forEachFrame(total, [&](auto i) { store(partials, i, 2.0f * load(partials, i)); });
    tanhBlock(partials, partials, total);

    // An 8 ms burst of band-passed noise for the stick.
    float bandPassed[Count][maxBlockFrames];
    BiquadLane bandPasses[Count];
    // The toms read the same noise, but each has its own filter memory.
    for (int c = 0; c < Count; ++c)
        bandPasses[c] = {&toms[c]->noiseBandPass, block.noise, bandPassed[c], n[c]};
    processBiquads(bandPasses);

    float y[Count][maxBlockFrames];
    BiquadLane highPasses[Count];
    for (int c = 0; c < Count; ++c)
    {
        TomVoice& tom = *toms[c];
        float a1[maxBlockFrames];
        float a2[maxBlockFrames];
        float a3[maxBlockFrames];
        float burst[maxBlockFrames];
        // The ramps advance by the same n[c] frames as the oscillators, which keeps envelopes and
        // phases in step across blocks.
        rampBlock(tom.a1, a1, n[c]);
        rampBlock(tom.a2, a2, n[c]);
        rampBlock(tom.a3, a3, n[c]);
        rampBlock(tom.noiseBurst, burst, n[c]);
        const float* const o1 = partial[c][0];
        const float* const o2 = partial[c][1];
        const float* const o3 = partial[c][2];
        const float* const noise = bandPassed[c];
        float* const body = y[c];
        forEachFrame(n[c], [&](auto i) {
            // The levels start at 1, 0.55 and 0.45, a sum of 2, so the body peaks at no more than
            // about 1.1 before the burst is added.
            const auto b = 0.55f * (load(o1, i) * load(a1, i) + load(o2, i) * load(a2, i) + load(o3, i) * load(a3, i))
                           / block.tanh2;
            store(body, i, b + load(burst, i) * load(noise, i) * tom.attack * 1.5f);
        });
        // The burst is already mixed in, so the drive distorts stick and body together. Each tom
        // needs its own shaper state, because the bitcrusher's hold runs on between blocks.
        shapeBlock(body, n[c], settings[c]->drive, settings[c]->distType, tom.shaper);
        // Placed after the shaper to take out the offset that its asymmetric curves add to a
        // signal.
        highPasses[c] = {&tom.outputHighPass, body, body, n[c]};
    }
    processBiquads(highPasses);

    for (int c = 0; c < Count; ++c)
    {
        // Applied after the distortion, so velocity and level change the loudness but not the
        // amount of drive.
        const float gain = toms[c]->gain;
        const float* const body = y[c];
        float* const o = out[c];
        forEachFrame(n[c], [&](auto i) { store(o, i, load(body, i) * gain); });
        // When the life ends inside the block, the remaining frames are silenced: with 10 of 64
        // sounding, entries 10 to 63 become 0.
        std::fill(o + n[c], o + block.frames, 0.0f);
    }
}

// renderToms for the toms listed in `sounding`, which holds `count` of them.
template <int Count>
void renderSoundingToms(TomVoice* toms, const DrumVoiceSettings* const* settings, const int* sounding, const int* n,
                        const VoiceBlock& block, float* const* out) noexcept
{
    TomVoice* t[Count];
    const DrumVoiceSettings* s[Count];
    int frames[Count];
    float* o[Count];
    for (int c = 0; c < Count; ++c)
    {
        // Closes the gaps left by silent toms: with toms 0 and 2 sounding, c = 1 picks k = 2.
        const int k = sounding[c];
        t[c] = &toms[k];
        s[c] = settings[k];
        frames[c] = n[k];
        o[c] = out[k];
    }
    renderToms(t, s, frames, block, o);
}
} // namespace

void renderTomVoiceBlocks(TomVoice* toms, const DrumVoiceSettings* const* settings, int count, const VoiceBlock& block,
                          float* const* out, int* sounded) noexcept
{
    int sounding[maxTomsAtOnce];
    int active = 0;
    for (int k = 0; k < count && k < maxTomsAtOnce; ++k)
    {
        // A tom with no frames left is not listed, so its out[k] is never written; callers must
        // check sounded[k] before reading it.
        sounded[k] = takeLifeFrames(toms[k].life, block.frames);
        if (sounded[k] > 0)
            sounding[active++] = k;
    }
    // Turns the run-time count into the compile-time Count that sizes the arrays of renderToms.
    // With no tom sounding, nothing runs.
    switch (active)
    {
    case 1:
        renderSoundingToms<1>(toms, settings, sounding, sounded, block, out);
        break;
    case 2:
        renderSoundingToms<2>(toms, settings, sounding, sounded, block, out);
        break;
    case 3:
        renderSoundingToms<3>(toms, settings, sounding, sounded, block, out);
        break;
    default:
        break;
    }
}

int renderTomVoiceBlock(TomVoice& tom, const DrumVoiceSettings& settings, const VoiceBlock& block, float* out) noexcept
{
    // One-element arrays let a single tom take the same path as a group.
    const DrumVoiceSettings* const s[1] = {&settings};
    float* const o[1] = {out};
    int sounded = 0;
    renderTomVoiceBlocks(&tom, s, 1, block, o, &sounded);
    return sounded;
}
} // namespace marrow
