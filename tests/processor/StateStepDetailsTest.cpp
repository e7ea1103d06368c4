// Step details in a saved state: the rows a pattern writes, what reads back,
// and the faults that refuse a state whole.

#include "StateFixture.h"

#include "processor/StateReader.h"
#include "sequencer/StepDetails.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace marrow;
using namespace statetest;
using proctest::ProcessorRig;

namespace
{
// Details of every kind on two lanes and one fill row; everything else
// neutral.
Pattern detailedPattern()
{
    Pattern p;
    p.steps[3] = 0xFFFF;
    auto& d = p.details[3];
    // Each step of lane 3 carries one kind of detail, mostly at an edge of its range: chance 0,
    // timing -12 and 12, locks 0 and 127. A fault can then be aimed at one known step.
    d[0].probability = 0;
    d[1].probability = 55;
    d[2].condition = ratioCondition(3, 4);
    d[3].condition = conditionCode(StepCondition::notPrevious);
    d[4].ratchet = ratchetCode(8, RatchetRamp::falling);
    d[5].timing = -12;
    d[6].timing = 12;
    d[7].locks[0] = 0;
    d[7].locks[15] = 127;
    // The last step of the row, so a reader that stops early loses this lock.
    d[63].locks[3] = 64;
    // No step bits are set for lane 10, so this shows that a detail is kept even where its step is
    // off.
    p.details[10][40].ratchet = ratchetCode(3, RatchetRamp::rising);
    p.fill[8] = 0x00FF;
    auto& f = p.fillDetails[8];
    f[0].probability = 1;
    f[1].condition = conditionCode(StepCondition::fill);
    f[2].ratchet = ratchetCode(6, RatchetRamp::flat);
    f[3].timing = -1;
    f[15].locks[7] = 9;
    return p;
}

std::unique_ptr<juce::XmlElement> stateWith(const Pattern& pattern)
{
    ProcessorRig source;
    source->editPattern([&pattern](Pattern& p) { p = pattern; });
    // The XML tree is owned by the caller and outlives the rig, which is destroyed on return.
    return stateXml(*source);
}

juce::StringArray detailAttributes(const juce::XmlElement& pattern)
{
    juce::StringArray names;
    // A name counts only if nothing but digits follows the prefix, so the list holds lane rows.
    // The fill prefixes are listed separately because startsWith would not find "prob" at the
    // start of "fprob8".
    for (int i = 0; i < pattern.getNumAttributes(); ++i)
        for (const char* prefix :
             {"prob", "cond", "ratchet", "timing", "locks", "fprob", "fcond", "fratchet", "ftiming", "flocks"})
            if (pattern.getAttributeName(i).startsWith(prefix)
                && pattern.getAttributeName(i)
                       .substring(static_cast<int>(std::strlen(prefix)))
                       .containsOnly("0123456789"))
                names.addIfNotAlreadyThere(pattern.getAttributeName(i));
    // Sorting makes the result independent of the written order. It sorts as text, so "ratchet10"
    // comes before "ratchet3".
    names.sort(false);
    return names;
}
} // namespace

TEST(StateStepDetails, EveryKindReadsBackAndOnlyRowsThatAreNotNeutralAreWritten)
{
    const Pattern pattern = detailedPattern();
    const auto xml = stateWith(pattern);
    const auto* element = patternElement(*xml, 0);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(detailAttributes(*element).joinIntoString(" "),
              "cond3 fcond8 flocks8 fprob8 fratchet8 ftiming8 locks3 prob3 ratchet10 ratchet3 timing3");

    // Two digits a step; timing as a signed byte, locks sixteen a step.
    const auto timing = element->getStringAttribute("timing3");
    EXPECT_EQ(timing.length(), 128);
    // Steps 5 and 6 sit at characters 10 to 13: -12 as a signed byte is f4 and 12 is 0c.
    EXPECT_EQ(timing.substring(10, 14), "f40c");
    const auto locks = element->getStringAttribute("locks3");
    EXPECT_EQ(locks.length(), 64 * 16 * 2);
    // Each step takes 32 characters, so step 7 starts at 224. Its lock 0 is 00, its lock 15 is 7f
    // (127), and the fourteen left neutral between them are ff.
    EXPECT_EQ(locks.substring(7 * 32, 8 * 32), "00ffffffffffffffffffffffffffff7f");
    // Step 0 has chance 1; the next two are neutral at 64 hex, which is 100.
    EXPECT_EQ(element->getStringAttribute("fprob8").substring(0, 6), "016464");

    const auto read = readState(*xml);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->sequencer.pattern(0), pattern);

    ProcessorRig copy;
    loadXml(*copy, *xml);
    EXPECT_EQ(copy->sequencerStore().slotCopy(0), pattern);
    // Writing the loaded copy again must give identical text, which also catches rows that were
    // added, dropped or reordered.
    EXPECT_EQ(stateText(*copy), xml->toString());
}

