#include "ChildProgram.h"
#include "JackTestClients.h"
#include "JackTestServer.h"
#include "JackTransportClient.h"
#include "TavroOnJack.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using jacktest::ChildProgram;
using jacktest::FramedMidi;
using jacktest::JackTestClients;
using jacktest::JackTestServer;
using jacktest::TavroOnJack;
using jacktest::TransportWatcher;

// The program's sync on a JACK dummy server, end to end through Tavro's
// processor: the clock it sends on midi_out, the clock it follows on
// midi_in (from a client of the test's own and from Debian's
// jack_midi_clock) sent on again, and Tavro leading JACK's transport.

namespace
{
constexpr double rate = 48000.0;

bool connect(jack_client_t* client, const std::string& from, const std::string& to)
{
    return jack_connect(client, from.c_str(), to.c_str()) == 0;
}

// Tavro between the test's sender and recorder: sender -> midi_in,
// midi_out -> recorder.
struct SyncGraph
{
    explicit SyncGraph(std::int64_t recordFrames) : server(256), clients(recordFrames) {}

    bool wire()
    {
        auto* device = tavro->device();
        if (!server.ready() || !clients.ok() || device == nullptr)
            return false;
        auto* client = clients.client();
        return connect(client, clients.senderPort(), device->midiInputPortName().toStdString())
               && connect(client, device->midiOutputPortName().toStdString(), clients.recorderMidiPort());
    }

    JackTestServer server;
    std::unique_ptr<TavroOnJack> tavro = std::make_unique<TavroOnJack>();
    JackTestClients clients;
};

std::vector<std::int64_t> framesOf(const std::vector<FramedMidi>& messages, std::uint8_t status, std::int64_t from)
{
    std::vector<std::int64_t> frames;
    for (const auto& m : messages)
        if (m.bytes[0] == status && m.frame >= from)
            frames.push_back(m.frame);
    return frames;
}

FramedMidi realtime(std::int64_t frame, std::uint8_t status)
{
    FramedMidi m;
    m.frame = frame;
    m.bytes[0] = status;
    m.size = 1;
    return m;
}
} // namespace

// Tavro's own transport at 120 BPM with Send MIDI clock on: all sound off
// restarts the sequencer on a frame of the test's choosing; Stop and Start
// go out on that frame, then clock k lies exactly k * 1000 frames later (24
// a beat), and every sixteenth's note-on sounds with its clock.
TEST(JackSync, TheClockLeavesOnTheFramesItsTempoGives)
{
    SyncGraph graph(256);
    ASSERT_TRUE(graph.server.ready()) << "see " << graph.server.logFile();
    ASSERT_TRUE(graph.wire());
    auto& tavro = *graph.tavro;
    tavro.processor().setMidiOutput(true);
    tavro.processor().setClockOutput(true);
    tavro.processor().editPattern([](marrow::Pattern& p) { p.steps[1] = 0xFFFF; });
    tavro.processor().editSettings([](marrow::SequencerSettings& s) { s.bpm = 120.0; });
    tavro.processor().play();

    const std::int64_t start = graph.clients.now() + 24000 + 77;
    FramedMidi soundOff;
    soundOff.frame = start;
    soundOff.bytes[0] = 0xB0;
    soundOff.bytes[1] = 120;
    tavro.allocations().arm(true);
    graph.clients.start({soundOff}, start - 10000);
    ASSERT_TRUE(graph.clients.waitUntil(start + 48000, 60.0));
    tavro.allocations().arm(false);

    const auto received = graph.clients.receivedMidi();
    const auto stops = framesOf(received, 0xFC, start);
    const auto starts = framesOf(received, 0xFA, start);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.front(), start) << "Start on the restart's frame";
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.front(), start) << "Stop first: the music jumped back to its start";
    const auto clocks = framesOf(received, 0xF8, start);
    ASSERT_GE(clocks.size(), 40u);
    std::int64_t worst = 0;
    for (std::size_t k = 0; k < 40; ++k)
    {
        worst = std::max(worst, std::abs(clocks[k] - (start + 1000 * static_cast<std::int64_t>(k))));
        EXPECT_EQ(clocks[k], start + 1000 * static_cast<std::int64_t>(k)) << "clock " << k;
    }
    const auto notes = framesOf(received, 0x99, start);
    ASSERT_GE(notes.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_LE(std::abs(notes[k] - clocks[6 * k]), tavro.processor().getLatencySamples() + 1)
            << "sixteenth " << k << " sounds with its clock";
    EXPECT_EQ(tavro.allocations().allocations(), 0);
    std::cout << "jack clock out: largest distance from the tempo's frame " << worst << " frames" << std::endl;
}

