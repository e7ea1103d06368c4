#include "sequencer/SampleHandOver.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using marrow::SampleHandOver;
using marrow::SampleRange;
using marrow::SoundEngine;

namespace
{
// Frames that count themselves and are overwritten with NaN when freed, so
// that a voice reading them after that renders NaN.
std::atomic<long> liveFrames{0};

SampleHandOver::Frames makeFrames(int length, float value = 0.5f)
{
    ++liveFrames;
    auto* frames = new std::vector<float>(static_cast<std::size_t>(length), value);
    return SampleHandOver::Frames(frames, [](const std::vector<float>* done) {
        auto* writable = const_cast<std::vector<float>*>(done);
        std::fill(writable->begin(), writable->end(), std::numeric_limits<float>::quiet_NaN());
        delete done;
        --liveFrames;
    });
}

struct Rig
{
    std::unique_ptr<SoundEngine> engine = std::make_unique<SoundEngine>();
    std::unique_ptr<SampleHandOver> handOver = std::make_unique<SampleHandOver>();
    std::vector<float> left = std::vector<float>(64);
    std::vector<float> right = std::vector<float>(64);

    Rig()
    {
        SoundEngine::init(*engine, 44100.0f);
        // Long decays: only the samples' ends end the hits.
        SoundEngine::setParameter(*engine, "bd_c_decay", 4000.0f);
        SoundEngine::setParameter(*engine, "cr_decay", 3000.0f);
    }

    void render(int frames)
    {
        for (int done = 0; done < frames; done += 64)
            SoundEngine::render(*engine, left.data(), right.data(), nullptr, 0, std::min(64, frames - done));
    }

    const SampleRange& installed(int slot) const { return engine->userSamples[slot]; }
};

constexpr int bassDrum = 0;
constexpr int crash = 10;
} // namespace

// An offer reaches the engine at the next block, clamped to its frames;
// no frames or an empty stretch give the instrument its own sound.
TEST(SampleHandOver, OffersReachTheEngineAtTheNextBlock)
{
    struct Case
    {
        int length;
        std::int32_t start;
        std::int32_t end;
        std::int32_t installedStart;
        std::int32_t installedEnd;
    };
    const Case cases[] = {
        {1000, 0, 1000, 0, 1000},     {1000, 100, 900, 100, 900}, {1000, -5, 5000, 0, 1000},
        {1000, 600, 400, 0, 0},       {1000, 1000, 1000, 0, 0},   {0, 0, 0, 0, 0},
        {1000, 999, 1000, 999, 1000},
    };
    for (const int slot : {bassDrum, crash})
        for (const auto& c : cases)
        {
            Rig rig;
            auto frames = makeFrames(c.length);
            rig.handOver->offer(slot, frames, c.start, c.end);
            EXPECT_EQ(rig.installed(slot).data, nullptr) << "not before the block";
            rig.handOver->update(*rig.engine);
            const bool plays = c.installedEnd > c.installedStart;
            EXPECT_EQ(rig.installed(slot).data, plays ? frames->data() : nullptr) << slot << " " << c.start;
            EXPECT_EQ(rig.installed(slot).start, c.installedStart) << slot << " " << c.start;
            EXPECT_EQ(rig.installed(slot).end, c.installedEnd) << slot << " " << c.start;
        }
}

// A replaced sample that a hit still plays stays with the audio thread until
// the hit has ended; then the message side frees it.
TEST(SampleHandOver, ARingingSampleIsFreedOnlyAfterItsHit)
{
    for (const int slot : {bassDrum, crash})
    {
        Rig rig;
        auto first = makeFrames(4410);
        const std::weak_ptr<const std::vector<float>> watched = first;
        rig.handOver->offer(slot, std::move(first), 0, 4410);
        rig.handOver->update(*rig.engine);
        SoundEngine::trigger(*rig.engine, slot, 127, 1.0f);
        rig.render(1000);

        rig.handOver->offer(slot, makeFrames(2000, 0.25f), 0, 2000);
        rig.handOver->update(*rig.engine);
        EXPECT_NE(rig.installed(slot).data, nullptr);
        rig.render(1000);
        rig.handOver->update(*rig.engine);
        EXPECT_EQ(rig.handOver->collect(), 0) << slot << ": the hit still plays the first sample";
        EXPECT_FALSE(watched.expired());

        rig.render(3000); // past the first sample's end
        rig.handOver->update(*rig.engine);
        EXPECT_EQ(rig.handOver->collect(), 1) << slot;
        EXPECT_TRUE(watched.expired()) << slot;
        EXPECT_TRUE(std::isfinite(rig.left[0]));
    }
}

// Moving the start or end point while a hit plays the same frames lets the
// old offer go at once: the new one keeps the frames alive.
TEST(SampleHandOver, NewPointsOnTheSameFramesRetireAtOnce)
{
    Rig rig;
    auto frames = makeFrames(44100);
    rig.handOver->offer(crash, frames, 0, 44100);
    rig.handOver->update(*rig.engine);
    SoundEngine::trigger(*rig.engine, crash, 127, 1.0f);
    rig.render(640);
    for (int step = 1; step <= 50; ++step)
    {
        rig.handOver->offer(crash, frames, step * 10, 44100 - step * 10);
        rig.handOver->update(*rig.engine);
        EXPECT_EQ(rig.installed(crash).start, step * 10);
        rig.render(64);
    }
    rig.handOver->collect();
    EXPECT_EQ(frames.use_count(), 2) << "the test's and the current offer's";
}

