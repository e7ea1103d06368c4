/*
 * Times MIDI export and import and preset saving and loading on one processor, built on first use
 * and then shared by the benchmarks. Inputs are made ready before each timed loop, so building the
 * processor and, for importing and loading, producing the file bytes stay out of the figures.
 * Loading writes into the shared processor, so a document with other contents would change what
 * later benchmarks measure.
 */
#include "catalogue/InstrumentTable.h"
#include "library/MidiImport.h"
#include "library/PresetDocument.h"
#include "processor/OrvikProcessor.h"
#include "processor/PatternMidi.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>

// The file commands' own work, without dialogs or disk: a full pattern (all
// 64 steps of all 11 lanes on, accents, melodic tom pitches) written as a MIDI
// file and imported back, and a preset document written from the processor
// and loaded into it.

namespace
{
marrow::OrvikProcessor& fullProcessor()
{
    // Declared before the processor so that JUCE is up when it is built and, as statics go in
    // reverse order, still up when it is destroyed.
    static const juce::ScopedJuceInitialiser_GUI juce;
    static const auto processor = [] {
        auto made = std::make_unique<marrow::OrvikProcessor>(marrow::loadEmbeddedSampleSet());
        made->setup().melodicToms.store(true);
        made->editPattern([](marrow::Pattern& p) {
            for (std::size_t lane = 0; lane < marrow::laneCount; ++lane)
            {
                p.steps[lane] = ~std::uint64_t{0};
                // One bit in four, shifted by lane: lane 5 shifts by 1 and sets bits 1, 5, 9 and
                // so on.
                p.accents[lane] = 0x1111111111111111ull << (lane % 4);
                p.length[lane] = 64;
                p.rate[lane] = 3;
                for (std::size_t step = 0; step < marrow::maxSteps; ++step)
                {
                    p.vel[lane][step] = static_cast<std::uint8_t>(40 + step);
                    // Runs from -12 at step 0 to 12 at step 24, then starts over at step 25. The
                    // cast to int keeps the subtraction signed.
                    p.pitch[lane][step] = static_cast<std::int8_t>(static_cast<int>(step % 25) - 12);
                }
            }
        });
        made->editSettings([](marrow::SequencerSettings& s) { s.swing = 0.6; });
        return made;
    }();
    return *processor;
}

marrow::PatternNoteMap generalMidi()
{
    return [](int index) { return marrow::noteForInstrument(index, true); };
}

void MidiWriteFullPattern(benchmark::State& state)
{
    // Taken once, outside the loop; the note map is made anew in each timed pass.
    const auto snapshot = fullProcessor().patternForExport();
    for (auto _ : state)
        benchmark::DoNotOptimize(marrow::writePatternMidi(snapshot, generalMidi()));
}
BENCHMARK(MidiWriteFullPattern)->Unit(benchmark::kMicrosecond);

void MidiImportFullPattern(benchmark::State& state)
{
    auto& processor = fullProcessor();
    const auto bytes = marrow::writePatternMidi(processor.patternForExport(), generalMidi());
    const auto settings = marrow::midiImportSettings(processor);
    for (auto _ : state)
        benchmark::DoNotOptimize(marrow::importMidiPattern(bytes.getData(), bytes.getSize(), settings));
    state.counters["file_bytes"] = static_cast<double>(bytes.getSize());
}
BENCHMARK(MidiImportFullPattern)->Unit(benchmark::kMicrosecond);

void MidiImportAnswerFullPattern(benchmark::State& state)
{
    // Unlike the import above, the timed call gets the processor itself, not settings prepared
    // beforehand.
    auto& processor = fullProcessor();
    const auto bytes = marrow::writePatternMidi(processor.patternForExport(), generalMidi());
    for (auto _ : state)
        benchmark::DoNotOptimize(marrow::parseMidiImport(processor, bytes));
}
BENCHMARK(MidiImportAnswerFullPattern)->Unit(benchmark::kMicrosecond);

void PresetSave(benchmark::State& state)
{
    auto& processor = fullProcessor();
    for (auto _ : state)
        benchmark::DoNotOptimize(marrow::writePresetDocument(processor));
}
BENCHMARK(PresetSave)->Unit(benchmark::kMicrosecond);

void PresetLoad(benchmark::State& state)
{
    auto& processor = fullProcessor();
    const auto text = marrow::writePresetDocument(processor);
    // The size leaves out the terminating zero, so the block holds the document's text alone.
    const juce::MemoryBlock bytes(text.toRawUTF8(), text.getNumBytesAsUTF8());
    for (auto _ : state)
        benchmark::DoNotOptimize(marrow::loadPresetDocument(processor, bytes));
    state.counters["file_bytes"] = static_cast<double>(bytes.getSize());
}
BENCHMARK(PresetLoad)->Unit(benchmark::kMicrosecond);
} // namespace
