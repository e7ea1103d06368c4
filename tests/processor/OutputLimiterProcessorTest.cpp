#include "ProcessorRig.h"
#include "support/PlainBeat.h"

#include "processor/FactoryKits.h"

#include <cmath>
#include <string>

using namespace marrow;
using proctest::ProcessorRig;

namespace
{
constexpr double rate = 48000.0;
constexpr std::int64_t beatFrames = 8 * 48000; // eight seconds, four bars
const float ceiling = std::pow(10.0f, -0.3f / 20.0f);

struct Kit
{
    const char* name;
    // The checksum of the plain beat (PlainBeat.h, eight seconds at 48000 Hz
    // in blocks of 256) as Tavro rendered it before it had a limiter.
    std::uint64_t before;
};

const Kit kits[] = {
    {"Classic", 0xaaa7f2bde3cd4789ull},     {"Warehouse", 0x29c816ed16ad32aeull},
    {"Hard Techno", 0xf344883e683ad685ull}, {"House Swing", 0xa393ca1d3d0b0474ull},
    {"Distorted", 0xf46fd4787f878ae5ull},
};

int kitIndex(const char* name)
{
    for (int kit = 0; kit < factoryKitCount(); ++kit)
        if (factoryKitName(kit) == name)
            return kit;
    ADD_FAILURE() << "no factory kit " << name;
    return 0;
}

void renderBeat(ProcessorRig& rig, const char* kit, bool limiter)
{
    rig->setLimiter(limiter);
    plainbeat::load(*rig, kitIndex(kit));
    rig.render(beatFrames);
}

double energy(const std::vector<float>& samples, std::int64_t from, std::int64_t to)
{
    double sum = 0.0;
    for (std::int64_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[static_cast<std::size_t>(i)]) * samples[static_cast<std::size_t>(i)];
    return sum;
}
} // namespace

// A plain beat at velocity 100 on each factory kit: without the limiter it
// plays exactly what Tavro played before (most of the kits go over full
// scale with it); with the limiter no sample rises above -0.3 dBFS.
TEST(OutputLimiterInTheProcessor, FactoryKitsStayUnderTheCeiling)
{
    ASSERT_EQ(std::size(kits), static_cast<std::size_t>(factoryKitCount()));
    for (const auto& kit : kits)
    {
        SCOPED_TRACE(kit.name);
        ProcessorRig off(rate, 2, 256);
        renderBeat(off, kit.name, false);
        EXPECT_EQ(plainbeat::checksum(off.left, off.right), kit.before) << "the sound without the limiter";

        ProcessorRig on(rate, 2, 256);
        renderBeat(on, kit.name, true);
        EXPECT_LE(proctest::peakOf(on.left), ceiling);
        EXPECT_LE(proctest::peakOf(on.right), ceiling);
        EXPECT_LE(on->takePeak(), ceiling) << "the meter's peak, so the CLIP light stays dark";
    }
}

// No pumping: what the limiter takes off one hit is back before the next
// sixteenth, so a hit never starts turned down by the one before it. Just
// before each step (ahead of the look-ahead's own glide) the limited beat is
// within half a decibel of the beat without the limiter, half the smallest
// change of level a listener notices in music.
TEST(OutputLimiterInTheProcessor, NoHitIsTurnedDownByTheOneBefore)
{
    for (const auto& kit : kits)
    {
        SCOPED_TRACE(kit.name);
        ProcessorRig off(rate, 2, 256);
        renderBeat(off, kit.name, false);
        ProcessorRig on(rate, 2, 256);
        renderBeat(on, kit.name, true);
        const int delay = on->getLatencySamples() - off->getLatencySamples();
        ASSERT_GT(delay, 0);

        const double step = plainbeat::sixteenthFrames(rate);
        const auto window = static_cast<std::int64_t>(rate * 0.003);
        double worstDb = 0.0;
        for (int s = 1; static_cast<double>(s) * step < static_cast<double>(beatFrames - delay); ++s)
        {
            // The limited output shows frame i of the other `delay` frames later.
            const auto onset = static_cast<std::int64_t>(std::llround(s * step));
            const auto from = onset - delay - window;
            const double without = energy(off.left, from, onset - delay) + energy(off.right, from, onset - delay);
            const double with = energy(on.left, from + delay, onset) + energy(on.right, from + delay, onset);
            if (without < 1e-8)
                continue; // nothing to measure by
            worstDb = std::min(worstDb, 10.0 * std::log10(with / without));
        }
        EXPECT_GT(worstDb, -0.5);
    }
}
