#include "DeviceMidiRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace marrow;
using proctest::DeviceMidiRig;
using proctest::firstDifference;
using proctest::noteOn;
using proctest::peakOf;
using proctest::ProcessorRig;
using proctest::SentMidi;
using proctest::TimedMidi;

namespace
{
constexpr int bd = 0;
constexpr int sd = 1;
constexpr int lt = 2;

// Notes of every kind at frames on and around cycle and block edges.
std::vector<TimedMidi> spreadNotes()
{
    return {noteOn(0, 10, 37, 110),    noteOn(63, 10, 36, 90),      noteOn(64, 10, 45, 127),
            noteOn(700, 3, 64, 80),    noteOn(1023, 10, 40, 70),    noteOn(1024, 10, 37, 60),
            noteOn(5000, 10, 42, 100), proctest::allSoundOff(6000), noteOn(6001, 10, 36, 100)};
}

std::string cycleName(int cycle, int block)
{
    return "cycles of " + std::to_string(cycle) + (block > 0 ? ", blocks of " + std::to_string(block) : "");
}
} // namespace

// Messages from the device's own cycle must sound exactly where the same
// messages from the host's MIDI buffer sound (which start on their frame).
TEST(DeviceMidiInput, MessagesStartOnTheirFrameInTheirOwnCycle)
{
    struct Case
    {
        int cycle;
        int block;
    };
    for (const Case c : {Case{64, 0}, Case{256, 0}, Case{1024, 0}, Case{1024, 256}, Case{256, 100}})
    {
        SCOPED_TRACE(cycleName(c.cycle, c.block));
        DeviceMidiRig fromHost(48000.0, c.cycle, c.block);
        fromHost->setup().melodicToms.store(true);
        fromHost.render(8192, {}, spreadNotes());

        DeviceMidiRig fromDevice(48000.0, c.cycle, c.block);
        fromDevice->setup().melodicToms.store(true);
        fromDevice.render(8192, spreadNotes());

        EXPECT_GT(peakOf(fromHost.left), 0.01f);
        EXPECT_EQ(firstDifference(fromDevice.left, fromHost.left), -1);
        EXPECT_TRUE(fromDevice.sent.empty()) << "MIDI input is not echoed";
    }
}

TEST(DeviceMidiInput, DeviceAndHostMessagesMergeInFrameOrder)
{
    const auto all = spreadNotes();
    std::vector<TimedMidi> device, host;
    for (std::size_t i = 0; i < all.size(); ++i)
        (i % 2 == 0 ? device : host).push_back(all[i]);

    DeviceMidiRig merged(48000.0, 1024, 0);
    merged.render(8192, device, host);
    DeviceMidiRig reference(48000.0, 1024, 0);
    reference.render(8192, {}, all);
    EXPECT_EQ(firstDifference(merged.left, reference.left), -1);
}

// The note-on of each step leaves on the frame where the step's sound starts
// (the rendering with the step first differs from the one without it), its
// note-off a sixteenth later, whatever the rate, cycle and block size.
TEST(DeviceMidiOutput, EveryStepLeavesWhereItsSoundStarts)
{
    struct Case
    {
        double rate;
        int cycle;
        int block;
        std::int64_t sixteenth; // at 120 bpm
    };
    const Case cases[] = {
        {44100.0, 256, 0, 5513}, // 5512.5 frames, rounded
        {48000.0, 64, 0, 6000},  {48000.0, 1024, 0, 6000}, {48000.0, 1024, 300, 6000}, {96000.0, 256, 0, 12000},
    };
    constexpr int steps = 4;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + cycleName(c.cycle, c.block));
        const std::int64_t length = c.sixteenth * steps + 2000;

        std::vector<std::int64_t> onsets;
        std::vector<float> previous(static_cast<std::size_t>(length), 0.0f);
        for (int step = 0; step < steps; ++step)
        {
            ProcessorRig rig(c.rate, 2, 512);
            rig.playSteps(sd, (2ull << step) - 1);
            rig.render(length);
            onsets.push_back(firstDifference(rig.left, previous));
            previous = rig.left;
        }

        DeviceMidiRig rig(c.rate, c.cycle, c.block);
        ASSERT_TRUE(rig->setMidiOutput(true));
        rig->editPattern([](Pattern& p) { p.steps[sd] = 0xF; });
        rig->play();
        rig.render(length);

        // A note-off a sixteenth later, or where the same note starts again
        // when that comes a frame sooner.
        std::vector<SentMidi> expected;
        for (std::size_t k = 0; k < onsets.size(); ++k)
        {
            const auto off =
                k + 1 < onsets.size() ? std::min(onsets[k] + c.sixteenth, onsets[k + 1]) : onsets[k] + c.sixteenth;
            expected.push_back({onsets[k], 0x99, 37, 110});
            expected.push_back({off, 0x89, 37, 64});
        }
        EXPECT_EQ(rig.sent, expected);
        EXPECT_EQ(rig.writer.refused, 0);
        rig.left.resize(previous.size()); // whole cycles were rendered
        EXPECT_EQ(firstDifference(rig.left, previous), -1) << "the sound is the same with MIDI output on";
    }
}

