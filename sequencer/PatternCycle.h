#pragma once

#include "sequencer/Pattern.h"

#include <cstdint>

namespace marrow
{

// The whole cycle of a pattern: the bars after which everything it plays
// comes round together again. Lanes of different lengths and rates loop on
// their own (polymeter), so a pattern with lanes of 16, 5 and 3 sixteenths
// sounds the same again only after 15 bars. Every lane with a step on among
// its first `length` steps counts with its loop (times the passes its steps'
// conditions need to come round: a 1:4 makes four loops), a fill every N
// bars with N bars (times the fills its steps' conditions need), and the
// cycle is a whole number of 4/4 bars. A chance below 100 % draws anew at
// every step and has no cycle: it is left out. Swing comes round with
// it: it falls on every other step, and a bar holds an even number of steps
// at every rate that swings. A pattern without any step on has a cycle of
// one bar.

// The longest whole cycle the exports write.
inline constexpr int maxCycleBars = 64;

// Cycles beyond this many bars are reported as this many (the least common
// multiple of eleven lane loops can be far beyond any count worth printing).
inline constexpr std::int64_t cycleBarsLimit = 1'000'000'000;

// The whole cycle in bars, 1 .. cycleBarsLimit, with a fill every
// `fillEveryBars` bars (0: none).
std::int64_t patternCycleBars(const Pattern& pattern, int fillEveryBars) noexcept;

// The bars one repeat of the pattern lasts in a song: its longest lane's
// loop (every lane counts, with or without steps on) rounded up to whole
// bars of `barTicks` 24ths of a beat (4/4 unless a host says otherwise), at
// least one.
int patternRepeatBars(const Pattern& pattern, std::int64_t barTicks = 4 * ticksPerBeat) noexcept;

} // namespace marrow
