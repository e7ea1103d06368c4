#include "render/RenderRun.h"

#include "library/ExchangeRig.h"
#include "library/KitFiles.h"
#include "library/MidiImport.h"
#include "render/RenderJob.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// tavro-render beside the program's own loop export: the same preset gives
// the same file; kits by name, several at once and on several threads;
// stems that add up to the loop.

using namespace marrow;
using namespace rendertest;

namespace
{
constexpr int lt = 2;
constexpr int mt = 3;

// Lanes of 16 and 12 sixteenths (a cycle of three bars), a fill every two
// bars (so six), swing, toms with step pitches, sends to both effects.
juce::File writeTomGroove(const tavrotest::TempFolder& folder)
{
    proctest::ProcessorRig rig(44100.0);
    rig.set("lt_c_rev", 70.0f);
    rig.set("mt_c_dly", 60.0f);
    rig.set("fill_every", 1.0f); // every two bars
    rig->editPattern([](Pattern& p) {
        p.steps.fill(0);
        p.fill.fill(0);
        p.steps[bd] = 0x1111;
        p.steps[lt] = 0x0F0;
        p.length[lt] = 12;
        p.steps[mt] = 0x8421;
        p.steps[chh] = 0xFFFF;
        p.fill[sd] = 0xF0F0;
        for (std::size_t s = 0; s < maxSteps; ++s)
        {
            p.pitch[lt][s] = static_cast<std::int8_t>(s % 7);
            p.pitch[mt][s] = static_cast<std::int8_t>(-static_cast<int>(s % 5));
        }
    });
    rig->editSettings([](SequencerSettings& s) {
        s.bpm = 126.0;
        s.swing = 0.62;
    });
    const auto file = folder / "toms.tavropreset";
    file.replaceWithText(writePresetDocument(*rig));
    return file;
}

juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

struct SameFileCase
{
    bool melodicToms;
    int rate;
    juce::var length; // void: the default, as the dialog and tavro-render give it
    int bars;
};

std::ostream& operator<<(std::ostream& out, const SameFileCase& c)
{
    return out << (c.melodicToms ? "melodic toms, " : "") << c.rate << " Hz, " << c.length.toString();
}
} // namespace

// The program's "Export loop" of a preset loaded over another sound, and
// tavro-render of the same preset with the same length, rate and melodic
// toms: the same WAV file, byte for byte.
TEST(RenderExports, TheProgramsExportAndTavroRenderWriteTheSameFile)
{
    tavrotest::TempFolder folder;
    const auto preset = writeTomGroove(folder);
    const SameFileCase cases[] = {
        {false, 44100, {}, 6},     {true, 44100, {}, 6},      {true, 48000, 4, 4},
        {false, 96000, "loop", 1}, {true, 44100, "cycle", 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c));
        librarytest::ExchangeRig program;
        program.exchange->setLoopRenderer(renderLoopWav);
        program.processor().applyKit(program.processor().factoryKitValues(4));
        program.processor().setSwitch(OrvikProcessor::SetupSwitch::melodicToms, c.melodicToms);
        program.processor().setRateAndBufferSizeDetails(c.rate, 256);
        program.run({juce::var("presetLoad")});
        program.log->answer(preset);
        ASSERT_EQ(program.lastMessage(), "Loaded");

        program.run({juce::var("wav"), c.length});
        ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return program.log->isOpen() || program.answers.size() > 1; },
                                                 std::chrono::seconds(60)));
        ASSERT_TRUE(program.log->isOpen()) << program.lastMessage();
        const auto exported = folder / "exported.wav";
        program.log->answer(exported);
        ASSERT_EQ(program.lastMessage(), "Saved");

        const auto rendered = folder / "rendered.wav";
        juce::StringArray arguments{"--preset", preset.getFullPathName(),  "--rate", juce::String(c.rate), "--json",
                                    "-o",       rendered.getFullPathName()};
        if (c.melodicToms)
            arguments.add("--melodic-toms");
        if (!c.length.isVoid())
            arguments.addArray({"--bars", c.length.toString()});
        const auto run = renderProgram(arguments, folder);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(static_cast<int>(juce::JSON::parse(run.out)["bars"]), c.bars);

        const auto a = bytesOf(exported);
        const auto b = bytesOf(rendered);
        EXPECT_GT(a.getSize(), 1000u);
        EXPECT_TRUE(a == b) << "the export and tavro-render differ";
    }

    // Melodic toms change the sound, so the switch is what made them equal.
    const auto plain = folder / "plain.wav";
    const auto melodic = folder / "melodic.wav";
    ASSERT_EQ(renderProgram({"--preset", preset.getFullPathName(), "-o", plain.getFullPathName()}, folder).status, 0);
    ASSERT_EQ(
        renderProgram({"--preset", preset.getFullPathName(), "--melodic-toms", "-o", melodic.getFullPathName()}, folder)
            .status,
        0);
    EXPECT_FALSE(bytesOf(plain) == bytesOf(melodic));
}

