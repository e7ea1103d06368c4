#include "JackTestClients.h"
#include "JackTestServer.h"
#include "TavroOnJack.h"
#include "processor/ProcessorRig.h"
#include "support/PlainBeat.h"

#include "processor/FactoryKits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using jacktest::FramedMidi;
using jacktest::JackTestClients;
using jacktest::JackTestServer;
using jacktest::TavroOnJack;
using proctest::firstDifference;
using proctest::ProcessorRig;

namespace
{
constexpr double rate = 48000.0;
constexpr int period = 256;
constexpr std::int64_t bar = 96000; // at 120 BPM
const float ceiling = std::pow(10.0f, -0.3f / 20.0f);

struct Recording
{
    std::vector<float> left;
    std::vector<float> right;
};

// One bar and a half of the plain beat on a factory kit, recorded from
// Tavro's JACK outputs, from an all sound off that restarts the sequencer.
Recording recordPlainBeat(int kit, bool limiter, std::string& failure)
{
    const std::int64_t window = bar + bar / 2;
    JackTestServer server(period);
    TavroOnJack tavro;
    JackTestClients clients(window);
    auto* device = tavro.device();
    if (!server.ready() || !clients.ok() || device == nullptr)
    {
        failure = "no JACK graph; see " + server.logFile();
        return {};
    }
    const auto name = device->clientName().toStdString();
    for (int channel = 0; channel < 2; ++channel)
        if (jack_connect(clients.client(), (name + ":out_" + std::to_string(channel + 1)).c_str(),
                         clients.recorderAudioPort(channel).c_str())
            != 0)
        {
            failure = "cannot connect Tavro's outputs";
            return {};
        }
    jack_connect(clients.client(), clients.senderPort().c_str(), device->midiInputPortName().toRawUTF8());

    tavro.processor().setLimiter(limiter);
    plainbeat::load(tavro.processor(), kit);
    const std::int64_t start = clients.now() + 24000;
    FramedMidi allSoundOff;
    allSoundOff.frame = start;
    allSoundOff.bytes[0] = 0xB0;
    allSoundOff.bytes[1] = 120;
    clients.start({allSoundOff}, start);
    if (!clients.waitUntil(start + window, 60.0))
    {
        failure = "the recording did not finish";
        return {};
    }
    return {clients.left(), clients.right()};
}
} // namespace

// A plain beat on every factory kit as a JACK user hears it: with the
// limiter no sample is above -0.3 dBFS; without it the recording is what
// the processor renders offline without it, frame for frame (and that is
// what Tavro played before it had a limiter: OutputLimiterInTheProcessor).
TEST(JackLimiter, FactoryKitsStayUnderTheCeilingAndSoundAsBeforeWithoutIt)
{
    for (int kit = 0; kit < marrow::factoryKitCount(); ++kit)
    {
        SCOPED_TRACE(std::string(marrow::factoryKitName(kit)));
        std::string failure;
        const auto limited = recordPlainBeat(kit, true, failure);
        ASSERT_EQ(failure, "");
        EXPECT_LE(proctest::peakOf(limited.left), ceiling);
        EXPECT_LE(proctest::peakOf(limited.right), ceiling);

        const auto direct = recordPlainBeat(kit, false, failure);
        ASSERT_EQ(failure, "");
        ProcessorRig reference(rate, 2, 512);
        reference->setLimiter(false);
        plainbeat::load(*reference, kit);
        reference.render(static_cast<std::int64_t>(direct.left.size()));
        EXPECT_EQ(firstDifference(direct.left, reference.left), -1);
        EXPECT_EQ(firstDifference(direct.right, reference.right), -1);
        EXPECT_GT(proctest::peakOf(direct.left), 0.1f) << "the beat plays";
    }
}
