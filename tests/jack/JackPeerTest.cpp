#include "JackTestServer.h"
#include "support/MessagePump.h"

#include "app/JackAudioDevice.h"

#include <gtest/gtest.h>

using jacktest::JackTestServer;

namespace
{
// What the server connects to `port`, asked by a client of the test's own.
juce::StringArray connectionsOf(jack_client_t* client, const juce::String& port)
{
    juce::StringArray names;
    if (const char** list = jack_port_get_all_connections(client, jack_port_by_name(client, port.toRawUTF8())))
    {
        for (const char** name = list; *name != nullptr; ++name)
            names.add(*name);
        jack_free(list);
    }
    return names;
}
} // namespace

// The device joins its audio ports to the peer's ports it was made with; a
// peer port that cannot be reached fails the open with its name, and the
// device is left closed.
TEST(JackDevice, OpeningConnectsThePeersPortsOrSaysWhichItCouldNot)
{
    JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();

    struct Case
    {
        const char* what;
        juce::StringArray peerPorts;
        juce::String error; // empty: opens
    };
    const Case cases[] = {
        {"the server's playback ports", {"system:playback_1", "system:playback_2"}, {}},
        {"a port gone since the scan",
         {"system:playback_1", "system:playback_9"},
         "Can't connect Peers:out_2 to system:playback_9"},
        {"a client that is not there", {"nobody:playback_1"}, "Can't connect Peers:out_1 to nobody:playback_1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        marrow::JackDeviceSettings settings;
        settings.clientName = "Peers";
        settings.outputPeer = c.peerPorts[0].upToFirstOccurrenceOf(":", false, false);
        settings.outputPeerPorts = c.peerPorts;
        marrow::JackAudioDevice device(settings);

        juce::BigInteger outputs;
        outputs.setRange(0, c.peerPorts.size(), true);
        EXPECT_EQ(device.open({}, outputs, 0.0, 0), c.error);
        EXPECT_EQ(device.isOpen(), c.error.isEmpty());
        if (!device.isOpen())
            continue;

        auto* probe = jack_client_open("PeerProbe", JackNoStartServer, nullptr);
        ASSERT_NE(probe, nullptr);
        for (int channel = 0; channel < c.peerPorts.size(); ++channel)
        {
            const auto own = "Peers:out_" + juce::String(channel + 1);
            // The server shows a new connection from its next cycle on.
            EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] {
                return connectionsOf(probe, own) == juce::StringArray(c.peerPorts[channel]);
            })) << own
                << ": " << connectionsOf(probe, own).joinIntoString(", ");
        }
        jack_client_close(probe);
        device.close();
    }
}
