#include "NativeRig.h"

#include "catalogue/InstrumentTable.h"
#include "library/KitFiles.h"
#include "panel/StatusPush.h"

#include <functional>

// The status push on a real processor with a clock of the test's own: which
// ticks are sent, and what they carry.

using paneltest::NativeRig;

namespace
{
// The expected indices below (62, 14 and so on) are worked out from this step and the 1000 ms
// hold; changing it shifts them.
constexpr std::uint32_t tickMs = 16;

constexpr std::uint64_t seqtestAllSteps = ~std::uint64_t{0};

struct PushRig : NativeRig
{
    using NativeRig::NativeRig;

    marrow::StatusPush push{processor(), side};
    std::uint32_t now = 5000;

    // One tick, 16 ms after the previous one.
    std::optional<juce::var> tick()
    {
        now += tickMs;
        return push.tick(now);
    }

    // Ticks `count` times; the indices (from 0) of the ticks that were sent.
    std::vector<int> sentTicks(int count)
    {
        // Payloads are dropped and only their indices kept, so a change that must be inspected
        // needs its own tick() call first.
        std::vector<int> sent;
        for (int index = 0; index < count; ++index)
            if (tick())
                sent.push_back(index);
        return sent;
    }
};

juce::StringArray keysOf(const juce::var& object)
{
    juce::StringArray keys;
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            keys.add(property.name.toString());
    return keys;
}

} // namespace

TEST(StatusPush, NothingMovingNothingIsSent)
{
    PushRig rig;
    const auto first = rig.tick();
    ASSERT_TRUE(first.has_value()) << "the first tick carries every parameter";
    EXPECT_EQ(keysOf((*first)["params"]).size(), rig.processor().getParameters().size());
    EXPECT_EQ(rig.sentTicks(500), std::vector<int>{}) << "eight seconds without news";

    // Stopped after playing: the tick that sees the stop, then nothing.
    rig.call("transport", {"play"});
    rig.rig.render(512);
    ASSERT_TRUE(rig.tick().has_value());
    rig.call("transport", {"stop"});
    rig.rig.render(512);
    const auto stopped = rig.tick();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ((*stopped)["playing"], juce::var(false));
    EXPECT_EQ(rig.sentTicks(200), std::vector<int>{});
}

TEST(StatusPush, EachKindOfNewsIsSentOnceInTheNextTick)
{
    struct Case
    {
        const char* name;
        std::function<void(PushRig&)> make;
        std::function<void(const juce::var&)> check;
    };
    const Case cases[] = {
        {"a parameter", [](PushRig& rig) { rig.setPlain("bd_c_tune", 3.0f); },
         [](const juce::var& tick) { EXPECT_EQ(keysOf(tick["params"]), juce::StringArray({"bd_c_tune"})); }},
        {"a hit",
         [](PushRig& rig) {
             rig.call("audition", {2});
             rig.rig.render(512);
         },
         [](const juce::var& tick) {
             EXPECT_EQ(tick["hits"], juce::var(1 << 2));
             EXPECT_GT(static_cast<double>(tick["peak"]), 0.0) << "the hit's sound goes with it";
         }},
        {"the transport",
         [](PushRig& rig) {
             rig.call("transport", {"play"});
             rig.rig.render(512);
         },
         [](const juce::var& tick) {
             EXPECT_EQ(tick["playing"], juce::var(true));
             EXPECT_EQ(tick["pos"][0], juce::var(0));
         }},
        {"the tempo", [](PushRig& rig) { rig.call("seqBpm", {133.0}); },
         [](const juce::var& tick) { EXPECT_EQ(tick["bpm"], juce::var(133.0)); }},
    };
    for (const auto& c : cases)
    {
        PushRig rig;
        rig.tick();
        rig.sentTicks(100);
        c.make(rig);
        const auto news = rig.tick();
        ASSERT_TRUE(news.has_value()) << c.name;
        EXPECT_EQ(keysOf(*news).joinIntoString(","),
                  "pos,playing,fill,fpos,host,bpm,sync,syncOk,lead,peak,hits,params,slot,queued,cur,entry,rep")
            << c.name;
        c.check(*news);
        // A hit's sound may still go on as peaks at the meter's pace; no new rendering, no news.
        EXPECT_EQ(rig.sentTicks(100), std::vector<int>{}) << c.name;
    }
}

