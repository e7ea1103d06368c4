#include "sequencer/CycleGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

// One thread plays cycles as fast as it can, reading a plain (not atomic)
// record whenever the guard lets it; another takes the record away, rewrites
// all of it with a new number and gives it back, again and again. A cycle
// must only ever see one whole record, never one half rewritten, and a
// record once taken away must never be read. Run it under ThreadSanitizer
// too (see docs/testing.md): any read racing a write is reported there.
TEST(CycleGuard, ACycleOnlyEverSeesAWholeRecord)
{
    constexpr std::uint64_t rewrites = 20000;
    marrow::CycleGuard guard;
    std::array<std::uint64_t, 64> record{};
    record.fill(0);
    guard.publish();

    std::atomic<bool> done{false};
    std::atomic<long> torn{0};
    std::atomic<long> used{0};
    std::atomic<std::uint64_t> lastSeen{0};
    std::thread cycles([&] {
        std::uint64_t last = 0;
        while (!done.load())
        {
            if (guard.enter())
            {
                const auto first = record[0];
                bool whole = true;
                for (const auto value : record)
                    whole = whole && value == first;
                if (!whole || first < last)
                    torn.fetch_add(1);
                last = first;
                lastSeen.store(first);
                used.fetch_add(1);
            }
            guard.leave();
        }
    });

    for (std::uint64_t n = 1; n <= rewrites; ++n)
    {
        guard.retire();
        // Taken away: no cycle reads it while it is half rewritten.
        for (std::size_t i = 0; i < record.size(); ++i)
            record[i] = n;
        guard.publish();
        if (n % 64 == 0)
            std::this_thread::yield();
    }
    // The last record given back is the one the cycles that come after see.
    const long before = used.load();
    while (used.load() < before + 100)
        std::this_thread::yield();
    done.store(true);
    cycles.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(lastSeen.load(), rewrites);
}
