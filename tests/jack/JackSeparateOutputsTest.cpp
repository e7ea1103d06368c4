/*
 * Runs Tavro against a JACK test server and compares what two recording clients hear with offline
 * renders of the same beat. One recorder takes the main outputs, the other the bass drum's own
 * pair, and both count from one server frame on which an all sound off message reaches Tavro. That
 * shared frame lets live and offline audio be compared sample by sample, so ports must be
 * connected and recorders started before it arrives.
 */
#include "JackTestClients.h"
#include "JackTestServer.h"
#include "TavroOnJack.h"
#include "processor/ProcessorRig.h"
#include "support/MessagePump.h"

#include "app/JackInstrumentPorts.h"
#include "catalogue/InstrumentTable.h"

#include <gtest/gtest.h>

#include <atomic>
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
constexpr int bd = 0;
constexpr int sd = 1;
constexpr int chh = 8; // engine slots

// A JACK client of the test's own with two audio inputs, recording from a
// server frame on, like JackTestClients' recorder (which Tavro's main pair
// goes to).
class PairRecorder
{
public:
    // Both buffers get their full size before activation, so the process callback only writes into
    // them and never allocates. If the client can't be opened, `client` stays null and connect()
    // returns false.
    explicit PairRecorder(std::int64_t frames)
    {
        recorded[0].assign(static_cast<std::size_t>(frames), 0.0f);
        recorded[1].assign(static_cast<std::size_t>(frames), 0.0f);
        jack_status_t status{};
        client = jack_client_open("tavro-test-pair", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        inputs[0] = jack_port_register(client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        inputs[1] = jack_port_register(client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, processEntry, this);
        jack_activate(client);
    }
    ~PairRecorder()
    {
        if (client != nullptr)
        {
            // Deactivating first ends the callbacks, which write into `recorded`, before the
            // client and the buffers go.
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
    bool connect(const std::string& left, const std::string& right)
    {
        // The inputs' names are asked of JACK, since the server may give the client another name
        // than the one requested.
        return client != nullptr && jack_connect(client, left.c_str(), jack_port_name(inputs[0])) == 0
               && jack_connect(client, right.c_str(), jack_port_name(inputs[1])) == 0;
    }
    // Call this before `frame` comes round: samples from cycles already past are not fetched later
    // and stay 0.
    void start(std::int64_t frame) { from.store(frame); }
    const std::vector<float>& left() const { return recorded[0]; }
    const std::vector<float>& right() const { return recorded[1]; }

private:
    static int processEntry(jack_nframes_t frames, void* self)
    {
        static_cast<PairRecorder*>(self)->process(frames);
        return 0;
    }
    void process(jack_nframes_t frames)
    {
        const std::int64_t start = from.load();
        if (start < 0)
            return;
        // The server frame on which this cycle begins, so a sample's place doesn't depend on how
        // cycles fall around the start. With start 1000 and a cycle beginning at 768, i = 232
        // gives index 0.
        const auto first = static_cast<std::int64_t>(jack_last_frame_time(client));
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(inputs[channel], frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
            {
                const std::int64_t at = first + static_cast<std::int64_t>(i) - start;
                // Samples before the start or past the window are dropped, so the callback can run
                // on after the recording is full.
                if (at >= 0 && at < static_cast<std::int64_t>(recorded[channel].size()))
                    recorded[channel][static_cast<std::size_t>(at)] = in[i];
            }
        }
    }

    jack_client_t* client = nullptr;
    jack_port_t* inputs[2]{};
    std::array<std::vector<float>, 2> recorded;
    // Set by the test's thread and read by JACK's; negative means that no recording has been asked
    // for.
    std::atomic<std::int64_t> from{-1};
};

bool portExists(jack_client_t* client, const std::string& name)
{
    return jack_port_by_name(client, name.c_str()) != nullptr;
}

// A bar of bass drum, snare and closed hat with no sends, so that nothing of
// an instrument that plays apart stays in the main mix.
void beat(marrow::OrvikProcessor& processor, std::uint64_t bassDrum, std::uint64_t snare, std::uint64_t hats)
{
    for (const char* send : {"bd_c_rev", "bd_c_dly", "sd_c_rev", "sd_c_dly", "chh_rev", "chh_dly"})
        if (auto* parameter = processor.parameters().getParameter(send))
            parameter->setValueNotifyingHost(0.0f);
    processor.editPattern([=](marrow::Pattern& p) {
        p.steps[bd] = bassDrum;
        p.steps[sd] = snare;
        p.steps[chh] = hats;
    });
    // Playing comes last, so the first step already has the new pattern and the sends at zero.
    processor.play();
}

// The reference for one side of the main output: the same beat on a fresh processor without JACK.
// A mask of 0 leaves that instrument out.
std::vector<float> offline(std::uint64_t bassDrum, std::uint64_t snare, std::uint64_t hats, std::int64_t frames,
                           bool rightSide = false)
{
    ProcessorRig rig(48000.0, 2, 512);
    beat(*rig, bassDrum, snare, hats);
    rig.render(frames);
    return rightSide ? rig.right : rig.left;
}
} // namespace

// With separate outputs on, the program's JACK client gets a stereo pair per
// instrument named after it. A pair that is connected carries its instrument
// alone (the same on both sides, as the main output plays it alone), and
// that instrument leaves the main mix; an instrument whose pair nobody
// listens to stays in the main mix. Switched off, the pairs go.
TEST(JackSeparateOutputs, EachConnectedPairCarriesItsInstrumentOnly)
{
    constexpr std::int64_t window = 48000;
    JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    TavroOnJack tavro;
    ASSERT_NE(tavro.device(), nullptr);
    JackTestClients clients(window);
    ASSERT_TRUE(clients.ok());
    PairRecorder pair(window);
    auto* probe = clients.client();
    const auto name = tavro.device()->clientName().toStdString();

    EXPECT_FALSE(portExists(probe, name + ":BD_1")) << "no pairs while separate outputs are off";
    ASSERT_TRUE(tavro.processor().setSwitch(marrow::OrvikProcessor::SetupSwitch::separateOutputs, true));
    // Polling for the last port lets the loop below check each of them once, without waiting.
    const auto last =
        name + ":" + marrow::JackInstrumentPorts::portName(marrow::JackInstrumentPorts::portCount - 1).toStdString();
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return portExists(probe, last); })) << "the pairs did not appear";
    for (int k = 0; k < marrow::JackInstrumentPorts::portCount; ++k)
        EXPECT_TRUE(portExists(probe, name + ":" + marrow::JackInstrumentPorts::portName(k).toStdString())) << k;