// MIDI clock into midi_in at 132 BPM from the test's own client, running
// for two beats before the Start (as most masters send it): Tavro follows it
// (the tick's tempo within 0.1 BPM of the master's), plays each sixteenth
// on its clock and, with Send MIDI clock on, sends the clock on from the
// Start: each clock it sends lies within a frame of the one it got.
TEST(JackSync, AFollowedClockIsSentOnWithinAFrame)
{
    SyncGraph graph(256);
    ASSERT_TRUE(graph.server.ready()) << "see " << graph.server.logFile();
    ASSERT_TRUE(graph.wire());
    auto& tavro = *graph.tavro;
    tavro.processor().setSyncSource(marrow::SyncSource::midiClock);
    tavro.processor().setClockOutput(true);
    tavro.processor().setMidiOutput(true);
    tavro.processor().editPattern([](marrow::Pattern& p) { p.steps[1] = 0xFFFF; });

    const double period = rate * 60.0 / (132.0 * 24.0);
    const std::int64_t start = graph.clients.now() + 48000;
    std::vector<FramedMidi> sent;
    for (int k = -48; k < 0; ++k)
        sent.push_back(realtime(start + std::llround(k * period), 0xF8));
    sent.push_back(realtime(start - 100, 0xFA));
    const auto first = sent.size();
    for (int k = 0; k < 24 * 8; ++k)
        sent.push_back(realtime(start + std::llround(k * period), 0xF8));
    const auto last = sent.back().frame;
    tavro.allocations().arm(true);
    graph.clients.start(sent, start - 48000);
    ASSERT_TRUE(graph.clients.waitUntil(last - 1000, 60.0));
    EXPECT_TRUE(tavro.processor().syncStatus().present.load());
    EXPECT_NEAR(tavro.processor().syncStatus().tempo.load(), 132.0, 0.1);
    ASSERT_TRUE(graph.clients.waitUntil(last + 2000, 60.0));
    tavro.allocations().arm(false);
    EXPECT_EQ(graph.clients.missedMessages(), 0);

    const auto received = graph.clients.receivedMidi();
    const auto starts = framesOf(received, 0xFA, start - 1000);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.front(), start) << "Start with the first clock";
    const auto clocks = framesOf(received, 0xF8, start - 1000);
    ASSERT_GE(clocks.size(), 24u * 7);
    std::int64_t worst = 0;
    for (std::size_t k = 0; k < 24 * 7; ++k)
    {
        const auto off = clocks[k] - sent[first + k].frame;
        worst = std::max(worst, std::abs(off));
        EXPECT_LE(std::abs(off), 1) << "clock " << k;
    }
    // And every sixteenth sounds on its clock (every sixth), its note at
    // most the sound's own onset later.
    const auto notes = framesOf(received, 0x99, start - 1000);
    ASSERT_GE(notes.size(), 28u);
    const int allowance = tavro.processor().getLatencySamples() + 1;
    std::int64_t worstStep = 0;
    for (std::size_t k = 0; k < 28; ++k)
    {
        const auto off = notes[k] - sent[first + 6 * k].frame;
        worstStep = std::max(worstStep, std::abs(off));
        EXPECT_GE(off, -1) << "sixteenth " << k;
        EXPECT_LE(off, allowance) << "sixteenth " << k;
    }
    EXPECT_EQ(tavro.allocations().allocations(), 0);
    std::cout << "jack clock in: clocks sent on at most " << worst << " frames, sixteenths' notes at most " << worstStep
              << " frames from their clock (the sound's own onset: " << allowance - 1 << ")" << std::endl;
}

