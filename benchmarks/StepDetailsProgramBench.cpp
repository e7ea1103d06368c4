// What step details cost the state and the page, with every field used:
//   stateWriteEveryDetail   the whole state of a bank of sixteen patterns
//                           whose every step (and fill step) of every lane
//                           carries a chance, a condition, a ratchet, a
//                           timing and sixteen locks, written: "xml_bytes"
//                           is the state's text, "stored_bytes" what a host
//                           keeps (JUCE's binary form)
//   stateReadEveryDetail    the same state read back (setStateInformation)
// The same without details, for comparison, with Arg 0. The page's snapshot
// of such a bank is snapshotEveryDetail (PanelProgramBench.cpp).

#include "benchmarks/DetailedBank.h"

#include <benchmark/benchmark.h>

namespace
{
using benchtools::fullBank;

void stateWriteEveryDetail(benchmark::State& state)
{
    auto processor = fullBank(state.range(0) != 0);
    juce::MemoryBlock stored;
    for (auto _ : state)
    {
        stored.reset();
        processor->getStateInformation(stored);
        benchmark::DoNotOptimize(stored.getData());
    }
    const auto xml = juce::AudioProcessor::getXmlFromBinary(stored.getData(), static_cast<int>(stored.getSize()));
    state.counters["xml_bytes"] = static_cast<double>(xml->toString().getNumBytesAsUTF8());
    state.counters["stored_bytes"] = static_cast<double>(stored.getSize());
}
BENCHMARK(stateWriteEveryDetail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void stateReadEveryDetail(benchmark::State& state)
{
    auto source = fullBank(state.range(0) != 0);
    juce::MemoryBlock stored;
    source->getStateInformation(stored);
    marrow::OrvikProcessor reader(marrow::loadEmbeddedSampleSet());
    for (auto _ : state)
        reader.setStateInformation(stored.getData(), static_cast<int>(stored.getSize()));
}
BENCHMARK(stateReadEveryDetail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
