#pragma once

#include "app/JackInstrumentPorts.h"
#include "app/JackServer.h"
#include "processor/DeviceMidi.h"
#include "processor/DeviceTransport.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace marrow
{
// What a JACK device is made from: the peers it connects to (the device
// names of the JACK device type), the server's figures at the last scan and
// the MIDI link it shares with the processor.
struct JackDeviceSettings
{
    juce::String clientName = "Tavro";
    juce::String outputPeer; // the client Tavro plays into ("system"), may be empty
    juce::String inputPeer;  // the client Tavro records from, may be empty
    juce::StringArray outputPeerPorts;
    juce::StringArray inputPeerPorts;
    double sampleRate = 0.0;
    int bufferSize = 0;
    std::shared_ptr<DeviceMidiLink> midi;
    std::shared_ptr<DeviceTransportLink> transport;
    // The processor's separate outputs as the client's own ports
    // (JackInstrumentPorts.h); may be empty.
    std::shared_ptr<DeviceOutputLink> outputs;
    // Called on the message thread when the server has gone away.
    std::function<void()> serverGone;
};

// Tavro's JACK audio device: a JACK client with an audio port for each
// enabled channel (out_1, out_2, ... and in_1, ...) connected to the chosen
// peer's ports, and the MIDI ports midi_in and midi_out. The MIDI of each
// JACK cycle reaches the processor in that cycle at its frames through the
// DeviceMidiLink, and the processor's MIDI output leaves on midi_out at its
// frames. With the processor's separate outputs on, the client also has a
// stereo pair of ports per instrument (JackInstrumentPorts).
//
// JACK transport: every cycle the device reads the transport at the cycle's
// first frame and hands it to the processor through the DeviceTransportLink;
// after the callback it carries out what the processor asked (start, stop,
// rewind). While the link asks Tavro to lead and no other client is the
// timebase master, Tavro is: after each cycle it publishes, for the next,
// bars, beats and ticks in 4/4 at the link's tempo, counted on from the
// previous cycle (a locate starts the count afresh from the transport frame
// at that tempo). Taking and giving up the role happens on the message
// thread (the device's timer), as JACK requires.
//
// The client exists only while the device is open. The JACK process thread
// runs the audio callback; it never allocates, locks or waits: the callback
// is swapped through an atomic pointer and a busy flag that start and stop
// wait on. The server's sample rate and period are the only ones offered.
class JackAudioDevice final : public juce::AudioIODevice, private juce::Timer
{
public:
    static constexpr const char* typeName = "JACK";
    static constexpr const char* midiInputPort = "midi_in";
    static constexpr const char* midiOutputPort = "midi_out";
    // Incoming MIDI messages handed on per cycle; more are dropped.
    static constexpr int maximumMidiEvents = 1024;

    explicit JackAudioDevice(JackDeviceSettings settings);
    ~JackAudioDevice() override;

    // The device of `manager` when it is a Tavro JACK device, else nullptr.
    static JackAudioDevice* currentOf(juce::AudioDeviceManager& manager);

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                      int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return client != nullptr; }
    void start(juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return lastError; }

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override { return xruns.load(std::memory_order_relaxed); }

    // MIDI ports, for the settings dialog (message thread). Names are full
    // JACK port names ("Tavro:midi_in"); empty while the device is closed.
    juce::String clientName() const;
    juce::String midiInputPortName() const;
    juce::String midiOutputPortName() const;
    // Other clients' MIDI ports that can feed midi_in / listen to midi_out.
    juce::StringArray midiSources() const;
    juce::StringArray midiDestinations() const;
    // Ports now connected to midi_in / midi_out.
    juce::StringArray midiInputConnections() const;
    juce::StringArray midiOutputConnections() const;
    // Connects (or disconnects) another client's port to midi_in or midi_out;
    // true when the graph now is as asked.
    bool connectMidiInput(const juce::String& source, bool connect);
    bool connectMidiOutput(const juce::String& destination, bool connect);

    const juce::String& outputPeer() const noexcept { return settings.outputPeer; }
    const juce::String& inputPeer() const noexcept { return settings.inputPeer; }

private:
    // Writes the processor's MIDI into midi_out's buffer of the current cycle.
    struct MidiPortWriter final : DeviceMidiWriter
    {
        void* buffer = nullptr;
        int frames = 0;
        bool write(int frame, const std::uint8_t* data, int size) noexcept override;
    };

    bool registerPorts(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels);
    bool connectPeers();
    // The longest latency JACK reports for one of `ports` in `mode`; 0
    // without a server.
    int portLatency(const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const;
    void releaseClient();
    void swapCallback(juce::AudioIODeviceCallback* next);
    void timerCallback() override;
    int process(int frames) noexcept;
    void readTransport(int frames) noexcept;
    void carryOutTransportRequest() noexcept;
    void updateLeading();
    void timebase(jack_transport_state_t state, jack_nframes_t frames, jack_position_t* position,
                  bool newPosition) noexcept;

    static int processEntry(jack_nframes_t frames, void* device) noexcept;
    static int xrunEntry(void* device) noexcept;
    static int bufferSizeEntry(jack_nframes_t frames, void* device) noexcept;
    static void shutdownEntry(jack_status_t, const char*, void* device) noexcept;
    static void timebaseEntry(jack_transport_state_t state, jack_nframes_t frames, jack_position_t* position,
                              int newPosition, void* device) noexcept;

    JackDeviceSettings settings;
    JackInstrumentPorts instrumentPorts{settings.outputs};
    jack_client_t* client = nullptr;
    juce::String lastError;
    juce::BigInteger activeInputs, activeOutputs;
    double openRate = 0.0;

    // Ports and the per-cycle pointers, sized at open.
    std::vector<jack_port_t*> inputPorts, outputPorts;
    std::vector<int> inputPeerIndex, outputPeerIndex; // the peer port each one connects to
    std::vector<const float*> inputBuffers;
    std::vector<float*> outputBuffers;
    jack_port_t* midiIn = nullptr;
    jack_port_t* midiOut = nullptr;
    std::array<DeviceMidiEvent, maximumMidiEvents> incoming{};
    MidiPortWriter midiWriter;

    std::atomic<juce::AudioIODeviceCallback*> callback{nullptr};
    std::atomic<bool> inCallback{false};
    std::atomic<int> xruns{0};
    std::atomic<int> period{0};
    std::atomic<bool> periodChanged{false};
    std::atomic<bool> serverShutDown{false};
    bool serverGoneReported = false;

    // Timebase master (message thread: whether Tavro holds the role; the
    // JACK thread: the count it publishes).
    bool leading = false;
    std::atomic<std::uint64_t> timebaseCalls{0};
    std::atomic<bool> transportRolling{false};
    std::uint64_t timebaseCallsSeen = 0;
    bool rollingAtLastLook = false;
    std::atomic<bool> recount{true}; // the next timebase call counts afresh
    bool counted = false;
    jack_nframes_t countedFrame = 0;
    double countedPpq = 0.0;
    double countedBpm = 120.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JackAudioDevice)
};
} // namespace marrow