// Debian's jack_midi_clock, following the test's own timebase master at
// 96 BPM, into midi_in: Tavro takes the tempo and sends the clock on, every
// 1250 frames within a frame, and the Stop after it.
TEST(JackSync, JackMidiClockIsFollowed)
{
    SyncGraph graph(256);
    ASSERT_TRUE(graph.server.ready()) << "see " << graph.server.logFile();
    ASSERT_TRUE(graph.wire());
    TransportWatcher watcher;
    ASSERT_TRUE(watcher.ok());
    ASSERT_TRUE(watcher.lead(96.0, 4, 4));
    auto& tavro = *graph.tavro;
    tavro.processor().setSyncSource(marrow::SyncSource::midiClock);
    tavro.processor().setClockOutput(true);
    const auto tavroIn = tavro.device()->midiInputPortName().toStdString();
    ChildProgram clock("jack_midi_clock", {tavroIn}, "jack_midi_clock-" + graph.server.name() + ".log");
    ASSERT_TRUE(clock.started());
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return tavro.device()->midiInputConnections().size() == 2; }))
        << "see " << clock.logFile();
    graph.clients.start({}, graph.clients.now());
    watcher.locate(0);
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return watcher.cycles() > 10; }));
    const auto begin = graph.clients.now();
    watcher.start();
    ASSERT_TRUE(graph.clients.waitUntil(begin + 48000 * 4, 60.0));
    EXPECT_NEAR(tavro.processor().syncStatus().tempo.load(), 96.0, 0.1);
    watcher.stop();
    ASSERT_TRUE(graph.clients.waitUntil(begin + 48000 * 4 + 4800, 60.0));

    const auto sentOn = framesOf(graph.clients.receivedMidi(), 0xF8, begin);
    // 96 BPM at 48000 Hz: jack_midi_clock sends a clock every 1250 frames;
    // four seconds hold 153. Clocks that start with the Start leave the
    // first interval to Tavro's own tempo as a guess; from the third clock
    // on the tempo is the master's.
    ASSERT_GE(sentOn.size(), 140u);
    for (std::size_t k = 2; k + 1 < 140; ++k)
        EXPECT_NEAR(static_cast<double>(sentOn[k + 1] - sentOn[k]), 1250.0, 1.0) << "clock " << k;
    EXPECT_FALSE(framesOf(graph.clients.receivedMidi(), 0xFC, begin).empty()) << "Stop went on as well";
}

// With JACK transport chosen and no other timebase master, Tavro leads:
// another client reads Tavro's tempo (the pattern's, then a new one) in 4/4,
// and Tavro's play and stop start and stop JACK's transport; stop while
// stopped goes back to frame 0.
TEST(JackSync, TavroLeadsJackTransportWithItsTempo)
{
    JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    TavroOnJack tavro;
    ASSERT_NE(tavro.device(), nullptr);
    TransportWatcher watcher;
    ASSERT_TRUE(watcher.ok());
    tavro.processor().editSettings([](marrow::SequencerSettings& s) { s.bpm = 133.0; });
    tavro.processor().setSyncSource(marrow::SyncSource::jack);
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return tavro.processor().syncStatus().leading.load(); }));

    const auto rolling = [&] {
        const auto seen = watcher.seen();
        return !seen.empty() && seen.back().rolling;
    };
    tavro.processor().play();
    ASSERT_TRUE(tavrotest::pumpMessagesUntil(rolling));
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] {
        const auto seen = watcher.seen();
        return seen.back().bbt && seen.back().bpm == 133.0 && seen.back().frame > 24000;
    }));
    EXPECT_TRUE(tavro.processor().syncStatus().rolling.load());
    tavro.processor().editSettings([](marrow::SequencerSettings& s) { s.bpm = 90.0; });
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return watcher.seen().back().bpm == 90.0; }));
    const auto now = watcher.seen().back();
    EXPECT_EQ(now.beatsPerBar, 4.0);
    EXPECT_EQ(now.beatUnit, 4.0);

    tavro.processor().stop();
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return !rolling(); }));
    const auto stoppedAt = watcher.seen().back().frame;
    EXPECT_GT(stoppedAt, 0);
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return !tavro.processor().syncStatus().rolling.load(); }));
    tavro.processor().stop();
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return watcher.seen().back().frame == 0; }))
        << "a second stop rewinds";

    tavro.processor().setSyncSource(marrow::SyncSource::internal);
    EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] { return !tavro.processor().syncStatus().leading.load(); }))
        << "the role is given up";
}