TEST(StatusPush, WhilePlayingATickIsSentWheneverAPlayheadMoves)
{
    struct Case
    {
        const char* name;
        int closedHatRate; // the other lanes play sixteenths
        int moments;       // times in two seconds at 120 BPM when some playhead moves
    };
    const Case cases[] = {
        {"every lane in sixteenths", 3, 16},
        {"the closed hat in eighth triplets: 16 + 12, the 4 beats shared", 2, 24},
        {"the closed hat in sixteenth triplets: 16 + 24, the 8 half beats shared", 4, 32},
        {"the closed hat in thirty-seconds, on every sixteenth too", 5, 32},
    };
    for (const auto& c : cases)
    {
        PushRig rig;
        rig.processor().editPattern([&](marrow::Pattern& pattern) { pattern.rate[8] = c.closedHatRate; });
        rig.tick();
        rig.call("transport", {"play"});
        // Two seconds in blocks of 10 ms with a tick after each: the empty
        // pattern is silent, so only the playheads are news.
        int sent = 0;
        std::vector<int> lastPositions;
        for (int block = 0; block < 200; ++block)
        {
            rig.rig.render(480);
            if (const auto tick = rig.tick())
            {
                ++sent;
                std::vector<int> positions;
                for (int instrument = 0; instrument < marrow::instrumentCount; ++instrument)
                    positions.push_back(static_cast<int>(tick->getProperty("pos", {})[instrument]));
                EXPECT_NE(positions, lastPositions) << c.name << ": a tick without a playhead moving";
                lastPositions = positions;
            }
        }
        EXPECT_EQ(sent, c.moments) << c.name;
    }
}

TEST(StatusPush, AnOutputPeakAloneIsSentAtTheMetersPaceWhileLoud)
{
    PushRig rig;
    rig.tick();
    rig.call("audition", {9}); // the crash: a long ring
    rig.rig.render(512);
    ASSERT_TRUE(rig.tick().has_value()) << "the hit";

    // Rendering on as the ring fades, 16 ms at a time, a tick after each.
    std::vector<std::uint32_t> sentAt;
    double lastPeak = 1.0;
    for (int index = 0; index < 300; ++index)
    {
        rig.rig.render(768);
        if (const auto tick = rig.tick())
        {
            sentAt.push_back(rig.now);
            lastPeak = static_cast<double>((*tick)["peak"]);
            EXPECT_GE(lastPeak, marrow::StatusPush::quietPeak) << "a peak too quiet to show is no news";
            EXPECT_EQ((*tick)["hits"], juce::var(0));
        }
    }
    ASSERT_GE(sentAt.size(), 4u) << "the ring is heard for a while";
    for (std::size_t index = 1; index < sentAt.size(); ++index)
        EXPECT_EQ(sentAt[index] - sentAt[index - 1], 128u) << "the first tick at or after 125 ms, 16 ms apart";
    EXPECT_LT(sentAt.size(), 300u * 16u / 125u) << "the peaks stop once the ring is too quiet to show";
}

