/*
 * Starts a sample hit and renders it block by block: frames are read at the tuned step, shaped,
 * then multiplied by the envelope. Position, envelope and life carry over between blocks, so a
 * start has to come first. Life reaching 0 ends the hit.
 */
#include "engine/SampleVoice.h"

#include <algorithm>
#include <limits>

namespace marrow
{
void startSampleVoice(SampleVoice& voice, SampleRange sound, float gain, const SampleVoiceSettings& settings,
                      float sampleRate) noexcept
{
    voice.pitchRatio = 1.0;
    if (sound.isEmpty())
    {
        voice.sound = {};
        voice.life = 0.0;
        return;
    }
    voice.sound = sound;
    voice.position = static_cast<double>(sound.start);
    const float start = gain * settings.level;
    if (settings.decayMs > 0.0f)
    {
        startGlide(voice.envelope, start, silenceFloor, settings.decayMs, sampleRate);
        voice.life = framesForMs(settings.decayMs, sampleRate);
    }
    else
    {
        holdRamp(voice.envelope, start);
        // The sample's end ends the hit.
        voice.life = std::numeric_limits<double>::max();
    }
}

int renderSampleVoiceBlock(SampleVoice& voice, int frames, double rate, float drive, float distType,
                           float* out) noexcept
{
    if (voice.life <= 0.0 || voice.sound.data == nullptr)
        return 0;
    int n = takeLifeFrames(voice.life, frames);
    const double step = rate * voice.pitchRatio;
    // A step that is not positive becomes 1, so the position moves on and the sample's end is
    // reached.
    const int read = readSampleFrames(voice.sound, voice.position, step > 0.0 ? step : 1.0, out, n);
    if (read < n)
    {
        voice.life = 0.0;
        n = read;
    }
    if (n == 0)
        return 0;

    // Shaping comes before the envelope, so the drive stage sees the sample at full level and the
    // distortion does not thin out as the hit decays.
    shapeBlock(out, n, drive, distType, voice.shaper);
    float envelope[maxBlockFrames];
    rampBlock(voice.envelope, envelope, n);
    forEachFrame(n, [&](auto i) { store(out, i, load(out, i) * load(envelope, i)); });
    std::fill(out + n, out + frames, 0.0f);
    return n;
}
} // namespace marrow
