/*
 * Records MIDI clock from a running JACK graph, then replays it offline through a ClockRun and
 * measures the resulting tempo and steps against the recorded clock frames. The recorder has to
 * exist before the clock program, which is given its port name, and the connection has to stand
 * before the transport starts. The waits pump messages until the graph has got far enough, not for
 * a fixed time.
 */
#include "ChildProgram.h"
#include "JackTestClients.h"
#include "JackTestServer.h"
#include "JackTransportClient.h"
#include "sequencer/ClockRun.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using jacktest::ChildProgram;
using jacktest::JackTestClients;
using jacktest::JackTestServer;
using jacktest::TransportWatcher;

namespace
{
// A port that cannot be found counts as not connected yet, so the wait goes on.
bool connectedSoon(jack_client_t* client, const std::string& port)
{
    return tavrotest::pumpMessagesUntil([&] {
        const auto* found = jack_port_by_name(client, port.c_str());
        return found != nullptr && jack_port_connected(found) > 0;
    });
}

bool waitCycles(const TransportWatcher& watcher, std::size_t cycles)
{
    const auto until = watcher.cycles() + cycles;
    return tavrotest::pumpMessagesUntil([&] { return watcher.cycles() >= until; }, std::chrono::seconds(30));
}
} // namespace

// Debian's jack_midi_clock turns the JACK transport (with the test's own
// timebase master at 120 BPM) into MIDI clock; Tavro's follower, given the
// clock as it arrived, has the tempo within 0.1 BPM two beats after the
// start and places every sixteenth within a frame of its clock.
TEST(JackMidiClock, TheFollowerKeepsToJackMidiClock)
{
    constexpr double rate = 48000.0;
    JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    TransportWatcher watcher;
    ASSERT_TRUE(watcher.ok());
    ASSERT_TRUE(watcher.lead(120.0, 4, 4));
    JackTestClients clients(256);
    ASSERT_TRUE(clients.ok());
    ChildProgram clock("jack_midi_clock", {clients.recorderMidiPort()}, "jack_midi_clock-" + server.name() + ".log");
    ASSERT_TRUE(clock.started());
    ASSERT_TRUE(connectedSoon(watcher.handle(), clients.recorderMidiPort())) << "see " << clock.logFile();

    // Recording begins while the transport stands still, so that the Start message is caught.
    clients.start({}, clients.now());
    watcher.locate(0);
    ASSERT_TRUE(waitCycles(watcher, 10));
    watcher.start();
    // 600 cycles of 256 frames are 3.2 seconds: about 153 clocks and 25 sixteenths at 120 BPM,
    // enough for the minimum counts checked below.
    ASSERT_TRUE(waitCycles(watcher, 600));
    watcher.stop();
    ASSERT_TRUE(waitCycles(watcher, 20));

    std::vector<seqtest::ClockEvent> events;
    std::vector<std::int64_t> clockFrames;
    for (const auto& m : clients.receivedMidi())
    {
        events.push_back({m.frame, {m.bytes[0], m.bytes[1], m.bytes[2]}, m.size});
        if (m.bytes[0] == 0xF8)
            clockFrames.push_back(m.frame);
    }
    ASSERT_GT(clockFrames.size(), 120u) << "see " << clock.logFile();
    const auto start = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.bytes[0] == 0xFA; });
    ASSERT_NE(start, events.end()) << "a Start";
    // A clock before the Start would shift clockFrames against the step numbers.
    ASSERT_LE(start->frame, clockFrames.front());

    seqtest::ClockRun run;
    run.rate = rate;
    run.play(events, clockFrames.back() + 1);
    ASSERT_GT(run.tempoAfterClock.size(), 48u);
    double worstTempo = 0.0;
    // At 24 clocks to the beat, index 48 is two beats after the first clock.
    for (std::size_t k = 48; k < run.tempoAfterClock.size(); ++k)
        worstTempo = std::max(worstTempo, std::abs(run.tempoAfterClock[k] - 120.0));
    EXPECT_LT(worstTempo, 0.1);
    std::int64_t worstStep = 0;
    for (const auto& step : run.steps)
    {
        // Six clocks make a sixteenth, so step 4 belongs to clock 24. Steps beyond the last
        // recorded clock have nothing to be compared with.
        const auto clockIndex = static_cast<std::size_t>(6 * step.index);
        if (clockIndex >= clockFrames.size())
            continue;
        worstStep = std::max(worstStep, std::abs(step.frame - clockFrames[clockIndex]));
        EXPECT_LE(std::abs(step.frame - clockFrames[clockIndex]), 1) << "sixteenth " << step.index;
    }
    // Without this, a run that placed no steps would pass the loop above.
    EXPECT_GT(run.steps.size(), 20u);
    std::cout << "clock in from jack_midi_clock: tempo error from two beats on " << worstTempo
              << " BPM, steps off their clock at most " << worstStep << " frames" << std::endl;
}
