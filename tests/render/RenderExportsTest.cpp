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
            processor.editPattern([&](Pattern& p) { render::applyImportedPattern(p, *import.pattern); });
            processor.editSettings([&](SequencerSettings& s) { render::applyImportedTempo(s, *import.pattern); });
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
