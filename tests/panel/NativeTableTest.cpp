/*
 * Calls native functions by name through the rig's table and checks both the answer and the
 * effect: parameter values, gestures a listener hears, saved state, the bytes of a dragged file,
 * or text on standard error. Tests set up the processor and the recording side first, make the
 * call, then read what the side recorded. Where cases could affect one another, each gets a new
 * rig; the export choices test instead builds on one pattern and song step by step.
 */
#include "NativeRig.h"

#include "processor/OrvikProcessor.h"

// The table as a whole and the functions for parameters, the view text,
// the MIDI drag and the update, through the real table on a real processor.

using paneltest::NativeRig;

namespace
{
// Records the gestures the processor reports to its host.
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* processor, int index) override
    {
        // The name is cut at 64 characters here and in the expected text alike, so a long name
        // would still match.
        events.add("begin " + processor->getParameters()[index]->getName(64));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* processor, int index) override
    {
        events.add("end " + processor->getParameters()[index]->getName(64));
    }
    juce::StringArray events;
    int stateChanges = 0;
};
} // namespace

TEST(NativeTable, HoldsEveryFunctionAndEachCompletesWithoutArguments)
{
    NativeRig rig;
    const auto& functions = rig.table.getNativeFunctions();
    // Together with the lookup in the loop, equal sizes rule out a function the name list lacks,
    // provided no name is listed twice.
    EXPECT_EQ(functions.size(), marrow::nativeFunctionNames.size());

    // Called bare, every function still answers at once: with nothing, or
    // with its own kind of value.
    for (const auto name : marrow::nativeFunctionNames)
    {
        SCOPED_TRACE(std::string(name));
        ASSERT_EQ(functions.count(name), 1u);
        // The rig fails the test unless the completion ran exactly once before this returns, so a
        // function that waited for something would be caught here.
        const auto result = rig.call(std::string(name));
        // The default "missing" tells an absent message from an empty one. A function without a
        // branch here must answer with nothing, so a new one that returns a value needs its own
        // branch.
        if (name == "getState")
            EXPECT_TRUE(result.getDynamicObject() != nullptr && result.hasProperty("params"));
        else if (name == "kits")
            EXPECT_EQ(result.getProperty("msg", "missing"), juce::var(""));
        else if (name == "sample")
            EXPECT_EQ(result.getProperty("msg", "missing"), juce::var(""));
        else if (name == "exchange")
            EXPECT_EQ(result.getProperty("msg", "missing"), juce::var(""));
        else if (name == "dragMidi")
            EXPECT_TRUE(result.isBool());
        else if (name == "undoPoint")
            EXPECT_TRUE(result.toString().contains("<MarrowWorks"));
        else if (name == "restoreUndoPoint")
            EXPECT_EQ(result.getProperty("msg", "missing"), juce::var("Can't undo the load"));
        else if (name == "bankPaste" || name == "bankPut")
            EXPECT_EQ(result, juce::var(false)) << "nothing copied, no slot";
        else if (name == "bankDuplicate")
            EXPECT_EQ(result, juce::var(-1));
        else if (name == "songChain")
            EXPECT_TRUE(result.isArray() && result.getArray()->isEmpty());
        else if (name == "exportChoices")
            EXPECT_EQ(result.getProperty("default", "missing"), juce::var(1)) << "an empty pattern: one bar";
        else
            EXPECT_TRUE(result.isVoid());
    }
    EXPECT_TRUE(rig.dialogs->requests.empty()) << "no dialog opens without a command";
}

TEST(NativeTable, SetParamClampsAndIgnoresUnknownIds)
{
    // Lies outside the parameter's 0 to 127, so it cannot be mistaken for an expected value; the
    // loop replaces it with the value read before the call.
    constexpr float unchanged = -1.0f;
    struct Case
    {
        const char* name;
        std::vector<juce::var> args;
        float plain; // bd_c_tune afterwards
    };
    // The page sends a share of the range: 0.25 x 127 is 31.75, which lands on 32 as the parameter
    // takes whole steps. Values outside 0 to 1 are clamped first.
    const Case cases[] = {
        {"a quarter of the range", {"bd_c_tune", 0.25}, 32.0f},
        {"above 1 is 1", {"bd_c_tune", 2.0}, 127.0f},
        {"below 0 is 0", {"bd_c_tune", -3}, 0.0f},
        {"a number as text", {"bd_c_tune", "1"}, 127.0f},
        {"ids are case-sensitive", {"BD_C_TUNE", 0.0}, unchanged},
        {"one argument does nothing", {"bd_c_tune"}, unchanged},
        {"an unknown id does nothing", {"bd_c_tone", 0.0}, unchanged},
    };
    for (const auto& c : cases)
    {
        NativeRig rig;
        const float before = rig.plain("bd_c_tune");
        // Two of the cases that must change nothing send 0, so a parameter already at 0 would hide
        // a wrong write.
        ASSERT_NE(before, 0.0f);
        EXPECT_TRUE(rig.call("setParam", c.args).isVoid());
        EXPECT_EQ(rig.plain("bd_c_tune"), c.plain == unchanged ? before : c.plain) << c.name;
    }
}

