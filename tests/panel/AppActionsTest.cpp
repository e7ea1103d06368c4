/*
 * Sends action strings through the native function table to a real processor and checks what
 * changes and who is told. A rig joins the processor to a recording side, which notes the scales
 * and reloads it is asked for, and a recording host can be put in for the standalone program.
 * Scaling and page reloads are posted to the message thread, so they show only after
 * NativeRig::pump(), while switches, settings and host calls are checked straight after the call.
 * The settings tests also write the stored settings file first, then compare it with what the
 * action left behind.
 */
#include "NativeRig.h"

#include "processor/FactoryKits.h"
#include "processor/SetupFlags.h"
#include "support/FileSizeLimit.h"

// "appAction" through the real table on a real processor: window sizes, the
// user-interface settings merge, switches, the note map, the reset and the
// standalone host's actions.

using paneltest::NativeRig;

namespace
{
// JSON::parse gives a void value for text it can't read, so this is meant for well-formed
// literals. Expected settings pass through it too, which puts them in the same form as the stored
// ones before they are compared.
juce::var parsed(const char* json)
{
    return juce::JSON::parse(juce::String(json));
}
} // namespace

TEST(AppActions, SizeAndZoomPostTheScale)
{
    struct Case
    {
        const char* action;
        // A list tells a scale that never arrived from one that arrived once or twice.
        std::vector<float> scales; // what reached applyScale
    };
    // A size is a width divided by 1152, and the result is held between 0.5 and 2. So 700 gives
    // about 0.61, while 100 would give about 0.09 and is raised to 0.5. Text that is no number
    // ends at the lower limit as well, as zoom:x shows. A wrong capital or a missing colon makes
    // the action unknown, and nothing is posted.
    const Case cases[] = {
        {"size:700", {700.0f / 1152.0f}},
        {"size:100", {0.5f}},
        {"size:99999999999999999999", {2.0f}},
        {"size:-5", {0.5f}},
        {"zoom:5", {2.0f}},
        {"zoom:0.75", {0.75f}},
        {"zoom:x", {0.5f}},
        {"Zoom:1", {}},
        {"size", {}},
    };
    for (const auto& c : cases)
    {
        NativeRig rig;
        EXPECT_TRUE(rig.call("appAction", {c.action}).isVoid());
        EXPECT_TRUE(rig.side.scales.empty()) << c.action << ": applied later, not during the call";
        NativeRig::pump();
        EXPECT_EQ(rig.side.scales, c.scales) << c.action;
    }
}

TEST(AppActions, PostedWorkIsDroppedWhenTheSideIsGone)
{
    // A side that counts into the test's own variable, which outlives it.
    struct CountingSide : paneltest::RecordingSide
    {
        using RecordingSide::RecordingSide;
        void applyScale(float) override { ++*count; }
        void reloadPage() override { ++*count; }
        int* count = nullptr;
    };

    // The run that keeps the side proves that both actions really post work; without it, the count
    // of 0 in the other run would prove nothing.
    for (const bool keepSide : {true, false})
    {
        NativeRig rig;
        int count = 0;
        auto side = std::make_unique<CountingSide>(rig.processor(), rig.dialogs);
        side->count = &count;
        // The table is built for the counting side and called directly, because the rig's own call
        // would not lead to this side.
        const auto table = marrow::withNativeFunctions({}, rig.processor(), *side);
        for (const char* action : {"size:700", "reset"})
            table.getNativeFunctions().at("appAction")(paneltest::toArray({action}), [](juce::var) {});
        // The side goes after the calls but before the pump, so the posted work is still waiting
        // when its target disappears.
        if (!keepSide)
            side.reset();
        NativeRig::pump();
        // Two stands for one scale and one reload.
        EXPECT_EQ(count, keepSide ? 2 : 0);
    }
}

