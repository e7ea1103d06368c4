#pragma once

#include "processor/StepNotes.h"

#include <array>
#include <cstdint>

namespace marrow
{
// The notes on their way out: a fixed table of at most 128 notes, each with
// the frame of its note-on and of its note-off on one running frame count.
// Flushing sends what is due in time order, note-offs before note-ons on the
// same frame. Nothing here allocates, locks or makes a system call.
//
// A note that starts while the same channel and note still sound ends that
// one first, so every note-on has its note-off and none is cut by an older
// one's. With the table full a new note is dropped, never a note-off.
class MidiNoteOutput
{
public:
    static constexpr int capacity = 128;

    // Schedules `note` from frame `on` for `length` frames (at least one).
    // False when it was dropped: table full, or a note outside 0..127 or a
    // channel outside 1..16.
    bool schedule(std::int64_t on, std::int64_t length, MidiNote note) noexcept;

    // Sends every message due before `end` through write(frame, data, size),
    // with frames counted from `start` (0 for a message already late). A
    // message the writer refuses, and everything after it, waits for the next
    // flush.
    template <typename Write>
    void flush(std::int64_t start, std::int64_t end, Write&& write) noexcept;

    // Ends every note at `now`: note-ons not sent yet are dropped, the
    // note-offs of sounding notes become due at `now`.
    void releaseAll(std::int64_t now) noexcept;

    // Notes in the table (scheduled or sounding).
    int pending() const noexcept { return count; }

private:
    struct Entry
    {
        std::int64_t on = 0;
        std::int64_t off = 0;
        MidiNote note;
        bool used = false;
        bool sounding = false; // its note-on has gone out

        std::int64_t due() const noexcept { return sounding ? off : on; }
    };

    int nextDue(std::int64_t end) const noexcept;

    std::array<Entry, capacity> entries{};
    int count = 0;
};

template <typename Write>
void MidiNoteOutput::flush(std::int64_t start, std::int64_t end, Write&& write) noexcept
{
    for (int index = nextDue(end); index >= 0; index = nextDue(end))
    {
        Entry& entry = entries[static_cast<std::size_t>(index)];
        const std::int64_t due = entry.due();
        const int frame = due > start ? static_cast<int>(due - start) : 0;
        const int status = (entry.sounding ? 0x80 : 0x90) | (entry.note.channel - 1);
        const std::uint8_t message[3] = {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(entry.note.note),
                                         static_cast<std::uint8_t>(entry.sounding ? 64 : entry.note.velocity)};
        if (!write(frame, message, 3))
            return;
        if (entry.sounding)
        {
            entry.used = false;
            --count;
        }
        else
        {
            entry.sounding = true;
        }
    }
}
} // namespace marrow
