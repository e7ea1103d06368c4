// Step details while the host drives: a locate lands on the same chance
// draws, passes and ratchets as playing there from the start would.

#include "HostTransport.h"
#include "sequencer/StepDetails.h"

#include <gtest/gtest.h>

#include <cmath>

using marrow::Pattern;
using marrow::RatchetRamp;
using marrow::SequencerSettings;
using seqtest::HostTransport;
using seqtest::Rig;

namespace
{

struct Heard
{
    long long sixteenthThousandths; // the hit's place, in thousandths of a sixteenth from ppq 0
    int slot;
    int velocity;

    bool operator<(const Heard& o) const
    {
        return std::tie(sixteenthThousandths, slot, velocity) < std::tie(o.sixteenthThousandths, o.slot, o.velocity);
    }
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << h.slot << "@" << h.sixteenthThousandths << " v" << h.velocity;
}

void setUp(Rig& rig)
{
    rig.edit([](Pattern& p, SequencerSettings& s) {
        for (int lane : {0, 3, 8})
        {
            const auto l = static_cast<std::size_t>(lane);
            p.steps[l] = ~std::uint64_t{0};
            p.length[l] = lane == 3 ? 12 : 16;
            for (std::size_t step = 0; step < 64; ++step)
            {
                auto& d = p.details[l][step];
                d.probability = static_cast<std::uint8_t>(30 + (step * 7) % 70);
                d.condition = step % 5 == 2 ? marrow::ratioCondition(2, 3) : 0;
                d.ratchet = step % 4 == 1 ? marrow::ratchetCode(3, RatchetRamp::rising) : 1;
                d.timing = static_cast<std::int8_t>(step % 3 == 0 ? 0 : static_cast<int>(step % 7) - 3);
            }
        }
        s.seed = 0x5EED;
        s.sync = marrow::SyncSource::host;
    });
}

// What the rig heard from `fromFrame` on, where the host was at `ppq` then
// (120 bpm, 48000 Hz: a sixteenth is 6000 frames).
std::vector<Heard> heardFrom(const Rig& rig, std::int64_t fromFrame, double ppq, double fromPpq, double toPpq)
{
    std::vector<Heard> heard;
    for (const auto& hit : rig.target.hits)
    {
        if (hit.frame < fromFrame)
            continue;
        const double at = ppq + static_cast<double>(hit.frame - fromFrame) / 24000.0;
        if (at >= fromPpq && at < toPpq)
            heard.push_back({std::llround(at * 4000.0), hit.slot, hit.velocity});
    }
    std::sort(heard.begin(), heard.end());
    return heard;
}

} // namespace

TEST(StepDetailsWithTheHost, ALocateGivesTheHitsPlayingThereFromTheStartGives)
{
    for (const int blockSize : {64, 1000})
    {
        Rig straight;
        setUp(straight);
        HostTransport through;
        seqtest::playHost(straight, through, 6 * 96000, [blockSize](int) { return blockSize; });

        Rig located;
        setUp(located);
        HostTransport host;
        seqtest::playHost(located, host, 96000 + 777, [blockSize](int) { return blockSize; });
        host.ppq = 9.0; // bar 3, beat 2
        const std::int64_t locatedAt = located.now();
        seqtest::playHost(located, host, 3 * 96000, [blockSize](int) { return blockSize; });

        // From a sixteenth after the locate (a step pulled early onto it
        // could not sound before it) to the end of what both played.
        const auto expected = heardFrom(straight, 0, 0.0, 9.25, 20.0);
        ASSERT_GT(expected.size(), 40u);
        EXPECT_EQ(heardFrom(located, locatedAt, 9.0, 9.25, 20.0), expected) << "blocks of " << blockSize;
    }
}
