#include "processor/MidiNoteOutput.h"

#include "sequencer/Pattern.h"

#include <algorithm>

namespace marrow
{
bool MidiNoteOutput::schedule(std::int64_t on, std::int64_t length, MidiNote note) noexcept
{
    if (note.note < 0 || note.note > 127 || note.channel < 1 || note.channel > 16)
        return false;
    note.velocity = clampVelocity(note.velocity);

    Entry* free = nullptr;
    for (auto& entry : entries)
    {
        if (!entry.used)
        {
            if (free == nullptr)
                free = &entry;
            continue;
        }
        if (entry.note.channel != note.channel || entry.note.note != note.note)
            continue;
        // The same note again: a later or simultaneous one that has not
        // started yet already covers this one; an earlier one ends here.
        if (entry.on >= on)
            return true;
        entry.off = std::min(entry.off, on);
    }
    if (free == nullptr)
        return false;

    *free = Entry{on, on + std::max<std::int64_t>(length, 1), note, true, false};
    ++count;
    return true;
}

void MidiNoteOutput::releaseAll(std::int64_t now) noexcept
{
    for (auto& entry : entries)
    {
        if (!entry.used)
            continue;
        if (entry.sounding)
        {
            entry.off = std::min(entry.off, now);
        }
        else
        {
            entry.used = false;
            --count;
        }
    }
}

// The entry whose next message is due first before `end`: earliest frame,
// note-offs before note-ons on the same frame, then table order.
int MidiNoteOutput::nextDue(std::int64_t end) const noexcept
{
    int best = -1;
    if (count == 0)
        return best;
    for (int index = 0; index < capacity; ++index)
    {
        const Entry& entry = entries[static_cast<std::size_t>(index)];
        if (!entry.used || entry.due() >= end)
            continue;
        if (best < 0)
        {
            best = index;
            continue;
        }
        const Entry& chosen = entries[static_cast<std::size_t>(best)];
        if (entry.due() < chosen.due() || (entry.due() == chosen.due() && entry.sounding && !chosen.sounding))
            best = index;
    }
    return best;
}
} // namespace marrow
