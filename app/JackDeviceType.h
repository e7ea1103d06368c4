#pragma once

#include "app/JackAudioDevice.h"
#include "app/JackServer.h"
#include "processor/DeviceMidi.h"
#include "processor/DeviceTransport.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace marrow
{
// Tavro's JACK device type, "JACK" in the device manager's list. Its devices
// are the other JACK clients: as an output, those with audio input ports
// (the sound card's "system" first), as an input, those with audio output
// ports. Every device it makes shares one MIDI link with the processor.
//
// JUCE's own JACK device type is not built into Tavro (JUCE_JACK=0), so a
// set-up saved with device type "JACK" opens this one.
class JackDeviceType final : public juce::AudioIODeviceType
{
public:
    JackDeviceType(std::shared_ptr<DeviceMidiLink> midi, std::shared_ptr<DeviceTransportLink> transport,
                   juce::String clientName = "Tavro");
    ~JackDeviceType() override;

    // The processor's separate outputs, for the devices made from now on
    // (each gets a stereo pair of ports per instrument while they are on).
    void useOutputs(std::shared_ptr<DeviceOutputLink> link) { outputs = std::move(link); }

    void scanForDevices() override;
    juce::StringArray getDeviceNames(bool wantInputNames = false) const override;
    int getDefaultDeviceIndex(bool forInput) const override;
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName,
                                      const juce::String& inputDeviceName) override;

    // True when the last scan found a running server with a client to play to.
    bool hasDevices() const noexcept { return !view.sinks.empty(); }

private:
    // The server went away (or came back): scan again and let the device
    // manager see the new list, which closes a device that is gone.
    void serverChanged();

    std::shared_ptr<DeviceMidiLink> midi;
    std::shared_ptr<DeviceTransportLink> transport;
    std::shared_ptr<DeviceOutputLink> outputs;
    juce::String clientName;
    JackServerView view;

    JUCE_DECLARE_WEAK_REFERENCEABLE(JackDeviceType)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JackDeviceType)
};
} // namespace marrow
