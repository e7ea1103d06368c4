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

// One thread edits and publishes patterns as fast as it can while another
// plays blocks. Every audio copy the player installs must be one whole
// publication (all fields of one seed), and seeds never go backwards. Run it
// under ThreadSanitizer too (see docs/testing.md).
TEST(HandOver, AudioThreadOnlyEverSeesWholePublications)
{
    constexpr std::uint64_t publications = 20000;
    constexpr long minimumBlocks = 2000;

    marrow::PatternStore store;
    std::atomic<bool> writerDone{false};

    std::thread writer([&] {
        for (std::uint64_t seed = 1; seed <= publications; ++seed)
        {
            const marrow::Pattern next = seqtest::busyPattern(seed);
            store.edit([&](marrow::Pattern& p) { p = next; });
        }
        writerDone.store(true);
    });

    marrow::Sequencer sequencer;
    CountingTarget target;
    std::array<float, 64> left{};
    std::array<float, 64> right{};
    long blocks = 0;
    long torn = 0;
    long wentBack = 0;
    long seedsSeen = 0;
    std::uint64_t lastSeed = 0;

    while (!writerDone.load() || blocks < minimumBlocks)
    {
        sequencer.refresh(store.mirror());
        const marrow::Pattern& pattern = sequencer.pattern();
        const std::uint64_t seed = pattern.steps[0];
        if (seed != 0)
        {
            if (!(pattern == seqtest::busyPattern(seed)))
                ++torn;
            if (seed < lastSeed)
                ++wentBack;
            if (seed != lastSeed)
                ++seedsSeen;
            lastSeed = seed;
        }

        marrow::BlockInputs inputs;
        inputs.sampleRate = 48000.0;
        inputs.tempo = pattern.bpm;
        inputs.playing = pattern.playing();
        inputs.fillEveryBars = pattern.fillEvery;
        inputs.muteMask = marrow::effectiveMuteMask(pattern.mutes, pattern.solos);
        inputs.melodicToms = (blocks & 1) != 0;
        sequencer.beginBlock(inputs);
        sequencer.render(target, left.data(), (blocks % 3 == 0) ? nullptr : right.data(), 64);
        ++blocks;
    }
    writer.join();

    // One more block after the last publication installs the final pattern.
    sequencer.refresh(store.mirror());

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(wentBack, 0);
    EXPECT_GT(seedsSeen, 1);
    EXPECT_EQ(sequencer.pattern(), seqtest::busyPattern(publications));
    EXPECT_EQ(target.frames, blocks * 64);
    EXPECT_GT(target.triggers, 0);
}

// The page-facing values are read while the audio thread writes them.
TEST(HandOver, StatusIsReadableWhilePlaying)
{
    marrow::PatternStore store;
    store.edit([](marrow::Pattern& p) { p = seqtest::busyPattern(5); });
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
        sequencer.refresh(store.mirror());
        marrow::BlockInputs inputs;
        inputs.sampleRate = 48000.0;
        inputs.tempo = sequencer.pattern().bpm;
        inputs.playing = sequencer.pattern().playing();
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
