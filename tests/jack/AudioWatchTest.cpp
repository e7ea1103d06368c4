#include "JackTestServer.h"
#include "TavroOnJack.h"
#include "support/MessagePump.h"

#include "app/AudioWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

using jacktest::JackTestServer;
using jacktest::TavroOnJack;
using Output = marrow::AudioWatch::Output;

// The JACK server goes away while Tavro plays: the output is lost, the
// sequencer stops (once), and when the server comes back under its name
// Tavro opens it again by itself, as the same client with its ports.
TEST(AudioWatch, AServerThatGoesAwayIsLostAndFoundAgain)
{
    JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    TavroOnJack tavro;
    ASSERT_NE(tavro.device(), nullptr);
    int lostCalls = 0;
    marrow::AudioWatch watch(tavro.devices(), [&] {
        ++lostCalls;
        tavro.processor().stop();
    });
    EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] { return watch.output() == Output::running; }));
    tavro.processor().play();

    server.stop();
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return watch.output() == Output::lost && lostCalls == 1; },
                                             std::chrono::seconds(10)))
        << "output " << static_cast<int>(watch.output()) << ", lost " << lostCalls;
    EXPECT_FALSE(tavro.processor().sequencerCopy().settings.playRequest) << "the sequencer stopped";
    // Looked at again and again while the server is away: still one notice.
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(2500));
    EXPECT_EQ(watch.output(), Output::lost);
    EXPECT_EQ(lostCalls, 1);

    ASSERT_TRUE(server.restart()) << "see " << server.logFile();
    ASSERT_TRUE(
        tavrotest::pumpMessagesUntil([&] { return watch.output() == Output::running; }, std::chrono::seconds(15)))
        << "Tavro did not open the server again";
    ASSERT_NE(tavro.device(), nullptr);
    EXPECT_EQ(tavro.device()->clientName(), "Tavro") << "the same client, not a second one";
    EXPECT_EQ(tavro.devices().getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ(lostCalls, 1);
    EXPECT_FALSE(tavro.processor().sequencerCopy().settings.playRequest) << "nothing starts by itself";
}

// No server and nothing else open: none, not lost, and nothing is looked for.
TEST(AudioWatch, NoDeviceAtAllIsNone)
{
    ::setenv("JACK_DEFAULT_SERVER", ("tavro-none-" + std::to_string(::getpid())).c_str(), 1);
    juce::AudioDeviceManager devices;
    int lostCalls = 0;
    marrow::AudioWatch watch(devices, [&] { ++lostCalls; });
    watch.look();
    EXPECT_EQ(watch.output(), Output::none);
    EXPECT_EQ(lostCalls, 0);
}