// An offer the audio thread never took is replaced and freed by the next
// one; a new offer waits while the one before it still rings, and arrives
// at the block where that hit no longer reads it.
TEST(SampleHandOver, OffersQueueWithoutLosingTheLatest)
{
    Rig rig;
    auto untaken = makeFrames(100);
    const std::weak_ptr<const std::vector<float>> watchedUntaken = untaken;
    rig.handOver->offer(crash, std::move(untaken), 0, 100);
    auto ringing = makeFrames(44100);
    const std::weak_ptr<const std::vector<float>> watchedRinging = ringing;
    const float* ringingData = ringing->data();
    rig.handOver->offer(crash, std::move(ringing), 0, 44100);
    EXPECT_TRUE(watchedUntaken.expired());
    rig.handOver->update(*rig.engine);
    EXPECT_EQ(rig.installed(crash).data, ringingData);

    SoundEngine::trigger(*rig.engine, crash, 127, 1.0f);
    rig.render(64);
    auto second = makeFrames(100);
    rig.handOver->offer(crash, second, 0, 100);
    rig.handOver->update(*rig.engine); // the ringing one retires, still read
    auto third = makeFrames(200);
    rig.handOver->offer(crash, third, 0, 200);
    for (int block = 0; block < 3; ++block)
    {
        rig.handOver->update(*rig.engine);
        rig.render(64);
        EXPECT_EQ(rig.installed(crash).data, second->data()) << "waits while the old one rings";
    }
    EXPECT_EQ(rig.handOver->collect(), 0);

    SoundEngine::trigger(*rig.engine, crash, 127, 1.0f); // now plays `second`
    rig.handOver->update(*rig.engine);
    EXPECT_EQ(rig.installed(crash).data, third->data());
    EXPECT_EQ(rig.handOver->collect(), 1);
    EXPECT_TRUE(watchedRinging.expired());
    EXPECT_EQ(second.use_count(), 2) << "the hit plays it: kept";
}

// After the engine is initialised again, every slot gets its sample back.
TEST(SampleHandOver, ReinstallAfterInitRestoresEverySlot)
{
    Rig rig;
    std::vector<SampleHandOver::Frames> frames;
    for (int slot = 0; slot < SoundEngine::slotCount; ++slot)
    {
        frames.push_back(makeFrames(500 + slot));
        rig.handOver->offer(slot, frames.back(), slot, 400 + slot);
    }
    rig.handOver->offer(5, nullptr, 0, 0);
    for (int i = 0; i < 3; ++i)
        rig.handOver->update(*rig.engine);
    SoundEngine::init(*rig.engine, 44100.0f);
    rig.handOver->reinstall(*rig.engine);
    for (int slot = 0; slot < SoundEngine::slotCount; ++slot)
    {
        EXPECT_EQ(rig.installed(slot).data, slot == 5 ? nullptr : frames[static_cast<std::size_t>(slot)]->data());
        EXPECT_EQ(rig.installed(slot).start, slot == 5 ? 0 : slot);
    }
}

// One thread offers samples to random slots as fast as it can, the other
// plays blocks full of hits. No hit may ever read freed frames (they turn
// to NaN when freed), every slot ends with the last offer, and nothing is
// left behind. Run it under ThreadSanitizer too (see README).
TEST(SampleHandOver, RandomOffersWhilePlaying)
{
    constexpr int offers = 20000;
    liveFrames = 0;
    {
        Rig rig;
        std::atomic<bool> done{false};
        std::array<std::atomic<const float*>, SoundEngine::slotCount> last{};

        std::thread page([&] {
            std::mt19937 random(12345);
            for (int i = 0; i < offers; ++i)
            {
                const int slot = static_cast<int>(random() % SoundEngine::slotCount);
                if (random() % 8 == 0)
                {
                    rig.handOver->offer(slot, nullptr, 0, 0);
                    last[static_cast<std::size_t>(slot)] = nullptr;
                    continue;
                }
                const int length = 64 + static_cast<int>(random() % 3000);
                auto frames = makeFrames(length, 0.1f + static_cast<float>(random() % 8) * 0.1f);
                last[static_cast<std::size_t>(slot)] = frames->data();
                rig.handOver->offer(slot, std::move(frames), static_cast<std::int32_t>(random() % 32), length);
                if (i % 16 == 0)
                    std::this_thread::yield();
            }
            done = true;
        });

        long nonFinite = 0;
        long blocks = 0;
        while (!done.load() || blocks < 4000)
        {
            rig.handOver->update(*rig.engine);
            SoundEngine::trigger(*rig.engine, static_cast<int>(blocks % SoundEngine::slotCount), 127, 1.0f);
            SoundEngine::render(*rig.engine, rig.left.data(), rig.right.data(), nullptr, 0, 64);
            for (int i = 0; i < 64; ++i)
                nonFinite += std::isfinite(rig.left[static_cast<std::size_t>(i)]) ? 0 : 1;
            ++blocks;
        }
        page.join();

        // Let every hit end and every queued offer arrive.
        for (int round = 0; round < 8; ++round)
        {
            rig.render(44100);
            rig.handOver->update(*rig.engine);
            rig.handOver->collect();
        }
        EXPECT_EQ(nonFinite, 0);
        for (int slot = 0; slot < SoundEngine::slotCount; ++slot)
            EXPECT_EQ(rig.installed(slot).data, last[static_cast<std::size_t>(slot)].load()) << slot;
    }
    EXPECT_EQ(liveFrames.load(), 0);
}
