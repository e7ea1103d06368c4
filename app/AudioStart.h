#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace marrow
{
// JUCE's standalone host opens its audio device while it is being built,
// before Tavro can add its JACK device type. HeldBackAudioSetup keeps it from
// opening anything then: it takes the saved set-up ("audioSetup") out of the
// settings while the host is built and gives the host a preferred set-up that
// names no device. takeBack() puts the saved set-up back (the destructor does
// when the host's construction failed), so the settings file never loses it.
class HeldBackAudioSetup
{
public:
    explicit HeldBackAudioSetup(juce::PropertySet* settings);
    ~HeldBackAudioSetup();

    HeldBackAudioSetup(const HeldBackAudioSetup&) = delete;
    HeldBackAudioSetup& operator=(const HeldBackAudioSetup&) = delete;

    // The set-up to give the host in place of its preferred one.
    static const juce::AudioDeviceManager::AudioDeviceSetup* setupThatOpensNothing() noexcept;

    // Puts the saved set-up back and returns it (nullptr when there was none).
    std::unique_ptr<juce::XmlElement> takeBack();

private:
    juce::PropertySet* settings;
    std::optional<juce::String> saved; // held back and not yet returned
};

// Gives `manager` Tavro's JACK device type, links it to the processor's MIDI
// (when the processor is Tavro's), and opens the audio device: the saved
// set-up when there is one (JUCE falls back to its default device when it
// cannot be opened); otherwise JACK when a server runs, else JUCE's default.
// A device chosen by default is not remembered as the user's choice.
void openAudioDevices(juce::AudioDeviceManager& manager, juce::AudioProcessor& processor, int inputChannels,
                      int outputChannels, const juce::XmlElement* savedSetup);
} // namespace marrow
