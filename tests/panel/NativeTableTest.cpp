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
    EXPECT_EQ(functions.size(), marrow::nativeFunctionNames.size());

    // Called bare, every function still answers at once: with nothing, or
    // with its own kind of value.
    for (const auto name : marrow::nativeFunctionNames)
    {
        SCOPED_TRACE(std::string(name));
        ASSERT_EQ(functions.count(name), 1u);
        const auto result = rig.call(std::string(name));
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
        else
            EXPECT_TRUE(result.isVoid());
    }
    EXPECT_TRUE(rig.dialogs->requests.empty()) << "no dialog opens without a command";
}

TEST(NativeTable, SetParamClampsAndIgnoresUnknownIds)
{
    constexpr float unchanged = -1.0f;
    struct Case
    {
        const char* name;
        std::vector<juce::var> args;
        float plain; // bd_c_tune afterwards
    };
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
    rig.call("setParam", {"volume", 0.5});
    rig.call("gesture", {"volume", false});
    rig.call("gesture", {"no_such", true});
    rig.call("gesture", {"volume"});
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
        rig.processor().editPattern([](marrow::Pattern& pattern) { pattern.steps[0] = 0x1111; });
        EXPECT_EQ(rig.call("dragMidi"), juce::var(starts));
        ASSERT_EQ(rig.side.dragged.size(), 1u);
        EXPECT_TRUE(rig.side.dragged[0].hasFileExtension("mid"));

        juce::MemoryInputStream stream(rig.side.draggedBytes[0], false);
        juce::MidiFile midi;
        ASSERT_TRUE(midi.readFrom(stream)) << "the dragged file is a standard MIDI file";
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
    EXPECT_TRUE(rig.call("update").isVoid());

    auto updates = std::make_shared<paneltest::FixedUpdates>();
    rig.side.program.updates = updates;
    EXPECT_TRUE(rig.call("update").isVoid());
    EXPECT_EQ(updates->opened, 1);
}

TEST(NativeTable, PanelNoteWritesOneLineToStandardError)
{
    NativeRig rig;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(rig.call("panelNote", {"page up"}).isVoid());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Marrow Works panel: page up\n");
}
