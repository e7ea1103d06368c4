/*
 * Starts the render program as a child process on prepared presets, kits and MIDI files, then
 * checks its exit status, its two output streams and the WAV it leaves. The helpers write the
 * inputs into a temporary folder that is also the child's home; renderProgram passes its arguments
 * to runCommand, which hands back a Run once the process has ended. To judge the sound, a test
 * gives the same input to an OrvikProcessor in its own process, lets exportedLoop render that, and
 * compares the two with sameAudio, which allows no tolerance. Output names that are used again are
 * deleted between runs, so that an old file can't pass for a new one.
 */
#include "processor/ProcessorRig.h"
#include "support/SoxFiles.h"
#include "support/TempFolder.h"

#include "library/KitBundle.h"
#include "library/KitFiles.h"
#include "library/LoopExport.h"
#include "library/PresetDocument.h"
#include "render/RenderJob.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

// tavro-render as a user runs it: a process of its own, without a display,
// in a home folder of its own; its files read back by JUCE and by sox.

using namespace marrow;

namespace
{
// Lane indexes: they pick the entry in a Pattern's steps and length, and bd also picks the slot of
// a user sample.
constexpr int bd = 0;
constexpr int sd = 1;
constexpr int chh = 8;

struct Run
{
    // Stays -1 when the process could not be started or was killed after the time limit, so a test
    // that expects status 0 or 2 fails in both cases.
    int status = -1;
    juce::String out;
    juce::String err;
};

// The process id a started shell writes to `file`; 0 when none comes.
int waitForPid(const juce::File& file)
{
    // At least five seconds in all: 5000 tries with a sleep of 1 ms between them.
    for (int i = 0; i < 5000; ++i)
    {
        // A missing file loads as empty text. The newline is the last thing echo writes, so asking
        // for it keeps a half-written number, such as 12 of 1234, from being taken for the id.
        const auto text = file.loadFileAsString();
        if (text.endsWithChar('\n') && text.trim().containsOnly("0123456789"))
            return text.trim().getIntValue();
        juce::Thread::sleep(1);
    }
    return 0;
}

// Whether the process is there and has not ended (a zombie has ended).
bool isRunning(int pid)
{
    // The line reads like "123 (sh) S 1 ...". The name in parentheses may itself hold spaces and
    // parentheses, so the state is looked for after the last ")".
    const auto stat = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    const auto state = stat.fromLastOccurrenceOf(")", false, false).trimStart();
    // A process that is gone has no stat file and so an empty state. A stopped one (T) counts as
    // running, which the progress test needs because it stops the render itself.
    return state.isNotEmpty() && !state.startsWithChar('Z') && !state.startsWithChar('X');
}

// Runs a command with its standard error captured apart from its output,
// without DISPLAY and with HOME in `home`; `whileRunning` is called once the
// process has started.
Run runCommand(const juce::StringArray& command, const tavrotest::TempFolder& home,
               const std::function<void(int pid)>& whileRunning = {})
{
    // Both files lie in the home folder, so a second run in the same folder overwrites what the
    // first one left there.
    const auto errors = home / "stderr.txt";
    const auto started = home / "started.pid";
    // The id of an earlier run in this folder would otherwise satisfy waitForPid before the new
    // shell has written its own.
    started.deleteFile();
    // In the script, $1 is the error file, $2 the id file and the rest, after the shift, the
    // command; $1 is saved first because the shift drops it. The exec replaces the shell, so the
    // id written is the command's own and its exit status is the one that comes back. "$@" in
    // quotes keeps an argument with spaces, such as "hard TECHNO", in one piece.
    juce::StringArray argv{"env",
                           "-u",
                           "DISPLAY",
                           "-u",
                           "WAYLAND_DISPLAY",
                           "HOME=" + home.folder.getFullPathName(),
                           "sh",
                           "-c",
                           "errors=$1; echo $$ > \"$2\"; shift 2; exec \"$@\" 2>\"$errors\"",
                           "sh",
                           errors.getFullPathName(),
                           started.getFullPathName()};
    argv.addArray(command);
    juce::ChildProcess process;
    Run run;
    if (!process.start(argv, juce::ChildProcess::wantStdOut))
        return run;
    // This runs on the calling thread before the wait below, so its time does not count towards
    // the two minutes. It is given 0 if no id turned up.
    if (whileRunning)
        whileRunning(waitForPid(started));
    // Everything the tests run prints far less than a pipe holds.
    if (!process.waitForProcessToFinish(120000))
    {
        // ADD_FAILURE marks the test as failed but does not end it; the caller goes on with a Run
        // whose status is -1 and whose texts are empty.
        process.kill();
        ADD_FAILURE() << "still running after two minutes: " << command.joinIntoString(" ");
        return run;
    }
    // The output is read after the process has ended. A command that filled the pipe would block
    // while writing, and the wait above would run out.
    run.out = process.readAllProcessOutput();
    run.status = static_cast<int>(process.getExitCode());
    run.err = errors.loadFileAsString();
    return run;
}

Run renderProgram(const juce::StringArray& arguments, const tavrotest::TempFolder& home)
{
    juce::StringArray command{TAVRO_RENDER_PROGRAM};
    command.addArray(arguments);
    return runCommand(command, home);
}

// Hands the stream over to the reader, which then owns it; the last argument has the stream
// deleted if no reader can be made. The result is null when the contents are not a WAV file.
std::unique_ptr<juce::AudioFormatReader> readWav(const juce::File& file)
{
    juce::WavAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader>(format.createReaderFor(file.createInputStream().release(), true));
}

// Loads the whole file into memory, or gives a buffer without channels and samples when there is
// no reader. Samples stored as 32-bit floats arrive unscaled, which is what makes an exact
// comparison possible.
juce::AudioBuffer<float> readAll(const juce::File& file)
{
    const auto reader = readWav(file);
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// The sizes are compared first, so the loops stay inside both buffers. A NaN equals nothing,
// itself included, so audio that contains one counts as different.
bool sameAudio(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(c, i) != b.getSample(c, i))
                return false;
    return true;
}

// The loop the export renders from a processor, to compare files with.
juce::AudioBuffer<float> exportedLoop(OrvikProcessor& processor, int bars, double rate)
{
    // The tempo is read once and used both for the offline copy and for the render, so the two
    // can't disagree.
    const double tempo = processor.patternForExport().bpm;
    auto copy = processor.createOfflineCopy(tempo);
    std::atomic<bool> cancel{false};
    auto audio = renderLoopAudio(*copy, rate, tempo, bars, cancel);
    // If the render gives no result, the empty buffer differs in size from a file with sound in
    // it, and the comparison fails.
    return audio ? audio->loop : juce::AudioBuffer<float>();
}

// A preset of two bars at 128 bpm: a 32-step kick lane and hats.
juce::File writeGroovePreset(const tavrotest::TempFolder& folder)
{
    proctest::ProcessorRig rig(44100.0);
    rig.set("chh_rev", 60.0f);
    rig->editPattern([](Pattern& p) {
        // Every lane is cleared first, so the pattern consists of just the steps set below.
        p.steps.fill(0);
        p.fill.fill(0);
        p.steps[bd] = 0x0000100100011111ull;
        // At 16 steps to the bar, 32 steps make the loop two bars long; the preset test relies on
        // this when it leaves out --bars.
        p.length[bd] = 32;
        // Counted from the lowest, 0x4444 sets bits 2, 6, 10 and 14, and 0x1010 below sets bits 4
        // and 12.
        p.steps[chh] = 0x4444;
        p.steps[sd] = 0x1010;
    });
    rig->editSettings([](SequencerSettings& s) { s.bpm = 128.0; });
    const auto file = folder / "groove.tavropreset";
    file.replaceWithText(writePresetDocument(*rig));
    return file;
}

// One bar at 100 bpm: kick on the beats, snare on two and four (96 ticks per
// quarter note, General MIDI notes on channel 10).
juce::File writeBeatMidi(const tavrotest::TempFolder& folder, bool smpte = false)
{
    juce::MidiMessageSequence track;
    // The tempo event holds microseconds per quarter note: 60,000,000 / 600,000 = 100 bpm.
    track.addEvent(juce::MidiMessage::tempoMetaEvent(600000), 0.0);
    for (int beat = 0; beat < 4; ++beat)
    {
        track.addEvent(juce::MidiMessage::noteOn(10, 36, static_cast<juce::uint8>(100)), beat * 96.0);
        // Beats count from zero here, so the odd ones, 1 and 3, are the second and the fourth.
        if (beat % 2 == 1)
            track.addEvent(juce::MidiMessage::noteOn(10, 38, static_cast<juce::uint8>(120)), beat * 96.0);
    }
    // The last notes start at tick 288; ending the track at 4 * 96 = 384 fills the bar.
    track.addEvent(juce::MidiMessage::endOfTrack(), 384.0);
    juce::MidiFile file;
    // 25 frames a second with 40 ticks each makes 1000 ticks a second. Such times have no relation
    // to beats, which gives the refusal test its input.
    if (smpte)
        file.setSmpteTimeFormat(25, 40);
    else
        file.setTicksPerQuarterNote(96);
    file.addTrack(track);
    const auto target = folder / (smpte ? "smpte.mid" : "beat.mid");
    juce::FileOutputStream stream(target);
    // A FileOutputStream on an existing file starts at its end, so going back to the start and
    // truncating makes a repeated call replace the file instead of adding to it.
    stream.setPosition(0);
    stream.truncate();
    file.writeTo(stream);
    return target;
}

// Folders count as well as files, and only direct children of the folder are looked at.
int filesIn(const juce::File& folder, const juce::String& pattern)
{
    return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, pattern);
}

