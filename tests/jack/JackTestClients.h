#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace jacktest
{
// A MIDI message with its frame on the server's frame clock.
struct FramedMidi
{
    std::int64_t frame = 0;
    std::uint8_t bytes[3] = {0, 0, 0};
    int size = 3; // 1 for a real-time message such as a clock
};

// The test's own side of the JACK graph: a sender that plays MIDI messages
// on a MIDI output port at exact frames of the server's clock, and a
// recorder that keeps two audio inputs and a MIDI input frame by frame.
// Tavro sits between them (sender -> Tavro -> recorder), so in every cycle
// JACK runs the sender first and the recorder last, and all three see the
// same cycle.
//
// Both process callbacks only copy into storage sized before the clients
// start.
class JackTestClients
{
public:
    // `recordFrames`: how much audio the recorder keeps from its start.
    explicit JackTestClients(std::int64_t recordFrames);
    ~JackTestClients();

    bool ok() const noexcept { return sender != nullptr && recorder != nullptr; }
    std::string senderPort() const;
    std::string recorderAudioPort(int channel) const; // 0 or 1
    std::string recorderMidiPort() const;
    jack_client_t* client() const noexcept { return sender; }

    // The server's frame clock now (an estimate between cycles).
    std::int64_t now() const;

    // Sends `messages` (sorted by frame, all in the future) and records from
    // `recordStart` on. Call once, before waiting.
    void start(std::vector<FramedMidi> messages, std::int64_t recordStart);

    // Waits until the recorder has passed frame `until`; false after a timeout.
    bool waitUntil(std::int64_t until, double timeoutSeconds) const;

    // What the recorder kept: audio from recordStart, MIDI with server frames.
    const std::vector<float>& left() const noexcept { return audio[0]; }
    const std::vector<float>& right() const noexcept { return audio[1]; }
    std::vector<FramedMidi> receivedMidi() const;
    // Messages the sender could not place in their cycle (none expected).
    int missedMessages() const noexcept { return missed.load(); }
    int senderCycles() const noexcept { return sendCycles.load(); }

private:
    static int sendEntry(jack_nframes_t frames, void* self);
    static int recordEntry(jack_nframes_t frames, void* self);
    void send(jack_nframes_t frames);
    void record(jack_nframes_t frames);

    jack_client_t* sender = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_port_t* audioIn[2] = {nullptr, nullptr};
    jack_port_t* midiIn = nullptr;

    std::vector<FramedMidi> outgoing;
    std::size_t nextOutgoing = 0;
    std::atomic<bool> sending{false};
    std::atomic<int> missed{0};
    std::atomic<int> sendCycles{0};

    std::int64_t recordFrom = 0;
    std::array<std::vector<float>, 2> audio;
    static constexpr std::size_t midiCapacity = 4096;
    std::vector<FramedMidi> incoming;
    std::atomic<std::size_t> incomingCount{0};
    std::atomic<bool> recording{false};
    std::atomic<std::int64_t> recordedUntil{0};
};
} // namespace jacktest
