/*
 * Runs the panel's sample, waveform and kit commands on a NativeRig and checks the objects they
 * answer with. Each test makes a rig of its own and a Tones, which writes the test tone into that
 * rig's home folder; the tone then goes in by dialog, by path or as a dropped file. Commands that
 * open a dialog are started with callLater, and their answer stays empty until the test cancels or
 * answers the dialog. State builds up within a rig, so the order of calls inside a test matters.
 */
#include "NativeRig.h"

#include "library/SampleLibrary.h"
#include "panel/SampleFunctions.h"
#include "support/SoxFiles.h"

// "sample" through the real table on a real processor: loading through the
// dialog and by path, points, the waveform, going back to Tavro's sound, and
// the kit commands carrying the samples as a bundle.

using paneltest::NativeRig;

namespace
{
// Gives void for an instrument without a sample. A list that is absent or not 11 entries long
// gives the string "missing" instead, so a malformed answer can't pass an isVoid() check. An index
// outside 0 to 10 would come back void from juce::Array and look like "no sample".
juce::var entryOf(const juce::var& list, int instrument)
{
    const auto* samples = list.getProperty("samples", {}).getArray();
    return samples != nullptr && samples->size() == 11 ? (*samples)[instrument] : juce::var("missing");
}

// Writes the tone when constructed, so the rig has to exist first: the file lies in its home
// folder. Half a second at 44100 Hz makes the 22050 frames that the tests expect as "frames" and
// as the default "end".
struct Tones
{
    juce::File tone;
    explicit Tones(const NativeRig& rig) : tone(rig.home.path().getChildFile("tone.wav"))
    {
        // 0.5 s of silence-free sine at amplitude 0.5, 44.1 kHz mono.
        EXPECT_TRUE(tavrotest::writeTone(tone, 44100, 1, 441.0, 0.5, 0.0, {"-b", "16"}));
    }
};
} // namespace

TEST(SampleFunctions, LoadThroughTheDialog)
{
    NativeRig rig;
    const Tones tones(rig);
    const auto cancelled = rig.callLater("sample", {"load", 0});
    ASSERT_TRUE(rig.dialogs->isOpen());
    EXPECT_EQ(rig.dialogs->last().title, "Load sample for Bass Drum");
    EXPECT_EQ(rig.dialogs->last().wildcard, marrow::SampleLibrary::wildcard);
    EXPECT_FALSE(rig.dialogs->last().save);
    // Cancelling still completes the call: the answer arrives with an empty message and instrument
    // 0 stays without a sample.
    rig.dialogs->cancel();
    ASSERT_TRUE(cancelled->has_value());
    EXPECT_EQ((*cancelled)->getProperty("msg", {}), juce::var(""));
    EXPECT_TRUE(entryOf(**cancelled, 0).isVoid());

    const auto answer = rig.callLater("sample", {"load", 3});
    EXPECT_FALSE(answer->has_value()) << "not before the dialog is done";
    rig.dialogs->answer(tones.tone);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->getProperty("msg", {}), juce::var("Loaded tone.wav on Mid Tom"));
    const auto entry = entryOf(**answer, 3);
    EXPECT_EQ(entry.getProperty("name", {}), juce::var("tone.wav"));
    EXPECT_EQ(entry.getProperty("path", {}), juce::var(tones.tone.getFullPathName()));
    EXPECT_EQ(entry.getProperty("start", {}), juce::var(0));
    // The end point is one past the last frame, so for a whole file it equals the frame count.
    EXPECT_EQ(entry.getProperty("end", {}), juce::var(22050));
    EXPECT_EQ(entry.getProperty("frames", {}), juce::var(22050));
    EXPECT_EQ(entry.getProperty("problem", {}), juce::var(""));
    EXPECT_EQ(entry.getProperty("format", {}), juce::var("WAV"));
    EXPECT_EQ(entry.getProperty("rate", {}), juce::var(44100));
    EXPECT_EQ(entry.getProperty("channels", {}), juce::var(1));
    EXPECT_EQ((*answer)->getProperty("edited", {}), juce::var(true)) << "the Classic kit has no samples";
}