// sox --i with one flag prints that single property. If sox fails, its output is empty and the
// comparison with the expected text fails.
juce::String soxInfo(const juce::String& flag, const juce::File& file, const tavrotest::TempFolder& home)
{
    return runCommand({"sox", "--i", flag, file.getFullPathName()}, home).out.trim();
}
} // namespace

TEST(RenderProgram, APresetRendersToAWavFileThatJuceAndSoxRead)
{
    tavrotest::TempFolder folder;
    const auto preset = writeGroovePreset(folder);
    const auto output = folder / "groove.wav";

    const auto run =
        renderProgram({"--preset", preset.getFullPathName(), "--json", "-o", output.getFullPathName()}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "nothing on standard error without a terminal";

    // Two bars (the 32-step kick lane) at 128 bpm and 44100 Hz.
    const std::int64_t frames = 165375;
    const auto summary = juce::JSON::parse(run.out);
    ASSERT_TRUE(summary.isObject()) << run.out;
    // Two bars are 8 beats of 60 / 128 = 0.46875 s, so 3.75 s, and 3.75 * 44100 = 165375 frames
    // exactly, with no rounding involved.
    EXPECT_EQ(static_cast<juce::int64>(summary["frames"]), frames);
    EXPECT_EQ(static_cast<int>(summary["rate"]), 44100);
    EXPECT_EQ(static_cast<int>(summary["bars"]), 2);
    EXPECT_EQ(static_cast<double>(summary["bpm"]), 128.0);
    // Rules out a silent file, which would meet every check of length and format.
    EXPECT_GT(static_cast<double>(summary["peak"]), 0.01);
    // Only a lower bound, 3.75 s: the time rendered may be longer than the loop that is kept.
    EXPECT_GE(static_cast<double>(summary["renderedSeconds"]), frames / 44100.0);
    EXPECT_GT(static_cast<double>(summary["wallSeconds"]), 0.0);
    EXPECT_NEAR(static_cast<double>(summary["realTimeRatio"]),
                static_cast<double>(summary["renderedSeconds"]) / static_cast<double>(summary["wallSeconds"]), 1e-6);

    const auto reader = readWav(output);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 32u);
    EXPECT_TRUE(reader->usesFloatingPointData);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->lengthInSamples, frames);

    EXPECT_EQ(soxInfo("-c", output, folder), "2");
    EXPECT_EQ(soxInfo("-r", output, folder), "44100");
    EXPECT_EQ(soxInfo("-s", output, folder), juce::String(frames));
    EXPECT_EQ(soxInfo("-b", output, folder), "32");
    EXPECT_EQ(soxInfo("-e", output, folder), "Floating Point PCM");

    // The same loop as the export renders from the same preset.
    OrvikProcessor processor(proctest::embeddedSamples());
    // The processor is filled from the bytes of the same preset file that the program was given,
    // not from the rig that wrote it, so both renders start from one input.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(preset.loadFileAsData(bytes));
    const auto read = readPresetDocument(bytes.getData(), bytes.getSize());
    ASSERT_NE(read.state(), nullptr);
    ASSERT_TRUE(processor.applyPresetState(*read.state()));
    const auto file = readAll(output);
    // The reported peak is the larger of the two channels' peaks. The tolerance covers the
    // number's way through JSON text.
    EXPECT_NEAR(static_cast<double>(summary["peak"]),
                std::max(file.getMagnitude(0, 0, file.getNumSamples()), file.getMagnitude(1, 0, file.getNumSamples())),
                1e-6);
    EXPECT_TRUE(sameAudio(file, exportedLoop(processor, 2, 44100.0)));
}

