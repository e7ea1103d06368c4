// The processor linked directly, for the plug-in comparison: writes the states
// the plug-ins restore (a changed sound, melodic toms, a pattern, separate
// outputs off or on) and what the processor renders from them to the
// scenario's notes, as raw 32-bit floats, channel after channel per block.
// Prints the processBlock cost.
#include "Scenario.h"

#include "processor/OrvikProcessor.h"
#include "processor/StepNotes.h"

#include <chrono>
#include <cstdio>

namespace
{
void set(marrow::OrvikProcessor& processor, const char* id, float plainValue)
{
    if (auto* parameter = processor.parameters().getParameter(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

// Renders the scenario from `state` with the main bus only or with every bus
// enabled; returns the processBlock cost per block in microseconds.
double render(const marrow::SharedSampleSet& samples, const juce::MemoryBlock& state, bool allBuses,
              bool controllersAtBlockStart, juce::MemoryOutputStream& out)
{
    marrow::OrvikProcessor processor(samples, marrow::OrvikProcessor::Instance::plugin);
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    if (processor.lastStateWasRefused())
        return -1.0;
    if (allBuses)
        processor.enableAllBuses();
    processor.prepareToPlay(plugintest::sampleRate, plugintest::blockSize);
    juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), plugintest::blockSize);
    juce::MidiBuffer midi;
    std::chrono::steady_clock::duration spent{};
    for (int block = 0; block < plugintest::blockCount; ++block)
    {
        plugintest::fillBlock(midi, block, controllersAtBlockStart);
        const auto before = std::chrono::steady_clock::now();
        processor.processBlock(buffer, midi);
        spent += std::chrono::steady_clock::now() - before;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            out.write(buffer.getReadPointer(channel), sizeof(float) * plugintest::blockSize);
    }
    return std::chrono::duration<double, std::micro>(spent).count() / plugintest::blockCount;
}

bool write(const juce::File& file, const void* data, std::size_t size)
{
    return file.replaceWithData(data, size);
}

// sync.state: the host transport scenario's pattern, MIDI output on and the
// plug-in's own sync choice (the host); sync.notes: the note each lane sends,
// one "slot note" line per lane.
bool writeSyncScenario(const marrow::SharedSampleSet& samples, const juce::File& folder)
{
    marrow::OrvikProcessor source(samples, marrow::OrvikProcessor::Instance::plugin);
    source.setMidiOutput(true);
    source.editPattern([](marrow::Pattern& pattern) {
        for (const auto& lane : plugintest::syncLanes)
        {
            const auto l = static_cast<std::size_t>(lane.slot);
            pattern.steps[l] = lane.steps;
            pattern.rate[l] = lane.rate;
            pattern.length[l] = lane.length;
        }
    });
    source.editSettings([](marrow::SequencerSettings& settings) { settings.swing = plugintest::syncSwing; });
    juce::MemoryBlock state;
    source.getStateInformation(state);
    juce::String notes;
    for (const auto& lane : plugintest::syncLanes)
        notes << lane.slot << " " << marrow::stepNote(lane.slot, 100, 0, source.usesGeneralMidiMap()).note << "\n";
    return write(folder.getChildFile("sync.state"), state.getData(), state.getSize())
           && folder.getChildFile("sync.notes").replaceWithText(notes);
}
} // namespace

// Writes <folder>/mix.state and mix.raw (separate outputs off, main bus
// only) and buses.state and buses.raw (separate outputs on, every bus), and
// each rendering once more with controller messages at their block's start
// (as JUCE's VST3 host delivers them), and the host transport scenario's
// sync.state and sync.notes.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: tavro-plugin-reference FOLDER\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder(juce::String::fromUTF8(argv[1]));
    const auto samples = marrow::loadEmbeddedSampleSet();
    if (!writeSyncScenario(samples, folder))
        return 1;

    for (const bool allBuses : {false, true})
    {
        marrow::OrvikProcessor source(samples, marrow::OrvikProcessor::Instance::plugin);
        set(source, "note_map", 0.0f); // the scenario's notes are Drum Rack's
        set(source, "bd_c_tune", 90.0f);
        set(source, "sd_c_decay", 20.0f);
        set(source, "master_dist", 3.0f);
        set(source, "ohh_rev", 100.0f);
        source.setup().melodicToms.store(true);
        source.setup().separateOutputs.store(allBuses);
        source.editPattern([](marrow::Pattern& pattern) { pattern.steps[0] = 0x1111; });
        source.editSettings([](marrow::SequencerSettings& settings) { settings.bpm = 133.0; });
        juce::MemoryBlock state;
        source.getStateInformation(state);

        const juce::String name = allBuses ? "buses" : "mix";
        if (!write(folder.getChildFile(name + ".state"), state.getData(), state.getSize()))
            return 1;
        for (const bool controllersAtBlockStart : {false, true})
        {
            juce::MemoryOutputStream out;
            const double cost = render(samples, state, allBuses, controllersAtBlockStart, out);
            if (cost < 0.0
                || !write(folder.getChildFile(plugintest::renderingName(name, controllersAtBlockStart)), out.getData(),
                          out.getDataSize()))
                return 1;
            std::printf("direct processBlock (%s): %.2f us per block of %d\n", name.toRawUTF8(), cost,
                        plugintest::blockSize);
        }
    }
    return 0;
}
