#pragma once

#include "engine/SoundEngine.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace marrow
{
// Hands the user's samples from the message side to the audio thread, one
// engine slot at a time, and hands back what the audio thread has let go of,
// so that the frames are freed on the message side and only once no voice
// reads them any more. Nothing on the audio thread allocates, frees or
// locks.
//
// An offer is a small record the message side allocates: the frames (shared
// with whoever else keeps them: the processor's sample list, an offline
// copy) and the stretch of them to play, or no frames for the instrument's
// own sound. Each slot has three atomic pointers and two plain ones:
//
//   incoming  message -> audio: the latest offer the audio thread has not
//             taken. A newer offer replaces it (exchange), and the message
//             side deletes the one it replaced, which the audio thread never
//             saw.
//   current   audio side: the offer the engine plays from its next hit on.
//   retiring  audio side: the offer `current` replaced, kept while a sounding
//             hit may still read its frames (SoundEngine::soundingSample names
//             them, and they are not the frames of `current`, which would keep
//             them alive anyway).
//   outgoing  audio -> message: a retired offer the message side deletes on
//             its next collect() (exchange with nullptr).
//
// At the start of each block the audio thread first moves `retiring` to
// `outgoing` when no hit reads it and `outgoing` is empty; then, only when
// `retiring` is free, takes `incoming` (exchange with nullptr), makes it
// `current`, installs its stretch in the engine and tries to retire the old
// one at once. A slot therefore holds at most four offers; a new offer
// waits in `incoming` while the one before it still rings (or, for as long
// as the message side has not collected the one before that, cannot be
// handed back). A block without offers costs one relaxed load per slot.
//
// Memory order: the message side fills an offer and publishes it with a
// release exchange; the audio thread's acquire exchange sees the filled
// record and the frames behind it. The audio thread publishes a retired
// offer with a release store after its last read of the frames (every render
// that read them came before, in program order); the message side's acquire
// exchange then orders the delete after those reads.
//
// Threads: offer() and collect() on one message-side thread at a time (the
// caller serialises them); update() and reinstall() on the audio thread, or
// wherever the engine is reset while no block runs. The destructor frees
// everything and must not run while either side is busy.
class SampleHandOver
{
public:
    using Frames = std::shared_ptr<const std::vector<float>>;

    SampleHandOver() = default;
    ~SampleHandOver();

    SampleHandOver(const SampleHandOver&) = delete;
    SampleHandOver& operator=(const SampleHandOver&) = delete;

    // Message side. Slot `slot` (0..10) plays frames start..end-1 from its
    // next hit on, once the audio thread has taken the offer; start and end
    // are clamped to the frames (an empty stretch, or no frames, gives the
    // instrument its own sound). Allocates one small record.
    void offer(int slot, Frames frames, std::int32_t start, std::int32_t end);

    // Message side: deletes what the audio thread has let go of. Returns how
    // many offers it deleted.
    int collect();

    // Audio side, at the start of a block (see above). Never allocates,
    // frees or locks.
    void update(SoundEngine& engine) noexcept;

    // Audio side, after SoundEngine::init: installs every slot's current
    // stretch again.
    void reinstall(SoundEngine& engine) noexcept;

private:
    struct Offer
    {
        Frames frames;
        SampleRange range;
    };

    struct Slot
    {
        std::atomic<Offer*> incoming{nullptr};
        std::atomic<Offer*> outgoing{nullptr};
        Offer* current = nullptr;
        Offer* retiring = nullptr;
    };
    static_assert(std::atomic<Offer*>::is_always_lock_free);

    void retire(Slot& slot, const SoundEngine& engine, int index) noexcept;

    std::array<Slot, SoundEngine::slotCount> slots;
};
} // namespace marrow
