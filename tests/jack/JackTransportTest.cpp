#include "JackTestServer.h"
#include "JackTransportClient.h"
#include "app/JackDeviceType.h"
#include "realtime/AudioThreadProbe.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <memory>

using jacktest::JackTestServer;
using jacktest::SeenTransport;
using jacktest::TransportWatcher;
using marrow::DeviceTransportLink;

namespace
{
constexpr double rate = 48000.0;

// Tavro's JACK device on its own, with a callback that takes each cycle's
// transport from the link as the processor does and keeps it with the
// cycle's first frame, counting what the JACK thread allocates meanwhile.
struct TransportRig final : juce::AudioIODeviceCallback
{
    explicit TransportRig(const TransportWatcher& watcherClient) : watcher(watcherClient)
    {
        records.resize(40000);
        type.scanForDevices();
        device.reset(type.createDevice("system", ""));
        if (device != nullptr)
        {
            juce::BigInteger outputs;
            outputs.setRange(0, 2, true);
            error = device->open({}, outputs, rate, 256);
            device->start(this);
        }
    }

    ~TransportRig() override
    {
        if (device != nullptr)
            device->close();
    }

    bool ok() const { return device != nullptr && error.isEmpty(); }

    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int outputCount, int frames,
                                          const juce::AudioIODeviceCallbackContext&) override
    {
        const auto before = rttest::countsOfThisThread();
        for (int channel = 0; channel < outputCount; ++channel)
            std::fill(outputs[channel], outputs[channel] + frames, 0.0f);
        const auto n = count.load(std::memory_order_relaxed);
        // Two blocks a cycle, as a host that splits cycles would take them.
        const auto first = transport->takeBlock(frames / 2, ownBpm);
        transport->takeBlock(frames - frames / 2, ownBpm);
        if (n < records.size())
        {
            records[n] = {static_cast<std::int64_t>(jack_last_frame_time(watcher.handle())), first};
            count.store(n + 1, std::memory_order_release);
        }
        allocations.fetch_add(rttest::countsOfThisThread().allocations - before.allocations);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    // Tavro's view of every cycle the watcher saw too, by cycle.
    std::map<std::int64_t, marrow::TransportInput> byCycle() const
    {
        std::map<std::int64_t, marrow::TransportInput> cycles;
        for (std::size_t k = 0; k < count.load(); ++k)
            cycles[records[k].cycle] = records[k].input;
        return cycles;
    }

    struct Record
    {
        std::int64_t cycle = 0;
        marrow::TransportInput input;
    };

    const TransportWatcher& watcher;
    double ownBpm = 125.0;
    std::shared_ptr<DeviceTransportLink> transport = std::make_shared<DeviceTransportLink>();
    marrow::JackDeviceType type{std::make_shared<marrow::DeviceMidiLink>(), transport};
    std::unique_ptr<juce::AudioIODevice> device;
    juce::String error;
    std::vector<Record> records;
    std::atomic<std::size_t> count{0};
    std::atomic<long> allocations{0};
};

// Waits (running the message thread) until the watcher has seen `cycles`
// more cycles.
bool waitCycles(const TransportWatcher& watcher, std::size_t cycles)
{
    const auto until = watcher.cycles() + cycles;
    return tavrotest::pumpMessagesUntil([&] { return watcher.cycles() >= until; }, std::chrono::seconds(30));
}

// The cycles both saw, in order.
std::vector<std::pair<SeenTransport, marrow::TransportInput>> matched(const TransportWatcher& watcher,
                                                                      const TransportRig& rig)
{
    const auto tavro = rig.byCycle();
    std::vector<std::pair<SeenTransport, marrow::TransportInput>> both;
    for (const auto& seen : watcher.seen())
        if (auto found = tavro.find(seen.cycle); found != tavro.end())
            both.emplace_back(seen, found->second);
    return both;
}
} // namespace