TEST(RenderProgram, AKitPlaysAMidiFile)
{
    tavrotest::TempFolder folder;
    const auto midi = writeBeatMidi(folder);
    // The cases cover both ways to give an option, "--kit name" and "--kit=name", a kit name in
    // other letter case, and the defaults: with no arguments the first factory kit, one bar and
    // 44100 Hz are expected.
    struct Case
    {
        juce::StringArray arguments;
        int kit; // factory kit index
        int bars;
        int rate;
    };
    const Case cases[] = {
        {{}, 0, 1, 44100},
        {{"--kit", "hard TECHNO", "--rate", "48000"}, 2, 1, 48000},
        {{"--kit=Distorted", "--bars=3", "--rate=96000"}, 4, 3, 96000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto output = folder / "beat.wav";
        auto arguments = c.arguments;
        arguments.addArray({"--midi", midi.getFullPathName(), "-o", output.getFullPathName()});
        const auto run = renderProgram(arguments, folder);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out.startsWith("wrote " + output.getFullPathName())) << run.out;

        // What Tavro makes of the same kit and file.
        OrvikProcessor processor(proctest::embeddedSamples());
        // The kit goes on before the import below takes its settings from the processor.
        processor.applyKit(processor.factoryKitValues(c.kit));
        juce::MemoryBlock bytes;
        ASSERT_TRUE(midi.loadFileAsData(bytes));
        const auto import = importMidiPattern(bytes.getData(), bytes.getSize(), midiImportSettings(processor));
        ASSERT_TRUE(import.pattern.has_value()) << import.message;
        EXPECT_EQ(import.pattern->bpm, 100.0);
        // The pattern and the tempo go in through separate edits. Both must be done before
        // exportedLoop, which takes what it renders from the processor.
        processor.editPattern([&](Pattern& p) { render::applyImportedPattern(p, *import.pattern); });
        processor.editSettings([&](SequencerSettings& s) { render::applyImportedTempo(s, *import.pattern); });

        const auto file = readAll(output);
        const auto expected = exportedLoop(processor, c.bars, c.rate);
        // One bar at 100 bpm lasts 2.4 s: 105840 frames at 44100 Hz and 115200 at 48000 Hz. Three
        // bars at 96000 Hz are 691200 frames.
        EXPECT_EQ(file.getNumSamples(), *loopLengthFrames(c.bars, 100.0, c.rate));
        EXPECT_TRUE(sameAudio(file, expected));
        // The cases share one output name; without this, a run that wrote nothing could pass on
        // the file before it.
        output.deleteFile();
    }
}