// Kits by name: the factory's and the user's own (looked up in a kit folder,
// letter case aside), and kit files; several at once, each loop beside the
// output named after its kit, the same whether rendered one at a time or on
// three threads, and each what Tavro makes of that kit.
TEST(RenderExports, SeveralKitsByNameRenderBesideTheOutput)
{
    tavrotest::TempFolder folder;
    const auto kits = folder / "Kits";
    ASSERT_TRUE(kits.createDirectory());
    KitValues mine;
    mine["bd_c_decay"] = 127;
    mine["bd_c_tune"] = 20;
    mine["sd_c_snappy"] = 120;
    ASSERT_EQ(saveKit(kits, "Deep Mine", mine), "Deep Mine");
    KitValues other;
    other["sd_c_tune"] = 5;
    const auto kitFile = folder / "thin.kit";
    ASSERT_TRUE(kitFile.replaceWithText(writeKitText("Thin", other)));
    const auto midi = writeBeatMidi(folder);

    std::map<int, juce::MemoryBlock> firstRun;
    for (const int jobs : {1, 3})
    {
        SCOPED_TRACE(std::to_string(jobs) + " jobs");
        const auto output = folder / ("beat-" + juce::String(jobs) + ".wav");
        const auto run = renderProgram({"--midi", midi.getFullPathName(), "--kit", "deep MINE", "--kit", "warehouse",
                                        "--kit", kitFile.getFullPathName(), "--kit-folder", kits.getFullPathName(),
                                        "--jobs", juce::String(jobs), "--json", "-o", output.getFullPathName()},
                                       folder);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(output.exists()) << "several kits write beside the output, not to it";
        const auto summary = juce::JSON::parse(run.out);
        ASSERT_TRUE(summary.isArray()) << run.out;
        ASSERT_EQ(summary.size(), 3);

        const std::pair<const char*, KitValues> expected[] = {
            {"deep MINE", mine}, {"warehouse", KitValues{}}, {"thin", other}};
        for (int i = 0; i < 3; ++i)
        {
            const auto& [label, values] = expected[i];
            const auto file = folder / ("beat-" + juce::String(jobs) + "-" + label + ".wav");
            EXPECT_EQ(summary[i]["output"].toString(), file.getFullPathName());
            EXPECT_EQ(summary[i]["kit"].toString(), juce::String(label));

            OrvikProcessor processor(proctest::embeddedSamples());
            processor.applyKit(i == 1 ? processor.factoryKitValues(1) : values);
            juce::MemoryBlock bytes;
            ASSERT_TRUE(midi.loadFileAsData(bytes));
            const auto import = importMidiPattern(bytes.getData(), bytes.getSize(), midiImportSettings(processor));
            ASSERT_TRUE(import.pattern.has_value());
            processor.editPattern([&](Pattern& p) { applyImportedPattern(p, *import.pattern); });
            processor.editSettings([&](SequencerSettings& s) { applyImportedTempo(s, *import.pattern); });
            EXPECT_TRUE(sameAudio(readAll(file), exportedLoop(processor, 1, 44100.0))) << label;

            if (jobs == 1)
                firstRun[i] = bytesOf(file);
            else
                EXPECT_TRUE(bytesOf(file) == firstRun[i]) << label << ": the same on three threads";
        }
    }
}

