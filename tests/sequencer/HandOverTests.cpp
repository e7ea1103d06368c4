#include "BusyPattern.h"
#include "sequencer/PatternStore.h"
#include "sequencer/Sequencer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{

// Counts what it is asked to do and touches the outputs like a real engine.
struct CountingTarget
{
    long triggers = 0;
    long frames = 0;

    void trigger(int, int velocity, float gain) { triggers += velocity > 0 && gain > 0.0f ? 1 : 0; }
    void retuneTom(int, int) {}
    void render(float* left, float* right, int n)
    {
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = 0.0f;
        frames += n;
    }
};

// One thread publishes busy patterns into random slots of the bank (and now
// and then new settings and a new song) as fast as it can while another
// plays blocks. Every slot copy the player installs must be one whole
// publication of that slot (all fields of one seed, and a seed meant for
// that slot), seeds of a slot never go backwards, and after the last
// publication one refresh installs exactly what was published last. Run it
// under ThreadSanitizer too (see docs/testing.md).
TEST(HandOver, AudioThreadOnlyEverSeesWholePublications)
{
    constexpr std::uint64_t publications = 20000;
    constexpr long minimumBlocks = 2000;
    constexpr auto bank = static_cast<std::uint64_t>(marrow::bankSize);

    marrow::PatternStore store;
    std::atomic<bool> writerDone{false};
    std::array<std::uint64_t, marrow::bankSize> lastPublished{};

    std::thread writer([&] {
        std::uint64_t state = 0x853c49e6748fea9bull;
        for (std::uint64_t n = 1; n <= publications; ++n)
        {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const auto slot = static_cast<int>((state >> 33) % bank);
            // The seed names its slot (seed % 16) and grows for every slot.
            const std::uint64_t seed = n * bank + static_cast<std::uint64_t>(slot);
            const marrow::Pattern next = seqtest::busyPattern(seed);
            store.editSlot(slot, [&](marrow::Pattern& p) { p = next; });
            lastPublished[static_cast<std::size_t>(slot)] = seed;
            if (n % 64 == 0)
                store.editSettings([&](marrow::SequencerSettings& s) {
                    s = seqtest::busySettings(seed);
                    s.current = slot;
                    ++s.selectCounter;
                });
            if (n % 256 == 0)
                store.editSong([&](marrow::Song& song) {
                    song.count = static_cast<std::int32_t>(n % 65);
                    song.entries[0] = {static_cast<std::uint8_t>(slot), 2};
                });
        }
        writerDone.store(true);
    });

    marrow::Sequencer sequencer;
    CountingTarget target;
    std::array<float, 64> left{};
    std::array<float, 64> right{};
    long blocks = 0;
    long torn = 0;
    long wrongSlot = 0;
    long wentBack = 0;
    long seedsSeen = 0;
    std::array<std::uint64_t, marrow::bankSize> lastSeed{};

    while (!writerDone.load() || blocks < minimumBlocks)
    {
        sequencer.refresh(store.mirrors());
        for (int slot = 0; slot < marrow::bankSize; ++slot)
        {
            const auto s = static_cast<std::size_t>(slot);
            const marrow::Pattern& pattern = sequencer.slotPattern(slot);
            const std::uint64_t seed = pattern.steps[0];
            if (seed == 0)
                continue;
            if (!(pattern == seqtest::busyPattern(seed)))
                ++torn;
            if (seed % bank != static_cast<std::uint64_t>(slot))
                ++wrongSlot;
            if (seed < lastSeed[s])
                ++wentBack;
            if (seed != lastSeed[s])
                ++seedsSeen;
            lastSeed[s] = seed;
        }

        marrow::BlockInputs inputs;
        inputs.sampleRate = 48000.0;
        inputs.fillEveryBars = 2;
        inputs.muteMask = marrow::effectiveMuteMask(0, sequencer.settings().solos);
        inputs.melodicToms = (blocks & 1) != 0;
        sequencer.beginBlock(inputs);
        sequencer.render(target, left.data(), (blocks % 3 == 0) ? nullptr : right.data(), 64);
        ++blocks;
    }
    writer.join();

    // One more block after the last publication installs the final bank.
    sequencer.refresh(store.mirrors());

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(wrongSlot, 0);
    EXPECT_EQ(wentBack, 0);
    EXPECT_GT(seedsSeen, marrow::bankSize);
    for (int slot = 0; slot < marrow::bankSize; ++slot)
        EXPECT_TRUE(sequencer.slotPattern(slot) == store.slotCopy(slot)) << "slot " << slot;
    EXPECT_TRUE(sequencer.settings() == store.settingsCopy());
    EXPECT_TRUE(sequencer.song() == store.songCopy());
    EXPECT_EQ(sequencer.slotPattern(3).steps[0], lastPublished[3]);
    EXPECT_EQ(target.frames, blocks * 64);
    EXPECT_GT(target.triggers, 0);
}