// No timebase master: Tavro follows the transport's state and frame at its
// own tempo, through a start, a locate while rolling and a stop.
TEST(JackTransport, FollowsStartLocateAndStopAtItsOwnTempo)
{
    JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    TransportWatcher watcher;
    ASSERT_TRUE(watcher.ok());
    TransportRig rig(watcher);
    ASSERT_TRUE(rig.ok()) << rig.error;

    ASSERT_TRUE(waitCycles(watcher, 20));
    watcher.locate(48000);
    ASSERT_TRUE(waitCycles(watcher, 10));
    watcher.start();
    ASSERT_TRUE(waitCycles(watcher, 60));
    watcher.locate(480000);
    ASSERT_TRUE(waitCycles(watcher, 60));
    watcher.stop();
    ASSERT_TRUE(waitCycles(watcher, 20));

    const auto both = matched(watcher, rig);
    ASSERT_GT(both.size(), 150u);
    int rolling = 0, located = 0, stoppedAfter = 0;
    double worst = 0.0;
    for (const auto& [seen, tavro] : both)
    {
        EXPECT_EQ(tavro.source, marrow::SyncSource::jack);
        EXPECT_EQ(tavro.rolling, seen.rolling) << "cycle " << seen.cycle;
        EXPECT_FALSE(seen.bbt);
        EXPECT_DOUBLE_EQ(tavro.bpm, rig.ownBpm);
        const double expected = static_cast<double>(seen.frame) / rate * rig.ownBpm / 60.0;
        worst = std::max(worst, std::abs(tavro.ppq - expected) * rate * 60.0 / rig.ownBpm);
        EXPECT_NEAR(tavro.ppq, expected, 1e-9) << "transport frame " << seen.frame;
        EXPECT_DOUBLE_EQ(tavro.barStartPpq, std::floor(expected / 4.0) * 4.0);
        rolling += seen.rolling ? 1 : 0;
        located += seen.rolling && seen.frame >= 480000 ? 1 : 0;
        stoppedAfter += !seen.rolling && seen.frame >= 480000 ? 1 : 0;
    }
    EXPECT_GT(rolling, 60);
    EXPECT_GT(located, 20) << "the locate while rolling";
    EXPECT_GT(stoppedAfter, 5) << "the stop";
    EXPECT_EQ(rig.allocations.load(), 0) << "the JACK thread allocated";
    std::cout << "jack transport: Tavro's position against the transport frame, largest distance " << worst << " frames"
              << std::endl;
}

// Another client is the timebase master at 140 BPM in 3/4: Tavro takes its
// bars, beats and tempo, and does not take the role even when it would
// like to lead.
TEST(JackTransport, FollowsAMastersBarsBeatsAndTempo)
{
    JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    TransportWatcher watcher;
    ASSERT_TRUE(watcher.ok());
    ASSERT_TRUE(watcher.lead(140.0, 3, 4));
    TransportRig rig(watcher);
    ASSERT_TRUE(rig.ok()) << rig.error;
    rig.transport->setLeading(true);

    watcher.locate(100000);
    ASSERT_TRUE(waitCycles(watcher, 10));
    watcher.start();
    ASSERT_TRUE(waitCycles(watcher, 80));
    watcher.stop();
    ASSERT_TRUE(waitCycles(watcher, 10));
    EXPECT_FALSE(rig.transport->leads()) << "another client is the master";

    int rolling = 0;
    for (const auto& [seen, tavro] : matched(watcher, rig))
    {
        if (!seen.bbt)
            continue;
        EXPECT_EQ(tavro.rolling, seen.rolling);
        EXPECT_DOUBLE_EQ(tavro.bpm, 140.0);
        EXPECT_EQ(tavro.beatsPerBar, 3);
        EXPECT_EQ(tavro.beatUnit, 4);
        EXPECT_NEAR(tavro.ppq, seen.ppq(), 1e-9);
        EXPECT_NEAR(tavro.barStartPpq, (seen.bar - 1) * 3.0, 1e-9);
        rolling += seen.rolling ? 1 : 0;
    }
    EXPECT_GT(rolling, 60);
    EXPECT_EQ(rig.allocations.load(), 0) << "the JACK thread allocated";
}

