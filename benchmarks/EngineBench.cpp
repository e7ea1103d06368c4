// Engine cost per frame: an idle engine at its own rate, and the block
// renderer converting to 48000 Hz. "per_frame" is the time per rendered
// frame (engine frames for the first, device frames for the second).

#include "engine/BlockRenderer.h"
#include "engine/SoundEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace marrow;

namespace
{
constexpr int blockFrames = 512;

void setFrameCounter(benchmark::State& state, int framesPerIteration)
{
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * framesPerIteration,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void idleEngineFrames(benchmark::State& state)
{
    auto engine = std::make_unique<SoundEngine>();
    SoundEngine::init(*engine, 44100.0f);
    std::vector<float> left(blockFrames), right(blockFrames);
    for (auto _ : state)
    {
        SoundEngine::render(*engine, left.data(), right.data(), nullptr, 0, blockFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    setFrameCounter(state, blockFrames);
}
BENCHMARK(idleEngineFrames);

void blockRendererTo48000(benchmark::State& state)
{
    auto engine = std::make_unique<SoundEngine>();
    SoundEngine::init(*engine, 44100.0f);
    auto renderer = std::make_unique<BlockRenderer>();
    resetBlockRenderer(*renderer, 48000.0);
    std::vector<float> left(blockFrames), right(blockFrames);
    for (auto _ : state)
    {
        renderEngineBlock(*renderer, *engine, left.data(), right.data(), blockFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    setFrameCounter(state, blockFrames);
}
BENCHMARK(blockRendererTo48000);
} // namespace