TEST(DeviceMidiOutput, NotesFollowAccentsNoteMapAndMelodicToms)
{
    struct Case
    {
        const char* name;
        bool generalMidi;
        bool melodicToms;
        std::vector<SentMidi> ons; // frames are where the first step's sound starts
    };
    const Case cases[] = {
        {"drum rack", false, false, {{0, 0x99, 36, 117}, {0, 0x99, 38, 90}, {0, 0x99, 38, 127}}},
        {"general MIDI", true, false, {{0, 0x99, 36, 117}, {0, 0x99, 41, 90}, {0, 0x99, 41, 127}}},
        {"melodic toms", false, true, {{0, 0x99, 36, 117}, {0, 0x99, 38, 90}, {0, 0x91, 65, 127}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeviceMidiRig rig(44100.0, 256);
        rig.set("note_map", c.generalMidi ? 1.0f : 0.0f);
        rig->setup().melodicToms.store(c.melodicToms);
        rig->setMidiOutput(true);
        rig->editPattern([](Pattern& p) {
            p.steps[bd] = 1;
            p.accents[bd] = 1;
            p.vel[bd][0] = 100;
            p.steps[lt] = 0b11;
            p.vel[lt][0] = 90;
            p.pitch[lt][1] = 5;
            p.vel[lt][1] = 127;
        });
        rig->play();
        rig.render(8000);
        auto ons = rig.noteOns();
        ASSERT_EQ(ons.size(), 3u);
        // At 44100 Hz a step sounds the limiter's look-ahead late: the
        // reported latency.
        const auto onset = rig->getLatencySamples();
        EXPECT_EQ(ons[2].frame, onset + 5513) << "the second tom step, a sixteenth later";
        ons[2].frame = onset;
        auto expected = c.ons;
        for (auto& on : expected)
            on.frame = onset;
        EXPECT_EQ(ons, expected);
    }
}

TEST(DeviceMidiOutput, SwitchingOffSendsNoNewNotesButEndsSoundingOnes)
{
    DeviceMidiRig rig(48000.0, 256);
    EXPECT_FALSE(rig->setMidiOutput(false)) << "already off";
    EXPECT_TRUE(rig->setMidiOutput(true));
    EXPECT_FALSE(rig->setMidiOutput(true)) << "already on";
    rig.playSteps(bd, ~0ull);
    rig.render(3000); // the first step's note-on, its note-off due at 6000
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_TRUE(rig->setMidiOutput(false));
    EXPECT_FALSE(rig->setup().midiOutput.load());
    rig.render(30000);
    ASSERT_EQ(rig.sent.size(), 2u);
    EXPECT_EQ(rig.sent[0].status, 0x99);
    EXPECT_EQ(rig.sent[1], (SentMidi{rig.sent[0].frame + 6000, 0x89, 36, 64}));
}

TEST(DeviceMidiOutput, AllSoundOffEndsSoundingNotesOnItsFrame)
{
    DeviceMidiRig rig(44100.0, 256);
    rig->setMidiOutput(true);
    rig.playSteps(bd, 1);
    rig.render(2048, {}, {proctest::allSoundOff(1000)});
    // The sequencer starts over at the message, so the step plays again,
    // where its sound starts: the latency (the limiter's look-ahead) later.
    const int onset = rig->getLatencySamples();
    EXPECT_EQ(rig.sent,
              (std::vector<SentMidi>{{onset, 0x99, 36, 110}, {1000, 0x89, 36, 64}, {1000 + onset, 0x99, 36, 110}}));
}

TEST(DeviceMidiOutput, ADeviceThatTakesLittleGetsEveryNoteLate)
{
    DeviceMidiRig rig(44100.0, 64);
    rig->setMidiOutput(true);
    rig->editPattern([](Pattern& p) {
        for (int slot = 0; slot < 6; ++slot)
            p.steps[static_cast<std::size_t>(slot)] = 1;
    });
    rig->play();
    rig.render(8192, {}, {}, 2);
    const auto ons = rig.noteOns();
    ASSERT_EQ(ons.size(), 6u);
    const int onset = rig->getLatencySamples(); // where the six sound
    EXPECT_EQ(ons[0].frame, onset);
    EXPECT_EQ(ons[5].frame, onset / 64 * 64 + 128) << "two a cycle";
    EXPECT_EQ(rig.sent.size(), 12u) << "every note-off too";
}