namespace
{
// Where the transport places every sixteenth: for each rolling cycle the
// watcher saw, the sixteenths whose positions fall inside it, on the first
// frame at or after their moment (server frames).
std::vector<std::int64_t> sixteenthFrames(const std::vector<jacktest::SeenTransport>& seen, int period,
                                          std::int64_t from, std::int64_t until)
{
    std::vector<std::int64_t> frames;
    for (const auto& cycle : seen)
    {
        if (!cycle.rolling || !cycle.bbt || cycle.cycle < from || cycle.cycle >= until)
            continue;
        const double ppq = cycle.ppq();
        const double framesPerQuarter = rate * 60.0 / (cycle.bpm * 4.0 / cycle.beatUnit);
        for (auto k = static_cast<std::int64_t>(std::ceil(ppq * 4.0 - 1e-9));; ++k)
        {
            const double offset = (static_cast<double>(k) / 4.0 - ppq) * framesPerQuarter;
            const auto frame = static_cast<std::int64_t>(std::ceil(offset - 1e-6));
            if (frame >= period)
                break;
            frames.push_back(cycle.cycle + frame);
        }
    }
    return frames;
}
} // namespace

// JACK transport driven by the test's own client, which is also the timebase
// master at 140 BPM: Tavro's sixteenths (a snare on every step, leaving on
// midi_out with its sound) fall where the transport's position puts them,
// from the start, across a locate while rolling, and none after the stop.
TEST(JackSync, StepsLandOnTheJackTransportsGrid)
{
    constexpr int period = 256;
    SyncGraph graph(256);
    ASSERT_TRUE(graph.server.ready()) << "see " << graph.server.logFile();
    ASSERT_TRUE(graph.wire());
    TransportWatcher watcher;
    ASSERT_TRUE(watcher.ok());
    ASSERT_TRUE(watcher.lead(140.0, 4, 4));
    auto& tavro = *graph.tavro;
    tavro.processor().setMidiOutput(true);
    tavro.processor().editPattern([](marrow::Pattern& p) { p.steps[1] = 0xFFFF; });
    tavro.processor().setSyncSource(marrow::SyncSource::jack);

    graph.clients.start({}, graph.clients.now());
    watcher.locate(3000);
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return watcher.cycles() > 20; }));
    const auto begin = graph.clients.now();
    tavro.allocations().arm(true);
    watcher.start();
    ASSERT_TRUE(graph.clients.waitUntil(begin + 48000, 60.0));
    watcher.locate(480000 + 1234);
    ASSERT_TRUE(graph.clients.waitUntil(begin + 96000, 60.0));
    watcher.stop();
    const auto stopped = graph.clients.now();
    ASSERT_TRUE(graph.clients.waitUntil(stopped + 24000, 60.0));
    tavro.allocations().arm(false);

    const auto seen = watcher.seen();
    const auto lastRolling = std::find_if(seen.rbegin(), seen.rend(), [](const auto& c) { return c.rolling; });
    ASSERT_NE(lastRolling, seen.rend());
    const auto expected = sixteenthFrames(seen, period, begin, lastRolling->cycle + period);
    const auto notes = framesOf(graph.clients.receivedMidi(), 0x99, begin);
    ASSERT_GT(expected.size(), 15u);
    // A step's note leaves where its sound starts: the rate conversion's
    // frame after the step at most.
    const int allowance = tavro.processor().getLatencySamples() + 1;
    std::size_t matchedCount = 0;
    std::int64_t worst = 0;
    for (const auto frame : expected)
    {
        const auto found = std::find_if(notes.begin(), notes.end(),
                                        [&](std::int64_t note) { return note >= frame && note <= frame + allowance; });
        if (found == notes.end())
        {
            ADD_FAILURE() << "no note for the sixteenth at " << frame - begin;
            continue;
        }
        ++matchedCount;
        worst = std::max(worst, *found - frame);
    }
    EXPECT_EQ(notes.size(), matchedCount) << "every note on a sixteenth of the transport, none besides";
    EXPECT_EQ(tavro.allocations().allocations(), 0);
    std::cout << "jack transport: " << matchedCount << " sixteenths, note-on at most " << worst
              << " frames after the transport's frame (the sound's own onset: " << allowance - 1 << ")" << std::endl;
}
