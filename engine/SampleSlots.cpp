/*
 * Lets slots 0 to 6 play a user's sample through their instrument's own settings. Init stores
 * where each tune setting stands as a centre, and playback rates are later measured as travel from
 * it. A hit stops the instrument's own voice and fixes level and decay in the sample voice's
 * envelope, while tune, drive and distortion type are read again for each rendered block. A retune
 * has to follow the start of the hit, which resets the pitch.
 */
#include "engine/SampleSlots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace marrow
{
namespace
{
// Indexed by slot, so the order has to follow engine slots 0 to 6.
constexpr std::array<std::string_view, synthesizedSlotCount> tuneKeys{
    "bd_c_tune", "sd_c_tune", "lt_c_tune", "mt_c_tune", "ht_c_tune", "rs_tune", "hc_tune"};

// Octaves a sample moves over the tune knob's whole travel, as the hats' and
// cymbals' tune (0.25 to 4 times) does.
constexpr double tuneOctaves = 4.0;

float tuneValue(const SoundEngine& engine, int slot) noexcept
{
    switch (static_cast<EngineSlot>(slot))
    {
    case EngineSlot::rimShot:
        return engine.rimShot.settings.tune;
    case EngineSlot::clap:
        return engine.clap.settings.tune;
    // The toms land here too: their settings sit in drums[2..4], although they sound through toms.
    default:
        return engine.drums[slot].settings.tune;
    }
}

float tuneFraction(const SoundEngine& engine, int slot) noexcept
{
    // Without a row the fraction is 0 for the centre and for later reads alike, so the sample
    // stays at rate 1.
    const int row = engine.tuneRows[slot];
    return row >= 0 ? valueToFraction(controllerMap()[static_cast<size_t>(row)], tuneValue(engine, slot)) : 0.0f;
}

// The instrument's level, decay, drive and distortion type. The snare's and
// the rim shot's decay are not settings a user reaches, so their samples
// hold their level.
SampleVoiceSettings chainSettings(const SoundEngine& engine, int slot) noexcept
{
    switch (static_cast<EngineSlot>(slot))
    {
    case EngineSlot::rimShot:
    {
        const auto& s = engine.rimShot.settings;
        return {s.volume, 0.0f, s.saturation, s.distType};
    }
    case EngineSlot::clap:
    {
        const auto& s = engine.clap.settings;
        return {s.volume, s.decay, s.drive, s.distType};
    }
    case EngineSlot::snare:
    {
        const auto& s = engine.drums[slot].settings;
        return {s.level, 0.0f, s.drive, s.distType};
    }
    default:
    {
        const auto& s = engine.drums[slot].settings;
        return {s.level, s.decay, s.drive, s.distType};
    }
    }
}

// The instrument's own voice stops: the slot plays the sample now.
void stopOwnVoice(SoundEngine& engine, int slot) noexcept
{
    switch (static_cast<EngineSlot>(slot))
    {
    case EngineSlot::bassDrum:
    case EngineSlot::snare:
        engine.drums[slot].life = 0.0;
        break;
    case EngineSlot::lowTom:
    case EngineSlot::midTom:
    case EngineSlot::highTom:
        engine.toms[tomIndex(slot)].life = 0.0;
        break;
    case EngineSlot::rimShot:
        engine.rimShot.life = 0.0;
        break;
    case EngineSlot::clap:
        engine.clap.life = 0.0;
        break;
    default:
        break;
    }
}
} // namespace

void initSampleSlots(SoundEngine& engine) noexcept
{
    for (int slot = 0; slot < synthesizedSlotCount; ++slot)
    {
        engine.tuneRows[slot] = static_cast<int16_t>(controllerRowForKey(tuneKeys[static_cast<size_t>(slot)]));
        engine.tuneCentres[slot] = tuneFraction(engine, slot);
    }
}

double sampleRateForTune(const SoundEngine& engine, int slot) noexcept
{
    if (!isSynthesizedSlot(slot))
        return 1.0;
    // A quarter of the travel above the centre gives 4 x 0.25 = 1 octave and rate 2; half of it
    // below gives -2 octaves and rate 0.25.
    const double octaves = tuneOctaves * static_cast<double>(tuneFraction(engine, slot) - engine.tuneCentres[slot]);
    return std::exp2(octaves);
}

void startSampleVoiceOfSlot(SoundEngine& engine, int slot, float gain) noexcept
{
    if (!isSynthesizedSlot(slot))
        return;
    stopOwnVoice(engine, slot);
    startSampleVoice(engine.sampleVoices[slot], engine.userSamples[slot], gain, chainSettings(engine, slot),
                     engine.sampleRate);
}

void retuneSampleVoice(SoundEngine& engine, int slot, int semitones) noexcept
{
    // Replaces the ratio instead of multiplying it, so repeated steps do not add up: 12 semitones
    // give 2, -12 give 0.5.
    if (isSynthesizedSlot(slot))
        engine.sampleVoices[slot].pitchRatio = std::exp2(static_cast<double>(semitones) / 12.0);
}

void renderSampleVoices(SoundEngine& engine, int frames, float (*outputs)[maxBlockFrames], int* sounded) noexcept
{
    for (int slot = 0; slot < synthesizedSlotCount; ++slot)
    {
        SampleVoice& voice = engine.sampleVoices[slot];
        if (voice.life <= 0.0)
            continue;
        const SampleVoiceSettings chain = chainSettings(engine, slot);
        const double rate = sampleRateForTune(engine, slot);
        // Direct rendering overwrites the output and clears its tail, so it is used only where
        // nothing has sounded yet.
        if (sounded[slot] == 0)
        {
            sounded[slot] = renderSampleVoiceBlock(voice, frames, rate, chain.drive, chain.distType, outputs[slot]);
            continue;
        }
        // Added through a buffer of its own, first n frames only; past the own voice's last frame
        // this needs the output to hold 0 already.
        float own[maxBlockFrames];
        const int n = renderSampleVoiceBlock(voice, frames, rate, chain.drive, chain.distType, own);
        for (int i = 0; i < n; ++i)
            outputs[slot][i] += own[i];
        sounded[slot] = std::max(sounded[slot], n);
    }
}
} // namespace marrow
