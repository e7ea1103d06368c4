#pragma once

#include <cstdint>
#include <string_view>

namespace marrow
{
// The eleven instruments and the two orders they are addressed in.
//
// Instrument index (catalogue order): bd, sd, lt, mt, ht, rs, hc, chh, ohh, cr, rc.
// Everything a user or host sees (page rows, parameter families, mute
// parameters, output buses, note maps) uses it.
// Engine slot (engine order): bd, sd, lt, mt, ht, rs, hc, ohh, chh, rc, cr.
// Pattern lanes, the mute/solo/hit/audition masks and every engine call use it.
// The two differ by the swapped pairs chh/ohh and cr/rc, so the conversion
// is its own inverse.

inline constexpr int instrumentCount = 11;

// Bits 0..10 of a mask, one per instrument or engine slot.
inline constexpr uint32_t instrumentMaskBits = 0x7FF;

struct InstrumentInfo
{
    std::string_view id;          // "bd"
    std::string_view displayName; // "Bass Drum"
    std::string_view busName;     // separate-output bus name, "BD"
    std::string_view idPrefix;    // parameter id prefix, "bd_c_"
    std::string_view namePrefix;  // parameter name prefix, "BD"
    int engineSlot;
    int drumRackNote;
    int generalMidiNote;
};

// The row of an instrument index 0..10, or nullptr outside that range.
const InstrumentInfo* instrumentInfo(int index) noexcept;

// Instrument index <-> engine slot; -1 for anything outside 0..10.
int slotForInstrument(int index) noexcept;
int instrumentForSlot(int slot) noexcept;

// Bit masks: swaps bits 7/8 and 9/10; bits above 10 are dropped.
uint32_t slotMaskFromInstrumentMask(uint32_t instrumentMask) noexcept;
uint32_t instrumentMaskFromSlotMask(uint32_t slotMask) noexcept;

// Id and display name; empty for an index outside 0..10.
std::string_view instrumentId(int index) noexcept;
std::string_view instrumentName(int index) noexcept;

// Note maps: the `note_map` choice 0 is "Drum Rack (36+)", 1 is "General MIDI".
// The note an instrument sends and shows, -1 for an index outside 0..10.
int noteForInstrument(int index, bool generalMidi) noexcept;
// The instrument a received note plays, -1 when it plays nothing.
int instrumentForNote(int note, bool generalMidi) noexcept;
} // namespace marrow