TEST(SampleFunctions, CommandsAnswerWithTheListAndTheirMessage)
{
    NativeRig rig;
    const Tones tones(rig);
    const auto path = tones.tone.getFullPathName();
    // The rows run in order on one rig and each starts from what the earlier ones left: the failed
    // load in the second row must leave the tone on instrument 1. Points are clamped to the sample
    // with at least one frame kept, so 30000 and 1 become 22049 and 22050. The end of 4294967296
    // would wrap to 0 in 32 bits, but has to come out as 22050.
    const struct
    {
        std::vector<juce::var> args;
        const char* msg;
        // The entry to look at afterwards, which need not be an argument: "list" names no
        // instrument, and its row looks at 10, loaded just before.
        int instrument;
        int start; // -1: the instrument plays its own sound
        // Not compared when start is -1.
        int end;
    } steps[] = {
        {{"file", 1, path}, "Loaded tone.wav on Snare Drum", 1, 0, 22050},
        {{"file", 1, "tone.wav"}, "Can't find tone.wav", 1, 0, 22050},
        {{"file", 2, path + ".gone"}, "Can't find tone.wav.gone", 2, -1, 0},
        {{"points", 1, 100, 2000}, "", 1, 100, 2000},
        {{"points", 1, 100, juce::int64{4294967296}}, "", 1, 100, 22050},
        {{"points", 1, 30000, 1}, "", 1, 22049, 22050},
        {{"points", 4, 0, 100}, "", 4, -1, 0},
        {{"points", 1}, "", 1, 22049, 22050},
        {{"clear", 1}, "", 1, -1, 0},
        {{"file", 10, path}, "Loaded tone.wav on Ride", 10, 0, 22050},
        {{"list"}, "", 10, 0, 22050},
        {{"nonsense", 10}, "", 10, 0, 22050},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(juce::JSON::toString(juce::var(paneltest::toArray(step.args)), true));
        const auto list = rig.call("sample", step.args);
        EXPECT_EQ(list.getProperty("msg", {}), juce::var(step.msg));
        const auto entry = entryOf(list, step.instrument);
        if (step.start < 0)
        {
            EXPECT_TRUE(entry.isVoid());
            continue;
        }
        EXPECT_EQ(entry.getProperty("start", {}), juce::var(step.start));
        EXPECT_EQ(entry.getProperty("end", {}), juce::var(step.end));
    }
}

// The waveform: per column the lowest and highest value as signed bytes; a
// sine at half scale reaches about -64 and 64 in every column.
TEST(SampleFunctions, WaveformOfTheSample)
{
    NativeRig rig;
    const Tones tones(rig);
    EXPECT_TRUE(rig.call("sampleWave", {0}).isVoid()) << "no sample";
    EXPECT_TRUE(rig.call("sampleWave").isVoid());
    rig.call("sample", {"file", 0, tones.tone.getFullPathName()});
    // Without a second argument there are 512 columns; a requested number is held between 16 and
    // 2048, so 3 gives 16 and 100000 gives 2048.
    const struct
    {
        std::vector<juce::var> args;
        int columns;
    } cases[] = {{{0}, 512}, {{0, 64}, 64}, {{0, 3}, 16}, {{0, 100000}, 2048}};
    for (const auto& c : cases)
    {
        const auto wave = rig.call("sampleWave", c.args);
        EXPECT_EQ(wave.getProperty("frames", {}), juce::var(22050));
        const auto peaks = wave.getProperty("peaks", {}).toString();
        // Four hex digits a column, two for the lowest value and two for the highest: 64 columns
        // make 256 characters.
        ASSERT_EQ(peaks.length(), c.columns * 4) << c.columns;
        // A cycle of the tone is 44100 / 441 = 100 frames. At 64 columns each covers about 344
        // frames and is sure to hold both extremes; at 512 it covers about 43 and may miss them.
        if (c.columns > 256)
            continue; // narrower columns than a cycle of the tone
        for (int column = 0; column < c.columns; ++column)
        {
            // The digits parse as 0 to 255, and the cast to a signed byte brings the sign back:
            // "c0" is 192, which becomes -64.
            const auto low = static_cast<std::int8_t>(peaks.substring(column * 4, column * 4 + 2).getHexValue32());
            const auto high = static_cast<std::int8_t>(peaks.substring(column * 4 + 2, column * 4 + 4).getHexValue32());
            EXPECT_NEAR(low, -64, 2) << column;
            EXPECT_NEAR(high, 64, 2) << column;
        }
    }
}

