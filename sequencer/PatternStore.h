#pragma once

#include "sequencer/Pattern.h"
#include "sequencer/PatternMirror.h"

#include <mutex>

namespace marrow
{

// The message side of the pattern: the edit copy under the pattern lock, and
// the mirror it is published into. Every operation takes the lock, changes the
// edit copy, normalises it and publishes it before releasing the lock, so
// publications never interleave. Never call from the audio thread; the audio
// thread reads `mirror()` through a Sequencer.
class PatternStore
{
public:
    // Default pattern, published.
    PatternStore();

    PatternStore(const PatternStore&) = delete;
    PatternStore& operator=(const PatternStore&) = delete;

    // Any change to the edit copy: `change(Pattern&)` runs under the lock, then
    // the copy is normalised and published. `change` must not call back into
    // this store.
    template <typename Change>
    void edit(Change&& change)
    {
        std::lock_guard guard(lock);
        change(editCopy);
        normaliseAndPublish();
    }

    // Installs a whole record (state load, pattern reset). Keeps the current
    // fill request counter, switches the play request off and moves the start
    // counter on by one: loading a pattern stops the sequencer.
    void replace(const Pattern& pattern);

    // Installs a preset's pattern while the sequencer keeps running: keeps the
    // current start counter, play request and fill request counter.
    void applyFromPreset(const Pattern& pattern);

    // Switches the play request on (and moves the start counter on) unless it
    // is already on.
    void play();

    // Switches the play request off and moves the start counter on, also when
    // the sequencer was already stopped.
    void stop();

    // One fill request from the page.
    void requestFill();

    // Normalises and publishes the edit copy as it stands.
    void publish();

    // A copy of the edit copy, taken under the lock (state writer, MIDI export).
    Pattern copy() const;

    // Runs `reader(const Pattern&)` on the edit copy under the lock and
    // returns its result, for callers that need one field, not a copy.
    template <typename Reader>
    auto read(Reader&& reader) const
    {
        std::lock_guard guard(lock);
        return reader(static_cast<const Pattern&>(editCopy));
    }

    // The published copy, for the audio thread's Sequencer::refresh.
    const PatternMirror& mirror() const noexcept { return published; }

private:
    void normaliseAndPublish() noexcept;

    mutable std::mutex lock;
    Pattern editCopy;
    PatternMirror published;
};

} // namespace marrow