TEST(StatusPush, APeakNotYetSentGathersUntilATickTakesIt)
{
    PushRig rig;
    rig.tick();
    rig.call("audition", {9});
    rig.rig.render(512);
    ASSERT_TRUE(rig.tick().has_value()) << "the hit";

    // The ring goes on; ticks before the meter's pace send nothing and take nothing.
    rig.rig.render(768);
    const float loudest = rig.processor().pendingPeak();
    ASSERT_GE(loudest, marrow::StatusPush::quietPeak);
    EXPECT_FALSE(rig.tick().has_value());
    rig.rig.render(768);
    EXPECT_FALSE(rig.tick().has_value());
    EXPECT_GE(rig.processor().pendingPeak(), loudest);

    // A parameter is news at once and takes the peak gathered so far along.
    const float gathered = rig.processor().pendingPeak();
    rig.setPlain("bd_c_tune", 3.0f);
    const auto news = rig.tick();
    ASSERT_TRUE(news.has_value());
    EXPECT_EQ((*news)["peak"], juce::var(static_cast<double>(gathered)));
    EXPECT_EQ(rig.processor().pendingPeak(), 0.0f);
}

TEST(StatusPush, PlayheadsInInstrumentOrderAndTheTempoOfThePattern)
{
    PushRig rig;
    rig.processor().editPattern([](marrow::Pattern& pattern) {
        pattern.rate[8] = 5; // the closed hat runs fastest
    });
    rig.processor().editSettings([](marrow::SequencerSettings& settings) { settings.bpm = 140.0; });
    rig.call("transport", {"play"});
    rig.rig.render(48000 / 2);

    const auto payload = rig.tick();
    ASSERT_TRUE(payload.has_value());
    const auto& status = rig.processor().sequencerStatus();
    for (int instrument = 0; instrument < marrow::instrumentCount; ++instrument)
        EXPECT_EQ((*payload)["pos"][instrument],
                  juce::var(status.playheads[std::size_t(marrow::slotForInstrument(instrument))].load()))
            << instrument;
    EXPECT_GT(static_cast<int>((*payload)["pos"][7]), static_cast<int>((*payload)["pos"][8]));
    EXPECT_EQ((*payload)["bpm"], juce::var(140.0));
    EXPECT_EQ((*payload)["host"], juce::var(false));
    EXPECT_EQ((*payload)["fill"], juce::var(0));
    EXPECT_EQ((*payload)["fpos"], juce::var(-1));
}

namespace
{
struct SteadyPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(rolling);
        info.setBpm(133.0);
        info.setPpqPosition(ppq);
        return info;
    }
    bool rolling = true;
    double ppq = 8.0;
};
} // namespace

// A plug-in following its host shows that it does, at the host's tempo, and
// plays while the host rolls (its own tempo stays as it was).
TEST(StatusPush, AFollowedHostShowsItsTempo)
{
    PushRig rig{marrow::OrvikProcessor::Instance::plugin};
    SteadyPlayHead head;
    rig.processor().setPlayHead(&head);
    rig.processor().editPattern([](marrow::Pattern& pattern) { pattern.steps[0] = seqtestAllSteps; });
    rig.rig.render(4800);

    auto payload = rig.tick();
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ((*payload)["host"], juce::var(true));
    EXPECT_EQ((*payload)["bpm"], juce::var(133.0));
    EXPECT_EQ((*payload)["playing"], juce::var(true));
    EXPECT_EQ(rig.processor().settingsCopy().bpm, 120.0);
    EXPECT_EQ(static_cast<marrow::ProcessorAccess&>(rig.processor()).hostTempo(), std::optional<double>(133.0));

    head.rolling = false;
    rig.rig.render(4800);
    payload = rig.tick();
    EXPECT_EQ((*payload)["playing"], juce::var(false));
    EXPECT_EQ((*payload)["host"], juce::var(true)) << "still the host's transport, standing";

    rig.processor().editSettings(
        [](marrow::SequencerSettings& settings) { settings.sync = marrow::SyncSource::internal; });
    rig.rig.render(4800);
    payload = rig.tick();
    EXPECT_EQ((*payload)["host"], juce::var(false));
    EXPECT_EQ((*payload)["bpm"], juce::var(120.0));
}