TEST(NativeTable, GestureBeginsAndEndsOnTheNamedParameterOnly)
{
    NativeRig rig;
    GestureLog log;
    rig.processor().addListener(&log);
    rig.call("gesture", {"volume", true});
    // Sits inside the gesture to show that setting a value adds no begin or end of its own.
    rig.call("setParam", {"volume", 0.5});
    rig.call("gesture", {"volume", false});
    // Neither an unknown parameter nor a call without the begin-or-end flag may reach the host.
    rig.call("gesture", {"no_such", true});
    rig.call("gesture", {"volume"});
    // The log is destroyed before the rig, so it must be taken off the processor first.
    rig.processor().removeListener(&log);

    const auto name = rig.processor().parameters().getParameter("volume")->getName(64);
    EXPECT_EQ(log.events, juce::StringArray("begin " + name, "end " + name));
}

TEST(NativeTable, ViewTextIsKeptWithTheStateUpTo512Characters)
{
    struct Case
    {
        const char* name;
        std::vector<juce::var> args;
        // Empty when the processor must hold no view text, which differs from holding an empty
        // one.
        std::optional<juce::String> view;
    };
    const auto longest = juce::String::repeatedString("v", 512);
    const Case cases[] = {
        {"a text", {"grid:2"}, juce::String("grid:2")},
        {"512 characters", {longest}, longest},
        {"513 characters are ignored", {longest + "v"}, std::nullopt},
        {"a number is ignored", {5}, std::nullopt},
        {"no argument", {}, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NativeRig rig;
        rig.call("viewState", c.args);
        EXPECT_EQ(rig.processor().view(), c.view);

        // It travels with the saved state, and a state without one clears it.
        juce::MemoryBlock state;
        rig.processor().getStateInformation(state);
        marrow::OrvikProcessor copy(proctest::embeddedSamples());
        // Without an earlier text, a load that failed to clear the view would look the same as one
        // that did.
        copy.setView("old");
        copy.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        EXPECT_EQ(copy.view(), c.view);
        EXPECT_FALSE(rig.processor().presetState()->hasAttribute("view")) << "presets leave it out";
    }
}

TEST(NativeTable, DragMidiWritesThePatternAndAnswersWhetherTheDragStarted)
{
    for (const bool starts : {true, false})
    {
        NativeRig rig;
        rig.side.dragStarts = starts;
        // 0x1111 has bits 0, 4, 8 and 12 set, which makes four steps on the first lane.
        rig.processor().editPattern([](marrow::Pattern& pattern) { pattern.steps[0] = 0x1111; });
        EXPECT_EQ(rig.call("dragMidi"), juce::var(starts));
        ASSERT_EQ(rig.side.dragged.size(), 1u);
        EXPECT_TRUE(rig.side.dragged[0].hasFileExtension("mid"));

        // Reads the bytes the side copied during the drag, so the file need not exist any longer.
        // The stream does not copy them again, and the side must keep them while it is read.
        juce::MemoryInputStream stream(rig.side.draggedBytes[0], false);
        juce::MidiFile midi;
        ASSERT_TRUE(midi.readFrom(stream)) << "the dragged file is a standard MIDI file";
        // Counts across all tracks, so a note from another lane would push the total past four.
        int notes = 0;
        for (int track = 0; track < midi.getNumTracks(); ++track)
            for (const auto* event : *midi.getTrack(track))
                notes += event->message.isNoteOn() ? 1 : 0;
        EXPECT_EQ(notes, 4) << "the bass drum's four steps";
    }
}

TEST(NativeTable, UpdateOpensTheReleasePageOnlyWithAChecker)
{
    NativeRig rig;
    // No checker is set yet, and the call must still complete.
    EXPECT_TRUE(rig.call("update").isVoid());

    auto updates = std::make_shared<paneltest::FixedUpdates>();
    // Set after the table was built, so the function has to look up the checker at each call and
    // not keep what it found at the start.
    rig.side.program.updates = updates;
    EXPECT_TRUE(rig.call("update").isVoid());
    EXPECT_EQ(updates->opened, 1);
}

TEST(NativeTable, PanelNoteWritesOneLineToStandardError)
{
    NativeRig rig;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(rig.call("panelNote", {"page up"}).isVoid());
    // The comparison is exact, so a second line or any other output during the call fails the
    // test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Marrow Works panel: page up\n");
}

// "exportChoices": what the export dialogs offer, from the pattern and the
// song as they stand.
TEST(NativeTable, ExportChoicesFollowThePatternTheSongAndTheBank)
{
    NativeRig rig;
    // Lengths are in sixteenths, 16 to a bar. Lanes of 32 and 5 meet again after 160 sixteenths,
    // which is the 10 bars of "cycle", while "loop" is the longest lane alone, 2 bars. The default
    // takes the cycle as long as it fits "max".
    rig.processor().editPattern([](marrow::Pattern& p) {
        p.steps.fill(0);
        p.steps[0] = 1;
        p.length[0] = 32; // two bars
        p.steps[1] = 1;
        p.length[1] = 5; // with the first, ten bars
    });
    auto lengths = rig.call("exportChoices");
    EXPECT_EQ(lengths["loop"], juce::var(2));
    EXPECT_EQ(static_cast<int>(lengths["cycle"]), 10);
    EXPECT_EQ(lengths["default"], juce::var(10));
    EXPECT_EQ(lengths["max"], juce::var(64));
    EXPECT_EQ(static_cast<int>(lengths["song"]), 0);

    rig.processor().editPattern([](marrow::Pattern& p) { p.length[1] = 7; }); // 2 and 7 sixteenths x 16: 14 bars
    rig.processor().editSong([](marrow::Song& song) {
        song.count = 2;
        song.entries[0] = {0, 3};
        song.entries[1] = {4, 2};
        song.loop = false;
    });
    lengths = rig.call("exportChoices");
    EXPECT_EQ(static_cast<int>(lengths["cycle"]), 14);
    // Each entry is a slot and its repeats. Slot 0 counts with its 2-bar loop, not its 14-bar
    // cycle, so 3 x 2 bars; slot 4 is untouched and lasts one bar, so 2 x 1, and the song has 8.
    EXPECT_EQ(static_cast<int>(lengths["song"]), 3 * 2 + 2 * 1);
    EXPECT_EQ(lengths["songLoops"], juce::var(false));
    EXPECT_EQ(lengths["current"], juce::var(0));

    // Slots are named in two banks of eight, so index 9 is the second of bank B, and a given name
    // follows the position.
    rig.processor().sequencerStore().renameSlot(9, "Chorus");
    rig.processor().sequencerStore().select(3);
    lengths = rig.call("exportChoices");
    EXPECT_EQ(lengths["current"], juce::var(3));
    ASSERT_EQ(lengths["slots"].size(), 16);
    EXPECT_EQ(lengths["slots"][0], juce::var("A1"));
    EXPECT_EQ(lengths["slots"][9], juce::var("B2 Chorus"));
    EXPECT_EQ(lengths["slots"][15], juce::var("B8"));
    // editPattern works on the selected slot, so the two-lane pattern in slot 0 must be current
    // again before it is changed.
    rig.processor().sequencerStore().select(0);

    rig.processor().editPattern([](marrow::Pattern& p) { p.length[1] = 13; }); // beyond 64: the longest loop
    lengths = rig.call("exportChoices");
    // 32 x 13 is 416 sixteenths, or 26 bars.
    EXPECT_EQ(static_cast<int>(lengths["cycle"]), 26);
    // A third lane of 7 makes the cycle 416 x 7 = 2912 sixteenths, or 182 bars. That is over the
    // 64 allowed, so the default falls back to the 2-bar loop, while "cycle" still reports the
    // true length.
    rig.processor().editPattern([](marrow::Pattern& p) {
        p.steps[2] = 1;
        p.length[2] = 7;
    });
    lengths = rig.call("exportChoices");
    EXPECT_EQ(static_cast<int>(lengths["cycle"]), 182);
    EXPECT_EQ(lengths["default"], juce::var(2));
}

// "dragMidi" gives what plays unless told: the song while song mode plays a
// chain, the pattern otherwise; "pattern" and "song" choose.
TEST(NativeTable, DragMidiGivesThePatternOrTheSong)
{
    struct Case
    {
        bool songMode;
        int entries;
        std::vector<juce::var> args;
        const char* file; // "" when nothing is dragged
    };
    // An empty song is treated in two ways: song mode alone falls back to the pattern, but asking
    // for "song" by name drags nothing. An unknown word counts as no argument.
    const Case cases[] = {
        {false, 2, {}, "Tavro pattern.mid"},
        {true, 2, {}, "Tavro song.mid"},
        {true, 0, {}, "Tavro pattern.mid"},
        {true, 2, {"pattern"}, "Tavro pattern.mid"},
        {false, 2, {"song"}, "Tavro song.mid"},
        {false, 0, {"song"}, ""},
        {false, 2, {"anything"}, "Tavro pattern.mid"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.songMode ? " in song mode" : "") + ", " + std::to_string(c.entries)
                     + " entries");
        NativeRig rig;
        // With the side ready to start drags, an answer of false can only mean that there was
        // nothing to drag.
        rig.side.dragStarts = true;
        rig.processor().editSong([&c](marrow::Song& song) {
            // Both entries are filled in even when the count is 0, so the function must go by the
            // count and not by what the entries hold.
            song.count = c.entries;
            song.entries[0] = {0, 1};
            song.entries[1] = {3, 2};
        });
        rig.processor().editSettings([&c](marrow::SequencerSettings& s) { s.songMode = c.songMode; });
        EXPECT_EQ(rig.call("dragMidi", c.args), juce::var(juce::String(c.file).isNotEmpty()));
        if (juce::String(c.file).isEmpty())
        {
            EXPECT_TRUE(rig.side.dragged.empty());
            // Nothing was recorded, so there is no file whose name could be checked.
            continue;
        }
        ASSERT_EQ(rig.side.dragged.size(), 1u);
        EXPECT_EQ(rig.side.dragged[0].getFileName(), juce::String(c.file));
    }
}
