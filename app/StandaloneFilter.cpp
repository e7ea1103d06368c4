#include "app/SessionHost.h"
#include "library/KitFolder.h"
#include "panel/OrvikEditor.h"
#include "panel/UpdateChecker.h"
#include "processor/OrvikProcessor.h"
#include "processor/SampleSet.h"

// The processor JUCE's standalone host creates: the standalone instance with
// the embedded recordings and the user's kit folder, whose editor gets the
// standalone program around it and the process's update checker.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<marrow::OrvikProcessor>(marrow::loadEmbeddedSampleSet(),
                                                              marrow::OrvikProcessor::Instance::standalone);
    marrow::useUserKitFolder(*processor);
    processor->useEditorFactory(
        marrow::makeEditorFactory({std::make_shared<marrow::SessionHost>(), marrow::obtainUpdateChecker()}));
    return processor.release();
}
