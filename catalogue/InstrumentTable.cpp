/*
 * Holds the instrument rows and both note maps, and answers lookups from them. An index is checked
 * with inRange before it reaches the rows, so a bad one yields null, an empty view or -1. The drum
 * rack map is plain arithmetic on the row number, while General MIDI input needs its own table
 * because several notes can play one instrument.
 */
#include "catalogue/InstrumentTable.h"

#include <array>

namespace marrow
{
namespace
{
// The drum rack note must stay 36 plus the row number, since instrumentForNote inverts it by
// subtraction. Engine slots differ from row numbers in the last four rows: chh is row 7 but slot
// 8.
constexpr std::array<InstrumentInfo, instrumentCount> instruments{{
    {"bd", "Bass Drum", "BD", "bd_c_", "BD", 0, 36, 36},
    {"sd", "Snare Drum", "SD", "sd_c_", "SN", 1, 37, 38},
    {"lt", "Low Tom", "LT", "lt_c_", "LT", 2, 38, 41},
    {"mt", "Mid Tom", "MT", "mt_c_", "MT", 3, 39, 43},
    {"ht", "Hi Tom", "HT", "ht_c_", "HT", 4, 40, 45},
    {"rs", "Rim Shot", "RS", "rs_", "RM", 5, 41, 37},
    {"hc", "Hand Clap", "CP", "hc_", "CP", 6, 42, 39},
    {"chh", "Closed Hat", "CH", "chh_", "CH", 8, 43, 42},
    {"ohh", "Open Hat", "OH", "ohh_", "OH", 7, 44, 46},
    {"cr", "Crash", "CY", "cr_", "CY", 10, 45, 49},
    {"rc", "Ride", "RD", "rc_", "RD", 9, 46, 51},
}};

// Received notes 35..51 under the General MIDI map; -1 plays nothing.
constexpr int generalMidiFirstNote = 35;
// Values are instrument indices, not engine slots: note 46 gives 8, the ohh row, whose slot is 7.
constexpr std::array<int, 17> generalMidiInput{
    0,  // 35 bd
    0,  // 36 bd
    5,  // 37 rs
    1,  // 38 sd
    6,  // 39 hc
    1,  // 40 sd
    2,  // 41 lt
    7,  // 42 chh
    3,  // 43 mt
    -1, // 44 none
    4,  // 45 ht
    8,  // 46 ohh
    3,  // 47 mt
    3,  // 48 mt
    9,  // 49 cr
    4,  // 50 ht
    10, // 51 rc
};

// The table's slot column and the engine's conversion must agree.
constexpr bool slotColumnMatchesConversion()
{
    for (int index = 0; index < instrumentCount; ++index)
        if (instruments[static_cast<size_t>(index)].engineSlot != slotForInstrument(index))
            return false;
    return true;
}
// A mismatch stops the build instead of triggering the wrong voice.
static_assert(slotColumnMatchesConversion());

constexpr int drumRackFirstNote = 36;

constexpr bool inRange(int index)
{
    return index >= 0 && index < instrumentCount;
}

} // namespace

const InstrumentInfo* instrumentInfo(int index) noexcept
{
    return inRange(index) ? &instruments[static_cast<size_t>(index)] : nullptr;
}

std::string_view instrumentId(int index) noexcept
{
    return inRange(index) ? instruments[static_cast<size_t>(index)].id : std::string_view{};
}

std::string_view instrumentName(int index) noexcept
{
    return inRange(index) ? instruments[static_cast<size_t>(index)].displayName : std::string_view{};
}

int noteForInstrument(int index, bool generalMidi) noexcept
{
    if (!inRange(index))
        return -1;
    const auto& info = instruments[static_cast<size_t>(index)];
    return generalMidi ? info.generalMidiNote : info.drumRackNote;
}

int instrumentForNote(int note, bool generalMidi) noexcept
{
    if (generalMidi)
    {
        // Note 38 gives row 3, which holds 1 (sd); note 52 gives row 17, past the end, so -1.
        const int row = note - generalMidiFirstNote;
        if (row < 0 || row >= static_cast<int>(generalMidiInput.size()))
            return -1;
        return generalMidiInput[static_cast<size_t>(row)];
    }
    // Note 43 gives index 7 (chh); note 47 gives 11 and so -1.
    const int index = note - drumRackFirstNote;
    return inRange(index) ? index : -1;
}
} // namespace marrow
