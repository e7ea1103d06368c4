#include "JackTestClients.h"
#include "JackTestServer.h"
#include "TavroOnJack.h"
#include "processor/ProcessorRig.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using jacktest::FramedMidi;
using jacktest::JackTestClients;
using jacktest::JackTestServer;
using jacktest::TavroOnJack;
using proctest::firstDifference;
using proctest::ProcessorRig;

namespace
{
constexpr double rate = 48000.0;
constexpr int snare = 1;
constexpr std::int64_t sixteenthAt120 = 6000;

FramedMidi message(std::int64_t frame, std::uint8_t status, std::uint8_t first, std::uint8_t second)
{
    FramedMidi m;
    m.frame = frame;
    m.bytes[0] = status;
    m.bytes[1] = first;
    m.bytes[2] = second;
    return m;
}

bool connect(jack_client_t* client, const std::string& from, const std::string& to)
{
    return jack_connect(client, from.c_str(), to.c_str()) == 0;
}

// Tavro on the test's server with the test's clients around it.
struct Graph
{
    explicit Graph(int period, std::int64_t recordFrames) : server(period), clients(recordFrames) {}

    // Connects sender -> Tavro -> recorder; false when anything is missing.
    bool wire()
    {
        auto* device = tavro->device();
        if (!server.ready() || !clients.ok() || device == nullptr)
            return false;
        auto* client = clients.client();
        const auto name = device->clientName().toStdString();
        return connect(client, clients.senderPort(), device->midiInputPortName().toStdString())
               && connect(client, name + ":out_1", clients.recorderAudioPort(0))
               && connect(client, name + ":out_2", clients.recorderAudioPort(1))
               && connect(client, device->midiOutputPortName().toStdString(), clients.recorderMidiPort());
    }

    JackTestServer server;
    std::unique_ptr<TavroOnJack> tavro = std::make_unique<TavroOnJack>();
    JackTestClients clients;
};

std::string joined(const std::vector<std::int64_t>& values)
{
    std::ostringstream text;
    for (std::size_t i = 0; i < values.size(); ++i)
        text << (i > 0 ? " " : "") << values[i];
    return text.str();
}

class JackPeriods : public ::testing::TestWithParam<int>
{};
} // namespace

INSTANTIATE_TEST_SUITE_P(Periods, JackPeriods, ::testing::Values(64, 256, 1024),
                         [](const auto& period) { return "period" + std::to_string(period.param); });