TEST(AppActions, SwitchesAndNoteMap)
{
    struct Case
    {
        const char* action;
        bool melodic, outs, midiOut;
        float noteMap;
        // Counts the notices from both calls of the action together.
        int hostNotices;
        bool plugin = false; // a plug-in instance, which offers separate outputs
        bool limiter = true; // on in a new processor
    };
    // The expected values describe the state after the action, so a row whose action changes
    // nothing simply shows the starting state. For melodic, only 1 switches on: yes leaves it off.
    // The note map changes without a notice to the host, unlike the other switches. Where midiout
    // is concerned, the expected state and notice follow the capability this build has.
    const Case cases[] = {
        {"melodic:1", true, false, false, 0.0f, 1},
        {"melodic:0", false, false, false, 0.0f, 0},
        {"melodic:yes", false, false, false, 0.0f, 0},
        // A switch the processor does not offer stays off and tells the host nothing.
        {"outs:1", false, false, false, 0.0f, 0},
        // A plug-in starts on the General MIDI note map.
        {"outs:1", false, true, false, 1.0f, 1, true},
        {"outs:0", false, false, false, 1.0f, 0, true},
        {"midiout:1", false, false, marrow::SetupFlags::midiOutputCapability, 0.0f,
         marrow::SetupFlags::midiOutputCapability ? 1 : 0},
        {"midiout:0", false, false, false, 0.0f, 0},
        {"gm:1", false, false, false, 1.0f, 0},
        {"gm:2", false, false, false, 0.0f, 0},
        {"limiter:0", false, false, false, 0.0f, 1, false, false},
        {"limiter:1", false, false, false, 0.0f, 0, false, true},
        {"limiter:off", false, false, false, 0.0f, 1, false, false},
        {"limiter:0", false, false, false, 1.0f, 1, true, false},
    };
    for (const auto& c : cases)
    {
        // Several rows share an action, so the trace names the action but not the kind of
        // instance.
        SCOPED_TRACE(c.action);
        NativeRig rig(c.plugin ? marrow::OrvikProcessor::Instance::plugin
                               : marrow::OrvikProcessor::Instance::privateCopy);
        paneltest::StateChangeNotices notices;
        // Listening starts once the processor is built, so notices from its construction are not
        // counted.
        rig.processor().addListener(&notices);
        rig.call("appAction", {c.action});
        rig.call("appAction", {c.action}); // the same value again tells the host nothing
        // The listener is destroyed before the rig, as locals go in reverse order, so it has to be
        // taken off while both still exist.
        rig.processor().removeListener(&notices);

        const auto& setup = rig.processor().setup();
        EXPECT_EQ(setup.melodicToms.load(), c.melodic);
        EXPECT_EQ(setup.separateOutputs.load(), c.outs);
        EXPECT_EQ(setup.midiOutput.load(), c.midiOut);
        EXPECT_EQ(rig.plain("note_map"), c.noteMap);
        EXPECT_EQ(rig.processor().limiterOn(), c.limiter);
        EXPECT_EQ(notices.count, c.hostNotices);
    }
}

