#include "StateFixture.h"
#include "catalogue/InstrumentTable.h"
#include "library/PresetDocument.h"
#include "processor/StateReader.h"
#include "support/SoxFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace marrow;
using proctest::ProcessorRig;

namespace
{
constexpr double rate = 44100.0; // the engine's own: frames come out unconverted
constexpr int bassDrum = 0;
constexpr int snare = 1;
constexpr int crash = 9; // instrument index

// Each instrument's tune parameter.
const char* const tuneIds[] = {"bd_c_tune", "sd_c_tune", "lt_c_tune", "mt_c_tune", "ht_c_tune", "rs_tune",
                               "hc_tune",   "chh_pitch", "ohh_pitch", "cr_pitch",  "rc_pitch"};

// The note that plays an instrument under the default note map.
int noteOf(int instrument)
{
    return noteForInstrument(instrument, false);
}

struct Files
{
    tavrotest::TempFolder temp;
    juce::File tone = temp / "tone.wav";    // 441 Hz, 0.5 s, 48 kHz stereo
    juce::File other = temp / "other.flac"; // 882 Hz, 0.3 s, 44.1 kHz mono

    Files()
    {
        EXPECT_TRUE(tavrotest::writeTone(tone, 48000, 2, 441.0, 0.5, 0.0, {"-b", "24"}));
        EXPECT_TRUE(tavrotest::writeTone(other, 44100, 1, 882.0, 0.3, 0.0));
    }
};

// What plays from where the note's sound starts: the reported latency (the
// output limiter's look-ahead) after the note.
std::vector<float> playInstrument(ProcessorRig& rig, int instrument, int frames)
{
    const auto from = rig.left.size();
    rig.render(frames, {proctest::noteOn(rig.rendered + 100, 10, noteOf(instrument), 127)});
    return {rig.left.begin() + static_cast<long>(from) + 100 + rig->getLatencySamples(), rig.left.end()};
}

float defaultPosition(OrvikProcessor& processor, const char* id)
{
    auto* parameter = processor.parameters().getParameter(id);
    return parameter->convertFrom0to1(parameter->getDefaultValue());
}
} // namespace

// A loaded file plays on its instrument from the note on, at its own pitch
// while tune stands at its default, and tune moves it: four octaves over the
// knob's travel, so ten positions apart are 2^(40/127) apart.
TEST(UserSamples, AnInstrumentPlaysItsFileFromTheNoteAtItsPitch)
{
    Files files;
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
    {
        const auto play = [&](std::optional<float> tune) {
            ProcessorRig rig(rate);
            rig.set("cr_decay", 127);
            rig.set("rc_decay", 127);
            rig.set("ohh_decay", 127);
            EXPECT_EQ(rig->userSamples().load(instrument, files.tone), "") << instrument;
            if (tune)
                rig.set(tuneIds[instrument], *tune);
            const auto out = playInstrument(rig, instrument, 8192);
            EXPECT_LE(proctest::firstSound(out, 1e-3f), 1) << instrument;
            return tavrotest::frequencyBetween(out, 441, 4410);
        };
        EXPECT_NEAR(play(std::nullopt), 441.0, 1.0) << instrument;
        const float base = std::round(defaultPosition(*ProcessorRig(rate), tuneIds[instrument]));
        const float step = base <= 100.0f ? 10.0f : -10.0f;
        EXPECT_NEAR(play(base + 2.0f * step) / play(base + step), std::exp2(4.0 * step / 127.0), 0.003) << instrument;
    }
}

// A file that cannot play is refused with its message, and nothing changes.
TEST(UserSamples, ARefusedFileChangesNothing)
{
    Files files;
    ProcessorRig rig(rate);
    ASSERT_EQ(rig->userSamples().load(bassDrum, files.tone), "");
    const auto before = statetest::fingerprint(*rig);
    ASSERT_TRUE((files.temp / "notes.wav").replaceWithText("not a sound"));
    EXPECT_EQ(rig->userSamples().load(bassDrum, files.temp / "notes.wav"),
              "notes.wav is not a WAV, AIFF, FLAC, Ogg or MP3 file");
    EXPECT_EQ(rig->userSamples().load(bassDrum, files.temp / "gone.wav"), "Can't find gone.wav");
    EXPECT_EQ(statetest::fingerprint(*rig), before);
    EXPECT_EQ(rig->userSamples().status(bassDrum).ref->path, files.tone.getFullPathName());
}

