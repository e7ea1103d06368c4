/*
 * Counts heap allocations by replacing the global operator new, then checks that playing a pattern
 * makes none. The main test swaps in new seeded patterns and settings through the store now and
 * then, and reads the counter only around the playing side: refresh, beginBlock and render. A
 * second test proves that the counter moves at all, since a dead one would also report zero.
 */
#include "BusyPattern.h"
#include "sequencer/PatternStore.h"
#include "sequencer/Sequencer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

// This suite replaces the global allocation functions so a test can count the
// heap allocations made by a stretch of code.
namespace
{
std::atomic<long> allocationCount{0};
}

// The standard library's array and nothrow forms forward here by default, so they are counted too.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for exhausted memory.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace
{

struct SilentTarget
{
    void trigger(int, int, float) {}
    void retuneTom(int, int) {}
    void render(float* left, float* right, int n)
    {
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = 0.0f;
    }
};

TEST(AudioSide, PlaysABusyPatternWithoutAllocating)
{
    marrow::PatternStore store;
    marrow::Sequencer sequencer;
    SilentTarget target;
    std::array<float, 256> left{};
    std::array<float, 256> right{};

    long audioAllocations = 0;
    int hits = 0;
    for (int block = 0; block < 4000; ++block)
    {
        // Runs at blocks 0, 97, 194 and so on, before the counter is read, so allocations made by
        // editing don't count.
        if (block % 97 == 0)
        {
            const auto seed = static_cast<std::uint64_t>(block + 3);
            store.editSlot(static_cast<int>(seed % marrow::bankSize),
                           [&](marrow::Pattern& p) { p = seqtest::busyPattern(seed); });
            store.editSettings([&](marrow::SequencerSettings& s) { s = seqtest::busySettings(seed); });
            store.select(static_cast<int>(seed % marrow::bankSize));
            store.requestFill();
        }

        const long before = allocationCount.load();
        sequencer.refresh(store.mirrors());
        marrow::BlockInputs inputs;
        inputs.sampleRate = 48000.0;
        inputs.fillParameterOn = (block / 50) % 2 == 0;
        inputs.fillEveryBars = 4;
        inputs.melodicToms = true;
        sequencer.beginBlock(inputs);
        hits |= sequencer.render(target, left.data(), block % 2 == 0 ? right.data() : nullptr, 256);
        audioAllocations += allocationCount.load() - before;
    }

    EXPECT_EQ(audioAllocations, 0);
    // Guards against a sequencer that plays nothing and so trivially allocates nothing.
    EXPECT_NE(hits, 0);
}

TEST(AudioSide, TheAllocationCounterSeesAllocations)
{
    const long before = allocationCount.load();
    // Called as a function because a compiler may drop a paired new and delete expression.
    void* probe = ::operator new(64);
    ::operator delete(probe);
    EXPECT_EQ(allocationCount.load() - before, 1);
}

} // namespace