TEST(AppActions, UiMergesIntoTheStoredSettingsAndSavesWhenStartLastChanges)
{
    struct Case
    {
        const char* name;
        const char* stored; // nullptr: no file
        const char* action;
        const char* expected; // the stored settings afterwards
        const char* pageIface;
        // Set when start-with-last-state really switches between on and off. With no file it
        // counts as on, so a first false is a change. A number in its place is stored but is not
        // taken as off: going from true to 0 asks for no save.
        bool saveOnQuit;
    };
    // Members that the action doesn't name stay, and new ones are added behind them. The stored
    // look is kept as it was sent, even when the page is given lumen in its place. Input that is
    // not one complete JSON object leaves the file alone.
    const Case cases[] = {
        {"a variant and a property of the page's own", R"({"winW":900,"startLast":true,"keep":[1]})",
         R"(ui:{"iface":"glyph","grid":{"zoom":2}})",
         R"({"winW":900,"startLast":true,"keep":[1],"iface":"glyph","grid":{"zoom":2}})", "glyph", false},
        {"start-with-last-state switched off saves at once", nullptr, R"(ui:{"startLast":false})",
         R"({"startLast":false})", "lumen", true},
        {"switched on again from off", R"({"startLast":false})", R"(ui:{"startLast":true})", R"({"startLast":true})",
         "lumen", true},
        {"a stored value replaced by a number", R"({"startLast":true})", R"(ui:{"startLast":0})", R"({"startLast":0})",
         "lumen", false},
        {"a variant in the wrong case reaches the page as lumen", nullptr, R"(ui:{"iface":"Glyph"})",
         R"({"iface":"Glyph"})", "lumen", false},
        {"not an object", R"({"a":1})", R"(ui:[1,2])", R"({"a":1})", "lumen", false},
        {"not JSON", R"({"a":1})", R"(ui:{"b":})", R"({"a":1})", "lumen", false},
        {"single quotes are not JSON", R"({"a":1})", R"(ui:{'b':1})", R"({"a":1})", "lumen", false},
        {"trailing text is not JSON", R"({"a":1})", R"(ui:{"b":1}x)", R"({"a":1})", "lumen", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NativeRig rig;
        auto host = std::make_shared<paneltest::RecordingHost>();
        rig.side.program.host = host;
        if (c.stored != nullptr)
            marrow::writeUiSettings(parsed(c.stored));
        // The rig exists before the file is written, so its page settings are brought up to date
        // with the stored ones before the action.
        rig.side.refreshPageSettings();

        EXPECT_TRUE(rig.call("appAction", {c.action}).isVoid());
        // Two JSON objects held in a var are equal only when they are the same object, so their
        // text is compared. That makes the order of the members count too.
        EXPECT_EQ(juce::JSON::toString(marrow::readUiSettings(), true), juce::JSON::toString(parsed(c.expected), true));
        EXPECT_EQ(rig.side.pageSettings().getProperty("iface", {}), juce::var(c.pageIface));
        EXPECT_EQ(host->calls.contains("saveOnQuit"), c.saveOnQuit);
        EXPECT_EQ(rig.side.reloads, 0) << "the page is not reloaded";
    }
}

// What the merge stores, the reader reads back: a value the settings file
// could not hold (a member without a name, a file larger than the reader
// takes once written) is refused with the stored file untouched, so the
// user's "off" and look stay as they were.
TEST(AppActions, UiMergeNeverStoresWhatTheReaderRefuses)
{
    // Decodes the bytes as UTF-8 first, so the count is in whole pieces: the two bytes c3 a9 make
    // one character.
    const auto repeated = [](const char* piece, int times) {
        return juce::String::repeatedString(juce::String::fromUTF8(piece), times);
    };
    struct Case
    {
        const char* name;
        juce::String action;
        bool saysWhy; // the page hears why nothing was stored
    };
    // The two long texts are small when sent and large when written. 180000 characters take 360000
    // bytes in the message but 6 x 180000 = 1080000 in the file, and 160000 quotes take 7 x 160000
    // = 1120000; the limit is 1048576.
    const Case cases[] = {
        {"a member without a name", R"(ui:{"":1,"iface":"keypad"})", false},
        {"a name that is only a zero character", R"(ui:{"\u0000":1})", false},
        {"a name without a name among others", R"(ui:{"grid":{"":[1]}})", false},
        {"a number too large for a double", R"(ui:{"zoom":1e400})", false},
        // Every character outside ASCII is written as six characters, every
        // quote as seven: well within one bridge message, beyond 1 MiB on disk.
        {"text that grows past the file limit when written", "ui:{\"notes\":\"" + repeated("\xc3\xa9", 180000) + "\"}",
         true},
        {"quotes that grow past the file limit when written", "ui:{\"notes\":\"" + repeated("\\\"", 160000) + "\"}",
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NativeRig rig;
        auto host = std::make_shared<paneltest::RecordingHost>();
        rig.side.program.host = host;
        // The stored values differ from the defaults, off instead of on and glyph instead of
        // lumen, so losing the file would show in the checks below.
        marrow::writeUiSettings(parsed(R"({"startLast":false,"iface":"glyph"})"));
        const auto before = marrow::uiSettingsFile().loadFileAsString();

        const auto answer = rig.call("appAction", {c.action});

        EXPECT_EQ(marrow::uiSettingsFile().loadFileAsString(), before) << "nothing is written";
        EXPECT_TRUE(marrow::readStoredUiSettings(marrow::uiSettingsFile()).has_value());
        // The first and third cases would be easy to store in part; the whole action is refused,
        // so the valid members in it are dropped too.
        EXPECT_FALSE(marrow::readStartLast());
        EXPECT_EQ(marrow::makePageSettings().getProperty("iface", {}), juce::var("glyph"));
        EXPECT_FALSE(host->calls.contains("saveOnQuit"));
        if (c.saysWhy)
            EXPECT_TRUE(answer.toString().startsWith("Can't save the settings")) << answer.toString();
        else
            EXPECT_TRUE(answer.isVoid()) << answer.toString();
    }

    // Settings that grow call by call stop at the limit the same way.
    NativeRig rig;
    marrow::writeUiSettings(parsed(R"({"startLast":false})"));
    // One piece takes 6 x 50000 = 300000 bytes in the file. Three make about 900000, which fits
    // under the limit, and the fourth would bring it to about 1200000.
    const auto piece = repeated("\xc3\xa9", 50000);
    juce::var last;
    for (int call = 0; call < 4; ++call)
        last = rig.call("appAction", {"ui:{\"part" + juce::String(call) + "\":\"" + piece + "\"}"});
    // Only the answer to the fourth call is kept, and that is the one refused.
    EXPECT_TRUE(last.toString().startsWith("Can't save the settings")) << last.toString();
    const auto stored = marrow::readStoredUiSettings(marrow::uiSettingsFile());
    ASSERT_TRUE(stored.has_value());
    // The third part is read back in full and the fourth is absent, so the refusal cost nothing
    // that was stored earlier.
    EXPECT_EQ(stored->getProperty("part2", {}).toString(), piece);
    EXPECT_FALSE(stored->hasProperty("part3"));
    EXPECT_FALSE(marrow::readStartLast());
}

// A full disk (here a file size limit): the page hears that its settings
// were not saved, standard error says so, and the old file stays.
TEST(AppActions, UiOnAFullDiskSaysSoAndKeepsTheOldFile)
{
    NativeRig rig;
    auto host = std::make_shared<paneltest::RecordingHost>();
    rig.side.program.host = host;
    marrow::writeUiSettings(parsed(R"({"startLast":false,"iface":"glyph"})"));
    const auto before = marrow::uiSettingsFile().loadFileAsString();

    // Catches standard error from here on, so it has to be in place before the call that fails.
    tavrotest::StderrPipe errors;
    juce::var answer;
    {
        // The limit lives only in this block. The first settings file is written before it, and
        // the output is collected after it.
        const tavrotest::FileSizeLimit full(64);
        answer = rig.call("appAction", {R"(ui:{"iface":"keypad","startLast":true})"});
    }
    const auto said = errors.take();

    // The page gets the system's reason in its answer, and the same reason must appear on standard
    // error.
    EXPECT_EQ(answer, juce::var("Can't save the settings (File too large)"));
    EXPECT_NE(said.find("UI.settings could not be written (File too large); the previous file is kept"),
              std::string::npos)
        << said;
    EXPECT_EQ(marrow::uiSettingsFile().loadFileAsString(), before);
    // The action asked for true, so false here shows that the stored value still counts.
    EXPECT_FALSE(marrow::readStartLast());
    EXPECT_FALSE(host->calls.contains("saveOnQuit")) << "nothing changed, so nothing more is saved";
    EXPECT_EQ(rig.side.pageSettings().getProperty("iface", {}), juce::var("glyph"));
}

TEST(AppActions, UiNestedTooDeeplyIsRefusedWithoutHarm)
{
    NativeRig rig;
    // The 100000 brackets are opened and never closed, so there is no complete value to merge. The
    // main point is that the call returns at all instead of running out of stack.
    const auto deep = "ui:{\"a\":" + juce::String::repeatedString("[", 100000) + "}";
    rig.call("appAction", {deep});
    // No settings were written in this test, so an empty object means that nothing was stored.
    EXPECT_EQ(juce::JSON::toString(marrow::readUiSettings(), true), "{}");
}

TEST(AppActions, HostActionsReachTheStandaloneHostWhenThereIsOne)
{
    struct Case
    {
        const char* action;
        bool hostAvailable;
        juce::StringArray calls;
    };
    // Names must match exactly: a capital letter or a space at the end keeps the action from the
    // host. A host that reports itself unavailable gets no call either.
    const Case cases[] = {
        {"audio", true, {"audio"}}, {"save", true, {"save"}}, {"load", true, {"load"}},
        {"audio", false, {}},       {"Audio", true, {}},      {"load ", true, {}},
    };
    for (const auto& c : cases)
    {
        NativeRig rig;
        auto host = std::make_shared<paneltest::RecordingHost>();
        host->available = c.hostAvailable;
        rig.side.program.host = host;
        rig.call("appAction", {c.action});
        EXPECT_EQ(host->calls, c.calls) << c.action;
    }

    // This rig keeps the program it was built with, with no recording host put in.
    NativeRig bare;
    EXPECT_TRUE(bare.call("appAction", {"audio"}).isVoid()) << "without a host nothing happens";
}

TEST(AppActions, ResetKeepsTheNoteMapStopsAndReloadsThePage)
{
    NativeRig rig;
    // Read before anything is changed, because it is both the base for the new value and the value
    // expected after the reset.
    const float tuneDefault = rig.plain("bd_c_tune");
    rig.setPlain("note_map", 1.0f);
    rig.setPlain("bd_c_tune", tuneDefault + 10.0f);
    rig.setPlain("mute_sd", 1.0f);
    rig.setPlain("fill_every", 3.0f);
    rig.processor().setLimiter(false);
    // Saving a kit under a name of its own gives the reset something to undo in the kit state,
    // which is checked at the end.
    rig.call("kits", {"saveAs", "Mine"});
    rig.processor().editPattern([](marrow::Pattern& pattern) { pattern.steps[3] = 0xff; });
    rig.processor().editSettings([](marrow::SequencerSettings& settings) {
        settings.bpm = 90.0;
        settings.solos = 4;
    });
    rig.processor().play();
    rig.call("fillPress");
    // Copied after play and the fill press, so the counters already include both, and what is
    // added to them below comes from the reset alone.
    const auto before = rig.processor().settingsCopy();

    EXPECT_TRUE(rig.call("appAction", {"reset"}).isVoid());

    EXPECT_EQ(rig.plain("note_map"), 1.0f) << "the note map stays";
    EXPECT_EQ(rig.plain("bd_c_tune"), tuneDefault);
    EXPECT_EQ(rig.plain("mute_sd"), 0.0f);
    EXPECT_EQ(rig.plain("fill_every"), 0.0f);
    EXPECT_TRUE(rig.processor().limiterOn()) << "as in a new processor";
    // Starting from default content means that the edited step, the tempo of 90, the solos and the
    // running state must all be gone. The counters are the exception: they go on from their old
    // values instead of returning to zero. Start and selection each move up by one, while the fill
    // request counter stays where it was.
    auto expected = marrow::SequencerContent{};
    expected.settings.fillRequestCounter = before.fillRequestCounter;
    expected.settings.startCounter = before.startCounter + 1;
    expected.settings.selectCounter = before.selectCounter + 1;
    expected.settings.selectAtOnce = true;
    EXPECT_EQ(rig.processor().sequencerCopy(), expected) << "the default bank and settings, stopped";

    const auto kit = rig.processor().kitState();
    EXPECT_EQ(kit.source, marrow::KitSource::factory);
    EXPECT_EQ(kit.name, juce::String(marrow::factoryKitName(0).data()));
    // The kit's reference values must be those of the first factory kit, so the name alone is not
    // enough.
    EXPECT_EQ(kit.reference, rig.processor().factoryKitValues(0));

    // The reload is posted, so the parameters and the sequencer are already reset when the page
    // asks for its state again.
    EXPECT_EQ(rig.side.reloads, 0);
    NativeRig::pump();
    EXPECT_EQ(rig.side.reloads, 1) << "the page restarts from a fresh snapshot";
}
