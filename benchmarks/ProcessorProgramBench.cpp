#include "benchmarks/DenseGroove.h"
#include "benchmarks/ProcessBlockTiming.h"
#include "processor/OrvikProcessor.h"
#include "sequencer/StepDetails.h"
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

// What the busy pattern's steps carry beyond sounding.
enum class Details
{
    none,
    locks,      // every step of every lane and fill row locks every parameter of its instrument
    everything, // the locks, and a ratchet of four, timing and a chance on every step
};

void addDetails(marrow::Pattern& p, Details details)
{
    if (details == Details::none)
        return;
    const auto fill = [details](marrow::StepDetail& d, std::size_t step) {
        for (std::size_t i = 0; i < d.locks.size(); ++i)
            d.locks[i] = static_cast<std::uint8_t>((step * 11 + i * 17) % 128);
        if (details == Details::everything)
        {
            d.ratchet = marrow::ratchetCode(4, marrow::RatchetRamp::falling);
            d.timing = static_cast<std::int8_t>(static_cast<int>(step % 13) - 6);
            d.probability = 90;
        }
    };
    for (std::size_t lane = 0; lane < static_cast<std::size_t>(marrow::laneCount); ++lane)
    {
        for (std::size_t s = 0; s < p.details[lane].size(); ++s)
            fill(p.details[lane][s], s);
        for (std::size_t s = 0; s < p.fillDetails[lane].size(); ++s)
            fill(p.fillDetails[lane][s], s);
    }
}

std::unique_ptr<marrow::OrvikProcessor> busyProcessor(int blockSize, Details details = Details::none)
{
    auto processor = std::make_unique<marrow::OrvikProcessor>(marrow::loadEmbeddedSampleSet());
    proctest::switchOnEverything(*processor, 1.0f);

    processor->editPattern([details](marrow::Pattern& p) {
        benchtools::denseGrooveLanes(p, 0x5555);
        addDetails(p, details);
    });
    processor->editSettings([](marrow::SequencerSettings& s) {
        s.swing = 0.6;
        s.bpm = 132.0;
    });
    processor->play();
    processor->prepareToPlay(sampleRate, blockSize);
    return processor;
}

void processBusyBlocks(benchmark::State& state, Details details)
{
    // The parameter tree needs JUCE's message manager.
    static const juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = static_cast<int>(state.range(0));
    auto processor = busyProcessor(blockSize, details);
    benchtools::timeProcessBlocks(state, *processor, blockSize, sampleRate);
    processor->takeHitMask();
}

void ProcessBlockBusyPattern(benchmark::State& state)
{
    processBusyBlocks(state, Details::none);
}

// The same pattern with every step locked: each hit sets up to eleven
// parameters of its voice and the next puts them back.
void ProcessBlockEveryStepLocked(benchmark::State& state)
{
    processBusyBlocks(state, Details::locks);
}

// Locked, ratcheted four times, off the grid and by chance: four times the
// hits, through the queue of hits still to come.
void ProcessBlockEveryStepDetailed(benchmark::State& state)
{
    processBusyBlocks(state, Details::everything);
}
} // namespace

BENCHMARK(ProcessBlockBusyPattern)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProcessBlockEveryStepLocked)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProcessBlockEveryStepDetailed)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
