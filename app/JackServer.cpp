/*
 * Queries a JACK server for its ports, connections and figures, and turns the results into plain
 * values. scanJackServer opens a short-lived client, groups the audio ports by client name in each
 * direction, and closes it before returning, so the view holds no JACK handles. The port and
 * connection queries copy JACK's arrays into JUCE strings and free them at once.
 */
#include "app/JackServer.h"

#include <algorithm>
#include <memory>

namespace marrow
{
namespace
{
struct FreeJackList
{
    // JACK allocates these arrays, so they must go back through jack_free.
    void operator()(const char** list) const noexcept { jack_free(static_cast<void*>(list)); }
};

using JackList = std::unique_ptr<const char*, FreeJackList>;

juce::StringArray toStringArray(const char** list)
{
    juce::StringArray names;
    // The array ends with a null pointer; JACK returns a null array when nothing matches.
    for (const char** name = list; name != nullptr && *name != nullptr; ++name)
        names.add(juce::String::fromUTF8(*name));
    return names;
}

// Groups the audio ports of one direction by client.
std::vector<JackPeer> peersWith(jack_client_t* client, unsigned long direction, const juce::String& ownClient)
{
    std::vector<JackPeer> peers;
    for (const auto& port : jackPortNames(client, JACK_DEFAULT_AUDIO_TYPE, direction))
    {
        // "system:playback_1" and "system:playback_2" both give "system", so they end up as two
        // ports of one peer.
        const auto name = port.upToFirstOccurrenceOf(":", false, false);
        if (isOwnJackClient(name, ownClient))
            continue;
        auto peer = std::find_if(peers.begin(), peers.end(), [&](const JackPeer& p) { return p.name == name; });
        // insert() can move the elements, so the iterator it returns replaces the old one.
        if (peer == peers.end())
            peer = peers.insert(peers.end(), JackPeer{name, {}, false});
        // The full name is kept because jack_connect needs it.
        peer->ports.add(port);
        if (const auto* handle = jack_port_by_name(client, port.toRawUTF8()))
            if ((jack_port_flags(handle) & JackPortIsPhysical) != 0)
                peer->physical = true;
    }
    return peers;
}

const JackPeer* find(const std::vector<JackPeer>& peers, const juce::String& name)
{
    // The pointer leads into the vector and is valid only while that vector is unchanged.
    for (const auto& peer : peers)
        if (peer.name == name)
            return &peer;
    return nullptr;
}

void ignoreMessage(const char*) {}
} // namespace

const JackPeer* JackServerView::sink(const juce::String& name) const
{
    return find(sinks, name);
}

const JackPeer* JackServerView::source(const juce::String& name) const
{
    return find(sources, name);
}

bool isOwnJackClient(const juce::String& client, const juce::String& ownClient)
{
    if (client == ownClient)
        return true;
    // JACK makes a taken name unique as "name-01", "name-02", ...
    const auto suffix = client.fromFirstOccurrenceOf(ownClient + "-", false, false);
    // "Tavro-01" matches, "Tavro-x" and "Tavro-" don't. The empty suffix needs its own test, since
    // containsOnly() accepts an empty string.
    return client.startsWith(ownClient + "-") && suffix.isNotEmpty() && suffix.containsOnly("0123456789");
}

JackServerView scanJackServer(const juce::String& ownClient)
{
    quietJackMessages();
    JackServerView view;
    jack_status_t status{};
    const auto scanName = ownClient + " scan";
    jack_client_t* client = jack_client_open(scanName.toRawUTF8(), JackNoStartServer, &status);
    if (client == nullptr)
        return view;

    view.running = true;
    view.sampleRate = static_cast<double>(jack_get_sample_rate(client));
    view.bufferSize = static_cast<int>(jack_get_buffer_size(client));
    // JACK may grant another name than the one asked for, so the real name is read back.
    // isOwnJackClient() doesn't match "Tavro scan", which is why the scan client is filtered
    // separately below.
    const auto scanClient = juce::String::fromUTF8(jack_get_client_name(client));
    // A port that is an input to JACK is one that Tavro can play into, hence a sink.
    view.sinks = peersWith(client, JackPortIsInput, ownClient);
    view.sources = peersWith(client, JackPortIsOutput, ownClient);
    for (auto* peers : {&view.sinks, &view.sources})
        peers->erase(
            std::remove_if(peers->begin(), peers->end(), [&](const JackPeer& p) { return p.name == scanClient; }),
            peers->end());
    jack_client_close(client);
    return view;
}

juce::StringArray jackPortNames(jack_client_t* client, const char* type, unsigned long flags)
{
    if (client == nullptr)
        return {};
    // The list is freed on return, after its names have been copied.
    const JackList list(jack_get_ports(client, nullptr, type, flags));
    return toStringArray(list.get());
}

juce::StringArray jackConnectionsOf(const jack_port_t* port)
{
    if (port == nullptr)
        return {};
    const JackList list(jack_port_get_connections(port));
    return toStringArray(list.get());
}

void quietJackMessages()
{
    // The static makes the handlers be set once, however often this is called. Callers do so
    // before jack_client_open, so a missing server prints nothing.
    static const bool quiet = [] {
        jack_set_error_function(ignoreMessage);
        jack_set_info_function(ignoreMessage);
        return true;
    }();
    (void)quiet;
}
} // namespace marrow
