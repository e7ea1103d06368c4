#include "processor/OrvikProcessor.h"

namespace
{
// A plain black editor until the web panel takes its place.
class BlankEditor : public juce::AudioProcessorEditor
{
public:
    explicit BlankEditor(juce::AudioProcessor& p) : juce::AudioProcessorEditor(p) { setSize(1152, 720); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
};
} // namespace

OrvikProcessor::OrvikProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

void OrvikProcessor::prepareToPlay(double, int) {}

bool OrvikProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

void OrvikProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

juce::AudioProcessorEditor* OrvikProcessor::createEditor() { return new BlankEditor(*this); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new OrvikProcessor(); }
