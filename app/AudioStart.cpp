/*
 * Opens the audio device in two stages around the building of the standalone host. The saved
 * set-up is first held out of the settings, then put back and passed to the opening function,
 * which registers the JACK type before the manager initialises. The MIDI, transport and output
 * links are shared between processor and device type, so both ends meet in the same objects.
 */
#include "app/AudioStart.h"

#include "app/JackDeviceType.h"
#include "processor/OrvikProcessor.h"

namespace marrow
{
namespace
{
const juce::Identifier audioSetupKey{"audioSetup"};

// A set-up naming a device no device type lists: JUCE opens nothing.
juce::AudioDeviceManager::AudioDeviceSetup makeNoDeviceSetup()
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = setup.inputDeviceName = "\x01 no device";
    return setup;
}

// The JACK device type's default devices, chosen as JUCE chooses a type's
// default devices, not remembered as the user's choice.
void openDefaultJackDevice(juce::AudioDeviceManager& manager, int inputChannels)
{
    if (manager.getCurrentAudioDeviceType() != JackAudioDevice::typeName)
        manager.setCurrentAudioDeviceType(JackAudioDevice::typeName, false);
    // Switching the type can already open a device, which is then kept.
    if (manager.getCurrentAudioDevice() != nullptr)
        return;
    auto* type = manager.getCurrentDeviceTypeObject();
    if (type == nullptr || type->getTypeName() != JackAudioDevice::typeName)
        return;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = type->getDeviceNames(false)[type->getDefaultDeviceIndex(false)];
    // Without input channels the input name stays empty, so no input device is asked for.
    if (inputChannels > 0)
        setup.inputDeviceName = type->getDeviceNames(true)[type->getDefaultDeviceIndex(true)];
    manager.setAudioDeviceSetup(setup, false);
}
} // namespace

const juce::AudioDeviceManager::AudioDeviceSetup* HeldBackAudioSetup::setupThatOpensNothing() noexcept
{
    // A static object, so the pointer handed out stays valid for the rest of the program.
    static const auto nothing = makeNoDeviceSetup();
    return &nothing;
}

HeldBackAudioSetup::HeldBackAudioSetup(juce::PropertySet* settingsToUse) : settings(settingsToUse)
{
    if (settings != nullptr && settings->containsKey(audioSetupKey.toString()))
    {
        saved = settings->getValue(audioSetupKey.toString());
        settings->removeValue(audioSetupKey.toString());
    }
}

HeldBackAudioSetup::~HeldBackAudioSetup()
{
    takeBack();
}

std::unique_ptr<juce::XmlElement> HeldBackAudioSetup::takeBack()
{
    // An empty optional means nothing is held, so a second call returns nullptr and the destructor
    // does nothing after an explicit call.
    if (settings == nullptr || !saved.has_value())
        return nullptr;
    // The value goes back before it is parsed, so text that is not valid XML returns nullptr yet
    // stays in the settings.
    settings->setValue(audioSetupKey.toString(), *saved);
    saved.reset();
    return settings->getXmlValue(audioSetupKey.toString());
}

void openAudioDevices(juce::AudioDeviceManager& manager, juce::AudioProcessor& processor, int inputChannels,
                      int outputChannels, const juce::XmlElement* savedSetup)
{
    auto midi = std::make_shared<DeviceMidiLink>();
    auto transport = std::make_shared<DeviceTransportLink>();
    auto outputs = std::make_shared<DeviceOutputLink>();
    // Another kind of processor is left unlinked, while the JACK type still gets its links.
    if (auto* ours = dynamic_cast<OrvikProcessor*>(&processor))
    {
        ours->useDeviceMidi(midi);
        ours->useDeviceTransport(transport);
        ours->useDeviceOutputs(outputs);
    }

    auto jack = std::make_unique<JackDeviceType>(midi, transport);
    jack->useOutputs(outputs);
    // The scan and the query must precede the move below, which gives the type to the manager.
    jack->scanForDevices();
    const bool jackRuns = jack->hasDevices();
    manager.addAudioDeviceType(std::move(jack));

    // A saved set-up wins even when JACK runs; JUCE's fallback to a default device is on in this
    // branch.
    if (savedSetup != nullptr || !jackRuns)
    {
        manager.initialise(inputChannels, outputChannels, savedSetup, true);
        return;
    }
    // This call still gives the manager its channel counts, with the fallback off so that no other
    // device opens before JACK's.
    manager.initialise(inputChannels, outputChannels, nullptr, false, {}, HeldBackAudioSetup::setupThatOpensNothing());
    openDefaultJackDevice(manager, inputChannels);
}
} // namespace marrow