// A block without publications copies nothing, and an edit of one slot
// copies that slot alone: the other slots keep the very records they had.
TEST(HandOver, RefreshCopiesOnlyWhatWasPublished)
{
    marrow::PatternStore store;
    marrow::Sequencer sequencer;
    sequencer.refresh(store.mirrors());

    std::array<const marrow::Pattern*, marrow::bankSize> before{};
    for (int slot = 0; slot < marrow::bankSize; ++slot)
        before[static_cast<std::size_t>(slot)] = &sequencer.slotPattern(slot);

    sequencer.refresh(store.mirrors());
    for (int slot = 0; slot < marrow::bankSize; ++slot)
        EXPECT_EQ(&sequencer.slotPattern(slot), before[static_cast<std::size_t>(slot)]) << "nothing published";

    store.editSlot(7, [](marrow::Pattern& p) { p.steps[2] = 0xABC; });
    sequencer.refresh(store.mirrors());
    for (int slot = 0; slot < marrow::bankSize; ++slot)
    {
        if (slot == 7)
            EXPECT_NE(&sequencer.slotPattern(slot), before[static_cast<std::size_t>(slot)]);
        else
            EXPECT_EQ(&sequencer.slotPattern(slot), before[static_cast<std::size_t>(slot)]) << "slot " << slot;
    }
    EXPECT_EQ(sequencer.slotPattern(7).steps[2], 0xABCu);
}

// The page-facing values are read while the audio thread writes them.
TEST(HandOver, StatusIsReadableWhilePlaying)
{
    marrow::PatternStore store;
    store.edit([](marrow::Pattern& p) { p = seqtest::busyPattern(5); });
    store.editSettings([](marrow::SequencerSettings& s) { s = seqtest::busySettings(5); });
    marrow::Sequencer sequencer;
    std::atomic<bool> done{false};
    long outOfRange = 0;

    std::thread page([&] {
        while (!done.load())
        {
            const auto& status = sequencer.status();
            for (const auto& playhead : status.playheads)
                outOfRange += playhead.load() < -1 || playhead.load() >= marrow::maxSteps ? 1 : 0;
            const int position = status.fillPosition.load();
            const int state = status.fillState.load();
            outOfRange += position < -1 || position >= marrow::fillSteps ? 1 : 0;
            outOfRange += state < 0 || state > 2 ? 1 : 0;
        }
    });

    CountingTarget target;
    std::array<float, 256> left{};
    std::array<float, 256> right{};
    for (int block = 0; block < 4000; ++block)
    {
        if (block % 500 == 0)
            store.requestFill();
        sequencer.refresh(store.mirrors());
        marrow::BlockInputs inputs;
        inputs.sampleRate = 48000.0;
        inputs.fillEveryBars = 2;
        sequencer.beginBlock(inputs);
        sequencer.render(target, left.data(), right.data(), 256);
    }
    done.store(true);
    page.join();

    EXPECT_EQ(outOfRange, 0);
    EXPECT_GT(target.triggers, 0);
}

} // namespace
