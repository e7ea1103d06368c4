#include "app/SessionHost.h"
#include "library/KitFolder.h"
#include "panel/UpdateChecker.h"
#include "processor/OrvikProcessor.h"
#include "processor/SampleSet.h"

// The processor JUCE's standalone host (and any plug-in wrapper) creates: the
// standalone instance with the embedded recordings, the user's kit folder and
// the standalone program around it and the process's update checker.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<marrow::OrvikProcessor>(marrow::loadEmbeddedSampleSet(),
                                                              marrow::OrvikProcessor::Instance::standalone);
    marrow::useUserKitFolder(*processor);
    processor->useStandaloneHost(std::make_shared<marrow::SessionHost>());
    processor->useUpdateSource(marrow::obtainUpdateChecker());
    return processor.release();
}
