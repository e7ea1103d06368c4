#include "NativeRig.h"

#include "catalogue/InstrumentTable.h"
#include "library/KitFiles.h"
#include "panel/StatusPush.h"

// The status push on a real processor with a clock of the test's own: which
// ticks are sent, and what they carry.

using paneltest::NativeRig;

namespace
{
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

std::vector<int> range(int from, int to, int step = 1)
{
    std::vector<int> values;
    for (int value = from; value < to; value += step)
        values.push_back(value);
    return values;
}
} // namespace

TEST(StatusPush, IdleTicksThinToEveryFifteenthAfterOneSecondWithoutChange)
{
    PushRig rig;
    const auto first = rig.tick();
    ASSERT_TRUE(first.has_value()) << "the first tick carries every parameter";
    EXPECT_EQ(keysOf((*first)["params"]).size(), rig.processor().getParameters().size());

    // Ticks 0..61 fall within 1000 ms of the change (62 x 16 = 992 ms);
    // after that one in fifteen is sent.
    const auto idle = rig.sentTicks(200);
    auto expected = range(0, 62);
    for (int index = 62 + 14; index < 200; index += 15)
        expected.push_back(index);
    EXPECT_EQ(idle, expected);

    // A parameter change brings back every tick for a second.
    rig.setPlain("bd_c_tune", 3.0f);
    const auto changed = rig.tick();
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(keysOf((*changed)["params"]), juce::StringArray({"bd_c_tune"}));
    EXPECT_EQ(rig.sentTicks(62), range(0, 62));
    EXPECT_EQ(rig.sentTicks(15), std::vector<int>{14});

    // So does a hit.
    rig.sentTicks(100);
    rig.call("audition", {2});
    rig.rig.render(512);
    const auto hit = rig.tick();
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ((*hit)["hits"], juce::var(1 << 2));
    EXPECT_EQ(rig.sentTicks(62), range(0, 62));
}

TEST(StatusPush, EveryTickIsSentWhilePlaying)
{
    PushRig rig;
    rig.call("transport", {"play"});
    rig.rig.render(512);
    EXPECT_EQ(rig.sentTicks(300), range(0, 300));
    const auto payload = rig.tick();
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ((*payload)["playing"], juce::var(true));
    EXPECT_EQ(keysOf(*payload).joinIntoString(","),
              "pos,playing,fill,fpos,host,bpm,sync,syncOk,lead,peak,hits,params,slot,queued,cur,entry,rep");

    // Stopped, the push thins out again after a second: the tick that sees
    // the stop, 62 more within the second, then two in fifteen.
    rig.call("transport", {"stop"});
    rig.rig.render(512);
    auto expected = range(0, 63);
    expected.insert(expected.end(), {63 + 14, 63 + 29});
    EXPECT_EQ(rig.sentTicks(100), expected);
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

    const auto next = rig.tick();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ((*next)["peak"], juce::var(0.0));
    EXPECT_EQ((*next)["hits"], juce::var(0));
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
        ASSERT_TRUE(payload.has_value());
        const auto params = (*payload)["params"];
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
        if (dynamic_cast<juce::AudioParameterInt*>(rig.processor().parameters().getParameter(id)) == nullptr)
            continue;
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

TEST(StatusPush, TheOneSecondHoldSurvivesTheCounterWrapping)
{
    PushRig rig;
    rig.now = 0xffffffffu - 500;
    rig.tick();
    EXPECT_EQ(rig.sentTicks(62), range(0, 62)) << "sent across the wrap of the millisecond counter";
    EXPECT_EQ(rig.sentTicks(15), std::vector<int>{14});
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
        const char* sent; // nullptr: no "audio" in the tick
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
        std::optional<juce::var> sent;
        for (int tick = 0; tick < 3 && !sent; ++tick)
            sent = rig.tick();
        ASSERT_TRUE(sent.has_value());
        const auto& event = *sent;
        if (step.sent != nullptr)
            EXPECT_EQ(event["audio"], juce::var(step.sent));
        else
            EXPECT_FALSE(event.hasProperty("audio"));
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
