/*
 * Runs two JACK clients whose process callbacks share this object with the test's thread. The
 * constructor sizes the buffers, opens both clients, registers their ports and activates them, but
 * the callbacks stay idle until start() hands over the messages and raises two flags. From then on
 * send() places each message in the cycle that holds its frame, while record() stores audio and
 * MIDI and then publishes how far it has come. The test polls that mark through waitUntil() before
 * it reads the recordings.
 */
#include "JackTestClients.h"

#include <jack/midiport.h>

#include <chrono>
#include <thread>

namespace jacktest
{
JackTestClients::JackTestClients(std::int64_t recordFrames)
{
    // Frames the recorder never reaches stay at 0.0, so a gap reads as silence.
    audio[0].assign(static_cast<std::size_t>(recordFrames), 0.0f);
    audio[1].assign(static_cast<std::size_t>(recordFrames), 0.0f);
    incoming.resize(midiCapacity);

    jack_status_t status{};
    sender = jack_client_open("tavro-test-sender", JackNoStartServer, &status);
    recorder = jack_client_open("tavro-test-recorder", JackNoStartServer, &status);
    // With either client missing no port is registered, so the port name getters need ok() first.
    // A client that did open is still closed by the destructor.
    if (!ok())
        return;
    midiOut = jack_port_register(sender, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    audioIn[0] = jack_port_register(recorder, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    audioIn[1] = jack_port_register(recorder, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    midiIn = jack_port_register(recorder, "midi", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(sender, sendEntry, this);
    jack_set_process_callback(recorder, recordEntry, this);
    jack_activate(sender);
    jack_activate(recorder);
}

JackTestClients::~JackTestClients()
{
    for (auto* client : {sender, recorder})
        if (client != nullptr)
        {
            // Deactivating first ends the callbacks, which use this object's buffers.
            jack_deactivate(client);
            jack_client_close(client);
        }
}

std::string JackTestClients::senderPort() const
{
    return jack_port_name(midiOut);
}

std::string JackTestClients::recorderAudioPort(int channel) const
{
    return jack_port_name(audioIn[channel]);
}

std::string JackTestClients::recorderMidiPort() const
{
    return jack_port_name(midiIn);
}

std::int64_t JackTestClients::now() const
{
    return static_cast<std::int64_t>(jack_frame_time(sender));
}

void JackTestClients::start(std::vector<FramedMidi> messages, std::int64_t recordStart)
{
    // The callbacks read these plain fields without a lock, so they must be complete before the
    // flags below are raised. Recording goes up before sending, so that no message leaves while
    // the recorder is still idle.
    outgoing = std::move(messages);
    nextOutgoing = 0;
    recordFrom = recordStart;
    recordedUntil.store(0);
    recording.store(true);
    sending.store(true);
}

bool JackTestClients::waitUntil(std::int64_t until, double timeoutSeconds) const
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    while (recordedUntil.load() < until)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<FramedMidi> JackTestClients::receivedMidi() const
{
    // The count is raised only after a slot is filled, so this copies whole messages even while
    // recording goes on.
    return {incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(incomingCount.load())};
}

int JackTestClients::sendEntry(jack_nframes_t frames, void* self)
{
    static_cast<JackTestClients*>(self)->send(frames);
    return 0;
}

int JackTestClients::recordEntry(jack_nframes_t frames, void* self)
{
    static_cast<JackTestClients*>(self)->record(frames);
    return 0;
}

void JackTestClients::send(jack_nframes_t frames)
{
    void* buffer = jack_port_get_buffer(midiOut, frames);
    // JACK wants a MIDI output buffer cleared in every cycle, so this comes before the early
    // return.
    jack_midi_clear_buffer(buffer);
    if (!sending.load())
        return;
    sendCycles.fetch_add(1);
    const auto cycleStart = static_cast<std::int64_t>(jack_last_frame_time(sender));
    while (nextOutgoing < outgoing.size())
    {
        const auto& message = outgoing[nextOutgoing];
        // With a cycle of 256 frames from 1280, a message at 1300 goes out at offset 20, and one
        // at 1536 waits for the next cycle. Stopping at the first later message relies on the
        // sorted order.
        if (message.frame >= cycleStart + frames)
            break;
        // A message whose frame has passed, or that the buffer refuses, is counted and skipped, so
        // it can't hold up those behind it.
        if (message.frame < cycleStart
            || jack_midi_event_write(buffer, static_cast<jack_nframes_t>(message.frame - cycleStart), message.bytes,
                                     static_cast<std::size_t>(message.size))
                   != 0)
            missed.fetch_add(1);
        ++nextOutgoing;
    }
}

void JackTestClients::record(jack_nframes_t frames)
{
    if (!recording.load())
        return;
    const auto cycleStart = static_cast<std::int64_t>(jack_last_frame_time(recorder));
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(audioIn[channel], frames));
        auto& kept = audio[static_cast<std::size_t>(channel)];
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            // With recordFrom 1300 and a cycle from 1280, sample 20 lands at index 0 and the 20
            // before it are dropped.
            const std::int64_t at = cycleStart + i - recordFrom;
            if (at >= 0 && at < static_cast<std::int64_t>(kept.size()))
                kept[static_cast<std::size_t>(at)] = in[i];
        }
    }
    void* midi = jack_port_get_buffer(midiIn, frames);
    const auto count = jack_midi_get_event_count(midi);
    for (std::uint32_t k = 0; k < count; ++k)
    {
        jack_midi_event_t event;
        const std::size_t slot = incomingCount.load();
        // Events over three bytes, such as long system exclusive messages, are dropped, as is
        // everything after the last slot is taken. MIDI isn't held back until recordFrom as audio
        // is.
        if (jack_midi_event_get(&event, midi, k) != 0 || event.size < 1 || event.size > 3 || slot >= incoming.size())
            continue;
        incoming[slot].frame = cycleStart + event.time;
        incoming[slot].size = static_cast<int>(event.size);
        for (std::size_t b = 0; b < 3; ++b)
            incoming[slot].bytes[b] = b < event.size ? event.buffer[b] : 0;
        incomingCount.store(slot + 1);
    }
    // Stored last, so a waiter that sees this frame also finds the cycle's audio and MIDI in
    // place.
    recordedUntil.store(cycleStart + frames);
}
} // namespace jacktest
