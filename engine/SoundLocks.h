#pragma once

// Sound locks: a hit may start with other values of its instrument's own
// parameters (tune, decay, drive, level, pan, sends ...) than the knobs
// give. The engine writes the locked values into the slot's settings at the
// trigger and keeps the values they replaced (the knobs) aside; the voice
// then sounds the whole hit with them. The slot's next trigger without those
// locks puts the knob values back before its voice starts. A knob that moves
// while its parameter is locked changes the kept value, so the next unlocked
// hit plays the knob where it stands, and nothing ever reaches the host's
// parameters.
//
// Plain fixed-size data: no allocation, every step may lock every parameter.

#include "engine/EngineSlot.h"

#include <array>
#include <cstdint>
#include <span>

namespace marrow
{
struct SoundEngine;

// The most parameters one instrument has (the bass drum has 11).
inline constexpr int soundLockCount = 16;

// A parameter key resolved once by SoundEngine::findParameter, so that the
// audio thread sets parameters without comparing strings. Plain data; a
// default-constructed handle names no parameter.
struct EngineParameter
{
    uint8_t group = 0;          // which record the value lives in (0: none)
    uint8_t slot = 0;           // engine slot, drum voice or sample player
    uint8_t field = 0;          // index into the group's fields
    bool discrete = false;      // the host value is an option index
    int16_t controllerRow = -1; // controller-map row, -1 when it has none

    bool isValid() const noexcept { return group != 0; }
    bool operator==(const EngineParameter&) const = default;
};

// One locked value of a hit: a parameter and the physical value it starts
// the hit with.
struct SoundLock
{
    EngineParameter parameter;
    float value = 0.0f;
};

// The knob values a slot's locked hit replaced, to be put back by the slot's
// next hit that does not lock them.
struct HeldKnobs
{
    uint8_t count;
    EngineParameter parameters[soundLockCount];
    float values[soundLockCount];
};

// A lockable parameter of one instrument, resolved for the audio thread: its
// handle and the host position the parameter starts at with the physical
// value the engine starts with (a quantised default position does not map
// exactly onto it, see ParameterForwarding).
struct LockableParameter
{
    EngineParameter parameter;
    float defaultPosition = -1.0f;
    float defaultValue = 0.0f;
};

// Every slot's lockable parameters, lock index i being the instrument's i-th
// own parameter in host order.
struct LockableParameters
{
    std::array<std::array<LockableParameter, soundLockCount>, engineSlotCount> slots{};
    std::array<uint8_t, engineSlotCount> counts{};
};

// What a trigger does with its locks (SoundEngine::trigger): the knobs the
// slot held and this hit does not lock go back, then each lock is stored and
// the knob it replaces held aside.
void applySoundLocks(SoundEngine& engine, int slot, std::span<const SoundLock> locks) noexcept;

// The physical value a stored lock (a host position 0..127, or an option
// index for a choice) stands for; the default position gives the engine's
// own default value.
float lockedValue(const LockableParameter& lockable, uint8_t raw) noexcept;
} // namespace marrow
