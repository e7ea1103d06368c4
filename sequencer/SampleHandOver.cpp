/*
 * Passes each offer along its slot's pointers so that one pointer owns it at a time and it is
 * deleted once. offer() allocates and also collects, while update() only moves pointers and
 * installs ranges. The last retired offer therefore waits for another offer(), a collect() or the
 * destructor.
 */
#include "sequencer/SampleHandOver.h"

#include <algorithm>

namespace marrow
{
SampleHandOver::~SampleHandOver()
{
    for (auto& slot : slots)
    {
        delete slot.incoming.exchange(nullptr);
        delete slot.outgoing.exchange(nullptr);
        delete slot.current;
        delete slot.retiring;
        slot.current = nullptr;
        slot.retiring = nullptr;
    }
}

void SampleHandOver::offer(int slot, Frames frames, std::int32_t start, std::int32_t end)
{
    if (!isEngineSlot(slot))
        return;
    auto* next = new Offer{std::move(frames), {}};
    if (next->frames != nullptr && !next->frames->empty())
    {
        const auto length = static_cast<std::int32_t>(std::min<std::size_t>(next->frames->size(), INT32_MAX));
        const std::int32_t first = std::clamp(start, 0, length);
        // Bounding the end by `first` makes a reversed stretch empty: 100 frames with start 60 and
        // end 40 give 60..60.
        const std::int32_t last = std::clamp(end, first, length);
        next->range = {next->frames->data(), first, last};
    }
    if (next->range.isEmpty())
    {
        // The empty offer is still sent, so that it displaces the sample installed before it.
        next->frames.reset();
        next->range = {};
    }
    delete slots[static_cast<std::size_t>(slot)].incoming.exchange(next, std::memory_order_acq_rel);
    collect();
}

int SampleHandOver::collect()
{
    int deleted = 0;
    for (auto& slot : slots)
    {
        // The relaxed peek skips the costlier exchange for idle slots; the acquire exchange does
        // the ordering.
        if (slot.outgoing.load(std::memory_order_relaxed) == nullptr)
            continue;
        if (Offer* done = slot.outgoing.exchange(nullptr, std::memory_order_acquire))
        {
            delete done;
            ++deleted;
        }
    }
    return deleted;
}

void SampleHandOver::retire(Slot& slot, const SoundEngine& engine, int index) noexcept
{
    if (slot.retiring == nullptr)
        return;
    const float* read = SoundEngine::soundingSample(engine, index);
    const float* old = slot.retiring->range.data;
    const bool stillRead =
        old != nullptr && read == old && (slot.current == nullptr || slot.current->range.data != old);
    // Storing over a filled `outgoing` would leak its offer. Only the audio thread fills it, so
    // once seen empty it stays empty until the store.
    if (stillRead || slot.outgoing.load(std::memory_order_relaxed) != nullptr)
        return;
    slot.outgoing.store(slot.retiring, std::memory_order_release);
    slot.retiring = nullptr;
}

void SampleHandOver::update(SoundEngine& engine) noexcept
{
    for (int index = 0; index < SoundEngine::slotCount; ++index)
    {
        Slot& slot = slots[static_cast<std::size_t>(index)];
        retire(slot, engine, index);
        // Taking an offer while `retiring` is occupied would overwrite that pointer and lose its
        // offer.
        if (slot.retiring != nullptr || slot.incoming.load(std::memory_order_relaxed) == nullptr)
            continue;
        Offer* taken = slot.incoming.exchange(nullptr, std::memory_order_acquire);
        if (taken == nullptr)
            continue;
        slot.retiring = slot.current;
        slot.current = taken;
        SoundEngine::setUserSample(engine, index, taken->range);
        // Runs after the new range is installed, so an old sample no hit is reading leaves within
        // this block.
        retire(slot, engine, index);
    }
}

void SampleHandOver::reinstall(SoundEngine& engine) noexcept
{
    for (int index = 0; index < SoundEngine::slotCount; ++index)
    {
        const Offer* current = slots[static_cast<std::size_t>(index)].current;
        // Slots without an offer get an empty range; ownership does not change.
        SoundEngine::setUserSample(engine, index, current != nullptr ? current->range : SampleRange{});
    }
}
} // namespace marrow
