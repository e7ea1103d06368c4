#pragma once

#include "sequencer/SequencerContent.h"
#include "sequencer/SequencerMirrors.h"

#include <memory>
#include <mutex>
#include <string>

namespace marrow
{

// The message side of the sequencer: the edit copy of the bank, the song and
// the settings under one lock, and the mirrors they are published into.
// Every operation takes the lock, changes the edit copy, normalises what it
// changed and publishes exactly that (one slot, the song, the settings)
// before releasing the lock, so publications never interleave and a block
// of the audio thread copies only what moved. Never call from the audio
// thread; the audio thread reads `mirrors()` through a Sequencer.
class PatternStore
{
public:
    // Default bank, song and settings, published.
    PatternStore();

    PatternStore(const PatternStore&) = delete;
    PatternStore& operator=(const PatternStore&) = delete;

    // Changes the pattern of the current slot: `change(Pattern&)` runs under
    // the lock, then the pattern is normalised and published. No `change`
    // may call back into this store.
    template <typename Change>
    void edit(Change&& change)
    {
        std::lock_guard guard(lock);
        change(content.currentPattern());
        publishSlot(content.settings.current);
    }

    // The same for one slot, any slot (0..15; others change nothing).
    template <typename Change>
    void editSlot(int slot, Change&& change)
    {
        if (slot < 0 || slot >= bankSize)
            return;
        std::lock_guard guard(lock);
        change(content.pattern(slot));
        publishSlot(slot);
    }

    // Changes the settings (`change(SequencerSettings&)`), normalised and
    // published.
    template <typename Change>
    void editSettings(Change&& change)
    {
        std::lock_guard guard(lock);
        change(content.settings);
        publishSettings();
    }

    // Changes the song (`change(Song&)`), normalised and published.
    template <typename Change>
    void editSong(Change&& change)
    {
        std::lock_guard guard(lock);
        change(content.song);
        publishSong();
    }

    // Installs a whole bank, song and settings (state load, reset). Keeps the
    // current fill request counter, switches the play request off and moves
    // the start counter on by one: loading stops the sequencer. The loaded
    // current slot takes over at once.
    void replace(const SequencerContent& loaded);

    // Installs a preset's bank, song and settings while the sequencer keeps
    // running: keeps the current start counter, play request, fill request
    // counter and the sync choices (setup, not sound); the preset's current
    // slot takes over at once.
    void applyFromPreset(const SequencerContent& preset);

    // Switches the play request on and moves the start counter on, unless it
    // is already on and `restart` is false.
    void play(bool restart = false);

    // Switches the play request off and moves the start counter on, also when
    // the sequencer was already stopped.
    void stop();

    // One fill request from the page.
    void requestFill();

    // Chooses a slot (0..15; others change nothing): it becomes the one
    // edited, and the one that plays, taking over as the switch mode says.
    void select(int slot);

    // Takes over a choice the audio thread made (a MIDI program change): the
    // current slot becomes `slot` without a new request, unless a choice of
    // the page that the audio thread has not seen yet is pending (the audio
    // thread reports the last request it took, `seenRequests`). Returns
    // whether the current slot changed.
    bool adoptAudioSelection(int slot, std::uint32_t seenRequests);

    // Bank operations on the message side. Copy keeps a copy of a slot (its
    // pattern and name) in this store's clipboard; paste writes it into a
    // slot (false when nothing was copied); clear empties a slot; duplicate
    // copies a slot into the next empty one after it (searching upwards, then
    // from slot 0) and returns that slot, or -1 when the bank is full;
    // rename sets a slot's name; put writes a whole slot.
    void copySlot(int slot);
    bool pasteSlot(int slot);
    void clearSlot(int slot);
    int duplicateSlot(int slot);
    void renameSlot(int slot, const std::string& name);
    void putSlot(int slot, const Pattern& pattern, const std::string& name);

    // Normalises and publishes everything as it stands.
    void publish();

    // Copies taken under the lock.
    Pattern copy() const; // the current slot's pattern
    Pattern slotCopy(int slot) const;
    SequencerSettings settingsCopy() const;
    Song songCopy() const;
    SequencerContent contentCopy() const;

    // Runs `reader(const SequencerContent&)` on the edit copy under the lock
    // and returns its result, for callers that need a few fields, not a copy.
    template <typename Reader>
    auto read(Reader&& reader) const
    {
        std::lock_guard guard(lock);
        return reader(static_cast<const SequencerContent&>(content));
    }

    // The published copies, for the audio thread's Sequencer::refresh.
    const SequencerMirrors& mirrors() const noexcept { return *published; }

private:
    void publishSlot(int slot) noexcept;
    void publishSettings() noexcept;
    void publishSong() noexcept;
    void publishAll() noexcept;
    void chooseAtOnce() noexcept;

    mutable std::mutex lock;
    SequencerContent content;
    std::unique_ptr<SequencerMirrors> published;
    std::unique_ptr<Pattern> clipboard;
    std::string clipboardName;
};

} // namespace marrow
