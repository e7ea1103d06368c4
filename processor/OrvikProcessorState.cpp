#include "processor/OrvikProcessor.h"

// The processor's saved state. For now only the parameter tree is written and
// nothing is read back: the versioned state format with the pattern, the
// setup flags and the kit identity, its strict reader and the preset form
// arrive with the state reader and writer.

namespace marrow
{
void OrvikProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    if (const auto xml = tree.copyState().createXml())
        copyXmlToBinary(*xml, destination);
}

void OrvikProcessor::setStateInformation(const void*, int) {}

std::unique_ptr<juce::XmlElement> OrvikProcessor::presetState() { return nullptr; }

bool OrvikProcessor::applyPresetState(const juce::XmlElement&) { return false; }
} // namespace marrow
