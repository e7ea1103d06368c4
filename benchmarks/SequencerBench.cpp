#include "benchmarks/DenseGroove.h"
#include "sequencer/PatternStore.h"
#include "sequencer/Sequencer.h"

#include <benchmark/benchmark.h>

#include <vector>

// The sequencer's own cost per audio block: refresh from the mirror, block
// bookkeeping and the render loop split at every step, with an engine that
// only clears its outputs. A busy pattern: all eleven lanes on every step,
// mixed rates and lengths, accents, swing, melodic toms and a fill every
// four bars.

namespace
{

struct ClearingEngine
{
    int triggers = 0;

    void trigger(int, int, float) { ++triggers; }
    void retuneTom(int, int) {}
    void render(float* left, float* right, int frames)
    {
        for (int i = 0; i < frames; ++i)
            left[i] = right[i] = 0.0f;
    }
};

void busyLanes(marrow::Pattern& p)
{
    benchtools::denseGrooveLanes(p, 0xFFFF);
}

void fillBusyPattern(marrow::PatternStore& store)
{
    store.edit(busyLanes);
    store.editSettings([](marrow::SequencerSettings& s) {
        s.swing = 0.6;
        s.bpm = 174.0;
    });
    store.play();
}

// Every slot of the bank holds a busy pattern (each a little different) with
// step details.
void fillBank(marrow::PatternStore& store)
{
    for (int slot = 0; slot < marrow::bankSize; ++slot)
        store.editSlot(slot, [slot](marrow::Pattern& p) {
            busyLanes(p);
            p.steps[0] = static_cast<std::uint64_t>(slot) * 0x0101;
            for (auto& row : p.details)
                for (auto& detail : row)
                    detail.probability = static_cast<std::uint8_t>(50 + slot);
        });
}

void runBlocks(benchmark::State& state, bool mono)
{
    const int blockSize = static_cast<int>(state.range(0));
    marrow::PatternStore store;
    fillBusyPattern(store);
    marrow::Sequencer sequencer;
    ClearingEngine engine;
    std::vector<float> left(static_cast<std::size_t>(blockSize));
    std::vector<float> right(static_cast<std::size_t>(blockSize));

    for (auto _ : state)
    {
        sequencer.refresh(store.mirrors());
        marrow::BlockInputs inputs;
        inputs.sampleRate = 48000.0;
        inputs.fillEveryBars = 4;
        inputs.melodicToms = true;
        sequencer.beginBlock(inputs);
        benchmark::DoNotOptimize(sequencer.render(engine, left.data(), mono ? nullptr : right.data(), blockSize));
        benchmark::ClobberMemory();
    }

    state.counters["triggers/block"] =
        benchmark::Counter(static_cast<double>(engine.triggers), benchmark::Counter::kAvgIterations);
}

void sequencerBlockStereo(benchmark::State& state)
{
    runBlocks(state, false);
}

void sequencerBlockMono(benchmark::State& state)
{
    runBlocks(state, true);
}

void sequencerRefreshOnly(benchmark::State& state)
{
    marrow::PatternStore store;
    fillBusyPattern(store);
    marrow::Sequencer sequencer;
    for (auto _ : state)
    {
        sequencer.refresh(store.mirrors());
        benchmark::DoNotOptimize(sequencer.pattern().steps[0]);
    }
}

// The message side's cost of one pattern edit with a full bank: the lock,
// the change, the normalisation and the publication of that one slot.
void patternEditPublishFullBank(benchmark::State& state)
{
    marrow::PatternStore store;
    fillBank(store);
    std::uint64_t n = 0;
    for (auto _ : state)
        store.edit([&n](marrow::Pattern& p) { p.steps[3] = ++n; });
}

// The audio thread's refresh after such an edit: one slot copied.
void sequencerRefreshAfterEdit(benchmark::State& state)
{
    marrow::PatternStore store;
    fillBank(store);
    marrow::Sequencer sequencer;
    sequencer.refresh(store.mirrors());
    std::uint64_t n = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        store.edit([&n](marrow::Pattern& p) { p.steps[3] = ++n; });
        state.ResumeTiming();
        sequencer.refresh(store.mirrors());
        benchmark::DoNotOptimize(sequencer.pattern().steps[3]);
    }
}

} // namespace

BENCHMARK(sequencerBlockStereo)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(sequencerBlockMono)->Arg(64)->Arg(256);
BENCHMARK(sequencerRefreshOnly);
BENCHMARK(patternEditPublishFullBank);
BENCHMARK(sequencerRefreshAfterEdit);
