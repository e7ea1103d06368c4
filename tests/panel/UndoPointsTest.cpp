#include "NativeRig.h"

#include "processor/FactoryKits.h"
#include "support/SoxFiles.h"
#include "support/TempFolder.h"

// "undoPoint" and "restoreUndoPoint" through the real table on a real
// processor: a kit load, a preset load or a sound load undone by the point
// taken before it puts back every parameter, the whole sequencer, the user's
// samples and the kit that was current; whatever is not a point Tavro wrote changes nothing.

using paneltest::NativeRig;

namespace
{
juce::String factoryName(int index)
{
    const auto name = marrow::factoryKitName(index);
    return juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
}

constexpr int snare = 1; // catalogue order

// A sound file of the user's own, written once for every test here.
const juce::File& toneFile()
{
    static const tavrotest::TempFolder folder;
    static const juce::File tone = [] {
        const auto file = folder / "tone.wav";
        EXPECT_TRUE(tavrotest::writeTone(file, 44100, 1, 441.0, 0.2, 0.0));
        return file;
    }();
    return tone;
}

// Every parameter's normalised value, the sequencer, the samples and the kit
// identity.
struct Sound
{
    std::vector<float> parameters;
    marrow::SequencerContent sequencer;
    marrow::KitSamples samples;
    bool limiter = false;
    juce::String kitSource;
    juce::String kitName;

    bool operator==(const Sound&) const = default;
};

// Each part on its own, so that a failure says which.
void expectSame(const Sound& actual, const Sound& expected, const char* what)
{
    EXPECT_EQ(actual.parameters, expected.parameters) << what;
    EXPECT_TRUE(actual.sequencer.patterns == expected.sequencer.patterns) << what << ": the bank";
    EXPECT_EQ(actual.sequencer.names, expected.sequencer.names) << what << ": the names";
    EXPECT_TRUE(actual.sequencer.song == expected.sequencer.song) << what << ": the song";
    EXPECT_TRUE(actual.sequencer.settings == expected.sequencer.settings) << what << ": the settings";
    EXPECT_TRUE(actual.samples == expected.samples) << what << ": the samples";
    EXPECT_EQ(actual.limiter, expected.limiter) << what;
    EXPECT_EQ(actual.kitSource, expected.kitSource) << what;
    EXPECT_EQ(actual.kitName, expected.kitName) << what;
}

Sound soundOf(NativeRig& rig)
{
    Sound sound;
    for (auto* parameter : rig.processor().getParameters())
        sound.parameters.push_back(parameter->getValue());
    sound.sequencer = rig.processor().sequencerCopy();
    // The transport runs on whatever is restored, and the mute switches are
    // parameters, compared above.
    auto& settings = sound.sequencer.settings;
    settings.startCounter = 0;
    settings.playRequest = false;
    settings.selectCounter = 0;
    settings.selectAtOnce = false;
    settings.mutes = 0;
    sound.samples = rig.processor().currentKitSamples();
    sound.limiter = rig.processor().limiterOn();
    const auto kit = rig.processor().kitState();
    sound.kitSource = marrow::kitSourceCode(kit.source);
    sound.kitName = kit.name;
    return sound;
}

// A sound of the user's own before the load: knobs, a sample on the snare, a
// pattern, the limiter off.
void makeDistinctive(NativeRig& rig)
{
    EXPECT_EQ(rig.processor().userSamples().load(snare, toneFile()), "");
    rig.setPlain("bd_c_tune", 99.0f);
    rig.setPlain("rev_level", 3.0f);
    rig.setPlain("mute_sd", 1.0f);
    rig.processor().setLimiter(false);
    rig.processor().editPattern([](marrow::Pattern& p) {
        p.steps[0] = 0x1111;
        p.vel[0][4] = 40;
    });
    rig.processor().editSettings([](marrow::SequencerSettings& s) { s.bpm = 97.0; });
}
} // namespace

