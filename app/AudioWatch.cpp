/*
 * Turns the device manager's state into an output status and polls it to recover a lost JACK
 * device. The previous status is remembered, so the callback fires on the change to lost and not
 * on each look.
 */
#include "app/AudioWatch.h"

#include "app/JackAudioDevice.h"

namespace marrow
{
AudioWatch::AudioWatch(juce::AudioDeviceManager& devicesToWatch, std::function<void()> lost)
    : devices(devicesToWatch), onLost(std::move(lost))
{
    startTimer(lookEveryMs);
}

AudioWatch::~AudioWatch()
{
    stopTimer();
}

AudioWatch::Output AudioWatch::output() const
{
    if (auto* device = devices.getCurrentAudioDevice(); device != nullptr && device->isPlaying())
        return Output::running;
    if (devices.getCurrentAudioDevice() == nullptr && devices.getCurrentAudioDeviceType() == JackAudioDevice::typeName)
        return Output::lost;
    // An open device that is not playing ends here too, JACK's included.
    return Output::none;
}

void AudioWatch::look()
{
    const bool lost = output() == Output::lost;
    if (lost && !wasLost && onLost)
        onLost();
    wasLost = lost;
    if (!lost)
        return;

    auto* type = devices.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return;
    // Device names come from the last scan, so a returned server shows up after a new one.
    type->scanForDevices();
    if (type->getDeviceNames(false).isEmpty())
        return;
    // The server is back: the set-up the device manager kept when it closed
    // the device opens again (not remembered as a new choice).
    auto setup = devices.getAudioDeviceSetup();
    const auto outputs = type->getDeviceNames(false);
    if (!outputs.contains(setup.outputDeviceName))
        setup.outputDeviceName = outputs[std::max(0, type->getDefaultDeviceIndex(false))];
    devices.setAudioDeviceSetup(setup, false);
    devices.sendChangeMessage();
}
} // namespace marrow