TEST(StatusPush, PeakAndHitsAreReportedOnce)
{
    PushRig rig;
    rig.tick();
    rig.call("audition", {7});
    rig.rig.render(4800);
    const auto loud = rig.tick();
    ASSERT_TRUE(loud.has_value());
    EXPECT_GT(static_cast<double>((*loud)["peak"]), 0.0);
    EXPECT_EQ((*loud)["hits"], juce::var(128)) << "the closed hat, instrument 7";

    EXPECT_FALSE(rig.tick().has_value()) << "nothing rendered since: no news";
}

TEST(StatusPush, ParametersAreSentWhenTheirValueDiffersFromTheLastSent)
{
    struct Case
    {
        const char* name;
        std::vector<float> steps; // bd_c_tune moves by these from where it was, between two ticks
        bool sent;
    };
    const Case cases[] = {
        {"set to the value it has", {0.0f}, false},
        {"changed twice, sent once with the last value", {10.0f, 20.0f}, true},
        {"changed and changed back", {10.0f, 0.0f}, false},
    };
    for (const auto& c : cases)
    {
        PushRig rig;
        rig.tick();
        const float start = rig.plain("bd_c_tune");
        for (const float step : c.steps)
            rig.setPlain("bd_c_tune", start + step);
        const auto payload = rig.tick();
        EXPECT_EQ(payload.has_value(), c.sent) << c.name << ": no other news";
        const auto params = payload.value_or(juce::var())["params"];
        EXPECT_EQ(params.hasProperty("bd_c_tune"), c.sent) << c.name;
        if (c.sent)
        {
            const auto expected = static_cast<double>((start + c.steps.back()) / 127.0f);
            EXPECT_EQ(params["bd_c_tune"], juce::var(expected)) << c.name;
        }
    }
}

TEST(StatusPush, AKitLoadSendsExactlyTheParametersItChanged)
{
    PushRig rig;
    marrow::KitValues values = rig.processor().currentKitValues();
    juce::StringArray changed;
    for (auto& [id, value] : values)
    {
        if (changed.size() == 20)
            break;
        // Other parameter types are passed over because the arithmetic below assumes whole numbers
        // from 0 to 127.
        if (dynamic_cast<juce::AudioParameterInt*>(rig.processor().parameters().getParameter(id)) == nullptr)
            continue;
        // Moves each value to a different one that stays in range: 120 becomes 127, and 125 wraps
        // to 4.
        value = (value + 7) % 128;
        changed.add(id);
    }
    ASSERT_FALSE(marrow::saveKit(rig.kitFolder.folder, "Twenty", values).isEmpty());

    rig.tick();
    rig.tick();
    EXPECT_EQ(rig.call("kits", {"load", "u", "Twenty"})["msg"], juce::var("Loaded Twenty"));
    const auto payload = rig.tick();
    ASSERT_TRUE(payload.has_value());
    auto sent = keysOf((*payload)["params"]);
    // Both lists are sorted because only the set of ids matters here, not their order.
    sent.sort(false);
    changed.sort(false);
    EXPECT_EQ(sent, changed);
}

TEST(StatusPush, UpdateResultIsSentOnceForEachGenerationAndAfterARebuild)
{
    PushRig rig;
    auto updates = std::make_shared<paneltest::FixedUpdates>();
    rig.side.program.updates = updates;

    const auto first = rig.tick();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ((*first)["upd"], juce::var(""));
    rig.sentTicks(200);
    EXPECT_FALSE(rig.tick().value_or(juce::var()).hasProperty("upd"));

    // A new result is news even while idle: that tick is sent.
    updates->generation = 1;
    updates->version = "1.5.0";
    const auto news = rig.tick();
    ASSERT_TRUE(news.has_value());
    EXPECT_EQ((*news)["upd"], juce::var("1.5.0"));

    // A rebuilt page gets every parameter and the result again.
    rig.sentTicks(200);
    rig.push.resendEverything();
    const auto again = rig.tick();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ((*again)["upd"], juce::var("1.5.0"));
    EXPECT_EQ(keysOf((*again)["params"]).size(), rig.processor().getParameters().size());
}

