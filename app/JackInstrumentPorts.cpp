/*
 * Keeps a pair of JACK ports per instrument as the link wants them and lends the connected pairs
 * to the link for each audio cycle. update makes or removes the ports and notes in a bit mask
 * which pairs are connected; beginCycle reads that mask on the JACK thread. The port array is
 * filled before the guard publishes it and cleared only after the guard retires it.
 */
#include "app/JackInstrumentPorts.h"

#include <algorithm>

namespace marrow
{
juce::String JackInstrumentPorts::portName(int k)
{
    // k must lie in 0 to portCount - 1, as the instrument is not checked. For k = 3 this is
    // instrument 1, side 1, so the name ends in "_2".
    const auto bus = instrumentInfo(k / 2)->busName;
    return juce::String::fromUTF8(bus.data(), static_cast<int>(bus.size())) + "_" + juce::String(k % 2 + 1);
}

void JackInstrumentPorts::update(jack_client_t* client)
{
    if (link == nullptr || client == nullptr)
        return;
    const bool wanted = link->wanted();
    if (wanted && !havePorts)
        make(client);
    else if (!wanted && havePorts)
        remove(client);
    if (!havePorts)
        return;
    std::uint32_t mask = 0;
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
    {
        const auto i = static_cast<std::size_t>(2 * instrument);
        // One connected side is enough to claim the pair. With instruments 0 and 2 connected the
        // mask is 1 + 4 = 5.
        if (jack_port_connected(ports[i]) > 0 || jack_port_connected(ports[i + 1]) > 0)
            mask |= 1u << instrument;
    }
    connected.store(mask, std::memory_order_relaxed);
}

void JackInstrumentPorts::make(jack_client_t* client)
{
    for (int k = 0; k < portCount; ++k)
    {
        auto* port = jack_port_register(client, portName(k).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (port == nullptr)
        {
            // Half a set helps nobody: what was made goes again, and the
            // next look tries once more.
            for (int made = 0; made < k; ++made)
                jack_port_unregister(client, ports[static_cast<std::size_t>(made)]);
            ports = {};
            return;
        }
        ports[static_cast<std::size_t>(k)] = port;
    }
    connected.store(0, std::memory_order_relaxed);
    havePorts = true;
    guard.publish();
}

void JackInstrumentPorts::remove(jack_client_t* client)
{
    // Retiring comes first, so that no cycle still holds a buffer of a port unregistered below.
    guard.retire();
    for (auto* port : ports)
        jack_port_unregister(client, port);
    ports = {};
    havePorts = false;
    connected.store(0, std::memory_order_relaxed);
}

void JackInstrumentPorts::forget() noexcept
{
    // No cycle runs any more: the client is deactivated, or its server gone.
    guard.retireStopped();
    ports = {};
    havePorts = false;
    connected.store(0, std::memory_order_relaxed);
}

void JackInstrumentPorts::beginCycle(jack_nframes_t frames) noexcept
{
    if (link == nullptr)
        return;
    // Pairs left null stay unconnected for the link, which gets its cycle even when the guard
    // refuses entry.
    DeviceOutputLink::Pairs pairs{};
    if (guard.enter())
    {
        const auto mask = connected.load(std::memory_order_relaxed);
        for (int instrument = 0; instrument < instrumentCount; ++instrument)
        {
            if (((mask >> instrument) & 1u) == 0)
                continue;
            const auto i = static_cast<std::size_t>(2 * instrument);
            // JACK buffers are valid for the current cycle only and may hold old samples, so they
            // are fetched and zeroed each time.
            auto* left = static_cast<float*>(jack_port_get_buffer(ports[i], frames));
            auto* right = static_cast<float*>(jack_port_get_buffer(ports[i + 1], frames));
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
            pairs[static_cast<std::size_t>(instrument)] = {left, right};
        }
    }
    link->beginCycle(pairs, static_cast<int>(frames));
}

void JackInstrumentPorts::endCycle() noexcept
{
    if (link == nullptr)
        return;
    // The link finishes with the buffers before the guard is left, since after that the ports may
    // be removed.
    link->endCycle();
    guard.leave();
}
} // namespace marrow
