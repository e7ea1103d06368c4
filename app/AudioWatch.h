#pragma once

#include "panel/StandaloneHost.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace marrow
{
// The program's audio output as the page shows it, and what brings a lost
// one back. Running: a device is open and plays. Lost: Tavro's JACK device
// is the chosen type and none of its devices is open, which is what the
// server going away leaves (the device manager closes the device whose
// server is gone). None: anything else without an open, playing device.
//
// Once a second it looks: on becoming lost it calls `lost` (the program
// stops the sequencer, so that nothing starts by itself when the server
// returns), and while lost it scans for the server and, once it runs again,
// opens the last set-up again, as the settings window's "Try again" would.
// Message thread only.
class AudioWatch final : private juce::Timer
{
public:
    using Output = StandaloneHost::AudioOutput;

    static constexpr int lookEveryMs = 1000;

    AudioWatch(juce::AudioDeviceManager& devices, std::function<void()> lost);
    ~AudioWatch() override;

    Output output() const;

    // One look now (what the timer does every second).
    void look();

private:
    void timerCallback() override { look(); }

    juce::AudioDeviceManager& devices;
    std::function<void()> onLost;
    bool wasLost = false;
};
} // namespace marrow
