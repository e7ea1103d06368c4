#include "engine/TomVoice.h"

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

float renderTomVoiceFrame(TomVoice& tom, const DrumVoiceSettings& settings, const VoiceFrame& frame) noexcept
{
    // Three inharmonic partials (1, 1.5, 2.75), the upper two dying quickly.
    const float f = stepRamp(tom.pitch);
    const float o1 = std::tanh(2.0f * advanceTriangle(tom.osc1, f));
    const float o2 = std::tanh(2.0f * advanceTriangle(tom.osc2, 1.5f * f));
    const float o3 = std::tanh(2.0f * advanceTriangle(tom.osc3, 2.75f * f));
    const float a1 = stepRamp(tom.a1);
    const float a2 = stepRamp(tom.a2);
    const float a3 = stepRamp(tom.a3);
    const float body = 0.55f * (o1 * a1 + o2 * a2 + o3 * a3) / frame.tanh2;

    // An 8 ms burst of band-passed noise for the stick.
    const float burst = stepRamp(tom.noiseBurst) * processBiquad(tom.noiseBandPass, frame.noise) * tom.attack * 1.5f;

    const float y = shape(body + burst, settings.drive, settings.distType, tom.shaper);
    return processBiquad(tom.outputHighPass, y) * tom.gain;
}
} // namespace marrow