// A controller on midi_in: each note sounds on the frame it was sent, in the
// same JACK cycle. All sound off at the start frame makes the recording
// comparable, frame for frame, with an offline rendering of a fresh processor
// that gets the same notes at the same frames.
TEST_P(JackPeriods, NotesOnMidiInSoundOnTheirFrame)
{
    const int period = GetParam();
    const std::int64_t window = 48000;
    Graph graph(period, window);
    ASSERT_TRUE(graph.server.ready()) << "see " << graph.server.logFile();
    auto& tavro = *graph.tavro;
    ASSERT_NE(tavro.device(), nullptr) << "with a server running and nothing saved, JACK is chosen";
    EXPECT_EQ(tavro.devices().getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ(tavro.device()->getCurrentBufferSizeSamples(), period);
    ASSERT_TRUE(graph.wire());

    // Notes at frames on and around cycle edges, of noise-led voices whose
    // first engine frame is already loud (snare, rim shot, clap).
    const std::vector<std::int64_t> offsets = {
        0, 1, period - 1, period, period + 1, 3 * period + period / 2, 9001, 17000 + period - 1, 30000};
    const std::uint8_t notes[] = {37, 41, 42, 37, 41, 42, 37, 41, 42};

    const std::int64_t start = graph.clients.now() + 24000;
    std::vector<FramedMidi> messages = {message(start, 0xB0, 120, 0)};
    for (std::size_t k = 0; k < offsets.size(); ++k)
        messages.push_back(message(start + offsets[k], 0x99, notes[k], static_cast<std::uint8_t>(60 + 7 * k)));

    tavro.allocations().arm(true);
    graph.clients.start(messages, start);
    ASSERT_TRUE(graph.clients.waitUntil(start + window, 60.0));
    tavro.allocations().arm(false);
    EXPECT_EQ(graph.clients.missedMessages(), 0);

    // Offline: the same notes from a fresh processor, one more at a time.
    std::vector<float> previous(static_cast<std::size_t>(window), 0.0f);
    std::vector<std::int64_t> lags;
    const int latency = tavro.processor().getLatencySamples();
    for (std::size_t k = 0; k < offsets.size(); ++k)
    {
        std::vector<proctest::TimedMidi> played;
        for (std::size_t j = 0; j <= k; ++j)
            played.push_back(proctest::noteOn(offsets[j], 10, notes[j], 60 + 7 * static_cast<int>(j)));
        ProcessorRig reference(rate, 2, 512);
        reference.render(window, played);

        // Where this note starts in the recording: the first frame that
        // differs from the rendering without it.
        const auto onset = firstDifference(graph.clients.left(), previous);
        lags.push_back(onset - offsets[k]);
        EXPECT_GE(onset, offsets[k]) << "note " << k;
        EXPECT_LE(onset, offsets[k] + latency) << "note " << k;
        previous = reference.left;
        if (k + 1 == offsets.size())
        {
            EXPECT_EQ(firstDifference(graph.clients.left(), reference.left), -1) << "the whole recording";
            EXPECT_EQ(firstDifference(graph.clients.right(), reference.right), -1);
        }
    }
    std::cout << "jack: period " << period << ": onset after the note's frame, in frames: " << joined(lags)
              << " (latency reported: " << latency << ")" << std::endl;

    EXPECT_EQ(tavro.allocations().allocations(), 0);
    EXPECT_GT(tavro.allocations().cycles(), window / period / 2);
}

// The sequencer on midi_out: one note-on for every step, on the frame where
// the step's sound starts in the recording, and its note-off a sixteenth
// later. All sound off at the start frame restarts the sequencer there.
TEST_P(JackPeriods, SequencerStepsLeaveOnMidiOutWithTheirSound)
{
    const int period = GetParam();
    constexpr int steps = 8;
    const std::int64_t window = steps * sixteenthAt120 + 3000;
    Graph graph(period, window);
    ASSERT_TRUE(graph.server.ready()) << "see " << graph.server.logFile();
    auto& tavro = *graph.tavro;
    ASSERT_TRUE(graph.wire());
    tavro.processor().setMidiOutput(true);
    tavro.processor().editPattern([](marrow::Pattern& p) { p.steps[snare] = (1u << steps) - 1; });
    tavro.processor().editSettings([](marrow::SequencerSettings& s) { s.bpm = 120.0; });
    tavro.processor().play();

    const std::int64_t start = graph.clients.now() + 24000;
    tavro.allocations().arm(true);
    graph.clients.start({message(start, 0xB0, 120, 0)}, start);
    ASSERT_TRUE(graph.clients.waitUntil(start + window, 60.0));
    tavro.allocations().arm(false);
    EXPECT_EQ(graph.clients.missedMessages(), 0);

    std::vector<FramedMidi> ons, offs;
    for (const auto& m : graph.clients.receivedMidi())
        if (m.frame >= start && m.frame < start + window)
            ((m.bytes[0] & 0xF0) == 0x90 ? ons : offs).push_back(m);
    ASSERT_EQ(ons.size(), static_cast<std::size_t>(steps)) << "one note-on for every step";

    std::vector<float> previous(static_cast<std::size_t>(window), 0.0f);
    std::vector<std::int64_t> distances;
    for (int k = 0; k < steps; ++k)
    {
        // The step's sound in the recording starts where it first differs
        // from an offline rendering of the steps before it.
        const auto onset = firstDifference(graph.clients.left(), previous);
        const auto note = ons[static_cast<std::size_t>(k)];
        distances.push_back(note.frame - start - onset);
        EXPECT_LE(std::abs(note.frame - start - onset), 1) << "step " << k;
        EXPECT_EQ(note.bytes[0], 0x99);
        EXPECT_EQ(note.bytes[1], 37);
        EXPECT_EQ(note.bytes[2], marrow::defaultVelocity);

        ProcessorRig reference(rate, 2, 512);
        reference.playSteps(snare, (2ull << k) - 1);
        reference.render(window);
        previous = reference.left;
    }
    EXPECT_EQ(firstDifference(graph.clients.left(), previous), -1) << "the whole recording";
    // Each note ends a sixteenth later, or where it starts again if that is
    // a frame sooner.
    for (std::size_t k = 0; k < ons.size(); ++k)
    {
        auto end = ons[k].frame + sixteenthAt120;
        if (k + 1 < ons.size())
            end = std::min(end, ons[k + 1].frame);
        const bool ended = std::any_of(offs.begin(), offs.end(), [&](const FramedMidi& m) {
            return m.frame == end && m.bytes[0] == 0x89 && m.bytes[1] == 37;
        });
        EXPECT_TRUE(ended || end >= start + window) << "note-off " << k;
    }
    std::cout << "jack: period " << period << ": note-on frame minus sound onset, in frames: " << joined(distances)
              << std::endl;

    EXPECT_EQ(tavro.allocations().allocations(), 0);
    EXPECT_GT(tavro.allocations().cycles(), window / period / 2);
}

TEST(JackDevice, ASavedJackSetupOpensTavrosJackDevice)
{
    JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    const auto saved = juce::parseXML(
        R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="" audioDeviceRate="44100.0" audioDeviceBufferSize="512"/>)");
    TavroOnJack tavro(saved.get());
    auto* device = tavro.device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getName(), "system");
    EXPECT_EQ(device->getCurrentSampleRate(), rate) << "the server's rate, whatever was saved";
    EXPECT_EQ(device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ(device->clientName(), "Tavro");
    EXPECT_EQ(device->midiInputPortName(), "Tavro:midi_in");
    EXPECT_EQ(device->midiOutputPortName(), "Tavro:midi_out");
    EXPECT_EQ(tavro.processor().getSampleRate(), rate);
}

TEST(JackDevice, WithoutAServerNoJackDeviceOpens)
{
    // A server name nothing runs under.
    setenv("JACK_DEFAULT_SERVER", ("tavro-test-none-" + std::to_string(getpid())).c_str(), 1);
    TavroOnJack tavro;
    EXPECT_EQ(tavro.device(), nullptr);
    EXPECT_NE(tavro.devices().getCurrentAudioDeviceType(), "JACK");
}

// What the settings dialog needs: the MIDI ports, other clients' MIDI ports
// and the connections between them.
TEST(JackDevice, MidiPortsCanBeListedAndConnected)
{
    JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    TavroOnJack tavro;
    JackTestClients clients(256);
    auto* device = tavro.device();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(clients.ok());

    EXPECT_TRUE(device->midiSources().contains(clients.senderPort().c_str()));
    EXPECT_FALSE(device->midiSources().contains(device->midiOutputPortName())) << "not its own port";
    EXPECT_TRUE(device->midiDestinations().contains(clients.recorderMidiPort().c_str()));
    EXPECT_TRUE(device->midiInputConnections().isEmpty()) << "MIDI is left for the user to connect";

    EXPECT_TRUE(device->connectMidiInput(clients.senderPort(), true));
    EXPECT_TRUE(device->connectMidiInput(clients.senderPort(), true)) << "connected already";
    EXPECT_TRUE(device->connectMidiOutput(clients.recorderMidiPort(), true));
    // The server shows a new connection from its next cycle on, which a
    // loaded machine may delay.
    const auto shows = [](auto list, const juce::StringArray& expected) {
        return tavrotest::pumpMessagesUntil([&] { return list() == expected; });
    };
    EXPECT_TRUE(shows([&] { return device->midiInputConnections(); }, {clients.senderPort().c_str()}))
        << device->midiInputConnections().joinIntoString(", ");
    EXPECT_TRUE(shows([&] { return device->midiOutputConnections(); }, {clients.recorderMidiPort().c_str()}))
        << device->midiOutputConnections().joinIntoString(", ");
    EXPECT_FALSE(device->connectMidiInput("nobody:nothing", true));

    EXPECT_TRUE(device->connectMidiInput(clients.senderPort(), false));
    EXPECT_TRUE(shows([&] { return device->midiInputConnections(); }, {}))
        << device->midiInputConnections().joinIntoString(", ");
}

// A JACK server that stops takes Tavro's device with it; the device manager
// closes it and falls back to what else there is (nothing here).
TEST(JackDevice, TheServerGoingAwayClosesTheDevice)
{
    JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    TavroOnJack tavro;
    ASSERT_NE(tavro.device(), nullptr);
    server.stop();
    EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] { return tavro.device() == nullptr; }));
}

// Another JACK client changes the period: Tavro's callback restarts, so the
// host prepares the processor for the new block size.
TEST(JackDevice, APeriodChangeRestartsTheCallback)
{
    JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    TavroOnJack tavro;
    auto* device = tavro.device();
    ASSERT_NE(device, nullptr);
    JackTestClients clients(256);
    ASSERT_TRUE(clients.ok());
    ASSERT_EQ(tavro.processor().getBlockSize(), 256);

    ASSERT_EQ(jack_set_buffer_size(clients.client(), 512), 0);
    EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] { return tavro.processor().getBlockSize() == 512; }));
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), 512);
    EXPECT_TRUE(device->isPlaying());
}
