// Cost of the synthesized voices: time per engine frame (stereo, 44100 Hz,
// sends and effects at their defaults) with one voice sounding alone, and with
// all seven sounding at once. Compare with idleEngineFrames for the frame
// around them. "per_frame" is the time per rendered frame.

#include "engine/SoundEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using marrow::SoundEngine;

constexpr int blockFrames = 512;
// Retrigger every 8 blocks (93 ms): shorter than every voice's life, so the
// voices never fall silent, and long enough to include the bass drum's decay
// after its hold, the snare's noise after its 24 ms hold and the clap's tail.
constexpr int blocksPerHit = 8;

void voiceFrames(benchmark::State& state, int firstSlot, int lastSlot)
{
    auto engine = std::make_unique<SoundEngine>();
    SoundEngine::init(*engine, 44100.0f);
    std::vector<float> left(blockFrames), right(blockFrames);
    int block = 0;
    for (auto _ : state)
    {
        if (block++ % blocksPerHit == 0)
            for (int slot = firstSlot; slot <= lastSlot; ++slot)
                SoundEngine::trigger(*engine, slot, 127, 1.0f);
        SoundEngine::render(*engine, left.data(), right.data(), nullptr, 0, blockFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockFrames,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    const char* names[] = {"bd", "sd", "lt", "mt", "ht", "rs", "hc"};
    for (int slot = 0; slot < 7; ++slot)
        benchmark::RegisterBenchmark((std::string("voiceFrames/") + names[slot]).c_str(), voiceFrames, slot, slot);
    benchmark::RegisterBenchmark("voiceFrames/all7", voiceFrames, 0, 6);
    return true;
}();
} // namespace
