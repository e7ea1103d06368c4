/*
 * Feeds raw MIDI messages to interpretMidiInput and checks the action that comes back. Each row of
 * one table holds the bytes, the three settings (melodic toms, general MIDI map, keyswitches) and
 * the expected action. A single loop runs the rows and compares kind, slot, velocity and
 * semitones, so rows share no state and their order does not matter.
 */
#include "processor/MidiInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace marrow;
using Kind = MidiInputAction::Kind;

TEST(MidiInput, ReadsNotesControllersAndNothingElse)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool melodicToms;
        bool generalMidi;
        MidiInputAction expected;
        // Last and with a default, so a row that leaves it out runs with keyswitches off.
        bool keyswitches = false;
    };
    // An ignored message has to leave slot, velocity and semitones at these defaults too, since
    // the loop compares the four fields whatever the kind.
    const MidiInputAction none{};
    const auto hit = [](int slot, int velocity, int semitones = 0) {
        return MidiInputAction{Kind::trigger, slot, velocity, semitones};
    };
    const MidiInputAction reset{Kind::reset, -1, 0, 0};
    const auto select = [](int slot) { return MidiInputAction{Kind::select, slot, 0, 0}; };
    // In the melodic rows channels 2 to 4 (low status nibble 1 to 3) play slots 2 to 4, and
    // semitones is the note minus 60 once the note is held to 12..108: 11 counts as 12 and gives
    // -48, 13 gives -47, 127 counts as 108 and gives 48. This comes before keyswitches, so note 3
    // on channel 3 still plays slot 3. Elsewhere keyswitch notes 0 to 15 select the slot of the
    // same number.
    const Case cases[] = {
        {"drum rack bd", {0x99, 36, 100}, false, false, hit(0, 100)},
        {"any channel plays the map", {0x90, 36, 100}, false, false, hit(0, 100)},
        {"drum rack chh is slot 8", {0x99, 43, 64}, false, false, hit(8, 64)},
        {"drum rack cr is slot 10", {0x99, 45, 64}, false, false, hit(10, 64)},
        {"general MIDI ride is slot 9", {0x99, 51, 1}, false, true, hit(9, 1)},
        {"general MIDI 35 is bd", {0x99, 35, 127}, false, true, hit(0, 127)},
        {"general MIDI 44 is nothing", {0x99, 44, 127}, false, true, none},
        {"drum rack 47 is nothing", {0x99, 47, 127}, false, false, none},
        {"velocity 0", {0x99, 36, 0}, false, false, none},
        {"note-off", {0x89, 36, 100}, false, false, none},
        {"aftertouch", {0xA9, 36, 100}, false, false, none},
        {"controller 7", {0xB0, 7, 100}, false, false, none},
        {"controller 120", {0xB0, 120, 0}, false, false, reset},
        {"controller 120 on channel 16", {0xBF, 120, 0}, true, true, reset},
        {"controller 121", {0xB0, 121, 0}, false, false, none},
        {"program change 5 chooses slot 5", {0xC0, 5}, false, false, select(5)},
        {"program change 0 on channel 10", {0xC9, 0}, false, true, select(0)},
        {"program change 15", {0xCF, 15}, true, false, select(15)},
        {"program change 16 is beyond the bank", {0xC0, 16}, false, false, none},
        {"program change of three bytes", {0xC0, 5, 0}, false, false, none},
        {"keyswitch 0", {0x90, 0, 100}, false, false, select(0), true},
        {"keyswitch 15 on channel 10", {0x99, 15, 1}, false, true, select(15), true},
        {"note 16 is no keyswitch", {0x99, 16, 100}, false, false, none, true},
        {"keyswitch with velocity 0", {0x90, 3, 0}, false, false, none, true},
        {"keyswitch note off", {0x80, 3, 100}, false, false, none, true},
        {"keyswitches off: note 3 plays nothing", {0x90, 3, 100}, false, false, none},
        {"a melodic tom channel keeps its notes", {0x92, 3, 90}, true, false, hit(3, 90, -48), true},
        {"keyswitches leave the map alone", {0x99, 36, 100}, false, false, hit(0, 100), true},
        {"melodic channel 2, note 60", {0x91, 60, 90}, true, false, hit(2, 90)},
        {"melodic channel 3, note 72", {0x92, 72, 90}, true, true, hit(3, 90, 12)},
        {"melodic channel 4, note 48", {0x93, 48, 90}, true, false, hit(4, 90, -12)},
        {"melodic, note 11 sits four octaves down", {0x92, 11, 90}, true, false, hit(3, 90, -48)},
        {"melodic, note 12", {0x92, 12, 90}, true, false, hit(3, 90, -48)},
        {"melodic, note 13", {0x92, 13, 90}, true, false, hit(3, 90, -47)},
        {"melodic, note 127 counts as 108", {0x92, 127, 90}, true, false, hit(3, 90, 48)},
        {"melodic, velocity 0", {0x92, 60, 0}, true, false, none},
        {"melodic, channel 1 uses the map", {0x90, 38, 90}, true, false, hit(2, 90)},
        {"channel 3 note 60 without melodic toms", {0x92, 60, 90}, false, false, none},
        {"channel 3 note 60 without melodic toms, general MIDI", {0x92, 60, 90}, false, true, none},
        {"four bytes", {0x99, 36, 100, 0}, false, false, none},
        {"empty", {}, false, false, none},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The size goes along with the pointer because it decides whether a message is complete.
        // For the empty row it is 0 and data() may be null.
        const auto action = interpretMidiInput(c.bytes.data(), static_cast<int>(c.bytes.size()), c.melodicToms,
                                               c.generalMidi, c.keyswitches);
        // EXPECT, not ASSERT, so that one wrong field hides neither the other fields nor the rows
        // after it.
        EXPECT_EQ(action.kind, c.expected.kind);
        EXPECT_EQ(action.slot, c.expected.slot);
        EXPECT_EQ(action.velocity, c.expected.velocity);
        EXPECT_EQ(action.semitones, c.expected.semitones);
    }
}
