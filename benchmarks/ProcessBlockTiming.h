#pragma once

// The audio callback timed as a host calls it, block after block.

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace benchtools
{
// A few seconds first, so every voice, the reverb and the delay sound, then
// one block a run. `core_share` is the fraction of one core the callback
// takes at `sampleRate`.
inline void timeProcessBlocks(benchmark::State& state, juce::AudioProcessor& processor, int blockSize,
                              double sampleRate)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < static_cast<int>(3.0 * sampleRate) / blockSize; ++i)
        processor.processBlock(buffer, midi);

    for (auto _ : state)
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }

    const double blockSeconds = blockSize / sampleRate;
    state.counters["core_share"] =
        benchmark::Counter(blockSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace benchtools