// The state keeps each sample by path, hash and points; a new processor
// loading it plays the same frames and writes the same state.
TEST(UserSamples, TheStateKeepsTheSamples)
{
    Files files;
    ProcessorRig source(rate);
    ASSERT_EQ(source->userSamples().load(bassDrum, files.tone), "");
    ASSERT_EQ(source->userSamples().load(crash, files.other), "");
    ASSERT_TRUE(source->userSamples().setPoints(crash, 100, 9000));
    const auto state = statetest::stateXml(*source);
    const auto* samples = state->getChildByName("SAMPLES");
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(samples->getNumChildElements(), 2);

    ProcessorRig copy(rate);
    statetest::loadXml(*copy, *state);
    for (const int instrument : {bassDrum, crash})
    {
        const auto original = source->userSamples().status(instrument);
        const auto loaded = copy->userSamples().status(instrument);
        EXPECT_EQ(loaded.ref, original.ref) << instrument;
        ASSERT_NE(loaded.frames, nullptr) << instrument;
        EXPECT_EQ(*loaded.frames, *original.frames) << instrument;
        EXPECT_EQ(loaded.problem, "");
    }
    EXPECT_EQ(copy->userSamples().status(crash).ref->start, 100);
    EXPECT_EQ(copy->userSamples().status(crash).ref->end, 9000);
    EXPECT_FALSE(copy->userSamples().status(snare).ref);
    EXPECT_EQ(statetest::stateText(*copy), statetest::stateText(*source));
}

// A state naming a sample that is gone or has changed loads: that
// instrument plays its own sound, says why, and keeps the reference; the
// rest of the state is applied as it is.
TEST(UserSamples, AMissingOrChangedSampleFallsBackToTheOwnSound)
{
    Files files;
    ProcessorRig source(rate);
    ASSERT_EQ(source->userSamples().load(snare, files.tone), "");
    ASSERT_EQ(source->userSamples().load(bassDrum, files.other), "");
    source.set("sd_c_tune", 20);
    const auto state = statetest::stateXml(*source);

    const struct
    {
        const char* what;
        std::function<void()> change;
        juce::String problem;
    } cases[] = {
        {"gone", [&] { files.tone.deleteFile(); }, "Can't find tone.wav"},
        {"changed",
         [&] {
             ASSERT_TRUE(tavrotest::writeTone(files.tone, 48000, 2, 441.0, 0.4, 0.0, {"-b", "24"}));
         },
         "tone.wav has changed since it was chosen"},
        {"a folder now", [&] { files.tone.deleteFile(), files.tone.createDirectory(); }, "tone.wav is not a file"},
    };
    for (const auto& c : cases)
    {
        c.change();
        ProcessorRig copy(rate);
        statetest::loadXml(*copy, *state);
        EXPECT_FALSE(copy->lastStateWasRefused()) << c.what;
        const auto status = copy->userSamples().status(snare);
        EXPECT_EQ(status.problem, c.problem) << c.what;
        EXPECT_EQ(status.frames, nullptr) << c.what;
        EXPECT_EQ(status.ref, source->userSamples().status(snare).ref) << c.what << ": kept";
        EXPECT_NE(copy->userSamples().status(bassDrum).frames, nullptr) << c.what << ": the other one plays";
        EXPECT_EQ(statetest::plainValue(*copy, "sd_c_tune"), 20.0f) << c.what;
        EXPECT_EQ(statetest::stateText(*copy), statetest::stateText(*source)) << c.what << ": nothing lost";

        ProcessorRig plain(rate);
        plain.set("sd_c_tune", 20);
        EXPECT_EQ(proctest::firstDifference(playInstrument(copy, snare, 8192), playInstrument(plain, snare, 8192)), -1)
            << c.what << ": the snare plays its own sound";
        files.tone.deleteRecursively();
        ASSERT_TRUE(tavrotest::writeTone(files.tone, 48000, 2, 441.0, 0.5, 0.0, {"-b", "24"}));
    }
}