TEST(RenderProgram, AKitFileGivesTheSound)
{
    tavrotest::TempFolder folder;
    const auto midi = writeBeatMidi(folder);
    KitValues values;
    // The kit file names just these two values, and the two runs below differ in nothing but
    // --kit, so a difference in sound must come from the kit file.
    values["bd_c_decay"] = 120;
    values["bd_c_tune"] = 10;
    const auto kit = folder / "Long kick.kit";
    ASSERT_TRUE(kit.replaceWithText(writeKitText("Long kick", values)));

    const auto withKit = folder / "kit.wav";
    const auto plain = folder / "plain.wav";
    ASSERT_EQ(
        renderProgram(
            {"--kit", kit.getFullPathName(), "--midi", midi.getFullPathName(), "-o", withKit.getFullPathName()}, folder)
            .status,
        0);
    ASSERT_EQ(renderProgram({"--midi", midi.getFullPathName(), "-o", plain.getFullPathName()}, folder).status, 0);
    const auto a = readAll(withKit);
    const auto b = readAll(plain);
    // A kit changes the sound and not the length of the loop, so the difference found below is not
    // merely one of size.
    EXPECT_EQ(a.getNumSamples(), b.getNumSamples());
    EXPECT_FALSE(sameAudio(a, b)) << "the kit file changed the kick";
}

