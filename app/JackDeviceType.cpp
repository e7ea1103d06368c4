/*
 * Answers JUCE's questions about JACK devices from one stored view of the server and makes devices
 * out of it. A scan replaces the view whole; the names, the default index and createDevice all
 * read it, so they agree with each other until the next scan. When a device reports its server
 * gone, the scan runs again and the listeners are told.
 */
#include "app/JackDeviceType.h"

namespace marrow
{
namespace
{
juce::StringArray namesOf(const std::vector<JackPeer>& peers)
{
    juce::StringArray names;
    for (const auto& peer : peers)
        names.add(peer.name);
    return names;
}

// The machine's own ports (a sound card) first, else the first client.
int defaultIndex(const std::vector<JackPeer>& peers)
{
    for (std::size_t i = 0; i < peers.size(); ++i)
        if (peers[i].physical)
            return static_cast<int>(i);
    // An empty list gives 0 too, so the index names an entry only when there are peers.
    return 0;
}
} // namespace

JackDeviceType::JackDeviceType(std::shared_ptr<DeviceMidiLink> midiLink,
                               std::shared_ptr<DeviceTransportLink> transportLink, juce::String ownName)
    : juce::AudioIODeviceType(JackAudioDevice::typeName),
      midi(std::move(midiLink)),
      transport(std::move(transportLink)),
      clientName(std::move(ownName))
{}

JackDeviceType::~JackDeviceType() = default;

void JackDeviceType::scanForDevices()
{
    view = scanJackServer(clientName);
}

juce::StringArray JackDeviceType::getDeviceNames(bool wantInputNames) const
{
    return namesOf(wantInputNames ? view.sources : view.sinks);
}

int JackDeviceType::getDefaultDeviceIndex(bool forInput) const
{
    return defaultIndex(forInput ? view.sources : view.sinks);
}

int JackDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    const auto* ours = dynamic_cast<JackAudioDevice*>(device);
    if (ours == nullptr)
        return -1;
    // Found by name in the last scan: a device whose peer has since left the graph gives -1, like
    // a device of another type.
    return getDeviceNames(asInput).indexOf(asInput ? ours->inputPeer() : ours->outputPeer());
}

juce::AudioIODevice* JackDeviceType::createDevice(const juce::String& outputDeviceName,
                                                  const juce::String& inputDeviceName)
{
    const auto* sink = view.sink(outputDeviceName);
    const auto* source = view.source(inputDeviceName);
    // One direction is enough; the other then keeps an empty peer name and port list.
    if (sink == nullptr && source == nullptr)
        return nullptr;

    JackDeviceSettings settings;
    settings.clientName = clientName;
    if (sink != nullptr)
    {
        settings.outputPeer = sink->name;
        settings.outputPeerPorts = sink->ports;
    }
    if (source != nullptr)
    {
        settings.inputPeer = source->name;
        settings.inputPeerPorts = source->ports;
    }
    settings.sampleRate = view.sampleRate;
    settings.bufferSize = view.bufferSize;
    settings.midi = midi;
    settings.transport = transport;
    settings.outputs = outputs;
    // The callback and the queued message may both outlast this type, so each holds it weakly and
    // does nothing once it is destroyed.
    settings.serverGone = [weak = juce::WeakReference<JackDeviceType>(this)] {
        // Later, not from inside the device: the device manager may delete it.
        juce::MessageManager::callAsync([weak] {
            if (auto* type = weak.get())
                type->serverChanged();
        });
    };
    return new JackAudioDevice(std::move(settings));
}

void JackDeviceType::serverChanged()
{
    // Scan first, because listeners that ask for the names read the stored view.
    scanForDevices();
    callDeviceChangeListeners();
}
} // namespace marrow