    ASSERT_EQ(jack_connect(probe, (name + ":out_1").c_str(), clients.recorderAudioPort(0).c_str()), 0);
    ASSERT_EQ(jack_connect(probe, (name + ":out_2").c_str(), clients.recorderAudioPort(1).c_str()), 0);
    ASSERT_EQ(jack_connect(probe, clients.senderPort().c_str(), tavro.device()->midiInputPortName().toRawUTF8()), 0);
    ASSERT_TRUE(pair.connect(name + ":BD_1", name + ":BD_2"));
    // The device looks at its pairs' connections four times a second.
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(600));

    // Each bit is a sixteenth: 0x1111 sets bits 0, 4, 8 and 12, 0x1010 bits 4 and 12, 0x5555 every
    // even one.
    beat(tavro.processor(), 0x1111, 0x1010, 0x5555);
    // Half a second ahead at 48000 Hz, time enough to start both recorders and queue the message.
    const std::int64_t start = clients.now() + 24000;
    // Controller 120 on the first channel, all sound off, restarts the sequencer on this frame, so
    // the recording begins where an offline render does.
    FramedMidi allSoundOff;
    allSoundOff.frame = start;
    allSoundOff.bytes[0] = 0xB0;
    allSoundOff.bytes[1] = 120;
    pair.start(start);
    tavro.allocations().arm(true);
    clients.start({allSoundOff}, start);
    ASSERT_TRUE(clients.waitUntil(start + window, 60.0));
    tavro.allocations().arm(false);
    EXPECT_EQ(tavro.allocations().allocations(), 0) << "nothing allocated on the JACK thread";
    // 48000 / 256 / 2 is 93 in whole numbers: more cycles than that must have been counted, or
    // finding no allocations would prove little.
    EXPECT_GT(tavro.allocations().cycles(), window / 256 / 2);

    const auto bassDrumAlone = offline(0x1111, 0, 0, window);
    // Guards the comparisons below, which two silent signals would pass as well.
    EXPECT_GT(proctest::peakOf(bassDrumAlone), 0.1f);
    EXPECT_EQ(firstDifference(pair.left(), bassDrumAlone), -1) << "BD_1 is the bass drum alone";
    EXPECT_EQ(firstDifference(pair.right(), bassDrumAlone), -1) << "BD_2 too";
    EXPECT_EQ(firstDifference(clients.left(), offline(0, 0x1010, 0x5555, window)), -1)
        << "the main pair has the rest, the snare with its pair unconnected among it";
    // The right side has its own reference, as the main mix need not be the same on both sides.
    EXPECT_EQ(firstDifference(clients.right(), offline(0, 0x1010, 0x5555, window, true)), -1);

    ASSERT_TRUE(tavro.processor().setSwitch(marrow::OrvikProcessor::SetupSwitch::separateOutputs, false));
    EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] { return !portExists(probe, name + ":BD_1"); }))
        << "the pairs went with the switch";
    EXPECT_TRUE(portExists(probe, name + ":out_1"));
}