TEST(StateStepDetails, APatternWithoutDetailsWritesNone)
{
    Pattern pattern;
    pattern.steps[0] = 0x1111;
    pattern.fill[2] = 0x0F00;
    const auto xml = stateWith(pattern);
    ASSERT_NE(patternElement(*xml, 0), nullptr);
    // Steps and fill steps are set, so the PATTERN element exists, but neutral details add no rows
    // to it.
    EXPECT_TRUE(detailAttributes(*patternElement(*xml, 0)).isEmpty());
}

namespace
{
struct DetailFault
{
    const char* name;
    const char* attribute;
    // Receives the row as it was written, so a fault can alter one byte and keep the rest valid.
    std::function<juce::String(const juce::String& written)> value;
};

std::ostream& operator<<(std::ostream& out, const DetailFault& fault)
{
    return out << fault.name;
}

// The written row with the byte of step `step` replaced.
std::function<juce::String(const juce::String&)> withByte(int step, const char* byte)
{
    // Two characters stand for one byte, so step 4 replaces characters 8 and 9. In a lock row the
    // index counts locks: 7 * 16 + 1 is lock 1 of step 7. The byte is captured as a pointer, so it
    // must outlive the function; the string literals used below do.
    return [step, byte](const juce::String& written) {
        return written.substring(0, 2 * step) + byte + written.substring(2 * step + 2);
    };
}

std::function<juce::String(const juce::String&)> text(const juce::String& value)
{
    return [value](const juce::String&) { return value; };
}

class RejectedDetails : public ::testing::TestWithParam<DetailFault>
{};
} // namespace

// Loads a state with one bad detail row into a processor far from its defaults. The fingerprint
// must stay equal, so neither the valid parameters nor the valid pattern rows around the fault may
// be applied. The reader is then asked directly, to show that it is the one refusing.
TEST_P(RejectedDetails, RefuseTheWholeState)
{
    const auto& fault = GetParam();
    auto xml = stateWith(detailedPattern());
    auto* element = patternElement(*xml, 0);
    ASSERT_NE(element, nullptr);
    // An attribute that was not written, such as prob11, reads as an empty string and is added
    // here.
    element->setAttribute(fault.attribute, fault.value(element->getStringAttribute(fault.attribute)));

    ProcessorRig rig;
    makeDistinctive(*rig);
    const auto before = fingerprint(*rig);
    loadXml(*rig, *xml);
    EXPECT_EQ(fingerprint(*rig), before);
    EXPECT_FALSE(readState(*xml).has_value());
}

// Many values lie just past a limit: 65 hex is chance 101, 0d is timing 13, f3 is timing -13 and
// 80 is lock 128. The lock byte fe is refused although ff, the neutral value, is accepted. Lanes
// run from 0 to 10, so prob11 names a lane that does not exist, and a fill row has 16 steps, so 64
// pairs are too many. The fault names become part of the test names, so they must be unique and
// contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, RejectedDetails,
    ::testing::Values(DetailFault{"chanceAbove100", "prob3", withByte(1, "65")},
                      DetailFault{"chanceFill255", "fprob8", withByte(2, "ff")},
                      DetailFault{"unknownCondition", "cond3", withByte(4, "07")},
                      DetailFault{"conditionNineOfEight", "cond3", withByte(4, "48")},
                      DetailFault{"ratchetOfFive", "ratchet3", withByte(4, "05")},
                      DetailFault{"ratchetRampThree", "ratchet3", withByte(4, "32")},
                      DetailFault{"ratchetOfNothing", "fratchet8", withByte(4, "00")},
                      DetailFault{"timingThirteen", "timing3", withByte(6, "0d")},
                      DetailFault{"timingMinusThirteen", "ftiming8", withByte(3, "f3")},
                      DetailFault{"lockOf128", "locks3", withByte(7 * 16 + 1, "80")},
                      DetailFault{"lockOfFE", "flocks8", withByte(3, "fe")},
                      DetailFault{"rowShort", "prob3", [](const juce::String& w) { return w.dropLastCharacters(2); }},
                      DetailFault{"rowLong", "cond3", [](const juce::String& w) { return w + "00"; }},
                      DetailFault{"locksOfOneStepTooFew", "locks3",
                                  [](const juce::String& w) { return w.dropLastCharacters(32); }},
                      DetailFault{"notHex", "timing3", withByte(0, "0g")},
                      DetailFault{"aSignInTheRow", "timing3", withByte(0, "+1")},
                      DetailFault{"emptyRow", "ratchet10", text("")},
                      DetailFault{"rowOfAnEleventhLane", "prob11", text(juce::String::repeatedString("64", 64))},
                      DetailFault{"fillRowOfMainLength", "fprob8", text(juce::String::repeatedString("64", 64))}),
    [](const auto& fault) { return std::string(fault.param.name); });