// Kits and presets whose instruments play samples render with them: a kit
// file naming its samples by absolute or relative path, a kit bundle, a
// preset; each gives the loop Tavro itself renders with the same sample,
// and a sample that is gone is bad input.
TEST(RenderProgram, KitsAndPresetsWithSamplesRenderThem)
{
    tavrotest::TempFolder folder;
    const auto midi = writeBeatMidi(folder);
    const auto sample = folder / "low kick.wav";
    ASSERT_TRUE(tavrotest::writeTone(sample, 48000, 2, 55.0, 0.3, 0.0, {"-b", "24"}));

    // What Tavro renders with that sample on the bass drum.
    OrvikProcessor processor(proctest::embeddedSamples());
    // An empty text means that the sample was loaded.
    ASSERT_EQ(processor.userSamples().load(bd, sample), "");
    // Set before the expected loop is rendered and before the kits and the preset are written, so
    // all of them work with the same points.
    processor.userSamples().setPoints(bd, 100, 12000);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(midi.loadFileAsData(bytes));
    const auto import = importMidiPattern(bytes.getData(), bytes.getSize(), midiImportSettings(processor));
    ASSERT_TRUE(import.pattern.has_value());
    processor.editPattern([&](Pattern& p) { render::applyImportedPattern(p, *import.pattern); });
    processor.editSettings([&](SequencerSettings& s) { render::applyImportedTempo(s, *import.pattern); });
    const auto expected = exportedLoop(processor, 1, 44100);

    auto samples = processor.currentKitSamples();
    const auto absolute = folder / "absolute.kit";
    ASSERT_TRUE(absolute.replaceWithText(writeKitText("Absolute", {}, samples)));
    auto relative = samples;
    // Just the file name is left in this copy, while samples keeps the full path for the bundle.
    // runCommand does not change the working directory, so the name has to be looked up next to
    // the kit file.
    relative[bd]->path = "low kick.wav";
    ASSERT_TRUE((folder / "relative.kit").replaceWithText(writeKitText("Relative", {}, relative)));
    juce::StringArray leftOut;
    ASSERT_TRUE(writeKitBundle(folder / "bundle.tavrokit", "Bundle", {}, samples, leftOut));
    const auto preset = folder / "with sample.tavropreset";
    // The preset is written after the MIDI pattern was applied and carries it along, which is why
    // its source below needs no --midi.
    ASSERT_TRUE(preset.replaceWithText(writePresetDocument(processor)));

    // The order matters: the check for a missing sample below picks the absolute kit and the
    // preset by their indexes, 0 and 3.
    const juce::StringArray sources[] = {
        {"--kit", absolute.getFullPathName(), "--midi", midi.getFullPathName()},
        {"--kit", (folder / "relative.kit").getFullPathName(), "--midi", midi.getFullPathName()},
        {"--kit", (folder / "bundle.tavrokit").getFullPathName(), "--midi", midi.getFullPathName()},
        {"--preset", preset.getFullPathName()},
    };
    for (const auto& source : sources)
    {
        SCOPED_TRACE(source.joinIntoString(" "));
        const auto output = folder / "out.wav";
        auto arguments = source;
        arguments.addArray({"-o", output.getFullPathName()});
        const auto run = renderProgram(arguments, folder);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(sameAudio(readAll(output), expected));
        output.deleteFile();
    }
    EXPECT_EQ(filesIn(juce::File::getSpecialLocation(juce::File::tempDirectory), "tavro-render-samples*"), 0)
        << "the bundle's samples are gone after the render";

    // The renders above needed the sample, so it is deleted only now. The bundle is not tried
    // again, since it brings its samples with it.
    ASSERT_TRUE(sample.deleteFile());
    for (const auto& source : {sources[0], sources[3]})
    {
        auto arguments = source;
        arguments.addArray({"-o", (folder / "never.wav").getFullPathName()});
        const auto run = renderProgram(arguments, folder);
        EXPECT_EQ(run.status, 2);
        EXPECT_FALSE((folder / "never.wav").exists());
        // Only the end of the line is compared, because what stands before it depends on the
        // source.
        EXPECT_TRUE(run.err.endsWith(": Can't find low kick.wav for the Bass Drum\n")) << run.err;
    }
}

