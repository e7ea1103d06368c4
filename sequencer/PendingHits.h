#pragma once

// The hits of steps that do not sound on the frame their step is reached: a
// ratchet's later hits, a step pushed late by its timing, and a step pulled
// early, which its lane evaluates one step ahead (when the step before it
// plays) so that its hit can sound before its place on the grid.
//
// Each hit keeps a countdown in samples, like the clocks, and is rescaled
// with its clock when the tempo or the rate changes. Fixed capacity, no
// allocation: the audio thread owns it. A hit that finds the queue full is
// dropped (with every lane ratcheting eight times at the fastest rate and
// every fill step too, far fewer are ever pending at once).

#include "sequencer/Pattern.h"

#include <array>
#include <cstdint>

namespace marrow
{

struct PendingHit
{
    double countdown = 0.0;     // samples until the hit sounds
    double gridCountdown = 0.0; // samples until its step's place on the grid (below 0 once reached)
    std::uint64_t order = 0;    // when it was queued: hits due on one frame sound in that order
    float gain = 1.0f;
    std::int16_t velocity = 0;
    std::int8_t slot = 0;
    std::int8_t semitones = 0;
    std::uint8_t clock = 0; // the clock whose tempo and rate scale it
    bool locked = false;
    std::array<std::uint8_t, lockCount> locks{};
};

class PendingHits
{
public:
    static constexpr int capacity = 512;

    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

    // False, with nothing queued, when the queue is full.
    bool push(const PendingHit& hit) noexcept
    {
        if (count == capacity)
            return false;
        PendingHit& entry = hits[static_cast<std::size_t>(count++)];
        entry = hit;
        entry.order = queued++;
        return true;
    }

    void clear() noexcept { count = 0; }

    // Keeps only the hits whose step was reached (a stop that lets them ring).
    void keepReached() noexcept
    {
        removeIf([](const PendingHit& hit) { return hit.gridCountdown > 0.0; });
    }

    // Drops the hits of clocks below `clocks` whose step was not reached yet
    // (steps of a pattern that another takes over from).
    void dropUnreached(int clocks) noexcept
    {
        removeIf([clocks](const PendingHit& hit) { return hit.clock < clocks && hit.gridCountdown > 0.0; });
    }

    // The smallest countdown; infinity (anything above `limit`) when none.
    double soonest(double limit) const noexcept
    {
        double best = limit;
        for (int i = 0; i < count; ++i)
            best =
                hits[static_cast<std::size_t>(i)].countdown < best ? hits[static_cast<std::size_t>(i)].countdown : best;
        return best;
    }

    void advance(int frames) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            hits[static_cast<std::size_t>(i)].countdown -= frames;
            hits[static_cast<std::size_t>(i)].gridCountdown -= frames;
        }
    }

    void rescale(int clock, double ratio) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            PendingHit& hit = hits[static_cast<std::size_t>(i)];
            if (hit.clock == clock)
            {
                hit.countdown *= ratio;
                hit.gridCountdown *= ratio;
            }
        }
    }

    // Calls `sound(hit)` for every hit due within `tolerance`, in the order
    // they were queued, and removes them.
    template <typename Sound>
    void takeDue(double tolerance, Sound&& sound) noexcept
    {
        for (;;)
        {
            int first = -1;
            for (int i = 0; i < count; ++i)
            {
                const PendingHit& hit = hits[static_cast<std::size_t>(i)];
                if (hit.countdown <= tolerance
                    && (first < 0 || hit.order < hits[static_cast<std::size_t>(first)].order))
                    first = i;
            }
            if (first < 0)
                return;
            sound(hits[static_cast<std::size_t>(first)]);
            hits[static_cast<std::size_t>(first)] = hits[static_cast<std::size_t>(--count)];
        }
    }

private:
    template <typename Predicate>
    void removeIf(Predicate&& predicate) noexcept
    {
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (!predicate(hits[static_cast<std::size_t>(i)]))
                hits[static_cast<std::size_t>(kept++)] = hits[static_cast<std::size_t>(i)];
        count = kept;
    }

    std::array<PendingHit, capacity> hits{};
    int count = 0;
    std::uint64_t queued = 0;
};

} // namespace marrow
