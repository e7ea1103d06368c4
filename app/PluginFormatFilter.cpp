#include "library/KitFolder.h"
#include "processor/OrvikProcessor.h"
#include "processor/SampleSet.h"

// The processor the LV2 and VST3 plug-ins create: a plug-in instance with the
// embedded recordings and the user's kit folder. The host saves and restores
// its state and routes its buses and MIDI; nothing of the standalone program
// (settings file, quit-time save, single instance, audio dialog, saved-state
// files, update checker) is given to it, so the page leaves those out.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<marrow::OrvikProcessor>(marrow::loadEmbeddedSampleSet(),
                                                              marrow::OrvikProcessor::Instance::plugin);
    marrow::useUserKitFolder(*processor);
    return processor.release();
}

namespace juce::lv2_client
{
// The LV2 wrapper's word before each block on which output buses the host
// connected to buffers of their own (patches/juce_audio_plugin_client-lv2-parameters-and-buses.patch).
void lv2OutputBusesConnected(AudioProcessor& processor, uint64 connectedBusMask) noexcept
{
    if (auto* tavro = dynamic_cast<marrow::OrvikProcessor*>(&processor))
        tavro->setConnectedOutputBuses(connectedBusMask);
}
} // namespace juce::lv2_client