// A preset carries the samples; one without any gives every instrument its
// own sound back.
TEST(UserSamples, PresetsCarryTheSamples)
{
    Files files;
    ProcessorRig source(rate);
    ASSERT_EQ(source->userSamples().load(crash, files.other), "");
    const auto preset = source->presetState();

    ProcessorRig rig(rate);
    ASSERT_EQ(rig->userSamples().load(bassDrum, files.tone), "");
    ASSERT_TRUE(rig->applyPresetState(*preset));
    EXPECT_FALSE(rig->userSamples().status(bassDrum).ref);
    EXPECT_EQ(rig->userSamples().status(crash).ref, source->userSamples().status(crash).ref);
    EXPECT_NE(rig->userSamples().status(crash).frames, nullptr);
}

// Loading a preset whose sample is gone says so; the rest of it applies.
TEST(UserSamples, APresetWithAMissingSampleSaysSo)
{
    Files files;
    ProcessorRig source(rate);
    ASSERT_EQ(source->userSamples().load(snare, files.tone), "");
    source.set("bd_c_tune", 99);
    const auto text = writePresetDocument(*source);
    ASSERT_TRUE(files.tone.deleteFile());

    ProcessorRig rig(rate);
    const auto result = loadPresetDocument(*rig, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()));
    EXPECT_EQ(result.getProperty("msg", {}), juce::var("Loaded. Can't find tone.wav: Snare Drum plays Tavro's sound"));
    EXPECT_EQ(result.getProperty("reload", {}), juce::var(true));
    EXPECT_EQ(statetest::plainValue(*rig, "bd_c_tune"), 99.0f);
    EXPECT_EQ(rig->sampleProblems(), "Can't find tone.wav: Snare Drum plays Tavro's sound");
}

// The loop export's private copy plays what the processor holds, even when
// the file has gone since.
TEST(UserSamples, AnOfflineCopyPlaysTheSamplesWithoutTheirFiles)
{
    Files files;
    ProcessorRig rig(rate);
    ASSERT_EQ(rig->userSamples().load(bassDrum, files.tone), "");
    files.tone.deleteFile();
    auto copy = rig->createOfflineCopy(120.0);
    auto& offline = dynamic_cast<OrvikProcessor&>(*copy);
    const auto status = offline.userSamples().status(bassDrum);
    EXPECT_EQ(status.frames, rig->userSamples().status(bassDrum).frames);
    EXPECT_EQ(status.problem, "");
}

// Start and end points trim what plays; the state follows.
TEST(UserSamples, PointsTrimTheSample)
{
    Files files;
    ProcessorRig rig(rate);
    ASSERT_EQ(rig->userSamples().load(bassDrum, files.other), "");
    const int length = rig->userSamples().status(bassDrum).ref->end;
    EXPECT_EQ(length, 13230);
    const struct
    {
        int start;
        int end;
        int expectedStart;
        int expectedEnd;
    } cases[] = {
        {1000, 2000, 1000, 2000}, {-50, 999999, 0, 13230}, {5000, 4000, 5000, 5001}, {13229, 13230, 13229, 13230}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(rig->userSamples().setPoints(bassDrum, c.start, c.end));
        const auto ref = *rig->userSamples().status(bassDrum).ref;
        EXPECT_EQ(ref.start, c.expectedStart);
        EXPECT_EQ(ref.end, c.expectedEnd);
        // A stretch of one frame may fall where the tone crosses zero: only
        // the longer ones are measured.
        if (c.expectedEnd - c.expectedStart > 100)
        {
            rig.set("bd_c_decay", 127);
            const auto out = playInstrument(rig, bassDrum, 16000);
            const auto last = proctest::firstSound(std::vector<float>(out.rbegin(), out.rend()), 1e-4f);
            EXPECT_NEAR(static_cast<double>(out.size() - static_cast<std::size_t>(last)),
                        c.expectedEnd - c.expectedStart, 2.0)
                << c.start;
        }
        rig.render(44100);
    }
    EXPECT_FALSE(rig->userSamples().setPoints(snare, 0, 10)) << "the snare plays no sample";
}
