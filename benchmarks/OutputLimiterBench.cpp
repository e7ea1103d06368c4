// The output limiter's cost per device frame at 48000 Hz, in blocks of 256:
// off (the detector still runs, the output is the input), on under the
// ceiling, on while it turns a loud signal down, and on with all eleven
// separate outputs delayed alike. "per_frame" is the time per frame;
// "core_share" the share of one core it takes at 48000 frames a second.

#include "engine/OutputLimiter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace marrow;

namespace
{
constexpr int blockFrames = 256;
constexpr double rate = 48000.0;

void limiterFrames(benchmark::State& state, bool on, float amplitude, bool separate)
{
    auto limiter = std::make_unique<OutputLimiter>();
    prepareOutputLimiter(*limiter, rate, on);
    // A bass-like tone with a click on every beat, over and over.
    std::vector<float> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = amplitude * static_cast<float>(std::sin(0.0065 * static_cast<double>(i)))
                  + (i % 24000 < 64 ? amplitude : 0.0f);
    std::vector<float> left(blockFrames), right(blockFrames);
    std::vector<std::vector<float>> slots(OutputLimiter::slotCount, std::vector<float>(blockFrames, 0.1f));
    float* slotPointers[OutputLimiter::slotCount]{};
    std::size_t at = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockFrames; ++i)
        {
            left[static_cast<std::size_t>(i)] = tone[at];
            right[static_cast<std::size_t>(i)] = -tone[at];
            at = at + 1 == tone.size() ? 0 : at + 1;
        }
        for (int k = 0; k < OutputLimiter::slotCount; ++k)
            slotPointers[k] = separate ? slots[static_cast<std::size_t>(k)].data() : nullptr;
        processOutputLimiter(*limiter, on, left.data(), right.data(), slotPointers, blockFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations()) * blockFrames;
    state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_share"] =
        benchmark::Counter(frames / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void outputLimiterOff(benchmark::State& state)
{
    limiterFrames(state, false, 2.0f, false);
}
void outputLimiterUnderTheCeiling(benchmark::State& state)
{
    limiterFrames(state, true, 0.4f, false);
}
void outputLimiterLimiting(benchmark::State& state)
{
    limiterFrames(state, true, 2.0f, false);
}
void outputLimiterWithSeparateOutputs(benchmark::State& state)
{
    limiterFrames(state, true, 2.0f, true);
}
} // namespace

BENCHMARK(outputLimiterOff);
BENCHMARK(outputLimiterUnderTheCeiling);
BENCHMARK(outputLimiterLimiting);
BENCHMARK(outputLimiterWithSeparateOutputs);
