/*
 * Drives the calls seqDetails, seqSeed, getState, bankGet and bankPut, and checks the outcome both
 * in what the calls return and in the processor's own copies of pattern, settings and bank slots.
 * Rows of step details travel as hexadecimal text, two digits for each value, and the small
 * helpers build such rows with one value that stands out. preparedPattern supplies a starting
 * state unlike the neutral one, so a value that was kept can be told from one that was reset or
 * written.
 */
#include "NativeRig.h"

#include "catalogue/InstrumentTable.h"
#include "sequencer/StepDetails.h"

// The step details' native functions and their rows in the snapshot,
// through the real table on a real processor.

using marrow::Pattern;
using marrow::StepDetail;
using paneltest::NativeRig;

namespace
{
// Masking to a byte puts negative values in two's complement, so -12 becomes f4. Without the mask
// it would come out as eight digits, and padding to two does not shorten text.
juce::String hexText(const std::vector<int>& values)
{
    juce::String text;
    for (const int value : values)
        text << juce::String::toHexString(value & 0xff).paddedLeft('0', 2);
    return text;
}

std::vector<int> repeated(int value, int count)
{
    return std::vector<int>(static_cast<std::size_t>(count), value);
}

// The vector comes by value, so the caller's row stays as it was. The index is not checked and
// must lie within the row.
std::vector<int> with(std::vector<int> values, int index, int value)
{
    values[static_cast<std::size_t>(index)] = value;
    return values;
}

std::vector<juce::var> args(std::initializer_list<juce::var> values)
{
    return values;
}

// A lane whose every step carries something in every kind, so a case shows
// what it writes and what it keeps.
Pattern preparedPattern()
{
    Pattern pattern;
    for (int lane = 0; lane < marrow::laneCount; ++lane)
    {
        for (auto& d : pattern.details[static_cast<std::size_t>(lane)])
            d = {90, 1, 0x12, -3, {}};
        for (auto& d : pattern.fillDetails[static_cast<std::size_t>(lane)])
            d = {80, 3, 0x24, 4, {}};
        // Each pointer leads to step 0 of its lane, so just that step's locks become 7; the other
        // steps keep what the braces above gave them. expectStep looks at lock 0 of whichever step
        // it is given, and the cases give it step 0.
        for (auto* row : {pattern.details[static_cast<std::size_t>(lane)].data(),
                          pattern.fillDetails[static_cast<std::size_t>(lane)].data()})
            row->locks.fill(7);
    }
    return pattern;
}

// For a neutral step these are 100, 0, 1, 0 and 0xff, as the case with empty rows shows.
struct Expected
{
    int probability;
    int condition;
    int ratchet;
    int timing;
    int firstLock; // lock 0 of step 0
};

void expectStep(const StepDetail& d, const Expected& e, const char* row)
{
    EXPECT_EQ(d.probability, e.probability) << row;
    EXPECT_EQ(d.condition, e.condition) << row;
    EXPECT_EQ(d.ratchet, e.ratchet) << row;
    EXPECT_EQ(d.timing, e.timing) << row;
    EXPECT_EQ(d.locks[0], e.firstLock) << row;
}
} // namespace