// --stems writes one file per instrument and one of the effects' return
// beside the loop, which sox and JUCE read; they add up to the loop, and the
// loop is the one rendered without them.
TEST(RenderExports, StemsAddUpToTheLoop)
{
    tavrotest::TempFolder folder;
    const auto preset = writeTomGroove(folder);
    const auto plain = folder / "plain.wav";
    const auto output = folder / "groove.wav";
    ASSERT_EQ(renderProgram({"--preset", preset.getFullPathName(), "--melodic-toms", "--rate", "48000", "-o",
                             plain.getFullPathName()},
                            folder)
                  .status,
              0);
    const auto run = renderProgram({"--preset", preset.getFullPathName(), "--melodic-toms", "--rate", "48000",
                                    "--stems", "--json", "-o", output.getFullPathName()},
                                   folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(bytesOf(output) == bytesOf(plain)) << "the loop is the same with its stems";

    const auto summary = juce::JSON::parse(run.out);
    const char* names[] = {"bd", "sd", "lt", "mt", "ht", "rs", "hc", "chh", "ohh", "cr", "rc", "fx"};
    ASSERT_EQ(summary["stems"].size(), static_cast<int>(std::size(names)));
    const auto loop = readAll(output);
    ASSERT_GT(loop.getNumSamples(), 0);
    juce::AudioBuffer<double> sum(2, loop.getNumSamples());
    sum.clear();
    std::map<juce::String, float> peaks;
    for (const char* name : names)
    {
        const auto file = folder / ("groove-" + juce::String(name) + ".wav");
        EXPECT_TRUE(summary["stems"].getArray()->contains(file.getFullPathName())) << name;
        EXPECT_EQ(soxInfo("-s", file, folder), juce::String(loop.getNumSamples())) << name;
        EXPECT_EQ(soxInfo("-r", file, folder), "48000") << name;
        const auto stem = readAll(file);
        ASSERT_EQ(stem.getNumSamples(), loop.getNumSamples()) << name;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < stem.getNumSamples(); ++i)
                sum.getWritePointer(c)[i] += stem.getSample(c, i);
        peaks[name] =
            std::max(stem.getMagnitude(0, 0, stem.getNumSamples()), stem.getMagnitude(1, 0, stem.getNumSamples()));
    }
    const float peak =
        std::max(loop.getMagnitude(0, 0, loop.getNumSamples()), loop.getMagnitude(1, 0, loop.getNumSamples()));
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < loop.getNumSamples(); ++i)
            worst = std::max(worst, std::abs(sum.getSample(c, i) - loop.getSample(c, i)));
    EXPECT_LE(worst, peak * 1e-5);
    for (const char* playing : {"bd", "sd", "lt", "mt", "chh", "fx"})
        EXPECT_GT(peaks[playing], 0.001f) << playing;
    for (const char* silent : {"ht", "rs", "hc", "ohh", "cr", "rc"})
        EXPECT_EQ(peaks[silent], 0.0f) << silent;
}

namespace
{
// A bank of three patterns in A1, A3 and B1 and a song through them; the
// song loops unless `playsOnce`.
juce::File writeBankPreset(const tavrotest::TempFolder& folder, bool playsOnce, const juce::String& name)
{
    proctest::ProcessorRig rig(44100.0);
    rig.set("sd_c_rev", 60.0f);
    auto& store = rig->sequencerStore();
    store.editSlot(0, [](Pattern& p) {
        p.steps.fill(0);
        p.steps[bd] = 0x1111;
        p.steps[10] = std::uint64_t{1} << 15; // the crash rings on
    });
    store.editSlot(2, [](Pattern& p) {
        p.steps.fill(0);
        p.steps[sd] = 0x1010;
        p.steps[chh] = 0xFFFF;
        p.length[sd] = 32;
    });
    store.editSlot(8, [](Pattern& p) {
        p.steps.fill(0);
        p.steps[lt] = 0x0F0F;
        p.rate[lt] = 2;
    });
    rig->editSong([playsOnce](Song& song) {
        song.count = 3;
        song.entries[0] = {0, 2};
        song.entries[1] = {2, 1};
        song.entries[2] = {8, 2};
        song.loop = !playsOnce;
    });
    rig->editSettings([](SequencerSettings& s) { s.bpm = 132.0; });
    const auto file = folder / (name + ".tavropreset");
    file.replaceWithText(writePresetDocument(*rig));
    return file;
}

// What the program's loop export makes of one thing the preset plays.
juce::AudioBuffer<float> exportedFrom(const juce::File& preset, ProcessorAccess::OfflinePlay play, int bars,
                                      bool appendTail)
{
    OrvikProcessor processor(proctest::embeddedSamples());
    juce::MemoryBlock bytes;
    preset.loadFileAsData(bytes);
    const auto read = readPresetDocument(bytes.getData(), bytes.getSize());
    if (read.state() == nullptr || !processor.applyPresetState(*read.state()))
        return {};
    auto copy = processor.createOfflineCopy(132.0, play);
    const std::atomic<bool> cancel{false};
    const auto audio = renderLoopAudio(*copy, 44100.0, 132.0, bars, cancel, {}, {false, appendTail});
    return audio ? audio->loop : juce::AudioBuffer<float>();
}
} // namespace