// With no other master, Tavro leads: another client reads Tavro's tempo and
// a 4/4 count from the transport frame, which goes on without a jump when
// the tempo changes and starts afresh after a locate. Tavro's requests
// start, rewind and stop the transport.
TEST(JackTransport, LeadsAsTimebaseMasterAndDrivesTheTransport)
{
    JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    TransportWatcher watcher;
    ASSERT_TRUE(watcher.ok());
    TransportRig rig(watcher);
    ASSERT_TRUE(rig.ok()) << rig.error;
    rig.transport->setOwnTempo(133.0);
    rig.transport->setLeading(true);
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return rig.transport->leads(); }));

    ASSERT_TRUE(waitCycles(watcher, 5));
    rig.transport->request(DeviceTransportLink::Request::start);
    ASSERT_TRUE(waitCycles(watcher, 80));
    rig.transport->setOwnTempo(100.0);
    ASSERT_TRUE(waitCycles(watcher, 80));
    rig.transport->request(DeviceTransportLink::Request::rewind);
    ASSERT_TRUE(waitCycles(watcher, 40));
    rig.transport->request(DeviceTransportLink::Request::stop);
    ASSERT_TRUE(waitCycles(watcher, 10));

    const auto seen = watcher.seen();
    int at133 = 0, at100 = 0, rewound = 0, afterRewind = 0;
    const SeenTransport* previous = nullptr;
    std::int64_t lastFrame = 0;
    for (const auto& cycle : seen)
    {
        if (cycle.frame < lastFrame)
            ++rewound;
        lastFrame = cycle.frame;
        if (!cycle.rolling || !cycle.bbt)
        {
            previous = nullptr;
            continue;
        }
        EXPECT_EQ(cycle.beatsPerBar, 4.0);
        EXPECT_EQ(cycle.beatUnit, 4.0);
        if (cycle.bpm == 133.0 && rewound == 0)
        {
            // From the start, at one tempo: the count is the frame's.
            EXPECT_NEAR(cycle.ppq(), cycle.frame / rate * 133.0 / 60.0, 1.0 / 1920.0);
        }
        if (rewound > 0)
        {
            // Counted afresh from frame 0 at the tempo of today.
            EXPECT_NEAR(cycle.ppq(), cycle.frame / rate * 100.0 / 60.0, 1.0 / 1920.0) << "after the rewind";
            ++afterRewind;
        }
        if (previous != nullptr && cycle.frame > previous->frame)
        {
            // Each cycle goes on from the one before at that one's tempo.
            const double advance = (cycle.frame - previous->frame) / rate * previous->bpm / 60.0;
            EXPECT_NEAR(cycle.ppq(), previous->ppq() + advance, 2.0 / 1920.0) << "frame " << cycle.frame;
        }
        at133 += cycle.bpm == 133.0 ? 1 : 0;
        at100 += cycle.bpm == 100.0 ? 1 : 0;
        previous = &cycle;
    }
    EXPECT_GT(at133, 40);
    EXPECT_GT(at100, 80);
    EXPECT_EQ(rewound, 1);
    EXPECT_GT(afterRewind, 20);
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(seen.back().rolling) << "stopped";

    // Tavro reads back the bars and beats it publishes (its own count is
    // finer than the ticks).
    int read = 0;
    for (const auto& [cycle, tavro] : matched(watcher, rig))
        if (cycle.bbt && cycle.rolling)
        {
            EXPECT_NEAR(tavro.ppq, cycle.ppq(), 1.0 / 1920.0);
            EXPECT_DOUBLE_EQ(tavro.bpm, cycle.bpm);
            ++read;
        }
    EXPECT_GT(read, 100);
    EXPECT_EQ(rig.allocations.load(), 0) << "the JACK thread allocated";

    rig.transport->setLeading(false);
    EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] { return !rig.transport->leads(); }));
}
