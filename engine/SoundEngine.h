#pragma once

// The sound engine: one fixed-size, zero-initialisable record with every voice,
// effect and setting, and static operations that take the record first. It
// runs at 44100 Hz on the audio thread; nothing in it allocates, locks or
// throws, and it owns no heap memory (the installed samples belong to the
// caller). Allocate it once (it is about 760 KB) and re-initialise in place.
//
// Engine slots are named in EngineSlot.h.

#include "engine/ClapVoice.h"
#include "engine/ControllerMap.h"
#include "engine/Delay.h"
#include "engine/DrumVoice.h"
#include "engine/EngineSlot.h"
#include "engine/MasterSection.h"
#include "engine/NoiseSource.h"
#include "engine/Reverb.h"
#include "engine/RimShotVoice.h"
#include "engine/SamplePlayer.h"
#include "engine/SampleVoice.h"
#include "engine/SoundLocks.h"
#include "engine/TomVoice.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace marrow
{
struct SoundEngine
{
    static constexpr int slotCount = engineSlotCount;
    static constexpr int slotMask = static_cast<int>(slotMaskBits);
    static constexpr float internalRate = 44100.0f;

    float sampleRate;

    // Voices.
    DrumVoice drums[drumVoiceCount];         // bd..ht: settings of all five, sound of bd and sd
    TomVoice toms[tomCount];                 // lt, mt, ht
    RimShotVoice rimShot;                    // slot 5
    ClapVoice clap;                          // slot 6
    SamplePlayer players[samplePlayerCount]; // 0 ohh, 1 rc, 2 cr, 3 chh

    // Own sounds: the user's sample each slot plays instead of its own sound
    // (empty: its own sound). A player slot plays it through its player; a
    // synthesized slot through its sample voice, which takes turns with the
    // instrument's own voice (a hit of one cuts the other).
    SampleRange userSamples[slotCount];
    SampleVoice sampleVoices[synthesizedSlotCount];
    // The controller row of each synthesized instrument's tune setting, and
    // where on its travel the setting stood after init: there a sample plays
    // at its own pitch.
    int16_t tuneRows[synthesizedSlotCount];
    float tuneCentres[synthesizedSlotCount];

    // Effects and sends (engine-slot order, 0..1).
    Reverb reverbLeft;
    Reverb reverbRight;
    Delay delay;
    float reverbSend[slotCount];
    float delaySend[slotCount];

    // Pan positions 0..127 (64 = centre), engine-slot order.
    uint8_t pan[slotCount];

    // Global settings.
    float pingPong; // `dly_pp`, 0 or 1
    float accent;   // fixed hit gain factor
    float velDepth; // how much velocity scales the hit gain, 0..1
    float hatChoke; // 0 or 1: open and closed hat cut each other
    MasterSection master;

    NoiseSource noise;

    // One position 0..127 per controller-map row.
    uint8_t controllerPositions[controllerRowCount];

    // Sound locks (SoundLocks.h): the knob values each slot's locked hit
    // replaced; bit k of heldSlots is set while slot k holds any.
    HeldKnobs held[slotCount];
    uint32_t heldSlots;

    // Zero-fills the record, stores the rate, seeds the noise, sets every
    // initial setting, designs the filters and derives the controller
    // positions from the physical values. Installs no sample. A rate that is
    // not a positive number counts as 44100.
    static void init(SoundEngine& engine, float sampleRate) noexcept;

    // Installs a mono sample (not copied) in player 0..3; other players are
    // ignored, a null or empty sample leaves the player silent.
    static void setSample(SoundEngine& engine, int player, const float* data, int32_t length) noexcept;

    // The user's sample slot 0..10 plays from its next hit on instead of its
    // own sound; an empty range gives the slot its own sound back. A hit
    // already sounding plays on with what it started with. The frames must
    // stay valid while soundingSample may name them.
    static void setUserSample(SoundEngine& engine, int slot, SampleRange sample) noexcept;

    // The frames a sounding hit of the slot reads (a recording or a user's
    // sample); nullptr while the slot is silent or plays synthesized sound.
    static const float* soundingSample(const SoundEngine& engine, int slot) noexcept;

    // Stores a physical value by key, with its clamp and side effects.
    // False, with nothing changed, for an unknown key or a value that is not
    // a finite number. While a locked hit holds the parameter, the value is
    // kept for the slot's next unlocked hit instead (SoundLocks.h).
    static bool setParameter(SoundEngine& engine, std::string_view key, float value) noexcept;
    static bool setParameter(SoundEngine& engine, EngineParameter parameter, float value) noexcept;

    // Applies a host value: an option index for a discrete key, otherwise a
    // controller position 0..127 (rounded; stored in the key's row) mapped to
    // its physical value. Keys without a row take the value as it is.
    static bool setParameterPosition(SoundEngine& engine, std::string_view key, float position) noexcept;
    static bool setParameterPosition(SoundEngine& engine, EngineParameter parameter, float position) noexcept;

    // The handle of a key; an invalid handle for a key the engine does not
    // know. The two setters above behave the same for a key and its handle.
    static EngineParameter findParameter(std::string_view key) noexcept;

    // The physical value a host value stands for: what setParameterPosition
    // hands on to setParameter (whose clamp still applies), without storing
    // anything; 0 for an invalid handle.
    static float valueOfPosition(EngineParameter parameter, float position) noexcept;

    // Reads the stored physical value of a key (the knob's, while a locked
    // hit holds it). False, with `out` untouched, for an unknown key and for
    // `dly_bpm`.
    static bool getParameter(const SoundEngine& engine, std::string_view key, float& out) noexcept;

    // Restarts the voice of a slot (0..10; others are ignored) with velocity
    // clamped to 0..127 and gain 1 for a plain step, 1 + accent amount for an
    // accented one.
    // Every value a locked hit of the slot held goes back to its knob first.
    static void trigger(SoundEngine& engine, int slot, int velocity, float gain) noexcept;

    // The same, the voice starting with the locked values: each lock's
    // parameter (of the slot's own instrument; invalid handles and values
    // that are not finite are skipped, a repeated parameter counts once) is
    // set to its value with its clamp and side effects, and the value it
    // replaced is held until the slot's next trigger that does not lock it.
    // At most soundLockCount locks are taken.
    static void trigger(SoundEngine& engine, int slot, int velocity, float gain,
                        std::span<const SoundLock> locks) noexcept;

    // Re-targets the pitch of tom slot 2..4 by semitones right after its
    // trigger (a tom playing a sample plays it that much higher); other slots
    // are ignored.
    static void retuneTom(SoundEngine& engine, int slot, int semitones) noexcept;

    // Renders `frames` frames. outR = nullptr renders mono (no pan, no
    // ping-pong, no right reverb). Bit k of separateMask sends slot k to
    // slots[frame * 11 + k] (scaled by `volume`) instead of the main mix;
    // every other entry of a given slots buffer is set to 0. Without a slots
    // buffer the mask is ignored.
    static void render(SoundEngine& engine, float* outL, float* outR, float* slots, int separateMask,
                       int frames) noexcept;

    // The gain a trigger starts its voice with:
    // gain x (1 - (1 - v/127) x vel_depth) x accent, v clamped to 0..127.
    static float hitGain(const SoundEngine& engine, int velocity, float gain) noexcept;
};
} // namespace marrow
