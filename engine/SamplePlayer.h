#pragma once

// Sample player for the hats and cymbals: player 0 open hat (slot 7),
// 1 ride (slot 9), 2 crash (slot 10), 3 closed hat (slot 8).
//
// Per frame: the installed mono sample read at `pitch` sample
// frames per engine frame with linear interpolation (silence after its end),
// times a geometric decay from hit gain x `volume` over `decay` ms, then,
// when `drive` > 0.25, the drive stage with a (0.5 drive + 1) pre-gain. The
// decay envelope, not the sample length, decides how long a hit lasts: a hit
// that outlives its sample goes on in silence until its life runs out.
// chokeSamplePlayer fades a ringing hat out over 3 ms and ends it after 6 ms.
//
// A hit plays either the installed recording, whole, or a user's sample
// given to the trigger, between its start and end points; a user's sample
// ends the hit where it ends, since silence after it would only cost time.

#include "engine/EngineSlot.h"
#include "engine/Ramp.h"
#include "engine/SampleRange.h"
#include "engine/Shaper.h"
#include "engine/VoiceBlock.h"

#include <cstdint>

namespace marrow
{

// Keys: the player's prefix (`ohh`, `rc`, `cr`, `chh`), "_", the name.
struct SamplePlayerSettings
{
    float decay;       // ms
    float decayClosed; // ms; stored and read back, no audible effect
    float volume;
    float pitch;    // playback-rate factor
    float drive;    // Shaper drive
    float distType; // Shaper type 0..6
};

struct SamplePlayer
{
    SamplePlayerSettings settings;
    ShaperState shaper;
    const float* data;  // the installed recording, not owned; nullptr until one is installed
    int32_t length;     // frames
    SampleRange sound;  // what the current hit plays
    bool endsWithSound; // the hit ends with its sound (a user's sample)
    double position;    // sample frames; -1 while idle
    Ramp envelope;
    double life; // frames left
};

// Settings to their initial values for player 0..3; idle, no sample.
void initSamplePlayer(SamplePlayer& player, int index) noexcept;

// Points the player at a mono sample the caller keeps alive; a missing or
// empty sample leaves the player without one (silent).
void installSample(SamplePlayer& player, const float* data, int32_t length) noexcept;

// Restarts the player with hit gain `gain`: the envelope glides from gain x
// `volume` to 1e-5 over `decay` ms, and the hit lives for `decay` ms (no time
// at all when `decay` <= 0). It plays `userSample` from its start point when
// that is not empty, otherwise the installed recording from its first frame.
void startSamplePlayer(SamplePlayer& player, float gain, float sampleRate, SampleRange userSample = {}) noexcept;

// Hat choke: the other hat fades out over 3 ms and stops after 6 ms.
void chokeSamplePlayer(SamplePlayer& player, float sampleRate) noexcept;

// Renders one block of the player into out[0..frames) and returns how many
// frames it sounded for; the frames after those are set to 0. A player
// without life, position or sample returns 0 and leaves `out` and itself
// untouched.
int renderSamplePlayerBlock(SamplePlayer& player, int frames, float* out) noexcept;

// The frames the player's hit reads while it sounds; nullptr when it is
// silent.
const float* soundingData(const SamplePlayer& player) noexcept;
} // namespace marrow
