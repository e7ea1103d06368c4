#include "benchmarks/ProcessBlockTiming.h"
#include "processor/OrvikProcessor.h"
#include "processor/SampleDecoder.h"
#include "tests/support/BusySound.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <malloc.h>

#include <memory>

// The user's samples: what loading a file costs (read, hash, decode, summing
// to mono, conversion to 44100 Hz), how much memory a loaded second takes,
// and the audio callback while all eleven instruments play samples.

namespace
{
constexpr double sampleRate = 48000.0;

// A sound file written once by sox into the temporary folder: `seconds` of
// a tone with noise, stereo, 24-bit, at `rate`.
juce::File testFile(double seconds, int rate)
{
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("tavro-bench-" + juce::String(seconds) + "s-" + juce::String(rate) + ".wav");
    if (!file.existsAsFile())
    {
        juce::ChildProcess sox;
        sox.start(juce::StringArray{"sox", "-n", "-r", juce::String(rate), "-c", "2", "-b", "24",
                                    file.getFullPathName(), "synth", juce::String(seconds), "sine", "180", "whitenoise",
                                    "vol", "0.4"});
        sox.waitForProcessToFinish(60000);
    }
    return file;
}

// Loading a 10 s stereo 48 kHz 24-bit WAV, whole: `file_MiB` read,
// `realtime_x` seconds of sound loaded per second.
void SampleLoad10sStereo48k(benchmark::State& state)
{
    const auto file = testFile(10.0, 48000);
    std::size_t frames = 0;
    for (auto _ : state)
    {
        const auto reading = marrow::readSampleFile(file);
        if (!reading.sample)
        {
            state.SkipWithError(reading.message.toRawUTF8());
            return;
        }
        frames = reading.sample->frames->size();
        benchmark::DoNotOptimize(reading.sample->frames->data());
    }
    state.counters["file_MiB"] = static_cast<double>(file.getSize()) / (1024.0 * 1024.0);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["realtime_x"] = benchmark::Counter(10.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The heap a loaded second of sound keeps (frames at 44100 Hz, mono float,
// and the bank's bookkeeping), from the allocator's own count with ten
// 10 s samples loaded on a processor's instruments.
void SampleMemoryPerLoadedSecond(benchmark::State& state)
{
    static const juce::ScopedJuceInitialiser_GUI juce;
    const auto file = testFile(10.0, 48000);
    const auto samples = marrow::loadEmbeddedSampleSet();
    double bytesPerSecond = 0.0;
    for (auto _ : state)
    {
        auto processor = std::make_unique<marrow::OrvikProcessor>(samples);
        const auto before = mallinfo2().uordblks;
        for (int instrument = 0; instrument < 10; ++instrument)
        {
            // Ten different files would each keep their own frames; the
            // same file on ten instruments is decoded ten times too.
            processor->userSamples().load(instrument, file);
        }
        const auto after = mallinfo2().uordblks;
        bytesPerSecond = static_cast<double>(after - before) / 100.0;
        benchmark::DoNotOptimize(processor.get());
    }
    state.counters["bytes_per_second"] = bytesPerSecond;
}

// The audio callback at 48000 Hz with every step of all eleven lanes on at
// sixteenths, with every instrument sending to the reverb and the delay:
// each instrument playing a 2 s stereo sample (Arg 1), or its own sound (Arg
// 0). `core_share` is the fraction of one core the callback takes.
void ProcessBlockElevenSamples(benchmark::State& state)
{
    static const juce::ScopedJuceInitialiser_GUI juce;
    const bool withSamples = state.range(0) != 0;
    const int blockSize = static_cast<int>(state.range(1));
    const auto file = testFile(2.0, 48000);
    auto processor = std::make_unique<marrow::OrvikProcessor>(marrow::loadEmbeddedSampleSet());
    proctest::switchOnEverything(*processor, 1.0f);
    if (withSamples)
        for (int instrument = 0; instrument < marrow::instrumentCount; ++instrument)
            processor->userSamples().load(instrument, file);
    processor->editPattern([](marrow::Pattern& p) {
        for (auto& lane : p.steps)
            lane = ~std::uint64_t{0};
    });
    processor->editSettings([](marrow::SequencerSettings& s) { s.bpm = 132.0; });
    processor->play();
    processor->prepareToPlay(sampleRate, blockSize);
    benchtools::timeProcessBlocks(state, *processor, blockSize, sampleRate);
}
} // namespace

BENCHMARK(SampleLoad10sStereo48k)->Unit(benchmark::kMillisecond);
BENCHMARK(SampleMemoryPerLoadedSecond)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ProcessBlockElevenSamples)->ArgsProduct({{0, 1}, {64, 256}})->Unit(benchmark::kMicrosecond);