// Every refusal: status 2, one line on standard error that says what is
// wrong, nothing on standard output and no file written.
TEST(RenderProgram, BadInputIsRefusedWithOneClearLine)
{
    tavrotest::TempFolder folder;
    // The valid preset and MIDI file serve the cases where something else is wrong. The other
    // inputs go wrong in different ways: a preset with a value that is no number, plain text, a
    // higher format number, JSON that breaks off, and a file that has the MIDI tag but no MIDI
    // data.
    const auto preset = writeGroovePreset(folder);
    const auto midi = writeBeatMidi(folder);
    const auto smpte = writeBeatMidi(folder, true);
    (folder / "broken.tavropreset")
        .replaceWithText("<?xml version=\"1.0\"?>\n<MarrowWorks format=\"1\" product=\"Tavro\" kind=\"preset\" "
                         "version=\"1.0.0\"><OrvikState version=\"8\"><PARAM id=\"bd_c_tune\" value=\"zz\"/>"
                         "</OrvikState></MarrowWorks>");
    (folder / "text.tavropreset").replaceWithText("just some words");
    (folder / "newer.tavropreset")
        .replaceWithText("<MarrowWorks format=\"2\" product=\"Tavro\" kind=\"preset\" version=\"9.0.0\"/>");
    (folder / "bad.kit").replaceWithText("{\"format\": \"marrow-kit\"");
    (folder / "notes.mid").replaceWithText("MThd but not really a MIDI file at all");
    (folder / "a folder.tavropreset").createDirectory();
    // Most cases name this same output. Since no run may create it, it needs no deleting between
    // cases.
    const auto out = (folder / "out.wav").getFullPathName();
    // Gives the full path of a name in the folder whether or not anything exists there, so it also
    // serves for the missing inputs.
    const auto p = [&folder](const char* name) { return (folder / name).getFullPathName(); };

    struct Case
    {
        juce::StringArray arguments;
        const char* message; // a part of the line
    };
    // For --bars the values lie just outside the range at both ends, 0 and 17, and between two
    // whole numbers, 2.5.
    const Case cases[] = {
        {{"--preset", p("missing.tavropreset"), "-o", out}, "no such file"},
        {{"--preset", p("a folder.tavropreset"), "-o", out}, "it is a folder"},
        {{"--preset", p("broken.tavropreset"), "-o", out}, "Damaged preset"},
        {{"--preset", p("text.tavropreset"), "-o", out}, "Not a Tavro preset"},
        {{"--preset", p("newer.tavropreset"), "-o", out}, "Made by a newer Tavro"},
        {{"--midi", smpte.getFullPathName(), "-o", out}, "MIDI timing not in beats"},
        {{"--midi", p("notes.mid"), "-o", out}, "Not a MIDI file"},
        {{"--midi", p("missing.mid"), "-o", out}, "no such file"},
        {{"--preset", preset.getFullPathName(), "--bars", "0", "-o", out},
         "--bars must be a whole number from 1 to 16"},
        {{"--preset", preset.getFullPathName(), "--bars", "17", "-o", out}, "--bars must be"},
        {{"--preset", preset.getFullPathName(), "--bars", "2.5", "-o", out}, "--bars must be"},
        {{"--preset", preset.getFullPathName(), "--rate", "0", "-o", out}, "--rate must be"},
        {{"--preset", preset.getFullPathName(), "--rate", "fast", "-o", out}, "--rate must be"},
        {{"--kit", "Nonexistent", "--midi", midi.getFullPathName(), "-o", out},
         "no factory kit is named 'Nonexistent'"},
        {{"--kit", p("bad.kit"), "--midi", midi.getFullPathName(), "-o", out}, "kit '"},
        {{"--kit", p("none.kit"), "--midi", midi.getFullPathName(), "-o", out}, "no such file"},
        {{"--preset", preset.getFullPathName(), "-o", p("no folder/out.wav")}, "no folder"},
        {{"--preset", preset.getFullPathName(), "-o", folder.folder.getFullPathName()}, "it is a folder"},
        // A folder no file can be made in, whoever runs the test.
        {{"--preset", preset.getFullPathName(), "-o", "/proc/self/out.wav"}, "cannot write '/proc/self/out.wav'"},
        {{"--preset", preset.getFullPathName()}, "no output file"},
        {{"--preset", preset.getFullPathName(), "--midi", midi.getFullPathName(), "-o", out},
         "without --kit and --midi"},
        {{"--kit", "Classic", "-o", out}, "--kit needs a pattern"},
        {{"-o", out}, "nothing to render"},
        {{"--preset", preset.getFullPathName(), "--loud", "-o", out}, "unknown option '--loud'"},
        {{preset.getFullPathName(), "-o", out}, "unexpected argument"},
        {{"--preset", preset.getFullPathName(), "-o"}, "-o needs a value"},
        {{"--preset", preset.getFullPathName(), "--bars", "2", "--bars", "3", "-o", out}, "--bars is given twice"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto run = renderProgram(c.arguments, folder);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.startsWith("tavro-render: ")) << run.err;
        EXPECT_TRUE(run.err.contains(c.message)) << run.err;
        // The first newline must also be the last character: "ab\n" has it at 2 and a length of 3.
        // Text without a newline gives -1 and fails, as the check of the prefix has ruled out
        // empty text.
        EXPECT_EQ(run.err.indexOfChar('\n'), run.err.length() - 1) << "one line: " << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(juce::File(out).exists());
    }
}