TEST(StatusPush, TheMetersPaceSurvivesTheCounterWrapping)
{
    PushRig rig;
    rig.now = 0xffffffffu - 60;
    rig.tick();
    rig.call("audition", {9});
    rig.rig.render(512);
    ASSERT_TRUE(rig.tick().has_value());
    std::vector<int> sent;
    for (int index = 0; index < 20; ++index)
    {
        rig.rig.render(768);
        if (rig.tick())
            sent.push_back(index);
    }
    EXPECT_EQ(sent, (std::vector<int>{7, 15})) << "a peak every 128 ms across the wrap of the millisecond counter";
}

// In the program the status carries the audio output's state whenever it
// changes; while nothing is heard (no device, the JACK server gone) the
// transport shows stopped and every playhead -1, whatever the audio thread
// published last. A plug-in's status has no such field.
TEST(StatusPush, TheProgramsAudioOutputAndNothingPlayingWithoutIt)
{
    using Output = marrow::StandaloneHost::AudioOutput;
    struct Step
    {
        Output output;
        const char* sent; // nullptr: unchanged, so no tick carries "audio"
        bool playing;
    };
    const Step steps[] = {
        {Output::running, "running", true}, {Output::running, nullptr, true}, {Output::lost, "lost", false},
        {Output::lost, nullptr, false},     {Output::none, "none", false},    {Output::running, "running", true},
    };
    PushRig rig;
    auto host = std::make_shared<paneltest::RecordingHost>();
    rig.side.program.host = host;
    rig.rig.playSteps(0, ~0ull);
    rig.rig.render(48000);
    for (const auto& step : steps)
    {
        SCOPED_TRACE(marrow::audioOutputText(step.output));
        host->output = step.output;
        if (step.sent == nullptr)
        {
            // Nothing new: no tick, or one without the output's state again.
            for (int tick = 0; tick < 3; ++tick)
                if (const auto again = rig.tick())
                    EXPECT_FALSE(again->hasProperty("audio"));
            continue;
        }
        std::optional<juce::var> sent;
        for (int tick = 0; tick < 3 && !sent; ++tick)
            sent = rig.tick();
        ASSERT_TRUE(sent.has_value());
        const auto& event = *sent;
        EXPECT_EQ(event["audio"], juce::var(step.sent));
        EXPECT_EQ(event["playing"], juce::var(step.playing));
        const auto* positions = event["pos"].getArray();
        ASSERT_NE(positions, nullptr);
        const int published = rig.processor().sequencerStatus().playheads[0].load();
        EXPECT_GE(published, 0) << "the audio thread's last word: playing";
        EXPECT_EQ((*positions)[0], juce::var(step.playing ? published : -1));
    }

    PushRig plugin;
    plugin.rig.playSteps(0, ~0ull);
    plugin.rig.render(4800);
    const auto event = plugin.tick();
    ASSERT_TRUE(event.has_value());
    EXPECT_FALSE(event->hasProperty("audio"));
    EXPECT_EQ((*event)["playing"], juce::var(true));
}

namespace
{
struct SyncTickCase
{
    const char* name;
    double clockBpm;    // MIDI clock through the host's buffer, 0: none
    const char* source; // the page's choice, and what the tick says
    bool present;
    double bpm;
};

std::ostream& operator<<(std::ostream& out, const SyncTickCase& row)
{
    return out << row.name;
}

class SyncTick : public testing::TestWithParam<SyncTickCase>
{};
} // namespace

