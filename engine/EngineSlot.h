#pragma once

#include <cstdint>

namespace marrow
{
// The eleven engine slots, in engine order. Pattern lanes, the mute, solo, hit
// and audition masks and every call into the engine use them. Everything a
// user or host sees (page rows, parameter families, note maps) uses the
// instrument index instead: the catalogue order bd, sd, lt, mt, ht, rs, hc,
// chh, ohh, cr, rc, which differs from the slots by the swapped pairs
// chh/ohh and cr/rc, so the conversion is its own inverse.
enum class EngineSlot : int
{
    bassDrum,
    snare,
    lowTom,
    midTom,
    highTom,
    rimShot,
    clap,
    openHat,
    closedHat,
    ride,
    crash,
};

inline constexpr int engineSlotCount = 11;

// Bits 0..10 of a mask, one per slot (or per instrument).
inline constexpr uint32_t slotMaskBits = 0x7FF;

constexpr int slotIndex(EngineSlot slot) noexcept
{
    return static_cast<int>(slot);
}

constexpr bool isEngineSlot(int slot) noexcept
{
    return slot >= 0 && slot < engineSlotCount;
}

// The three toms, which take a pitch per step.
constexpr bool isTomSlot(int slot) noexcept
{
    return slot >= slotIndex(EngineSlot::lowTom) && slot <= slotIndex(EngineSlot::highTom);
}

// 0, 1, 2 for the low, mid and high tom.
constexpr int tomIndex(int slot) noexcept
{
    return slot - slotIndex(EngineSlot::lowTom);
}

// The open and closed hat, which cut each other when hat choke is on.
constexpr bool isHatSlot(int slot) noexcept
{
    return slot == slotIndex(EngineSlot::openHat) || slot == slotIndex(EngineSlot::closedHat);
}

constexpr int otherHatSlot(int slot) noexcept
{
    return slot == slotIndex(EngineSlot::openHat) ? slotIndex(EngineSlot::closedHat) : slotIndex(EngineSlot::openHat);
}

// Slots 0..6 are synthesized, 7..10 played from recordings.
inline constexpr int synthesizedSlotCount = 7;

constexpr bool isSynthesizedSlot(int slot) noexcept
{
    return slot >= 0 && slot < synthesizedSlotCount;
}

// The sample players: 0 open hat, 1 ride, 2 crash, 3 closed hat.
inline constexpr int samplePlayerCount = 4;

// The sample player that serves a slot; -1 for a synthesized slot.
constexpr int samplePlayerForSlot(int slot) noexcept
{
    switch (static_cast<EngineSlot>(slot))
    {
    case EngineSlot::openHat:
        return 0;
    case EngineSlot::ride:
        return 1;
    case EngineSlot::crash:
        return 2;
    case EngineSlot::closedHat:
        return 3;
    default:
        return -1;
    }
}

// The slot a sample player serves.
constexpr int slotForSamplePlayer(int player) noexcept
{
    constexpr EngineSlot served[samplePlayerCount]{EngineSlot::openHat, EngineSlot::ride, EngineSlot::crash,
                                                   EngineSlot::closedHat};
    return player >= 0 && player < samplePlayerCount ? slotIndex(served[player]) : -1;
}

// The five slots played by a drum voice record (bass drum, snare and the three
// toms, whose settings live there too) and the three toms.
inline constexpr int drumVoiceCount = 5;
inline constexpr int tomCount = 3;

// Instrument index <-> engine slot; -1 for anything outside 0..10.
constexpr int slotForInstrument(int index) noexcept
{
    if (!isEngineSlot(index))
        return -1;
    switch (index)
    {
    case 7:
    case 9:
        return index + 1;
    case 8:
    case 10:
        return index - 1;
    default:
        return index;
    }
}

constexpr int instrumentForSlot(int slot) noexcept
{
    return slotForInstrument(slot);
}

// Masks: swaps bits 7/8 and 9/10; bits above 10 are dropped.
constexpr uint32_t slotMaskFromInstrumentMask(uint32_t instrumentMask) noexcept
{
    const uint32_t m = instrumentMask & slotMaskBits;
    const uint32_t kept = m & 0x7Fu;
    const uint32_t swapped = ((m >> 1) & 0x280u) | ((m << 1) & 0x500u);
    return kept | swapped;
}

constexpr uint32_t instrumentMaskFromSlotMask(uint32_t slotMask) noexcept
{
    return slotMaskFromInstrumentMask(slotMask);
}
} // namespace marrow