TEST(UndoPoints, APointFromBeforeALoadPutsEverythingBack)
{
    struct Case
    {
        const char* what;
        std::function<void(NativeRig&)> before; // the kit current before the load
        std::function<void(NativeRig&)> load;
    };
    const Case cases[] = {
        {"a factory kit over an edited factory kit", [](NativeRig&) {},
         [](NativeRig& rig) {
             rig.call("kits", {"load", "f", factoryName(2)});
         }},
        {"a factory kit over a user kit",
         [](NativeRig& rig) {
             rig.call("kits", {"saveAs", "Mine"});
         },
         [](NativeRig& rig) {
             rig.call("kits", {"load", "f", factoryName(4)});
         }},
        {"a user kit over no kit",
         [](NativeRig& rig) {
             rig.call("kits", {"saveAs", "Gone"});
             rig.call("kits", {"load", "f", factoryName(1)});
             rig.call("kits", {"saveAs", "Other"});
             rig.call("kits", {"delete", "Other"}); // the sound is "Custom" now
         },
         [](NativeRig& rig) {
             rig.call("kits", {"load", "u", "Gone"});
         }},
        {"a preset with another pattern, tempo and limiter", [](NativeRig&) {},
         [](NativeRig& rig) {
             NativeRig other;
             other.call("kits", {"load", "f", factoryName(3)});
             other.processor().editPattern([](marrow::Pattern& p) { p.steps[5] = 0xF0F0; });
             other.processor().editSettings([](marrow::SequencerSettings& s) { s.bpm = 142.0; });
             const auto point = other.call("undoPoint");
             rig.call("restoreUndoPoint", {point, "f", factoryName(3)});
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        NativeRig rig;
        makeDistinctive(rig);
        c.before(rig);
        rig.processor().play();
        const auto before = soundOf(rig);
        const auto point = rig.call("undoPoint");
        ASSERT_TRUE(point.isString());

        c.load(rig);
        const auto loaded = soundOf(rig);
        ASSERT_NE(loaded, before) << "the load changed something";
        const auto after = rig.call("undoPoint");

        const auto undone = rig.call("restoreUndoPoint", {point, before.kitSource, before.kitName});
        EXPECT_EQ(undone.getProperty("msg", "missing"), juce::var(""));
        EXPECT_EQ(undone.getProperty("reload", false), juce::var(true));
        EXPECT_EQ(undone.getProperty("name", ""), juce::var(before.kitName));
        expectSame(soundOf(rig), before, "undo");
        EXPECT_TRUE(rig.processor().sequencerCopy().settings.playRequest) << "the sequencer keeps running";

        rig.call("restoreUndoPoint", {after, loaded.kitSource, loaded.kitName});
        expectSame(soundOf(rig), loaded, "redo");
    }
}

// A kit undone back to a user kit that was changed on disk since, or that is
// gone, is named only while it exists: the sound comes back either way.
TEST(UndoPoints, AKitThatIsGoneLeavesTheSoundAsCustom)
{
    NativeRig rig;
    makeDistinctive(rig);
    rig.call("kits", {"saveAs", "Mine"});
    const auto before = soundOf(rig);
    const auto point = rig.call("undoPoint");
    rig.call("kits", {"load", "f", factoryName(2)});
    rig.call("kits", {"delete", "Mine"});

    rig.call("restoreUndoPoint", {point, "u", "Mine"});
    auto expected = before;
    expected.kitSource = "";
    expected.kitName = "Custom";
    expectSame(soundOf(rig), expected, "undo");
}

TEST(UndoPoints, WhatIsNotAPointChangesNothing)
{
    NativeRig source;
    const auto point = source.call("undoPoint").toString();
    const juce::String cases[] = {
        "",
        "not a preset",
        point.replace("version=\"9\"", "version=\"99\""),
        point.replace("kind=\"preset\"", "kind=\"sound\""),
        point.replace("<PARAM id=\"bd_c_tune\"", "<PARAM id=\"bd_c_laser\""),
        point.substring(0, point.length() / 2),
        "<MarrowWorks format=\"1\" product=\"Tavro\" kind=\"preset\"/>",
    };
    for (const auto& text : cases)
    {
        SCOPED_TRACE(text.substring(0, 80).toStdString());
        NativeRig rig;
        makeDistinctive(rig);
        const auto before = soundOf(rig);
        const auto answer = rig.call("restoreUndoPoint", {text, "f", factoryName(1)});
        EXPECT_EQ(answer.getProperty("msg", "missing"), juce::var("Can't undo the load"));
        EXPECT_FALSE(answer.hasProperty("reload"));
        expectSame(soundOf(rig), before, "refused");
    }
}
