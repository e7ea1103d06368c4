#pragma once

#include <juce_core/juce_core.h>

#include <jack/jack.h>

#include <vector>

namespace marrow
{
// A client of the JACK graph with the audio ports of one direction.
struct JackPeer
{
    juce::String name;       // the client's name ("system")
    juce::StringArray ports; // full port names ("system:playback_1"), in the server's order
    bool physical = false;   // its ports are the machine's own (a sound card)
};

// What one look at a running JACK server found.
struct JackServerView
{
    bool running = false;
    double sampleRate = 0.0;
    int bufferSize = 0;
    std::vector<JackPeer> sinks;   // clients with audio input ports: where Tavro can play to
    std::vector<JackPeer> sources; // clients with audio output ports: what Tavro can record from

    const JackPeer* sink(const juce::String& name) const;
    const JackPeer* source(const juce::String& name) const;
};

// Looks at the JACK server (never starts one) through a short-lived client.
// Clients named `ownClient` (or JACK's numbered variants of it, "Tavro-01")
// are left out.
JackServerView scanJackServer(const juce::String& ownClient);

// True when `client` is `ownClient` or one of JACK's numbered variants of it.
bool isOwnJackClient(const juce::String& client, const juce::String& ownClient);

// Full names of the ports of `type` with all of `flags`, in the server's order.
juce::StringArray jackPortNames(jack_client_t* client, const char* type, unsigned long flags);

// Full names of the ports connected to `port`.
juce::StringArray jackConnectionsOf(const jack_port_t* port);

// libjack reports a missing server and similar on standard error by itself;
// Tavro says what matters in its own words instead. Called before any other
// JACK function.
void quietJackMessages();
} // namespace marrow