// A kit whose instruments play samples is exported as a bundle, and that
// bundle imports as a user kit with its samples.
TEST(SampleFunctions, KitsWithSamplesTravelAsBundles)
{
    NativeRig rig;
    const Tones tones(rig);
    rig.call("sample", {"file", 0, tones.tone.getFullPathName()});
    // Saving makes the loaded sample part of the kit, which is why "edited" is false afterwards.
    rig.call("kits", {"saveAs", "Night"});
    EXPECT_EQ(rig.call("sample", {"list"}).getProperty("edited", {}), juce::var(false));

    const auto exported = rig.callLater("kits", {"export"});
    ASSERT_TRUE(rig.dialogs->isOpen());
    EXPECT_EQ(rig.dialogs->last().initial.getFileName(), "Night.tavrokit");
    EXPECT_EQ(rig.dialogs->last().wildcard, "*.tavrokit");
    // Named without an extension on purpose: the export has to add ".tavrokit" itself.
    const auto bundle = rig.home.path().getChildFile("For a friend");
    rig.dialogs->answer(bundle);
    ASSERT_TRUE(exported->has_value());
    EXPECT_EQ((*exported)->getProperty("msg", {}), juce::var("Exported"));
    const auto written = rig.home.path().getChildFile("For a friend.tavrokit");
    EXPECT_TRUE(written.existsAsFile());

    NativeRig friendRig;
    const auto imported = friendRig.callLater("kits", {"import"});
    friendRig.dialogs->answer(written);
    ASSERT_TRUE(imported->has_value());
    EXPECT_EQ((*imported)->getProperty("msg", {}), juce::var("Imported Night"));
    const auto entry = entryOf(friendRig.call("sample", {"list"}), 0);
    EXPECT_EQ(entry.getProperty("frames", {}), juce::var(22050));
    // The tone still exists in the first rig's home, so only the path shows that the imported kit
    // uses the copy unpacked into its own kit folder.
    EXPECT_EQ(juce::File(entry.getProperty("path", {}).toString()).getParentDirectory(),
              friendRig.kitFolder.folder.getChildFile("Samples"));
}

// A file dropped on the web view, which asks to load it as a page, goes to
// the instrument the page named as the drop target.
TEST(SampleFunctions, ADroppedFileGoesToTheDropTarget)
{
    NativeRig rig;
    const Tones tones(rig);
    const auto url = juce::URL(tones.tone).toString(false);
    EXPECT_FALSE(marrow::sampleFileDropped(rig.processor(), rig.side.sampleLibrary(), "http://127.0.0.1/x"));

    // A file URL is taken even when no target was named: the result holds a message, whereas the
    // http address above gave no result at all.
    const auto nowhere = marrow::sampleFileDropped(rig.processor(), rig.side.sampleLibrary(), url);
    ASSERT_TRUE(nowhere);
    EXPECT_EQ(nowhere->getProperty("msg", {}), juce::var("Drop the file on an instrument"));

    rig.call("sample", {"target", 6});
    const auto dropped = marrow::sampleFileDropped(rig.processor(), rig.side.sampleLibrary(), url);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->getProperty("msg", {}), juce::var("Loaded tone.wav on Hand Clap"));
    EXPECT_EQ(entryOf(*dropped, 6).getProperty("path", {}), juce::var(tones.tone.getFullPathName()));

    // The values just outside 0 to 10. Each has to replace the earlier target, or the drop would
    // still land on instrument 6.
    for (const int outside : {-1, 11})
    {
        rig.call("sample", {"target", outside});
        EXPECT_EQ(marrow::sampleFileDropped(rig.processor(), rig.side.sampleLibrary(), url)->getProperty("msg", {}),
                  juce::var("Drop the file on an instrument"));
    }
}

// The snapshot carries the sample list, and the kit list says whether the
// samples differ from the kit's.
TEST(SampleFunctions, TheSnapshotAndTheKitListCarryTheSamples)
{
    NativeRig rig;
    const Tones tones(rig);
    const auto before = rig.call("getState");
    EXPECT_TRUE(entryOf(before["samples"], 2).isVoid());
    EXPECT_EQ(before["kit"]["samplesEdited"], juce::var(false));

    rig.call("sample", {"file", 2, tones.tone.getFullPathName()});
    const auto loaded = rig.call("getState");
    EXPECT_EQ(entryOf(loaded["samples"], 2).getProperty("name", {}), juce::var("tone.wav"));
    EXPECT_EQ(loaded["samples"]["edited"], juce::var(true));
    EXPECT_EQ(loaded["kit"]["samplesEdited"], juce::var(true));

    // The kits commands answer with the kit list itself, so the flag is read straight from the
    // answer. Saving clears it, and the points moved next set it again.
    EXPECT_EQ(rig.call("kits", {"saveAs", "With tone"})["samplesEdited"], juce::var(false));
    rig.call("sample", {"points", 2, 10, 100});
    EXPECT_EQ(rig.call("kits", {"list"})["samplesEdited"], juce::var(true)) << "moved points are an edit";
}
