#pragma once

#include "processor/DeviceOutputs.h"
#include "sequencer/CycleGuard.h"

#include <juce_core/juce_core.h>

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace marrow
{
// The program's separate outputs on its JACK client: while the processor's
// switch wants them (DeviceOutputLink), a stereo pair of ports per
// instrument, named after its bus ("BD_1", "BD_2", ... "RD_2"), beside out_1
// and out_2. Each cycle hands the processor the pairs that are connected to
// something, zeroed; an instrument whose pair nobody listens to stays in the
// main mix.
//
// Threads: update and forget run on the message thread, beginCycle and
// endCycle on the JACK thread around the audio callback. Ports are removed
// only once no cycle uses them (CycleGuard).
class JackInstrumentPorts
{
public:
    static constexpr int portCount = 2 * instrumentCount;

    explicit JackInstrumentPorts(std::shared_ptr<DeviceOutputLink> link) : link(std::move(link)) {}

    // Makes or removes the ports as the link wants, and looks again at which
    // pairs are connected. Nothing without a link.
    void update(jack_client_t* client);

    // The client is gone or going (deactivated, or its server gone): its
    // ports went with it.
    void forget() noexcept;

    // Whether the ports are there now, and the name of port k (instrument
    // k / 2, side k % 2).
    bool made() const noexcept { return havePorts; }
    static juce::String portName(int k);

    // JACK thread.
    void beginCycle(jack_nframes_t frames) noexcept;
    void endCycle() noexcept;

private:
    void make(jack_client_t* client);
    void remove(jack_client_t* client);

    std::shared_ptr<DeviceOutputLink> link;
    std::array<jack_port_t*, portCount> ports{};
    bool havePorts = false;
    CycleGuard guard;
    std::atomic<std::uint32_t> connected{0}; // bit i: instrument i's pair is connected
};
} // namespace marrow
