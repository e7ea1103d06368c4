#include "HostTransport.h"

#include <gtest/gtest.h>

#include <string>

using marrow::Pattern;
using marrow::SequencerSettings;
using marrow::Song;
using seqtest::Rig;

namespace
{

// At 120 bpm and 48000 Hz a bar is 96000 frames.
constexpr std::int64_t bar = 96000;

// Slot 0 (A): lane 0 on the first step of its bar. Slot 1 (B): lane 1 on
// steps 0 and 16 of a 24-step lane, a loop of a bar and a half, so one
// repeat of B lasts two bars (and its lane starts over once inside it).
// Slot 2 (C): lane 2 on every quarter of its bar.
void setUpSongBank(Rig& rig)
{
    rig.store.editSlot(0, [](Pattern& p) { p.steps[0] = 1; });
    rig.store.editSlot(1, [](Pattern& p) {
        p.steps[1] = 1 | (std::uint64_t{1} << 16);
        p.length[1] = 24;
    });
    rig.store.editSlot(2, [](Pattern& p) { p.steps[2] = 0x1111; });
}

void setChain(Rig& rig, std::initializer_list<marrow::SongEntry> entries, bool loop = true)
{
    rig.store.editSong([&](Song& song) {
        song.count = static_cast<std::int32_t>(entries.size());
        std::copy(entries.begin(), entries.end(), song.entries.begin());
        song.loop = loop;
    });
}

// Where the lanes of A and B sound in one repeat started at `start`.
std::vector<std::int64_t> aRepeat(std::int64_t start)
{
    return {start};
}

std::vector<std::int64_t> bRepeat(std::int64_t start)
{
    return {start, start + 16 * 6000, start + 24 * 6000};
}

std::vector<std::int64_t> join(std::initializer_list<std::vector<std::int64_t>> parts)
{
    std::vector<std::int64_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class SongChain : public testing::TestWithParam<int>
{};

// The chain plays its entries in order, each repeat for its pattern's loop
// rounded up to whole bars and starting the pattern's lanes afresh, then
// loops; at any block size.
TEST_P(SongChain, PlaysEntriesInOrderAndLoops)
{
    Rig rig;
    rig.blockSize = GetParam();
    setUpSongBank(rig);
    setChain(rig, {{0, 2}, {1, 1}, {2, 1}});
    rig.store.editSettings([](SequencerSettings& s) { s.songMode = true; });
    rig.store.play();

    std::vector<std::pair<int, int>> places;
    for (int b = 0; b < 10; ++b)
    {
        rig.runUntil(b * bar + 1);
        places.emplace_back(rig.sequencer.status().songEntry.load(), rig.sequencer.status().songRepeat.load());
    }
    // One pass is A, A, B (two bars), C: five bars.
    EXPECT_EQ(places, (std::vector<std::pair<int, int>>{
                          {0, 0}, {0, 1}, {1, 0}, {1, 0}, {2, 0}, {0, 0}, {0, 1}, {1, 0}, {1, 0}, {2, 0}}));
    rig.runUntil(10 * bar);
    EXPECT_EQ(rig.onsets(0), join({aRepeat(0), aRepeat(bar), aRepeat(5 * bar), aRepeat(6 * bar)}));
    EXPECT_EQ(rig.onsets(1), join({bRepeat(2 * bar), bRepeat(7 * bar)}));
    EXPECT_EQ(rig.onsets(2), (std::vector<std::int64_t>{4 * bar, 4 * bar + 24000, 4 * bar + 48000, 4 * bar + 72000,
                                                        9 * bar, 9 * bar + 24000, 9 * bar + 48000, 9 * bar + 72000}));
    EXPECT_EQ(rig.sequencer.status().playingSlot.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, SongChain, testing::Values(1, 64, 256, 4096),
                         [](const auto& row) { return "blocks" + std::to_string(row.param); });

// A song that does not loop stops at its end (nothing sounds after it, the
// sequencer reports stopped) and plays from its first entry when started again.
TEST(Song, WithoutLoopItStopsAtItsEnd)
{
    Rig rig;
    setUpSongBank(rig);
    setChain(rig, {{0, 1}, {1, 1}}, false);
    rig.store.editSettings([](SequencerSettings& s) { s.songMode = true; });
    rig.store.play();
    rig.runUntil(6 * bar);
    EXPECT_EQ(rig.onsets(0), aRepeat(0));
    EXPECT_EQ(rig.onsets(1), bRepeat(bar));
    EXPECT_FALSE(rig.sequencer.isPlaying());
    EXPECT_EQ(rig.playhead(1), -1);
    EXPECT_EQ(rig.sequencer.status().songEntry.load(), -1);

    rig.store.play(true);
    const std::int64_t again = rig.now();
    rig.runUntil(again + 1);
    EXPECT_EQ(rig.onsets(0), join({aRepeat(0), aRepeat(again)}));
    EXPECT_EQ(rig.sequencer.status().songEntry.load(), 0);
}

// The chain can change while it plays: what plays at each bar line is what
// the chain now puts there.
TEST(Song, EditingTheChainWhilePlaying)
{
    Rig rig;
    setUpSongBank(rig);
    setChain(rig, {{0, 4}});
    rig.store.editSettings([](SequencerSettings& s) { s.songMode = true; });
    rig.store.play();
    rig.runUntil(bar + bar / 2);
    setChain(rig, {{0, 2}, {2, 1}});
    rig.runUntil(5 * bar);
    EXPECT_EQ(rig.onsets(0), join({aRepeat(0), aRepeat(bar), aRepeat(3 * bar), aRepeat(4 * bar)}));
    EXPECT_EQ(rig.onsets(2), (std::vector<std::int64_t>{2 * bar, 2 * bar + 24000, 2 * bar + 48000, 2 * bar + 72000}));
}

// Song mode switched on while a pattern plays starts the song at the next
// bar line; switched off, the pattern playing goes on.
TEST(Song, SwitchedOnWhilePlayingItStartsAtTheNextBar)
{
    Rig rig;
    setUpSongBank(rig);
    setChain(rig, {{2, 1}, {1, 1}});
    rig.store.select(0);
    rig.store.play();
    rig.runUntil(bar + 30000);
    rig.store.editSettings([](SequencerSettings& s) { s.songMode = true; });
    rig.runUntil(3 * bar + 10);
    EXPECT_EQ(rig.onsets(0), join({aRepeat(0), aRepeat(bar)}));
    EXPECT_EQ(rig.onsets(2).front(), 2 * bar);
    EXPECT_EQ(rig.onsets(1), (std::vector<std::int64_t>{3 * bar}));
    rig.store.editSettings([](SequencerSettings& s) { s.songMode = false; });
    rig.runUntil(6 * bar);
    EXPECT_EQ(rig.sequencer.status().playingSlot.load(), 1) << "the pattern playing goes on";
    EXPECT_EQ(rig.sequencer.status().songEntry.load(), -1);
}

// Each entry of a chain plays exactly what its pattern plays when started
// alone: the chain's triggers are those of the single patterns, one after
// the other (their start frames the bar lines that end each entry).
TEST(Song, AChainIsItsPatternsOneAfterTheOther)
{
    struct Case
    {
        double sampleRate;
        double bpm;
        std::int64_t barFrames;
    };
    for (const Case c : {Case{48000.0, 120.0, 96000}, Case{44100.0, 150.0, 70560}})
    {
        SCOPED_TRACE(c.bpm);
        const auto busy = [](Rig& rig) {
            rig.store.editSlot(3, [](Pattern& p) {
                p.steps[0] = 0x9249249249249249ull;
                p.steps[5] = seqtest::allSteps;
                p.rate[5] = 2;
                p.length[5] = 10;
                p.accents[0] = 0x1001;
                p.length[0] = 13;
            });
            rig.store.editSlot(4, [](Pattern& p) {
                p.steps[1] = 0x00FF00FF;
                p.steps[8] = seqtest::allSteps;
                p.rate[8] = 5;
                p.length[8] = 7;
                p.length[1] = 20; // two bars a repeat
            });
        };
        const auto settings = [&](SequencerSettings& s) {
            s.bpm = c.bpm;
            s.swing = 0.6;
        };

        Rig chain;
        chain.sampleRate = c.sampleRate;
        busy(chain);
        chain.store.editSettings(settings);
        setChain(chain, {{3, 1}, {4, 1}, {3, 2}});
        chain.store.editSettings([](SequencerSettings& s) { s.songMode = true; });
        chain.store.play();
        chain.runUntil(5 * c.barFrames);

        std::vector<seqtest::Hit> expected;
        const std::pair<int, int> entries[] = {{3, 1}, {4, 2}, {3, 1}, {3, 1}}; // slot, bars
        std::int64_t start = 0;
        for (const auto& [slot, bars] : entries)
        {
            Rig alone;
            alone.sampleRate = c.sampleRate;
            busy(alone);
            alone.store.editSettings(settings);
            alone.store.select(slot);
            alone.store.play();
            alone.runUntil(bars * c.barFrames);
            for (auto hit : alone.target.hits)
            {
                hit.frame += start;
                expected.push_back(hit);
            }
            start += bars * c.barFrames;
        }
        ASSERT_EQ(chain.target.hits.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const auto& a = chain.target.hits[i];
            const auto& e = expected[i];
            EXPECT_TRUE(a.frame == e.frame && a.slot == e.slot && a.velocity == e.velocity && a.gain == e.gain)
                << "hit " << i << ": " << a.frame << "/" << a.slot << " against " << e.frame << "/" << e.slot;
        }
    }
}

// With a host's transport the song position is the host's bar: a locate
// plays the entry that bar falls in, at the step the position gives within
// its repeat; past the end of a song that does not loop, nothing plays.
TEST(Song, FollowsTheHostsBars)
{
    Rig rig;
    setUpSongBank(rig);
    // Bars 0-1 A, A; bars 2-5 B, B (two bars a repeat); bar 6 C. No loop.
    setChain(rig, {{0, 2}, {1, 2}, {2, 1}}, false);
    rig.store.editSettings([](SequencerSettings& s) { s.songMode = true; });
    seqtest::HostTransport host;

    // Bar 6 (counted from 1; ppq 20) is the second bar of B's second repeat:
    // B's 24-step lane is at its step 16 there, and at step 0 again at ppq 22.
    host.ppq = 20.0;
    seqtest::playHost(rig, host, bar / 4, [](int) { return 512; });
    EXPECT_EQ(rig.sequencer.status().songEntry.load(), 1);
    EXPECT_EQ(rig.sequencer.status().songRepeat.load(), 1);
    seqtest::playHost(rig, host, 3 * bar / 4 + bar, [](int) { return 512; });
    EXPECT_EQ(rig.onsets(1), (std::vector<std::int64_t>{0, bar / 2}));
    // Bar 7 is C, from its first quarter.
    EXPECT_EQ(rig.onsets(2), (std::vector<std::int64_t>{bar, bar + 24000, bar + 48000, bar + 72000}));
    EXPECT_EQ(rig.sequencer.status().songEntry.load(), 2);

    // A locate to bar 1, beat 3: A's second repeat, which has no step left.
    host.ppq = 6.0;
    const std::int64_t locate = rig.now();
    seqtest::playHost(rig, host, bar / 2, [](int) { return 333; });
    EXPECT_EQ(rig.sequencer.status().songEntry.load(), 0);
    EXPECT_TRUE(rig.onsets(0).empty());
    // The next bar line starts B.
    seqtest::playHost(rig, host, 10, [](int) { return 10; });
    EXPECT_EQ(rig.onsets(1).back(), locate + bar / 2);

    // Bar 9 (ppq 32) is past the end: silence, while the host rolls.
    host.ppq = 32.0;
    const auto before = rig.target.hits.size();
    seqtest::playHost(rig, host, bar, [](int) { return 512; });
    EXPECT_EQ(rig.target.hits.size(), before);
    EXPECT_FALSE(rig.sequencer.isPlaying());

    // With the song looping, bar 9 is the second bar of the second pass: A's
    // second repeat, from its first step.
    rig.store.editSong([](Song& song) { song.loop = true; });
    host.ppq = 32.0;
    const std::int64_t ninth = rig.now();
    seqtest::playHost(rig, host, bar / 4, [](int) { return 512; });
    EXPECT_EQ(rig.onsets(0).back(), ninth);
    EXPECT_EQ(rig.sequencer.status().songEntry.load(), 0);
    EXPECT_EQ(rig.sequencer.status().songRepeat.load(), 1);
}

} // namespace