TEST(StepDetailFunctions, SeqDetailsTakesEachValidRowAndKeepsTheOthers)
{
    const juce::String chance = hexText(with(repeated(100, 64), 0, 25));
    // A lock row holds 16 values for each step, one step after another, so 64 steps need 1024
    // values and index 0 is lock 0 of step 0.
    const juce::String locks = hexText(with(repeated(0xff, 64 * 16), 0, 127));
    const juce::String fillTiming = hexText(with(repeated(0, 16), 0, -12));
    struct Case
    {
        const char* name;
        std::vector<juce::var> args;
        Expected main;
        Expected fill;
    };
    // These two must agree with what preparedPattern writes to step 0; a change there has to be
    // made here too.
    const Expected kept{90, 1, 0x12, -3, 7};
    const Expected keptFill{80, 3, 0x24, 4, 7};
    // After the instrument come chance, condition, ratchet, timing and locks of the main steps,
    // then the same five for the fill. A void argument, or one left off the end, keeps its row,
    // while empty text resets it. Some refused values sit past step 0, such as the 101 at step 3:
    // step 0 keeping 90 instead of taking 100 shows that the whole row is refused, not just the
    // bad value.
    const Case cases[] = {
        {"every main row",
         args({8, chance, hexText(with(repeated(0, 64), 0, 17)), hexText(with(repeated(1, 64), 0, 0x28)),
               hexText(with(repeated(0, 64), 0, 12)), locks}),
         {25, 17, 0x28, 12, 127},
         keptFill},
        {"empty rows make steps neutral",
         args({8, "", "", "", "", "", "", "", "", "", ""}),
         {100, 0, 1, 0, 0xff},
         {100, 0, 1, 0, 0xff}},
        {"the fill's timing alone",
         args({8, juce::var(), juce::var(), juce::var(), juce::var(), juce::var(), juce::var(), juce::var(),
               juce::var(), fillTiming}),
         kept,
         {80, 3, 0x24, -12, 7}},
        {"a chance above 100 is not taken", args({8, hexText(with(repeated(100, 64), 3, 101))}), kept, keptFill},
        {"an unknown condition is not taken", args({8, juce::var(), hexText(with(repeated(0, 64), 9, 7))}), kept,
         keptFill},
        {"a ratchet of five is not taken", args({8, juce::var(), juce::var(), hexText(with(repeated(1, 64), 9, 5))}),
         kept, keptFill},
        {"timing beyond half a step is not taken",
         args({8, juce::var(), juce::var(), juce::var(), hexText(with(repeated(0, 64), 0, 13))}), kept, keptFill},
        {"a lock of 128 is not taken",
         args({8, juce::var(), juce::var(), juce::var(), juce::var(), hexText(with(repeated(0xff, 1024), 5, 128))}),
         kept, keptFill},
        {"rows of the wrong length or kind are not taken", args({8, "64", 100, "zz", true, "ff"}), kept, keptFill},
        {"only an instrument changes nothing", args({8}), kept, keptFill},
    };

    NativeRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one rig, so the pattern is put back each time; otherwise a case would
        // start from what the one before it wrote.
        rig.processor().editPattern([](Pattern& p) { p = preparedPattern(); });
        EXPECT_TRUE(rig.call("seqDetails", c.args).isVoid());
        const Pattern after = rig.processor().patternCopy();
        // Instrument 8 is the open hat, engine slot 7.
        expectStep(after.details[7][0], c.main, "main");
        expectStep(after.fillDetails[7][0], c.fill, "fill");
        // Lane 8 has the same number as the instrument in the call, so using that number directly
        // as an engine slot would show up here.
        EXPECT_EQ(after.details[8], preparedPattern().details[8]) << "the closed hat's lane is not touched";
    }
}

TEST(StepDetailFunctions, TheSnapshotSendsRowsBackAsTheyCame)
{
    NativeRig rig;
    const juce::String chance = hexText(with(repeated(100, 64), 5, 40));
    // Index 17 is lock 1 of step 1, since 17 = 1 * 16 + 1; the processor's copy is checked at that
    // place below.
    const juce::String fillLocks = hexText(with(repeated(0xff, 16 * 16), 17, 90));
    rig.call("seqDetails", {2, chance, "", "", "", "", "", "", "", "", fillLocks});
    rig.call("seqSeed", {"00000000deadbeef"});

    const auto seq = rig.call("getState")["seq"];
    EXPECT_EQ(seq["prob"][2], juce::var(chance));
    EXPECT_EQ(seq["flocks"][2], juce::var(fillLocks));
    for (const char* row :
         {"prob", "cond", "ratchet", "timing", "locks", "fprob", "fcond", "fratchet", "ftiming", "flocks"})
    {
        ASSERT_EQ(seq[row].size(), marrow::instrumentCount) << row;
        EXPECT_EQ(seq[row][0], juce::var("")) << row << ": a neutral row is empty";
    }
    // The setting is a plain number, so the snapshot has to put the leading zeros back to give 16
    // digits.
    EXPECT_EQ(seq["seed"], juce::var("00000000deadbeef"));
    EXPECT_EQ(rig.processor().settingsCopy().seed, 0xdeadbeefu);
    EXPECT_EQ(rig.processor().patternCopy().fillDetails[2][1].locks[1], 90);

    // What came back goes in again unchanged.
    const Pattern before = rig.processor().patternCopy();
    // The braces make a list of one element, the instrument 2. Parentheses would make two void
    // elements and push the rows out of place.
    std::vector<juce::var> again{2};
    for (const char* row :
         {"prob", "cond", "ratchet", "timing", "locks", "fprob", "fcond", "fratchet", "ftiming", "flocks"})
        again.push_back(seq[row][2]);
    rig.call("seqDetails", again);
    EXPECT_EQ(rig.processor().patternCopy(), before);
}