// The tick says which source the sequencer follows, whether it is there and,
// while it gives one, its tempo; otherwise the pattern's own (120 here).
TEST_P(SyncTick, TheTickShowsTheSourceAndItsTempo)
{
    const auto& c = GetParam();
    NativeRig rig(marrow::OrvikProcessor::Instance::standalone);
    marrow::StatusPush push(rig.processor(), rig.side);
    rig.call("syncSource", {juce::String(c.source)});
    std::vector<proctest::TimedMidi> midi;
    if (c.clockBpm > 0.0)
    {
        const double period = 48000.0 * 60.0 / (c.clockBpm * 24.0);
        for (int k = 0; k < 96; ++k)
            midi.push_back({static_cast<std::int64_t>(std::llround(100 + k * period)), juce::MidiMessage::midiClock()});
    }
    rig.rig.render(static_cast<std::int64_t>(midi.empty() ? 24000 : midi.back().frame + 1), midi);
    const auto tick = push.tick(5000);
    ASSERT_TRUE(tick.has_value());
    EXPECT_EQ((*tick)["sync"], juce::var(c.source));
    EXPECT_EQ((*tick)["syncOk"], juce::var(c.present));
    EXPECT_EQ((*tick)["lead"], juce::var(false));
    EXPECT_NEAR(static_cast<double>((*tick)["bpm"]), c.bpm, 1e-6);
    EXPECT_EQ((*tick)["host"], juce::var(false));
}

INSTANTIATE_TEST_SUITE_P(Table, SyncTick,
                         testing::Values(SyncTickCase{"internal", 0.0, "internal", true, 120.0},
                                         SyncTickCase{"jackWithoutJack", 0.0, "jack", false, 120.0},
                                         SyncTickCase{"clockComing", 100.0, "clock", true, 100.0},
                                         SyncTickCase{"clockChosenNoneComing", 0.0, "clock", false, 120.0},
                                         SyncTickCase{"clockComingButInternal", 100.0, "internal", true, 120.0}),
                         testing::PrintToStringParamName());

// The caller's pace: a display frame's while anything moves, slower once the
// transport stands and a second passed without news, quick again with news.
TEST(StatusPush, TheTickPaceSlowsOnlyWhenAllIsStill)
{
    using marrow::StatusPush;
    struct Case
    {
        const char* name;
        std::function<void(PushRig&)> before; // after the first tick
        std::uint32_t stillFor;               // ms of ticks without anything else
        int interval;
    };
    const auto play = [](PushRig& rig) {
        rig.call("transport", {"play"});
        rig.rig.render(512);
    };
    const auto playThenStop = [&](PushRig& rig) {
        play(rig);
        rig.tick();
        rig.call("transport", {"stop"});
        rig.rig.render(512);
        ASSERT_TRUE(rig.tick().has_value()) << "the stop";
    };
    const Case cases[] = {
        {"just started", {}, 0, StatusPush::movingIntervalMs},
        {"still for less than a second", {}, 960, StatusPush::movingIntervalMs},
        {"still for a second", {}, 1008, StatusPush::stillIntervalMs},
        {"playing an empty pattern, no sound", play, 3000, StatusPush::movingIntervalMs},
        {"stopped a second ago", playThenStop, 1008, StatusPush::stillIntervalMs},
        {"stopped half a second ago", playThenStop, 496, StatusPush::movingIntervalMs},
    };
    for (const auto& c : cases)
    {
        // The first block publishes what the processor follows: news.
        PushRig rig;
        rig.rig.render(768);
        rig.tick();
        if (c.before)
            c.before(rig);
        const std::uint32_t until = rig.now + c.stillFor;
        // Each tick renders a little, as the audio thread goes on meanwhile.
        do
        {
            rig.rig.render(768);
            rig.tick();
        } while (rig.now < until);
        EXPECT_EQ(rig.push.intervalMs(rig.now), c.interval) << c.name;
    }

    // Still, a parameter change is news: quick at once, slow a second later.
    PushRig rig;
    rig.tick();
    rig.sentTicks(100);
    ASSERT_EQ(rig.push.intervalMs(rig.now), StatusPush::stillIntervalMs);
    rig.setPlain("bd_c_tune", 3.0f);
    ASSERT_TRUE(rig.tick().has_value());
    EXPECT_EQ(rig.push.intervalMs(rig.now), StatusPush::movingIntervalMs);
    rig.sentTicks(70);
    EXPECT_EQ(rig.push.intervalMs(rig.now), StatusPush::stillIntervalMs);
}
