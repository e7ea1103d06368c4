#include "processor/OrvikProcessor.h"
#include "tests/support/BusySound.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <string>

// The whole audio callback at 48000 Hz, as the audio device calls it: a busy
// pattern on all eleven lanes (every step on, mixed rates and lengths,
// accents, swing, melodic toms, a fill every two bars), every instrument
// sending to the reverb and the delay, ping-pong, master distortion and the
// compressor on. `core_share` is the fraction of one core the callback takes
// in real time (time per block / block duration).

namespace
{
constexpr double sampleRate = 48000.0;

std::unique_ptr<marrow::OrvikProcessor> busyProcessor(int blockSize)
{
    auto processor = std::make_unique<marrow::OrvikProcessor>(marrow::loadEmbeddedSampleSet());
    proctest::switchOnEverything(*processor, 1.0f);

    processor->editPattern([](marrow::Pattern& p) {
        for (int lane = 0; lane < marrow::laneCount; ++lane)
        {
            const auto l = static_cast<std::size_t>(lane);
            p.steps[l] = ~std::uint64_t{0};
            p.accents[l] = 0x1111111111111111ull << (lane % 4);
            p.rate[l] = lane % 6;
            p.length[l] = 12 + lane * 4;
            p.fill[l] = 0x5555;
            for (auto& pitch : p.pitch[l])
                pitch = static_cast<std::int8_t>(lane - 5);
        }
    });
    processor->editSettings([](marrow::SequencerSettings& s) {
        s.swing = 0.6;
        s.bpm = 132.0;
    });
    processor->play();
    processor->prepareToPlay(sampleRate, blockSize);
    return processor;
}

void ProcessBlockBusyPattern(benchmark::State& state)
{
    // The parameter tree needs JUCE's message manager.
    static const juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = static_cast<int>(state.range(0));
    auto processor = busyProcessor(blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    // A few seconds first, so every voice, the reverb and the delay sound.
    for (int i = 0; i < static_cast<int>(3.0 * sampleRate) / blockSize; ++i)
        processor->processBlock(buffer, midi);

    for (auto _ : state)
    {
        processor->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }

    const double blockSeconds = blockSize / sampleRate;
    state.counters["core_share"] =
        benchmark::Counter(blockSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * blockSize);
    processor->takeHitMask();
}
} // namespace

BENCHMARK(ProcessBlockBusyPattern)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
