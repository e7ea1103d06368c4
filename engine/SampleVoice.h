#pragma once

// A user's sample on a synthesized instrument (engine slots 0..6). It takes
// the place of the instrument's own voice and goes through that voice's
// chain: the sample read at the playback rate the instrument's tune gives,
// shaped by the instrument's drive stage (drive and distortion type, as the
// voice shapes its tone), times an amplitude envelope starting at hit gain x
// level. With a decay the envelope glides geometrically to 1e-5 over it, as
// the recordings' does; an instrument without a decay setting (snare, rim
// shot) holds the level. The hit ends at the sample's end point or when the
// decay has run out, whichever comes first.

#include "engine/Ramp.h"
#include "engine/SampleRange.h"
#include "engine/Shaper.h"
#include "engine/VoiceBlock.h"

namespace marrow
{
struct SampleVoice
{
    SampleRange sound;
    double position;   // sample frames
    double pitchRatio; // a melodic tom step's pitch, 1 otherwise
    Ramp envelope;
    ShaperState shaper;
    double life; // frames left; silent and skipped at <= 0
};

// What the instrument's own settings give a sample hit.
struct SampleVoiceSettings
{
    float level;
    float decayMs; // <= 0: no decay, the level holds
    float drive;
    float distType;
};

// Starts `sound` from its start point with hit gain `gain`, cutting what the
// voice played. An empty sound leaves the voice silent.
void startSampleVoice(SampleVoice& voice, SampleRange sound, float gain, const SampleVoiceSettings& settings,
                      float sampleRate) noexcept;

// Ends the hit at once (the instrument's own voice took over the slot).
inline void stopSampleVoice(SampleVoice& voice) noexcept
{
    voice.life = 0.0;
}

// Renders one block, reading `rate` sample frames per frame (times the pitch
// ratio), into out[0..frames); returns how many frames it sounded for, the
// frames after those set to 0. A silent voice returns 0 and leaves `out`
// untouched. Drive and distortion type are read for every block, like the
// instrument's own voice reads them.
int renderSampleVoiceBlock(SampleVoice& voice, int frames, double rate, float drive, float distType,
                           float* out) noexcept;

// The frames the voice reads while it sounds; nullptr when it is silent.
inline const float* soundingData(const SampleVoice& voice) noexcept
{
    return voice.life > 0.0 ? voice.sound.data : nullptr;
}
} // namespace marrow
