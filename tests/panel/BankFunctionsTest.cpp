/*
 * Calls native functions by name with loosely typed arguments, then checks both the answer and the
 * state the processor is left with. Single calls are rows of a table, and each row runs on a new
 * rig whose bank was filled the same way, so no row depends on another. Calls that build on each
 * other, and states the common filling cannot give, have tests of their own after the table. Where
 * a call may touch the bank, its patterns and names are compared as a whole with those of a second
 * rig filled alike, so a stray write to another slot shows up too.
 */
#include "NativeRig.h"

#include "panel/BankSnapshot.h"
#include "sequencer/BusyPattern.h"

#include <functional>
#include <limits>

// The bank's, the song's and the sync choice's native functions through the
// real table on a real processor.

using marrow::Pattern;
using marrow::SequencerSettings;
using marrow::Song;
using paneltest::NativeRig;

namespace
{
// A busy pattern of what the page edits in a lane (the step details stay
// neutral: "bankGet" and "bankPut" carry the lanes as "seq" has them).
Pattern busyLanes(std::uint64_t seed)
{
    // The seed stands for the pattern: checks rebuild busyLanes(13) instead of keeping a copy, so
    // equal seeds must give equal patterns.
    Pattern pattern = seqtest::busyPattern(seed);
    for (auto& row : pattern.details)
        row = Pattern::DetailRow{};
    for (auto& row : pattern.fillDetails)
        row = Pattern::FillDetailRow{};
    return pattern;
}

// Slots 0, 1 and 3 hold patterns (0 and 3 named); the rest are empty.
void fillSomeSlots(NativeRig& rig)
{
    // The slots are filled through the store, not through the native functions under test. This
    // leaves the selection alone: the rows for refused selects count on current and selectCounter
    // still being 0.
    auto& store = rig.processor().sequencerStore();
    store.putSlot(0, busyLanes(10), "Intro");
    // A pattern without a name: the slot still counts as used, and pasting it elsewhere must empty
    // the name there.
    store.putSlot(1, busyLanes(11), "");
    store.putSlot(3, busyLanes(13), "Verse");
}

// Slots and repeats are juce::var so that a row can also pass text, fractions or numbers out of
// range. For instance 4294967298 is 2^32 + 2 and would pass for 2 repeats if cut to 32 bits, just
// as -4294967295 would pass for 1.
juce::var chain(std::initializer_list<std::pair<juce::var, juce::var>> entries)
{
    juce::Array<juce::var> list;
    for (const auto& [slot, repeats] : entries)
        list.add(juce::Array<juce::var>{slot, repeats});
    return list;
}

struct Case
{
    const char* name;
    const char* function;
    std::vector<juce::var> args;
    // Runs after the call, on the same rig. Each row needs one, as calling an empty std::function
    // throws.
    std::function<void(NativeRig&, const juce::var& result)> check;
};

// GoogleTest prints a row through this operator when a test fails, instead of dumping its bytes.
// It is found by argument-dependent lookup, so it has to stay in the namespace of Case.
std::ostream& operator<<(std::ostream& out, const Case& row)
{
    return out << row.name;
}

class BankFunction : public testing::TestWithParam<Case>
{};

TEST_P(BankFunction, DoesItsWorkAndNothingElse)
{
    const auto& c = GetParam();
    NativeRig rig;
    fillSomeSlots(rig);
    const auto result = rig.call(c.function, c.args);
    c.check(rig, result);
}

marrow::SequencerContent content(NativeRig& rig)
{
    return rig.processor().sequencerCopy();
}

// The bank as fillSomeSlots left it, with `change` made.
void expectBank(NativeRig& rig, const std::function<void(marrow::SequencerContent&)>& change = {})
{
    // The expected bank comes from a second rig, so `change` edits only the expectation and never
    // the rig under test.
    NativeRig fresh;
    fillSomeSlots(fresh);
    auto expected = content(fresh);
    // An empty function means that the bank must be just as it was filled.
    if (change)
        change(expected);
    const auto actual = content(rig);
    // Only patterns and names are compared. A row that cares about the current slot, the song or
    // the sync source has to check that itself.
    EXPECT_EQ(actual.patterns, expected.patterns);
    EXPECT_EQ(actual.names, expected.names);
}

const Case cases[] = {
    {"select slot 3",
     "bankSelect",
     {3},
     [](NativeRig& rig, const juce::var&) {
         EXPECT_EQ(rig.processor().settingsCopy().current, 3);
         EXPECT_EQ(rig.processor().patternCopy(), busyLanes(13)) << "its pattern is the one edited";
     }},
    {"select slot 16 changes nothing",
     "bankSelect",
     {16},
     [](NativeRig& rig, const juce::var&) { EXPECT_EQ(rig.processor().settingsCopy().selectCounter, 0u); }},
    {"select slot -1 changes nothing",
     "bankSelect",
     {-1},
     [](NativeRig& rig, const juce::var&) { EXPECT_EQ(rig.processor().settingsCopy().selectCounter, 0u); }},
    {"select slot 2.5 changes nothing",
     "bankSelect",
     {2.5},
     [](NativeRig& rig, const juce::var&) { EXPECT_EQ(rig.processor().settingsCopy().selectCounter, 0u); }},
    {"select a slot as text changes nothing",
     "bankSelect",
     {"3"},
     [](NativeRig& rig, const juce::var&) { EXPECT_EQ(rig.processor().settingsCopy().current, 0); }},
    {"paste without a copy",
     "bankPaste",
     {5},
     [](NativeRig& rig, const juce::var& result) {
         EXPECT_EQ(result, juce::var(false));
         expectBank(rig);
     }},
    {"clear slot 3",
     "bankClear",
     {3},
     [](NativeRig& rig, const juce::var&) {
         expectBank(rig, [](auto& bank) {
             // Clearing resets the pattern and the name; a name left behind would fail the
             // comparison.
             bank.pattern(3) = Pattern{};
             bank.names[3].clear();
         });
     }},
    {"duplicate slot 0 into the next empty one",
     "bankDuplicate",
     {0},
     [](NativeRig& rig, const juce::var& result) {
         // The search starts above slot 0, passes slot 1, which is used, and stops at slot 2.
         EXPECT_EQ(result, juce::var(2));
         expectBank(rig, [](auto& bank) {
             bank.pattern(2) = bank.pattern(0);
             bank.names[2] = "Intro";
         });
     }},
    {"duplicate slot 3 into slot 4",
     "bankDuplicate",
     {3},
     [](NativeRig& rig, const juce::var& result) { EXPECT_EQ(result, juce::var(4)); }},
    {"duplicate an unknown slot",
     "bankDuplicate",
     {20},
     [](NativeRig& rig, const juce::var& result) {
         // The slots run from 0 to 15. An unknown slot gets the same -1 as a full bank.
         EXPECT_EQ(result, juce::var(-1));
         expectBank(rig);
     }},
    {"rename",
     "bankRename",
     {1, juce::String::fromUTF8("Chorus ✓")},
     [](NativeRig& rig, const juce::var&) { expectBank(rig, [](auto& bank) { bank.names[1] = "Chorus ✓"; }); }},
    {"a long name keeps 32 characters, control characters dropped",
     "bankRename",
     {1, juce::String("a\tb\nc") + juce::String::repeatedString("x", 40)},
     [](NativeRig& rig, const juce::var&) { EXPECT_EQ(content(rig).names[1], "abc" + std::string(29, 'x')); }},
    {"rename without a name changes nothing",
     "bankRename",
     {1},
     [](NativeRig& rig, const juce::var&) { expectBank(rig); }},
    {"get slot 3",
     "bankGet",
     {3},
     [](NativeRig& rig, const juce::var& result) {
         EXPECT_EQ(result["slot"], juce::var(3));
         EXPECT_EQ(result["name"], juce::var("Verse"));
         EXPECT_EQ(result["used"], juce::var(true));
         // The lanes lie in the same object as slot, name and used, so the whole result is read
         // back. Comparing optionals makes a failed read a plain mismatch rather than an access to
         // a missing value.
         EXPECT_EQ(marrow::patternFromLanes(result), std::optional<Pattern>(busyLanes(13)))
             << "every lane field the page edits, read back";
     }},
    {"get an empty slot",
     "bankGet",
     {9},
     [](NativeRig& rig, const juce::var& result) {
         // An empty slot still answers with an object, unlike slot 16 in the next row, which
         // answers with a void value.
         EXPECT_EQ(result["used"], juce::var(false));
         EXPECT_EQ(result["name"], juce::var(""));
     }},
    {"get an unknown slot", "bankGet", {16}, [](NativeRig&, const juce::var& result) { EXPECT_TRUE(result.isVoid()); }},
    {"put something that is no slot",
     "bankPut",
     {5, juce::var("lanes")},
     [](NativeRig& rig, const juce::var& result) {
         EXPECT_EQ(result, juce::var(false));
         expectBank(rig);
     }},
    {"switch mode at the end",
     "bankMode",
     {"end"},
     [](NativeRig& rig, const juce::var&) {
         EXPECT_EQ(rig.processor().settingsCopy().switchMode, marrow::SwitchMode::end);
     }},
    {"switch mode at once",
     "bankMode",
     {"now"},
     [](NativeRig& rig, const juce::var&) {
         EXPECT_EQ(rig.processor().settingsCopy().switchMode, marrow::SwitchMode::now);
     }},
    {"an unknown switch mode changes nothing",
     "bankMode",
     {"bars"},
     [](NativeRig& rig, const juce::var&) {
         EXPECT_EQ(rig.processor().settingsCopy().switchMode, marrow::SwitchMode::bar);
     }},
    {"song mode on",
     "songMode",
     {true},
     [](NativeRig& rig, const juce::var&) { EXPECT_TRUE(rig.processor().settingsCopy().songMode); }},
    {"song loop off",
     "songLoop",
     {false},
     [](NativeRig& rig, const juce::var&) { EXPECT_FALSE(rig.processor().songCopy().loop); }},
    {"a chain",
     "songChain",
     {chain({{0, 2}, {3, 99}, {1, 1}})},
     [](NativeRig& rig, const juce::var& result) {
         const Song song = rig.processor().songCopy();
         // ASSERT guards the index below; it leaves only this lambda, which must therefore return
         // void.
         ASSERT_EQ(song.count, 3);
         // The outer parentheses keep the macro from splitting its arguments at the comma in the
         // braces. 99 is the highest number of repeats taken, as the next row shows 100 being
         // skipped.
         EXPECT_EQ(song.entries[1], (marrow::SongEntry{3, 99}));
         EXPECT_EQ(juce::JSON::toString(result, true), "[[0, 2], [3, 99], [1, 1]]");
     }},
    {"entries that are no [slot, repeats] pairs are skipped",
     "songChain",
     {chain({{16, 1}, {2, 0}, {2, 100}, {-1, 1}, {"1", 1}, {4, 2}})},
     [](NativeRig& rig, const juce::var& result) {
         // 16 and -1 are no slots, 0 and 100 lie outside the repeats from 1 to 99, and "1" is
         // text, which is not converted. Only the last pair is left, and the answer lists the
         // chain as kept, not as sent.
         EXPECT_EQ(juce::JSON::toString(result, true), "[[4, 2]]");
         EXPECT_EQ(rig.processor().songCopy().count, 1);
     }},
    {"repeats beyond 32 bits or a double's range are skipped, not wrapped",
     "songChain",
     {chain({{0, juce::int64{4294967298}},
             {1, juce::int64{-4294967295}},
             {2, 1e300},
             {3, std::numeric_limits<double>::quiet_NaN()},
             {5, 3}})},
     [](NativeRig& rig, const juce::var& result) { EXPECT_EQ(juce::JSON::toString(result, true), "[[5, 3]]"); }},
    {"a chain that is no list changes nothing",
     "songChain",
     {juce::var(7)},
     [](NativeRig& rig, const juce::var& result) {
         EXPECT_EQ(rig.processor().songCopy().count, 0);
         // isArray() has to come first, since getArray() gives a null pointer for anything that is
         // no array.
         EXPECT_TRUE(result.isArray() && result.getArray()->isEmpty());
     }},
    {"the host is no choice outside a plug-in",
     "syncSource",
     {"host"},
     [](NativeRig& rig, const juce::var&) {
         // The rig is no plug-in unless told otherwise, so "host" is a known word here but not an
         // offered choice.
         EXPECT_EQ(rig.processor().settingsCopy().sync, marrow::SyncSource::internal);
     }},
    {"an unknown source changes nothing",
     "syncSource",
     {"link"},
     [](NativeRig& rig, const juce::var&) {
         EXPECT_EQ(rig.processor().settingsCopy().sync, marrow::SyncSource::internal);
     }},
};

INSTANTIATE_TEST_SUITE_P(Calls, BankFunction, testing::ValuesIn(cases), [](const auto& row) {
    std::string name = row.param.name;
    // GoogleTest takes only letters, digits and underscores in these names, and they must be
    // unique: "select slot 2.5" becomes "select_slot_2_5", so two rows must differ in more than
    // punctuation. The cast is needed because std::isalnum is undefined for negative char values.
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// Copy and paste carry a slot's pattern and name; a later copy replaces the
// first; what "bankGet" gives, "bankPut" writes back unchanged (the page's
// undo of a paste or a clear).
TEST(BankFunctions, CopyPasteAndUndoThroughGetAndPut)
{
    NativeRig rig;
    fillSomeSlots(rig);
    rig.call("bankCopy", {3});
    EXPECT_EQ(rig.call("bankPaste", {7}), juce::var(true));
    EXPECT_EQ(rig.processor().sequencerStore().slotCopy(7), busyLanes(13));
    EXPECT_EQ(content(rig).names[7], "Verse");

    // Taken before the paste overwrites slot 0, as this is what the undo below writes back.
    const auto before = rig.call("bankGet", {0});
    rig.call("bankCopy", {1});
    EXPECT_EQ(rig.call("bankPaste", {0}), juce::var(true));
    EXPECT_EQ(rig.processor().sequencerStore().slotCopy(0), busyLanes(11));
    EXPECT_EQ(content(rig).names[0], "");

    EXPECT_EQ(rig.call("bankPut", {0, before}), juce::var(true));
    // After the undo, slot 7 is the only difference from the bank as filled, so slot 0 has its
    // pattern and the name "Intro" again.
    expectBank(rig, [](auto& bank) {
        bank.pattern(7) = bank.pattern(3);
        bank.names[7] = "Verse";
    });
}

// Duplicating searches upwards from the slot, then from slot 0, and answers
// -1 when every slot is used.
TEST(BankFunctions, DuplicateWrapsAroundAndFindsAFullBank)
{
    NativeRig rig;
    auto& store = rig.processor().sequencerStore();
    for (int slot = 0; slot < marrow::bankSize; ++slot)
        if (slot != 5)
            store.putSlot(slot, busyLanes(static_cast<std::uint64_t>(slot)), "");
    // Slot 15 is used, so the search goes on from slot 0 and passes 0 to 4 before it finds 5. That
    // fills the last gap, which is why the next call must answer -1.
    EXPECT_EQ(rig.call("bankDuplicate", {14}), juce::var(5));
    EXPECT_EQ(store.slotCopy(5), busyLanes(14));
    EXPECT_EQ(rig.call("bankDuplicate", {0}), juce::var(-1));
}

// A plug-in offers its host as the sync source and takes either choice; the
// host is told that something it saves changed.
TEST(BankFunctions, APlugInChoosesBetweenItsHostAndItsOwnClock)
{
    NativeRig rig(marrow::OrvikProcessor::Instance::plugin);
    EXPECT_EQ(rig.processor().settingsCopy().sync, marrow::SyncSource::host);
    rig.call("syncSource", {"internal"});
    EXPECT_EQ(rig.processor().settingsCopy().sync, marrow::SyncSource::internal);
    // Tried while "internal" is set, so that falling back to the plug-in's initial choice, the
    // host, would be noticed.
    rig.call("syncSource", {"jack"});
    EXPECT_EQ(rig.processor().settingsCopy().sync, marrow::SyncSource::internal) << "not offered";
    rig.call("syncSource", {"host"});
    EXPECT_EQ(rig.processor().settingsCopy().sync, marrow::SyncSource::host);
}

// The snapshot's bank, song and sync objects say what the calls did.
TEST(BankFunctions, TheSnapshotShowsTheBankAndTheSong)
{
    NativeRig rig;
    fillSomeSlots(rig);
    rig.call("bankSelect", {3});
    rig.call("bankMode", {"now"});
    rig.call("songChain", {chain({{3, 4}, {0, 1}})});
    rig.call("songMode", {true});
    const auto snapshot = rig.call("getState");
    EXPECT_EQ(juce::JSON::toString(snapshot["bank"]["used"], true),
              "[true, true, false, true, false, false, false, false, false, false, false, false, false, false, "
              "false, false]");
    EXPECT_EQ(snapshot["bank"]["current"], juce::var(3));
    EXPECT_EQ(snapshot["bank"]["mode"], juce::var("now"));
    EXPECT_EQ(snapshot["bank"]["names"][3], juce::var("Verse"));
    // "loop" is true without any call having set it: a song loops from the start.
    EXPECT_EQ(juce::JSON::toString(snapshot["song"], true), R"({"on": true, "loop": true, "chain": [[3, 4], [0, 1]]})");
    EXPECT_EQ(juce::JSON::toString(snapshot["sync"], true),
              R"({"source": "internal", "choices": ["internal"], "clockOut": false})");
    // "lo" holds the low 32 bits of each steps word. Both sides are widened to 64 bits, so a word
    // of 0x80000000 is expected as 2147483648 and not as a negative number. Seed 13 belongs to
    // slot 3, selected above.
    EXPECT_EQ(static_cast<juce::int64>(snapshot["seq"]["lo"][0]),
              static_cast<juce::int64>(busyLanes(13).steps[0] & 0xffffffffu))
        << "\"seq\" is the current slot's pattern";
}

} // namespace