// --pattern and --song choose from the preset's bank: every slot that is
// not empty and the song, each beside the output under its name, each the
// loop Tavro's export makes of it; a song that plays once ends with its tail.
TEST(RenderExports, PatternsAndTheSongOfAPresetsBank)
{
    tavrotest::TempFolder folder;
    for (const bool playsOnce : {false, true})
    {
        SCOPED_TRACE(playsOnce ? "a song that plays once" : "a song that loops");
        const auto preset = writeBankPreset(folder, playsOnce, playsOnce ? "once" : "loops");
        const auto output = folder / "live.wav";
        const auto run = renderProgram({"--preset", preset.getFullPathName(), "--pattern", "all", "--song", "--jobs",
                                        "2", "--json", "-o", output.getFullPathName()},
                                       folder);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto summary = juce::JSON::parse(run.out);
        ASSERT_EQ(summary.size(), 4) << run.out;

        struct Expected
        {
            const char* name;
            ProcessorAccess::OfflinePlay play;
            int bars;
        };
        // B1's sixteen eighth triplets meet the bar again after four bars (its
        // whole cycle); one repeat of it in the song lasts its loop, two bars.
        const Expected expected[] = {{"A1", {0, false}, 1},
                                     {"A3", {2, false}, 2},
                                     {"B1", {8, false}, 4},
                                     {"song", {-1, true}, 2 * 1 + 1 * 2 + 2 * 2}};
        for (int i = 0; i < 4; ++i)
        {
            const auto& e = expected[i];
            const bool song = e.play.song;
            const auto file = folder / ("live-" + juce::String(e.name) + ".wav");
            EXPECT_EQ(summary[i]["output"].toString(), file.getFullPathName());
            EXPECT_EQ(static_cast<int>(summary[i]["bars"]), e.bars) << e.name;
            if (song)
                EXPECT_TRUE(static_cast<bool>(summary[i]["song"]));
            else
                EXPECT_EQ(summary[i]["pattern"].toString(), juce::String(e.name));
            const auto rendered = readAll(file);
            const auto made = exportedFrom(preset, e.play, e.bars, song && playsOnce);
            ASSERT_GT(made.getNumSamples(), 0);
            EXPECT_TRUE(sameAudio(rendered, made)) << e.name;
            const auto barFrames = *loopLengthFrames(1, 132.0, 44100.0);
            if (song && playsOnce)
                EXPECT_GT(rendered.getNumSamples(), e.bars * barFrames) << "its tail after the end";
            else
                EXPECT_EQ(rendered.getNumSamples(), *loopLengthFrames(e.bars, 132.0, 44100.0)) << e.name;
        }

        // One pattern by its number, one by its name: the same file.
        const auto byNumber = folder / "three.wav";
        const auto byName = folder / "a3.wav";
        ASSERT_EQ(
            renderProgram({"--preset", preset.getFullPathName(), "--pattern", "3", "-o", byNumber.getFullPathName()},
                          folder)
                .status,
            0);
        ASSERT_EQ(renderProgram(
                      {"--preset", preset.getFullPathName(), "--pattern", "a3", "-o", byName.getFullPathName()}, folder)
                      .status,
                  0);
        EXPECT_TRUE(bytesOf(byNumber) == bytesOf(folder / "live-A3.wav"));
        EXPECT_TRUE(bytesOf(byName) == bytesOf(byNumber));
    }
}

TEST(RenderExports, WhatABankCannotRenderIsRefused)
{
    tavrotest::TempFolder folder;
    const auto bank = writeBankPreset(folder, false, "bank");
    const auto plain = writeGroovePreset(folder);
    const auto midi = writeBeatMidi(folder);
    const auto out = (folder / "out.wav").getFullPathName();
    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--preset", bank.getFullPathName(), "--pattern", "17", "-o", out},
         "--pattern must be a slot from 1 to 16 or A1 to B8, or all, not '17'"},
        {{"--preset", bank.getFullPathName(), "--pattern", "C1", "-o", out}, "--pattern must be a slot"},
        {{"--preset", bank.getFullPathName(), "--pattern", "2", "--pattern", "A2", "-o", out},
         "--pattern 'A2' is given twice"},
        {{"--midi", midi.getFullPathName(), "--song", "-o", out}, "give them with --preset"},
        {{"--preset", bank.getFullPathName(), "--song", "--bars", "4", "-o", out}, "--bars is for patterns"},
        {{"--preset", plain.getFullPathName(), "--song", "-o", out}, "cannot render the song: its chain is empty"},
        {{"--preset", bank.getFullPathName(), "--song=yes", "-o", out}, "--song takes no value"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto run = renderProgram(c.arguments, folder);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(juce::File(out).exists());
    }
}
