/*
 * Runs Tavro as a JACK client behind JUCE's audio device interface. Opening registers ports,
 * installs callbacks, activates the client and connects the audio ports, in that order; closing
 * detaches the host's callback before releasing the client. Each process cycle passes MIDI and
 * transport to the shared links, runs the host's callback, then carries out what it asked for.
 * JACK's threads leave atomic flags and counters, which a message-thread timer turns into
 * restarts, timebase changes and the report of a lost server.
 */
#include "app/JackAudioDevice.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <thread>

namespace marrow
{
namespace
{
juce::String portShortName(const juce::String& fullName)
{
    // "system:playback_1" gives "playback_1"; a name without a colon gives an empty string.
    return fullName.fromFirstOccurrenceOf(":", false, false);
}

juce::StringArray shortNames(const juce::StringArray& fullNames)
{
    juce::StringArray names;
    for (const auto& name : fullNames)
        names.add(portShortName(name));
    return names;
}

// Another client's ports of a kind, without Tavro's own.
juce::StringArray othersPorts(jack_client_t* client, const char* type, unsigned long flags, const juce::String& own)
{
    juce::StringArray names;
    for (const auto& name : jackPortNames(client, type, flags))
        if (!name.startsWith(own + ":"))
            names.add(name);
    return names;
}

bool connectionDone(int result, bool connect)
{
    // EEXIST: already connected; a failed disconnect leaves nothing behind.
    return result == 0 || (connect && result == EEXIST);
}
} // namespace

// The device is named after its output peer, or its input peer when there is no output. The base
// class reads the settings before the member initialiser moves them away.
JackAudioDevice::JackAudioDevice(JackDeviceSettings deviceSettings)
    : juce::AudioIODevice(deviceSettings.outputPeer.isNotEmpty() ? deviceSettings.outputPeer : deviceSettings.inputPeer,
                          typeName),
      settings(std::move(deviceSettings))
{}

JackAudioDevice::~JackAudioDevice()
{
    // The timer, the host's callback and JACK's callbacks all use this object, so they must end
    // before its members do.
    close();
}

JackAudioDevice* JackAudioDevice::currentOf(juce::AudioDeviceManager& manager)
{
    return dynamic_cast<JackAudioDevice*>(manager.getCurrentAudioDevice());
}

juce::StringArray JackAudioDevice::getOutputChannelNames()
{
    // The position in this list is the channel number that the bit sets given to open() refer to.
    return shortNames(settings.outputPeerPorts);
}

juce::StringArray JackAudioDevice::getInputChannelNames()
{
    return shortNames(settings.inputPeerPorts);
}

juce::Array<double> JackAudioDevice::getAvailableSampleRates()
{
    // The server sets the rate, so a single one is offered, or none while it is unknown.
    const double rate = getCurrentSampleRate();
    return rate > 0.0 ? juce::Array<double>{rate} : juce::Array<double>{};
}

juce::Array<int> JackAudioDevice::getAvailableBufferSizes()
{
    const int size = getCurrentBufferSizeSamples();
    return size > 0 ? juce::Array<int>{size} : juce::Array<int>{};
}

int JackAudioDevice::getDefaultBufferSize()
{
    return getCurrentBufferSizeSamples();
}

int JackAudioDevice::getCurrentBufferSizeSamples()
{
    // While open, the period can be changed from a JACK thread, hence the atomic; while closed,
    // the value from the settings stands in.
    return client != nullptr ? period.load() : settings.bufferSize;
}

double JackAudioDevice::getCurrentSampleRate()
{
    return client != nullptr ? openRate : settings.sampleRate;
}

// ---------------------------------------------------------------- open and close

juce::String JackAudioDevice::open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                   double, int)
{
    // The requested rate and buffer size are ignored because the server dictates both. Closing
    // first empties the port lists, which registerPorts() appends to.
    close();
    lastError.clear();
    serverShutDown.store(false);
    serverGoneReported = false;

    quietJackMessages();
    jack_status_t status{};
    // The flag keeps this call from launching a server, so without a running one it returns null.
    client = jack_client_open(settings.clientName.toRawUTF8(), JackNoStartServer, &status);
    if (client == nullptr)
    {
        lastError = "JACK is not running";
        return lastError;
    }
    openRate = static_cast<double>(jack_get_sample_rate(client));
    period.store(static_cast<int>(jack_get_buffer_size(client)));

    if (!registerPorts(inputChannels, outputChannels))
    {
        // Releasing the client leaves lastError alone, so the reason set by the failed step is
        // still there to return.
        releaseClient();
        return lastError;
    }

    // JACK wants its callbacks set before activation. The ports and buffer arrays must be complete
    // by then as well, because process() may run as soon as the client is active.
    jack_set_process_callback(client, processEntry, this);
    jack_set_xrun_callback(client, xrunEntry, this);
    jack_set_buffer_size_callback(client, bufferSizeEntry, this);
    jack_on_info_shutdown(client, shutdownEntry, this);
    if (jack_activate(client) != 0)
    {
        lastError = "JACK refused to start Tavro's client";
        releaseClient();
        return lastError;
    }
    // Connections can be made only for an active client, so this step cannot move above the
    // activation.
    if (!connectPeers())
    {
        releaseClient();
        return lastError;
    }
    // The first look happens at once instead of 250 ms later, when the timer first fires.
    updateLeading();
    startTimer(250);
    return {};
}

