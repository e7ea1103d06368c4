#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace marrow
{
// One message of the MIDI clock output at its frame on the running frame count.
struct ClockMessage
{
    std::int64_t frame = 0;
    std::uint8_t bytes[3] = {0, 0, 0};
    int size = 1;
};

// Turns the position the sequencer plays into MIDI clock for other devices:
// 24 clocks (0xF8) a quarter note, each on the first frame at or after the
// moment its position is played (the frame a step on it starts on), Start
// (0xFA) before the first clock when playing starts from the song's start,
// Song Position Pointer (0xF2) and Continue (0xFB) when it starts anywhere
// else or jumps while playing (the first clock then is the pointer's
// sixteenth, so a follower lands on it), and Stop (0xFC) on the first frame
// that does not play.
//
// The audio thread clears the table at the start of each block and calls
// block() once for the block, or for each part of one that has a transport
// of its own, with where the sequencer is at its first frame; the position
// is re-derived from it every time, so tempo changes and locates land on
// the next clock. Messages go into a fixed table: no
// allocation, no lock, no system call.
class MidiClockOutput
{
public:
    static constexpr int clocksPerQuarter = 24;
    // Messages one block can hold: 45 clocks are 16384 frames at 300 BPM
    // and 44100 Hz.
    static constexpr int capacity = 128;

    // Forgets what was sent: the next block that plays starts afresh.
    void reset() noexcept;

    // Empties messages() for a new block.
    void clear() noexcept { count = 0; }

    // The block (or part of one) of `frames` frames from running frame
    // `start`: whether it plays, and if so its position in quarter notes at
    // `start` and its tempo. Adds its messages to messages(), in frame order.
    void block(std::int64_t start, int frames, bool rolling, double ppq, double bpm, double sampleRate) noexcept;

    std::span<const ClockMessage> messages() const noexcept { return {table.data(), static_cast<std::size_t>(count)}; }

    // Messages that did not fit in their block (none in normal use).
    std::int64_t dropped() const noexcept { return droppedCount; }

private:
    void add(std::int64_t frame, std::uint8_t status) noexcept;
    void addSongPosition(std::int64_t frame, std::int64_t sixteenths) noexcept;

    std::array<ClockMessage, capacity> table{};
    int count = 0;
    std::int64_t droppedCount = 0;

    bool rollingBefore = false;
    std::int64_t nextClock = 0; // position of the next clock to send, in clocks
    double expectedPpq = 0.0;   // where the last block left the position
};
} // namespace marrow
