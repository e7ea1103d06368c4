#pragma once

#include "sequencer/SequencerSettings.h"

#include <array>
#include <cstdint>

namespace marrow
{

inline constexpr int maxSongEntries = 64;
inline constexpr int maxRepeats = 99;

// One step of the song: a bank slot played `repeats` times.
struct SongEntry
{
    std::uint8_t slot = 0;
    std::uint8_t repeats = 1;

    bool operator==(const SongEntry&) const = default;
};

// The song chain: up to 64 entries played in order while song mode is on,
// then again from the first (`loop`) or not at all. One repeat of an entry
// lasts its pattern's loop (its longest lane) rounded up to whole bars, so
// every entry starts on a bar line; each repeat starts the pattern's lanes
// from their first step. Plain data, copied by value.
struct Song
{
    std::array<SongEntry, maxSongEntries> entries{};
    std::int32_t count = 0;
    bool loop = true;

    bool operator==(const Song&) const = default;
};

// Count 0..64, slots 0..15, repeats 1..99; entries past the count are reset.
void normalise(Song& song) noexcept;

// Bars that one repeat of each bank slot lasts.
using SlotBars = std::array<int, bankSize>;

// Where a bar (counted from the song's first, 0) falls in the song.
struct SongPlace
{
    int entry = -1;             // -1 when the bar is past a song that does not loop, or the song is empty
    int repeat = 0;             // 0 .. repeats - 1
    std::int64_t repeatBar = 0; // the bar the repeat starts on (in the same count as the bar asked for)
    int bars = 1;               // bars of the repeat
};

// Total bars of one pass through the song.
std::int64_t songBars(const Song& song, const SlotBars& bars) noexcept;

// The entry and repeat that `bar` falls in; a looping song repeats its passes
// for ever (bars before 0 count as 0).
SongPlace songPlaceAt(const Song& song, const SlotBars& bars, std::int64_t bar) noexcept;

} // namespace marrow