bool JackAudioDevice::registerPorts(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels)
{
    const auto add = [this](const juce::String& name, const char* type, unsigned long flags) -> jack_port_t* {
        auto* port = jack_port_register(client, name.toRawUTF8(), type, flags, 0);
        if (port == nullptr)
            lastError = "Can't make the JACK port " + name;
        return port;
    };

    for (int channel = 0; channel < settings.inputPeerPorts.size(); ++channel)
    {
        // Unselected channels get no port, so port positions and peer channels can differ. With
        // bits 0 and 2 set, the ports are in_1 and in_3 and the peer indices are 0 and 2;
        // connectPeers() uses those to join in_3 to the peer's third port.
        if (!inputChannels[channel])
            continue;
        auto* port = add("in_" + juce::String(channel + 1), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        if (port == nullptr)
            return false;
        inputPorts.push_back(port);
        inputPeerIndex.push_back(channel);
        activeInputs.setBit(channel);
    }
    for (int channel = 0; channel < settings.outputPeerPorts.size(); ++channel)
    {
        if (!outputChannels[channel])
            continue;
        auto* port = add("out_" + juce::String(channel + 1), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        if (port == nullptr)
            return false;
        outputPorts.push_back(port);
        outputPeerIndex.push_back(channel);
        activeOutputs.setBit(channel);
    }
    // Sized here so that process() fills the pointers in place without allocating on the audio
    // thread.
    inputBuffers.assign(inputPorts.size(), nullptr);
    outputBuffers.assign(outputPorts.size(), nullptr);

    // The MIDI ports are made whatever audio channels were chosen, and the open fails unless both
    // exist.
    midiIn = add(midiInputPort, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    midiOut = add(midiOutputPort, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    return midiIn != nullptr && midiOut != nullptr;
}

// Tavro's audio ports go to the chosen peers' ports of the same channel; the
// MIDI ports are left for the user to connect. A peer's port that cannot be
// reached (gone since the last scan, say) leaves Tavro unheard there, so the
// open fails with its name instead.
bool JackAudioDevice::connectPeers()
{
    const auto join = [this](const char* from, const char* to) {
        // An existing connection counts as success. Otherwise the first failure stops the joining,
        // and open() then releases the client, which drops the connections made so far.
        if (connectionDone(jack_connect(client, from, to), true))
            return true;
        lastError = juce::String("Can't connect ") + from + " to " + to;
        return false;
    };
    for (std::size_t i = 0; i < outputPorts.size(); ++i)
        if (!join(jack_port_name(outputPorts[i]), settings.outputPeerPorts[outputPeerIndex[i]].toRawUTF8()))
            return false;
    // JACK connects from a source to a destination, so here the peer's port comes first and
    // Tavro's second.
    for (std::size_t i = 0; i < inputPorts.size(); ++i)
        if (!join(settings.inputPeerPorts[inputPeerIndex[i]].toRawUTF8(), jack_port_name(inputPorts[i])))
            return false;
    return true;
}

void JackAudioDevice::close()
{
    stopTimer();
    // The callback is detached while the client still exists, so a host told to stop can still
    // read the open rate and period.
    stop();
    releaseClient();
}

void JackAudioDevice::releaseClient()
{
    // The timebase role is given back while the client is valid, and not at all once the server
    // has gone.
    if (leading && client != nullptr && !serverShutDown.load())
        jack_release_timebase(client);
    leading = false;
    // The count belongs to the JACK thread, so it is not reset here; the flag makes the next
    // timebase call start afresh.
    recount.store(true);
    if (settings.transport != nullptr)
        settings.transport->setLeads(false);
    if (client != nullptr)
    {
        // A client whose server has gone is left alone: libjack crashes in
        // jack_client_close once the server's shared memory is gone, so its
        // few bytes stay behind instead.
        if (!serverShutDown.load())
        {
            // Once the client is deactivated no process cycle runs, so the port lists and buffers
            // below can be emptied.
            jack_deactivate(client);
            jack_client_close(client);
        }
        client = nullptr;
    }
    instrumentPorts.forget();
    inputPorts.clear();
    outputPorts.clear();
    inputPeerIndex.clear();
    outputPeerIndex.clear();
    inputBuffers.clear();
    outputBuffers.clear();
    midiIn = midiOut = nullptr;
    activeInputs.clear();
    activeOutputs.clear();
}

// ---------------------------------------------------------------- callback

void JackAudioDevice::start(juce::AudioIODeviceCallback* next)
{
    // Nothing happens before a successful open, nor when the callback is already installed. That
    // is why a restart has to call stop() first.
    if (client == nullptr || next == callback.load())
        return;
    // The host prepares before the pointer is published, so process() cannot call a callback that
    // is not ready.
    if (next != nullptr)
        next->audioDeviceAboutToStart(this);
    swapCallback(next);
}

void JackAudioDevice::stop()
{
    swapCallback(nullptr);
}

// The process thread sets its busy flag before it reads the callback and
// clears it when the callback returns; after the exchange, waiting for the
// flag to clear means no cycle still uses the old callback.
void JackAudioDevice::swapCallback(juce::AudioIODeviceCallback* next)
{
    auto* previous = callback.exchange(next);
    if (previous == next)
        return;
    // The wait lasts at most for the cycle in progress, since later cycles load the new pointer.
    while (inCallback.load())
        std::this_thread::yield();
    // Called once no cycle uses the old callback, so the host may free what it played with.
    if (previous != nullptr)
        previous->audioDeviceStopped();
}

int JackAudioDevice::processEntry(jack_nframes_t frames, void* device) noexcept
{
    return static_cast<JackAudioDevice*>(device)->process(static_cast<int>(frames));
}

int JackAudioDevice::process(int frames) noexcept
{
    const auto n = static_cast<jack_nframes_t>(frames);
    // The buffer addresses are fetched anew each cycle because JACK does not promise to keep them.
    for (std::size_t i = 0; i < inputPorts.size(); ++i)
        inputBuffers[i] = static_cast<const float*>(jack_port_get_buffer(inputPorts[i], n));
    for (std::size_t i = 0; i < outputPorts.size(); ++i)
        outputBuffers[i] = static_cast<float*>(jack_port_get_buffer(outputPorts[i], n));

    // This cycle's MIDI, in JACK's order (by frame).
    std::size_t count = 0;
    void* inBuffer = jack_port_get_buffer(midiIn, n);
    const auto total = jack_midi_get_event_count(inBuffer);
    // Events beyond the fixed capacity are dropped, since growing the array would allocate on the
    // audio thread. Events that cannot be read are skipped and take no slot.
    for (std::uint32_t k = 0; k < total && count < incoming.size(); ++k)
    {
        jack_midi_event_t event;
        // The event's bytes are not copied: the pointer leads into JACK's buffer and holds for
        // this cycle only.
        if (jack_midi_event_get(&event, inBuffer, k) == 0)
            incoming[count++] = {static_cast<int>(event.time), static_cast<int>(event.size), event.buffer};
    }
    midiWriter.buffer = jack_port_get_buffer(midiOut, n);
    midiWriter.frames = frames;
    // JACK requires the output buffer to be cleared in each cycle before events are written, or
    // old contents would remain.
    jack_midi_clear_buffer(midiWriter.buffer);

    auto* link = settings.midi.get();
    // The link must have this cycle's events and writer before the host's callback runs, as must
    // the transport read below.
    if (link != nullptr)
        link->beginCycle({incoming.data(), count}, &midiWriter);
    readTransport(frames);

    instrumentPorts.beginCycle(n);
    // The flag goes up before the pointer is loaded. In the other order, swapCallback() could see
    // no cycle running while this one still held the old callback.
    inCallback.store(true);
    if (auto* current = callback.load())
    {
        current->audioDeviceIOCallbackWithContext(inputBuffers.data(), static_cast<int>(inputBuffers.size()),
                                                  outputBuffers.data(), static_cast<int>(outputBuffers.size()), frames,
                                                  {});
    }
    else
    {
        // JACK does not silence output buffers by itself, so without a callback they are zeroed
        // here.
        for (auto* out : outputBuffers)
            std::fill(out, out + frames, 0.0f);
    }
    inCallback.store(false);
    instrumentPorts.endCycle();

    if (link != nullptr)
        link->endCycle();
    // Comes after the callback, so a request made during this cycle is passed on in the same
    // cycle.
    carryOutTransportRequest();
    return 0;
}

// ---------------------------------------------------------------- transport

void JackAudioDevice::readTransport(int frames) noexcept
{
    auto* transport = settings.transport.get();
    if (transport == nullptr)
        return;
    jack_position_t position{};
    const auto state = jack_transport_query(client, &position);
    DeviceTransportLink::Cycle cycle;
    cycle.rolling = state == JackTransportRolling;
    cycle.frame = position.frame;
    // Some positions carry no frame rate; the rate read at open then serves.
    cycle.sampleRate = position.frame_rate > 0 ? static_cast<double>(position.frame_rate) : openRate;
    // Bars and beats are present only when some client supplies them as timebase; otherwise the
    // cycle carries just frame, rate and rolling state.
    if ((position.valid & JackPositionBBT) != 0)
    {
        BarsAndBeats bbt;
        bbt.bar = position.bar;
        bbt.beat = position.beat;
        bbt.tick = position.tick;
        bbt.ticksPerBeat = position.ticks_per_beat;
        bbt.beatsPerBar = position.beats_per_bar;
        bbt.beatUnit = position.beat_type;
        bbt.beatsPerMinute = position.beats_per_minute;
        cycle.hasBeats = quarterNotesOf(bbt, cycle.ppq, cycle.barStartPpq, cycle.bpm);
        // Rounded and kept within 1 to 64, so a published 0 becomes 1 and cannot lead to a
        // division by zero later.
        cycle.beatsPerBar = std::clamp(static_cast<int>(std::lround(position.beats_per_bar)), 1, 64);
        cycle.beatUnit = std::clamp(static_cast<int>(std::lround(position.beat_type)), 1, 64);
        // Leading, Tavro knows its count finer than the ticks it published.
        if (counted && cycle.hasBeats && position.frame == countedFrame && position.beats_per_minute == countedBpm)
        {
            cycle.ppq = countedPpq;
            // Start of the 4/4 bar: 9.5 quarter notes give floor(2.375) * 4 = 8. The small addend
            // lets a count that rounding left just short of 8 still belong to the bar at 8.
            cycle.barStartPpq = std::floor(countedPpq / 4.0 + 1e-9) * 4.0;
        }
    }
    // Kept for updateLeading(), which runs on the message thread.
    transportRolling.store(cycle.rolling, std::memory_order_relaxed);
    transport->beginCycle(cycle);
    juce::ignoreUnused(frames);
}

void JackAudioDevice::carryOutTransportRequest() noexcept
{
    auto* transport = settings.transport.get();
    if (transport == nullptr)
        return;
    transport->endCycle();
    // Taking a request also hands it over, so each cycle carries out at most one.
    switch (transport->takeRequest())
    {
    case DeviceTransportLink::Request::start:
        jack_transport_start(client);
        break;
    case DeviceTransportLink::Request::stop:
        jack_transport_stop(client);
        break;
    case DeviceTransportLink::Request::rewind:
        jack_transport_locate(client, 0);
        break;
    case DeviceTransportLink::Request::none:
        break;
    }
}

// Message thread. Asks for the role only when no other client has it; a
// client that takes it over unconditionally ends Tavro's callbacks, which
// shows as a transport rolling for a whole look without one.
void JackAudioDevice::updateLeading()
{
    auto* transport = settings.transport.get();
    if (client == nullptr || transport == nullptr || serverShutDown.load())
        return;
    const auto calls = timebaseCalls.load();
    const bool rolling = transportRolling.load();
    // Both looks must find the transport rolling: one that started just before this look may not
    // have had a timebase call yet. An unchanged call count across the interval then means the
    // role is gone.
    if (leading && rolling && rollingAtLastLook && calls == timebaseCallsSeen)
        leading = false; // another client took over
    timebaseCallsSeen = calls;
    rollingAtLastLook = rolling;

    const bool wanted = transport->wantsToLead();
    if (wanted && !leading)
    {
        // Set before the role is requested, because the first timebase call may come before the
        // request returns.
        recount.store(true);
        // The 1 makes the request conditional, so it fails while another client leads; the next
        // look tries again.
        leading = jack_set_timebase_callback(client, 1, timebaseEntry, this) == 0;
    }
    else if (!wanted && leading)
    {
        jack_release_timebase(client);
        leading = false;
    }
    // Reported on each look, so a refused or lost role reaches the link as well.
    transport->setLeads(leading);
}

void JackAudioDevice::timebaseEntry(jack_transport_state_t state, jack_nframes_t frames, jack_position_t* position,
                                    int newPosition, void* device) noexcept
{
    static_cast<JackAudioDevice*>(device)->timebase(state, frames, position, newPosition != 0);
}

// The count goes on from the previous cycle at the tempo that cycle played;
// a new position, or a frame that does not follow on, starts it afresh from
// the transport frame at today's tempo.
void JackAudioDevice::timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* position,
                               bool newPosition) noexcept
{
    // The message thread compares this counter between looks to see whether Tavro still leads.
    timebaseCalls.fetch_add(1, std::memory_order_relaxed);
    auto* transport = settings.transport.get();
    // Without a link or a positive tempo the count runs at 120.
    const double bpm = transport != nullptr && transport->tempo() > 0.0 ? transport->tempo() : 120.0;
    const double rate = position->frame_rate > 0 ? static_cast<double>(position->frame_rate) : openRate;
    if (recount.exchange(false, std::memory_order_relaxed))
        counted = false;
    // Frame 96000 at 48000 Hz and 120 bpm gives 96000 / 48000 * 120 / 60 = 4 quarter notes. The
    // check for a smaller frame also protects the subtraction below, which is unsigned and would
    // wrap.
    if (newPosition || !counted || position->frame < countedFrame)
        countedPpq = static_cast<double>(position->frame) / rate * bpm / 60.0;
    else
        countedPpq += static_cast<double>(position->frame - countedFrame) / rate * countedBpm / 60.0;
    counted = true;
    countedFrame = position->frame;
    countedBpm = bpm;

    constexpr double ticksPerBeat = 1920.0;
    const auto bbt = barsAndBeatsAt(countedPpq, bpm, ticksPerBeat);
    // The flag is added to those already set, so other fields marked valid stay so.
    position->valid = static_cast<jack_position_bits_t>(position->valid | JackPositionBBT);
    position->bar = bbt.bar;
    position->beat = bbt.beat;
    position->tick = static_cast<std::int32_t>(bbt.tick);
    // Bars count from 1: bar 3 starts at 2 * 4 * 1920 = 15360 ticks.
    position->bar_start_tick = static_cast<double>(bbt.bar - 1) * 4.0 * ticksPerBeat;
    position->beats_per_bar = 4.0f;
    position->beat_type = 4.0f;
    position->ticks_per_beat = ticksPerBeat;
    position->beats_per_minute = bpm;
}

bool JackAudioDevice::MidiPortWriter::write(int frame, const std::uint8_t* data, int size) noexcept
{
    // Frames count from the start of the cycle, so in a cycle of 256 the last valid one is 255. A
    // null buffer means no cycle has supplied one yet.
    if (buffer == nullptr || frame < 0 || frame >= frames || size <= 0)
        return false;
    // JACK refuses an event when the buffer is full or its frame is earlier than the previous
    // event's; the caller then gets false.
    return jack_midi_event_write(buffer, static_cast<jack_nframes_t>(frame), data, static_cast<std::size_t>(size)) == 0;
}

// ---------------------------------------------------------------- server events

int JackAudioDevice::xrunEntry(void* device) noexcept
{
    // Runs on a JACK thread, so it just adds to an atomic counter.
    static_cast<JackAudioDevice*>(device)->xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// A new period: the callback is restarted on the message thread, so the host
// prepares for it; until then a host that needs it splits the longer cycles.
int JackAudioDevice::bufferSizeEntry(jack_nframes_t frames, void* device) noexcept
{
    auto* self = static_cast<JackAudioDevice*>(device);
    // Exchanging the value compares and stores in one step, and a report of the same size causes
    // no restart.
    if (self->period.exchange(static_cast<int>(frames)) != static_cast<int>(frames))
        self->periodChanged.store(true);
    return 0;
}

// Runs like a signal handler on a JACK thread: it only leaves a flag.
void JackAudioDevice::shutdownEntry(jack_status_t, const char*, void* device) noexcept
{
    static_cast<JackAudioDevice*>(device)->serverShutDown.store(true);
}

void JackAudioDevice::timerCallback()
{
    updateLeading();
    if (serverShutDown.load())
    {
        // No client is left to look after, so polling ends; the next successful open starts it
        // again.
        stopTimer();
        if (!serverGoneReported)
        {
            // Set before the handler runs, and nothing of this object is used after it, so the
            // handler may close the device.
            serverGoneReported = true;
            if (settings.serverGone)
                settings.serverGone();
        }
        return;
    }
    instrumentPorts.update(client);
    // The exchange clears the flag, so several changes between two looks lead to one restart, at
    // the latest period.
    if (periodChanged.exchange(false))
        if (auto* current = callback.load())
        {
            // start() ignores a callback that is already installed, so it is removed first. The
            // host is told to stop and then to prepare again, and cycles in between play silence.
            stop();
            start(current);
        }
}

// ---------------------------------------------------------------- latency

int JackAudioDevice::getOutputLatencyInSamples()
{
    return portLatency(outputPorts, JackPlaybackLatency);
}

int JackAudioDevice::getInputLatencyInSamples()
{
    return portLatency(inputPorts, JackCaptureLatency);
}

int JackAudioDevice::portLatency(const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
{
    if (client == nullptr || serverShutDown.load())
        return 0;
    // The longest path counts: ports whose maxima are 512 and 1024 report 1024, and without ports
    // the result is 0.
    jack_nframes_t longest = 0;
    for (auto* port : ports)
    {
        jack_latency_range_t range{0, 0};
        jack_port_get_latency_range(port, mode, &range);
        longest = std::max(longest, range.max);
    }
    return static_cast<int>(longest);
}

// ---------------------------------------------------------------- MIDI ports

juce::String JackAudioDevice::clientName() const
{
    // Asked of JACK rather than taken from the settings, because the server may give the client
    // another name when the wanted one is in use.
    return client != nullptr ? juce::String::fromUTF8(jack_get_client_name(client)) : juce::String();
}

juce::String JackAudioDevice::midiInputPortName() const
{
    return midiIn != nullptr ? juce::String::fromUTF8(jack_port_name(midiIn)) : juce::String();
}

juce::String JackAudioDevice::midiOutputPortName() const
{
    return midiOut != nullptr ? juce::String::fromUTF8(jack_port_name(midiOut)) : juce::String();
}

juce::StringArray JackAudioDevice::midiSources() const
{
    // Directions are seen from the graph: another client's output port is a source for Tavro's
    // input.
    return othersPorts(client, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, clientName());
}

juce::StringArray JackAudioDevice::midiDestinations() const
{
    return othersPorts(client, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, clientName());
}

juce::StringArray JackAudioDevice::midiInputConnections() const
{
    return jackConnectionsOf(midiIn);
}

juce::StringArray JackAudioDevice::midiOutputConnections() const
{
    return jackConnectionsOf(midiOut);
}

bool JackAudioDevice::connectMidiInput(const juce::String& source, bool connect)
{
    if (client == nullptr || midiIn == nullptr)
        return false;
    const auto* own = jack_port_name(midiIn);
    // Tavro's input is the destination, so the other program's port comes first. Connecting a pair
    // that is already joined still returns true.
    const int result =
        connect ? jack_connect(client, source.toRawUTF8(), own) : jack_disconnect(client, source.toRawUTF8(), own);
    return connectionDone(result, connect);
}

bool JackAudioDevice::connectMidiOutput(const juce::String& destination, bool connect)
{
    if (client == nullptr || midiOut == nullptr)
        return false;
    const auto* own = jack_port_name(midiOut);
    // Here Tavro's port is the source and comes first, the reverse of connectMidiInput().
    const int result = connect ? jack_connect(client, own, destination.toRawUTF8())
                               : jack_disconnect(client, own, destination.toRawUTF8());
    return connectionDone(result, connect);
}
} // namespace marrow
