#pragma once

#include "sequencer/Pattern.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace marrow
{

// The published copy of the pattern: every field lives in a 64-bit atomic word,
// guarded by a publication counter that is odd while a publication is under
// way. One writer (serialised by the pattern lock) publishes; the audio thread
// reads without any lock and detects a publication that overlapped its read.
class PatternMirror
{
public:
    // Holds the default pattern from the start.
    PatternMirror() noexcept;

    PatternMirror(const PatternMirror&) = delete;
    PatternMirror& operator=(const PatternMirror&) = delete;

    // Writer side. Publications must not overlap: call with the pattern lock held.
    void publish(const Pattern& pattern) noexcept;

    // Reader side, lock-free and allocation-free. Fills `out` and returns true
    // when it read one complete publication; returns false (with `out` in an
    // unspecified state) when a publication was in progress or overlapped.
    bool read(Pattern& out) const noexcept;

    // Number of publications completed so far.
    std::uint64_t publications() const noexcept;

private:
    using Word = std::atomic<std::uint64_t>;
    static_assert(Word::is_always_lock_free);

    static constexpr int bytesPerWord = 8;
    static constexpr int stepWordsPerLane = maxSteps / bytesPerWord;
    static constexpr int fillWordsPerLane = fillSteps / bytesPerWord;

    Word counter{0};

    std::array<Word, laneCount> steps{};
    std::array<Word, laneCount> accents{};
    std::array<Word, laneCount> lengthAndRate{};          // length | rate << 32
    std::array<Word, laneCount * stepWordsPerLane> vel{}; // eight steps per word
    std::array<Word, laneCount * stepWordsPerLane> pitch{};
    std::array<Word, laneCount> fillMasks{}; // fill | fill accents << 16
    std::array<Word, laneCount * fillWordsPerLane> fillVel{};
    std::array<Word, laneCount * fillWordsPerLane> fillPitch{};

    Word fillRequestCounter{0};
    Word fillEvery{0};
    Word mutesAndSolos{0}; // mutes | solos << 16
    Word bpm{0};           // bit pattern of the double
    Word accentAmount{0};
    Word swing{0};
    Word transport{0}; // play request | enabled << 1
    Word startCounter{0};
};

} // namespace marrow