TEST(RenderProgram, HelpIsAManualPage)
{
    tavrotest::TempFolder folder;
    for (const char* flag : {"--help", "-h"})
    {
        const auto run = renderProgram({flag}, folder);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // A heading has to stand alone on its line, so that the word inside a sentence does not
        // count; the one that opens the page has no newline before it.
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES"})
            EXPECT_TRUE(run.out.contains("\n" + juce::String(section) + "\n") || run.out.startsWith(section))
                << section;
        EXPECT_TRUE(run.out.contains("Hard Techno")) << "the factory kits are listed";
    }
}

// A render that takes more than a second (this one is held up for longer by
// stopping the process) shows its progress on standard error when that is a
// terminal, and wipes the bar before the summary; without a terminal,
// standard error stays empty.
TEST(RenderProgram, ALongRenderShowsProgressOnlyOnATerminal)
{
    tavrotest::TempFolder folder;
    const auto midi = writeBeatMidi(folder);
    const auto output = folder / "long.wav";
    // The shell writes its id here and then becomes the render through exec, so this is the
    // render's id even when script(1) stands between it and the test.
    const auto pidFile = folder / "pid";
    // 16 bars at 100 bpm at 192000 Hz: 38.4 s of loop.
    const juce::String render = "echo $$ > '" + pidFile.getFullPathName() + "'; exec '" + TAVRO_RENDER_PROGRAM
                                + "' --midi '" + midi.getFullPathName() + "' --bars 16 --rate 192000 --json -o '"
                                + output.getFullPathName() + "'";
    // The render is stopped and let go in turns for up to five seconds: it
    // then lasts long enough for the progress bar however fast the machine
    // renders and whenever its rendering begins.
    const auto holdUp = [&pidFile](int started) {
        const int pid = waitForPid(pidFile);
        // Both ids must be above zero because kill with 0 signals the caller's whole process
        // group, which would stop the test itself. The assertion leaves only this lambda;
        // runCommand still waits for the process.
        ASSERT_GT(pid, 0);
        ASSERT_GT(started, 0);
        const auto until = juce::Time::getMillisecondCounter() + 5000;
        // Ends early once the render is done. Until it is reaped, a finished render is still
        // listed as a zombie, which isRunning counts as ended.
        while (juce::Time::getMillisecondCounter() < until && isRunning(pid))
        {
            ::kill(pid, SIGSTOP);
            // In each turn of about 320 ms the render runs for some 20 ms. One that needs 100 ms
            // of running thus takes about five turns, or 1.6 s, and passes the one-second mark.
            // Each turn ends with SIGCONT, so the render is not left stopped.
            juce::Thread::sleep(300);
            ::kill(pid, SIGCONT);
            // script(1) stops itself when its child stops; it goes on too.
            ::kill(started, SIGCONT);
            juce::Thread::sleep(20);
        }
    };

    for (const bool terminal : {true, false})
    {
        SCOPED_TRACE(terminal ? "on a terminal" : "into a pipe");
        // Both rounds use this file; an id left from the first would send the second round's
        // signals to a process that has ended.
        pidFile.deleteFile();
        // script(1) gives the render a terminal for both of its streams and passes everything on
        // to its own output, so the progress bar is found in run.out, not in run.err. Its -e
        // option returns the render's exit status. Without it, runCommand's error file and pipe
        // are what the render writes to.
        const auto run = terminal ? runCommand({"script", "-qefc", render, "/dev/null"}, folder, holdUp)
                                  : runCommand({"sh", "-c", render}, folder, holdUp);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // On a terminal the progress text comes before the summary in the same output, so the JSON
        // is cut out from the first "{" to the last "}".
        const auto json = run.out.fromFirstOccurrenceOf("{", true, false).upToLastOccurrenceOf("}", true, false);
        // Shows that the hold-up worked: a render shorter than a second would prove nothing about
        // the bar.
        EXPECT_GT(static_cast<double>(juce::JSON::parse(json)["wallSeconds"]), 1.0);
        if (terminal)
        {
            EXPECT_TRUE(run.out.contains("tavro-render [#")) << run.out;
            EXPECT_TRUE(run.out.contains("%")) << run.out;
            // Carriage return, then the sequence that erases to the end of the line, then at once
            // the summary's opening brace, so nothing of the bar is left in front of it.
            EXPECT_TRUE(run.out.contains("\r\033[K{")) << "the bar is wiped before the summary";
        }
        else
        {
            EXPECT_EQ(run.err, "");
            EXPECT_TRUE(run.out.startsWith("{")) << run.out;
        }
    }
}
