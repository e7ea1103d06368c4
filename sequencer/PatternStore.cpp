/*
 * Turns edits of the sequencer's content into publications that the audio thread picks up without
 * a lock. Slot numbers are checked or clamped, then the mutex is held across the change and its
 * publication; the private helpers take no lock themselves, because std::mutex is not recursive.
 * Starts, stops, fills and slot choices travel as counters, so the sequencer notices a repeated
 * command by comparing with the count it saw last. Slot names and the clipboard stay on this side.
 */
#include "sequencer/PatternStore.h"

#include <algorithm>

namespace marrow
{

PatternStore::PatternStore() : published(std::make_unique<SequencerMirrors>())
{
    std::lock_guard guard(lock);
    normalise(content);
    publishAll();
}

void PatternStore::replace(const SequencerContent& loaded)
{
    std::lock_guard guard(lock);
    // Read before the assignment overwrites them: the audio thread acts on differences from the
    // counts it has seen. With 7 fill requests taken, a saved count of 9 would toggle a fill
    // twice.
    const auto fillRequests = content.settings.fillRequestCounter;
    const auto starts = content.settings.startCounter;
    const auto selects = content.settings.selectCounter;
    content = loaded;
    content.settings.fillRequestCounter = fillRequests;
    content.settings.playRequest = false;
    content.settings.startCounter = starts + 1;
    content.settings.selectCounter = selects;
    // Must follow the restored counter: moving on from the live count makes the loaded slot a new
    // choice even when its number equals the old one.
    chooseAtOnce();
    normalise(content);
    publishAll();
}

void PatternStore::applyFromPreset(const SequencerContent& preset)
{
    std::lock_guard guard(lock);
    const SequencerSettings kept = content.settings;
    content = preset;
    // An unmoved start counter and an unchanged play request give beginBlock() no cause to
    // restart, so the clocks run on through the preset change.
    content.settings.fillRequestCounter = kept.fillRequestCounter;
    content.settings.startCounter = kept.startCounter;
    content.settings.playRequest = kept.playRequest;
    content.settings.selectCounter = kept.selectCounter;
    content.settings.sync = kept.sync;
    content.settings.clockOut = kept.clockOut;
    chooseAtOnce();
    normalise(content);
    publishAll();
}

void PatternStore::play(bool restart)
{
    std::lock_guard guard(lock);
    // A plain play while already on leaves the counter alone, so the pattern does not jump back to
    // its first step; `restart` moves it and resets the clocks.
    if (!content.settings.playRequest || restart)
    {
        content.settings.playRequest = true;
        ++content.settings.startCounter;
    }
    publishSettings();
}

void PatternStore::stop()
{
    std::lock_guard guard(lock);
    content.settings.playRequest = false;
    // A play and a stop between two blocks leave the request as it was, but the counter has moved
    // by two, so the internal transport still resets.
    ++content.settings.startCounter;
    publishSettings();
}

void PatternStore::requestFill()
{
    std::lock_guard guard(lock);
    // Counting keeps two quick requests apart: with no fill waiting, the second cancels the first
    // unless that fill starts on the very next sixteenth.
    ++content.settings.fillRequestCounter;
    publishSettings();
}

void PatternStore::select(int slot)
{
    if (slot < 0 || slot >= bankSize)
        return;
    std::lock_guard guard(lock);
    content.settings.current = slot;
    // Moves even when the slot is already current, so choosing it again still counts as a request.
    ++content.settings.selectCounter;
    content.settings.selectAtOnce = false;
    publishSettings();
}

bool PatternStore::adoptAudioSelection(int slot, std::uint32_t seenRequests)
{
    if (slot < 0 || slot >= bankSize)
        return false;
    std::lock_guard guard(lock);
    // If the page has made request 5 and the audio thread reports 4, the page's choice wins and
    // the audio thread's is ignored.
    if (seenRequests != content.settings.selectCounter || content.settings.current == slot)
        return false;
    // The select counter stays put, or the audio thread would take its own choice for a new one.
    content.settings.current = slot;
    publishSettings();
    return true;
}

void PatternStore::copySlot(int slot)
{
    if (slot < 0 || slot >= bankSize)
        return;
    std::lock_guard guard(lock);
    clipboard = std::make_unique<Pattern>(content.pattern(slot));
    clipboardName = content.names[static_cast<std::size_t>(slot)];
}

bool PatternStore::pasteSlot(int slot)
{
    if (slot < 0 || slot >= bankSize)
        return false;
    std::lock_guard guard(lock);
    // Tested under the lock, since copySlot() replaces the clipboard under it.
    if (clipboard == nullptr)
        return false;
    content.pattern(slot) = *clipboard;
    content.names[static_cast<std::size_t>(slot)] = clipboardName;
    publishSlot(slot);
    return true;
}

void PatternStore::clearSlot(int slot)
{
    if (slot < 0 || slot >= bankSize)
        return;
    std::lock_guard guard(lock);
    content.pattern(slot) = Pattern{};
    content.names[static_cast<std::size_t>(slot)].clear();
    publishSlot(slot);
}

int PatternStore::duplicateSlot(int slot)
{
    if (slot < 0 || slot >= bankSize)
        return -1;
    std::lock_guard guard(lock);
    for (int step = 1; step < bankSize; ++step)
    {
        // Starting at 1 and stopping before bankSize keeps the source out of the search: from slot
        // 14 of 16 it tries 15, 0, 1 and so on up to 13.
        const int target = (slot + step) % bankSize;
        if (!content.isEmpty(target))
            continue;
        content.pattern(target) = content.pattern(slot);
        content.names[static_cast<std::size_t>(target)] = content.names[static_cast<std::size_t>(slot)];
        publishSlot(target);
        return target;
    }
    return -1;
}

void PatternStore::renameSlot(int slot, const std::string& name)
{
    if (slot < 0 || slot >= bankSize)
        return;
    std::lock_guard guard(lock);
    // Nothing to publish: the name is not part of the pattern, song or settings mirrors.
    content.names[static_cast<std::size_t>(slot)] = name;
}

void PatternStore::putSlot(int slot, const Pattern& pattern, const std::string& name)
{
    if (slot < 0 || slot >= bankSize)
        return;
    std::lock_guard guard(lock);
    content.pattern(slot) = pattern;
    content.names[static_cast<std::size_t>(slot)] = name;
    publishSlot(slot);
}

void PatternStore::publish()
{
    std::lock_guard guard(lock);
    normalise(content);
    publishAll();
}

Pattern PatternStore::copy() const
{
    std::lock_guard guard(lock);
    return content.currentPattern();
}

Pattern PatternStore::slotCopy(int slot) const
{
    std::lock_guard guard(lock);
    // An out-of-range slot reads the nearest one, so 20 gives slot 15 and -1 gives slot 0.
    return content.pattern(std::clamp(slot, 0, bankSize - 1));
}

SequencerSettings PatternStore::settingsCopy() const
{
    std::lock_guard guard(lock);
    return content.settings;
}

Song PatternStore::songCopy() const
{
    std::lock_guard guard(lock);
    return content.song;
}

SequencerContent PatternStore::contentCopy() const
{
    std::lock_guard guard(lock);
    return content;
}

// A loaded bank plays its own current slot from the first block, whatever
// the switch mode: counted as a new choice.
void PatternStore::chooseAtOnce() noexcept
{
    ++content.settings.selectCounter;
    content.settings.selectAtOnce = true;
}

void PatternStore::publishSlot(int slot) noexcept
{
    // Normalised in place, so the edit copy that callers read back matches what was published. The
    // caller holds the lock and passes a valid slot.
    normalise(content.pattern(slot));
    published->slots[static_cast<std::size_t>(slot)].publish(content.pattern(slot));
}

void PatternStore::publishSettings() noexcept
{
    normalise(content.settings);
    published->settings.publish(content.settings);
}

void PatternStore::publishSong() noexcept
{
    normalise(content.song);
    published->song.publish(content.song);
}

// Patterns first, the settings that choose one of them last.
void PatternStore::publishAll() noexcept
{
    for (int slot = 0; slot < bankSize; ++slot)
        publishSlot(slot);
    publishSong();
    publishSettings();
}

} // namespace marrow
