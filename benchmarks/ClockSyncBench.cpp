#include "sequencer/MidiClockFollower.h"
#include "sequencer/MidiClockOutput.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// What following and sending MIDI clock costs the audio thread: blocks of
// 256 frames at 48000 Hz and 120 BPM, each asking the follower for its
// transport, with clocks of +-0.5 ms jitter arriving between them; and the
// clock output placing a block's clocks.

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

void followerBlocks(benchmark::State& state)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-24.0, 24.0);
    std::vector<std::int64_t> clocks;
    for (int k = 0; k < 24 * 4 * 64; ++k)
        clocks.push_back(std::llround(1000.0 + 1000.0 * k + jitter(random)));
    const std::uint8_t clock = 0xF8;
    const std::uint8_t start = 0xFA;

    std::int64_t blocks = 0;
    for (auto _ : state)
    {
        marrow::MidiClockFollower follower;
        follower.prepare(rate);
        follower.receive(0, &start, 1);
        std::size_t next = 0;
        for (std::int64_t frame = 0; next < clocks.size(); frame += block, ++blocks)
        {
            benchmark::DoNotOptimize(follower.transportAt(frame, 120.0));
            while (next < clocks.size() && clocks[next] < frame + block)
                follower.receive(clocks[next++], &clock, 1);
        }
    }
    state.SetItemsProcessed(blocks); // blocks a second
}
BENCHMARK(followerBlocks)->Unit(benchmark::kMillisecond);

void clockOutputBlocks(benchmark::State& state)
{
    marrow::MidiClockOutput output;
    double ppq = 0.0;
    std::int64_t frame = 0;
    for (auto _ : state)
    {
        output.clear();
        output.block(frame, block, true, ppq, 120.0, rate);
        benchmark::DoNotOptimize(output.messages().data());
        frame += block;
        ppq += block * 120.0 / 60.0 / rate;
    }
    state.SetItemsProcessed(state.iterations()); // blocks a second
}
BENCHMARK(clockOutputBlocks);
} // namespace
