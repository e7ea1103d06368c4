#include "library/LoopExport.h"
#include "processor/FactoryKits.h"
#include "processor/OrvikProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <string>

// The loop export as the "wav" command runs it, on one core: an offline copy
// of the processor, the main pass, the tail until it is quiet, the fold onto
// the loop's start and the WAV bytes. Four bars at 120 bpm and 44100 Hz of a
// dense pattern on all eleven lanes (every sixteenth on, accents on every
// fourth, swing), every instrument sending to the reverb and the delay, for
// each factory kit (the argument). Counters: `loop_x`, seconds of loop per
// second of the render's time on one core; `audio_x`, seconds of audio the
// copy rendered (loop and tail) per second; `tail_s`, the tail's length.
// The rates count processor time, which is the wall time of a render on an
// idle core and stays meaningful on a machine busy with other work.

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int bars = 4;

std::unique_ptr<marrow::OrvikProcessor> denseProcessor(int kit)
{
    static const marrow::SharedSampleSet samples = marrow::loadEmbeddedSampleSet();
    auto processor = std::make_unique<marrow::OrvikProcessor>(samples);
    processor->applyKit(processor->factoryKitValues(kit));
    const auto set = [&processor](const std::string& id, float plainValue) {
        if (auto* parameter = processor->parameters().getParameter(id))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    };
    for (const char* prefix : {"bd_c", "sd_c", "lt_c", "mt_c", "ht_c", "rs", "hc", "chh", "ohh", "rc", "cr"})
    {
        set(std::string(prefix) + "_rev", 50.0f);
        set(std::string(prefix) + "_dly", 40.0f);
    }
    processor->editPattern([](marrow::Pattern& p) {
        for (int lane = 0; lane < marrow::laneCount; ++lane)
        {
            const auto l = static_cast<std::size_t>(lane);
            p.steps[l] = ~std::uint64_t{0};
            p.accents[l] = 0x1111111111111111ull << (lane % 4);
            p.rate[l] = 3;
            p.length[l] = 16;
            p.fill[l] = 0;
        }
    });
    processor->editSettings([](marrow::SequencerSettings& s) {
        s.swing = 0.6;
        s.bpm = 120.0;
    });
    return processor;
}

void LoopExportDensePattern(benchmark::State& state)
{
    // The parameter tree needs JUCE's message manager.
    static const juce::ScopedJuceInitialiser_GUI juce;
    const int kit = static_cast<int>(state.range(0));
    auto processor = denseProcessor(kit);
    state.SetLabel(std::string(marrow::factoryKitName(kit)));

    double loopSeconds = 0.0;
    double audioSeconds = 0.0;
    double tailSeconds = 0.0;
    for (auto _ : state)
    {
        auto copy = processor->createOfflineCopy(120.0);
        std::atomic<bool> cancel{false};
        const auto audio = marrow::renderLoopAudio(*copy, sampleRate, 120.0, bars, cancel);
        if (!audio)
        {
            state.SkipWithError("the loop did not render");
            return;
        }
        const auto bytes = marrow::loopWavBytes(audio->loop, sampleRate);
        benchmark::DoNotOptimize(bytes.getData());
        loopSeconds += audio->loop.getNumSamples() / sampleRate;
        audioSeconds += static_cast<double>(audio->renderedFrames) / sampleRate;
        tailSeconds = static_cast<double>(audio->tailFrames) / sampleRate;
    }
    state.counters["loop_x"] = benchmark::Counter(loopSeconds, benchmark::Counter::kIsRate);
    state.counters["audio_x"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["tail_s"] = tailSeconds;
}
} // namespace

BENCHMARK(LoopExportDensePattern)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