TEST(StepDetailFunctions, SeqSeedTakesSixteenHexadecimalDigitsOnly)
{
    NativeRig rig;
    // Too short, too long, a character past f, and two values that are not text. The seed is 0 at
    // the start, so a refused call leaves it at 0.
    for (const juce::var& bad : {juce::var("123"), juce::var("00000000deadbeef0"), juce::var("000000000000000g"),
                                 juce::var(12345), juce::var()})
    {
        rig.call("seqSeed", {bad});
        EXPECT_EQ(rig.processor().settingsCopy().seed, 0u) << bad.toString();
    }
    // Upper case digits are taken too, and the full 64 bits can be set.
    rig.call("seqSeed", {"FFFFFFFFFFFFFFFF"});
    EXPECT_EQ(rig.processor().settingsCopy().seed, ~std::uint64_t{0});
}

TEST(StepDetailFunctions, LockableIdsAreEachInstrumentsOwnParametersInHostOrder)
{
    NativeRig rig;
    const auto lockable = rig.call("getState")["lockable"];
    ASSERT_EQ(lockable.size(), marrow::instrumentCount);
    EXPECT_EQ(juce::JSON::toString(lockable[0], true),
              R"(["bd_c_tune", "bd_c_attack", "bd_c_decay", "bd_c_sweep_depth", "bd_c_pitch_mod", "bd_c_drive", )"
              R"("bd_c_dist_type", "bd_c_level", "bd_c_rev", "bd_c_dly", "bd_c_pan"])");
    // Host order is not engine order: the closed hat is at position 7 here, but its lane in the
    // pattern is 8.
    EXPECT_EQ(lockable[7][0], juce::var("chh_decay"));
    EXPECT_EQ(lockable[6].size(), 8);
}

// What "bankGet" gives, "bankPut" takes back whole: a slot keeps its step
// details through the page's undo of a bank operation.
TEST(StepDetailFunctions, ASlotKeepsItsDetailsThroughBankGetAndBankPut)
{
    NativeRig rig;
    rig.processor().sequencerStore().editSlot(2, [](Pattern& p) { p = preparedPattern(); });
    const auto slot = rig.call("bankGet", {2});
    ASSERT_TRUE(slot.isObject());
    EXPECT_EQ(slot["ratchet"][8], juce::var(hexText(repeated(0x12, 64))));
    EXPECT_EQ(slot["flocks"][0].toString().length(), 16 * 16 * 2);

    // The pointer leads to the object that slot itself holds, so each removal changes what the
    // bankPut calls below send. The target is their first argument, and they succeed without these
    // two properties.
    auto* put = slot.getDynamicObject();
    put->removeProperty("slot");
    put->removeProperty("used");
    EXPECT_EQ(rig.call("bankPut", {6, slot}), juce::var(true));
    EXPECT_EQ(rig.processor().sequencerStore().slotCopy(6), preparedPattern());

    // Without the rows a slot comes back plain, as before there were details.
    for (const char* row :
         {"prob", "cond", "ratchet", "timing", "locks", "fprob", "fcond", "fratchet", "ftiming", "flocks"})
        put->removeProperty(row);
    EXPECT_EQ(rig.call("bankPut", {7, slot}), juce::var(true));
    EXPECT_EQ(rig.processor().sequencerStore().slotCopy(7).details, Pattern{}.details);
}
