/*
 * Changes the edit copy under the lock and publishes the normalised result for the audio side. The
 * two counters act as signals: Sequencer::beginBlock restarts its clocks when the start counter
 * differs from the last one it saw, and takes a rise in the fill request counter as new fills.
 */
#include "sequencer/PatternStore.h"

namespace marrow
{

PatternStore::PatternStore()
{
    std::lock_guard guard(lock);
    normaliseAndPublish();
}

void PatternStore::replace(const Pattern& pattern)
{
    std::lock_guard guard(lock);
    const auto fillRequests = editCopy.fillRequestCounter;
    const auto starts = editCopy.startCounter;
    editCopy = pattern;
    // Taking the incoming record's counter instead could look like new fill requests to the
    // sequencer.
    editCopy.fillRequestCounter = fillRequests;
    editCopy.playRequest = false;
    editCopy.startCounter = starts + 1;
    normaliseAndPublish();
}

void PatternStore::applyFromPreset(const Pattern& pattern)
{
    std::lock_guard guard(lock);
    const auto fillRequests = editCopy.fillRequestCounter;
    const auto starts = editCopy.startCounter;
    const auto playRequest = editCopy.playRequest;
    editCopy = pattern;
    editCopy.fillRequestCounter = fillRequests;
    // An unchanged start counter lets the clocks keep their phase across the preset change.
    editCopy.startCounter = starts;
    editCopy.playRequest = playRequest;
    normaliseAndPublish();
}

void PatternStore::play()
{
    std::lock_guard guard(lock);
    // A repeated play leaves the counter alone, so a running pattern does not jump back to step 0.
    if (!editCopy.playRequest)
    {
        editCopy.playRequest = true;
        ++editCopy.startCounter;
    }
    normaliseAndPublish();
}

void PatternStore::stop()
{
    std::lock_guard guard(lock);
    editCopy.playRequest = false;
    ++editCopy.startCounter;
    normaliseAndPublish();
}

void PatternStore::requestFill()
{
    std::lock_guard guard(lock);
    ++editCopy.fillRequestCounter;
    normaliseAndPublish();
}

void PatternStore::publish()
{
    std::lock_guard guard(lock);
    normaliseAndPublish();
}

Pattern PatternStore::copy() const
{
    std::lock_guard guard(lock);
    return editCopy;
}

void PatternStore::normaliseAndPublish() noexcept
{
    normalise(editCopy);
    published.publish(editCopy);
}

} // namespace marrow
