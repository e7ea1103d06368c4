#include "library/KitFolder.h"
#include "processor/OrvikProcessor.h"
#include "processor/SampleSet.h"

// The processor JUCE's standalone host (and any plug-in wrapper) creates: the
// standalone instance with the embedded recordings and the user's kit folder.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<marrow::OrvikProcessor>(marrow::loadEmbeddedSampleSet(),
                                                              marrow::OrvikProcessor::Instance::standalone);
    marrow::useUserKitFolder(*processor);
    return processor.release();
}
