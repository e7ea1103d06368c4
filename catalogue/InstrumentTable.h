#pragma once

#include "engine/EngineSlot.h"

#include <cstdint>
#include <string_view>

namespace marrow
{
// The eleven instruments by instrument index (catalogue order): bd, sd, lt,
// mt, ht, rs, hc, chh, ohh, cr, rc. Everything a user or host sees (page rows,
// parameter families, mute parameters, output buses, note maps) uses it; the
// engine slots and the conversion between the two orders are in
// engine/EngineSlot.h.

inline constexpr int instrumentCount = engineSlotCount;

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

// Id and display name; empty for an index outside 0..10.
std::string_view instrumentId(int index) noexcept;
std::string_view instrumentName(int index) noexcept;

// Note maps: the `note_map` choice 0 is "Drum Rack (36+)", 1 is "General MIDI".
// The note an instrument sends and shows, -1 for an index outside 0..10.
int noteForInstrument(int index, bool generalMidi) noexcept;
// The instrument a received note plays, -1 when it plays nothing.
int instrumentForNote(int note, bool generalMidi) noexcept;
} // namespace marrow
