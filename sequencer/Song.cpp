/*
 * Maps a bar number to a place in the song chain. songPlaceAt gets the length of one pass from
 * songBars, folds the bar into a pass, then walks the entries to find the repeat. Both count a
 * zero repeat or bar length as one, which also keeps the divisions from dividing by zero.
 */
#include "sequencer/Song.h"

#include <algorithm>

namespace marrow
{

void normalise(Song& song) noexcept
{
    song.count = std::clamp(song.count, 0, maxSongEntries);
    for (int i = 0; i < maxSongEntries; ++i)
    {
        auto& entry = song.entries[static_cast<std::size_t>(i)];
        if (i >= song.count)
        {
            // Equality compares the whole array, so leftovers past the count would make two
            // otherwise equal songs differ.
            entry = SongEntry{};
            continue;
        }
        entry.slot = std::min<std::uint8_t>(entry.slot, bankSize - 1);
        entry.repeats = std::clamp<std::uint8_t>(entry.repeats, 1, maxRepeats);
    }
}

namespace
{
int entryBars(const SongEntry& entry, const SlotBars& bars) noexcept
{
    return std::max(1, bars[std::min<std::size_t>(entry.slot, bankSize - 1)]);
}
} // namespace

std::int64_t songBars(const Song& song, const SlotBars& bars) noexcept
{
    std::int64_t total = 0;
    for (int i = 0; i < std::clamp(song.count, 0, maxSongEntries); ++i)
    {
        const auto& entry = song.entries[static_cast<std::size_t>(i)];
        total += std::int64_t{entryBars(entry, bars)} * std::max<int>(1, entry.repeats);
    }
    return total;
}

SongPlace songPlaceAt(const Song& song, const SlotBars& bars, std::int64_t bar) noexcept
{
    SongPlace place;
    const std::int64_t total = songBars(song, bars);
    if (total <= 0)
        return place;
    bar = std::max<std::int64_t>(0, bar);
    std::int64_t passStart = 0;
    if (bar >= total)
    {
        if (!song.loop)
            return place;
        // With entries of 2 bars played twice and 1 bar played once, a pass is 5 bars: bar 8 gives
        // passStart 5, then entry 0, repeat (8 - 5) / 2 = 1 and repeatBar 7.
        passStart = bar / total * total;
    }

    std::int64_t start = passStart;
    for (int i = 0; i < song.count; ++i)
    {
        const auto& entry = song.entries[static_cast<std::size_t>(i)];
        const int length = entryBars(entry, bars);
        const std::int64_t span = std::int64_t{length} * std::max<int>(1, entry.repeats);
        if (bar < start + span)
        {
            place.entry = i;
            place.repeat = static_cast<int>((bar - start) / length);
            place.repeatBar = start + std::int64_t{place.repeat} * length;
            place.bars = length;
            return place;
        }
        start += span;
    }
    return place;
}

} // namespace marrow
