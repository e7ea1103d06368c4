#include "processor/OrvikProcessor.h"

// What the application gives the processor: the MIDI of the audio device's
// cycle, the user's kits and the factory of its editor.

namespace marrow
{
void OrvikProcessor::useDeviceMidi(std::shared_ptr<DeviceMidiLink> link)
{
    deviceMidiOwner = std::move(link);
    deviceMidi.store(deviceMidiOwner.get(), std::memory_order_release);
}

void OrvikProcessor::useDeviceOutputs(std::shared_ptr<DeviceOutputLink> link)
{
    deviceOutputsOwner = std::move(link);
    deviceOutputs.store(deviceOutputsOwner.get(), std::memory_order_release);
}

void OrvikProcessor::useDeviceTransport(std::shared_ptr<DeviceTransportLink> link)
{
    deviceTransportOwner = std::move(link);
    deviceTransport.store(deviceTransportOwner.get(), std::memory_order_release);
}

void OrvikProcessor::useUserKits(std::shared_ptr<UserKits> kits)
{
    const juce::ScopedLock guard(folderLock);
    userKitSource = std::move(kits);
}

std::shared_ptr<UserKits> OrvikProcessor::userKits() const
{
    const juce::ScopedLock guard(folderLock);
    return userKitSource;
}

void OrvikProcessor::useEditorFactory(EditorFactory factory)
{
    editorFactory = std::move(factory);
}
} // namespace marrow
