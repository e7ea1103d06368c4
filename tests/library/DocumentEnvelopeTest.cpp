/*
 * Builds document envelopes with makeDocument and feeds hand-written texts to readDocument, which
 * hands back either a parsed document or a message saying why the text was refused. Most refusals
 * are rows of one table, run by a single parameterized test; a new case is a new row. Nesting
 * depth has its own test because its input is generated in a loop. The messages are compared word
 * for word, so a changed wording in the library shows up here.
 */
#include "library/DocumentEnvelope.h"

#include "common/Version.h"

#include <gtest/gtest.h>

using namespace marrow;

TEST(DocumentEnvelope, MakesTheRootWithItsAttributesInOrder)
{
    // The kind given here comes back as the third attribute of the root.
    const auto document = makeDocument("sound");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getTagName(), "MarrowWorks");
    ASSERT_EQ(document->getNumAttributes(), 4);
    // The expected table below borrows this string's characters through c_str(), so it has to live
    // until the loop is done.
    const std::string version(tavroVersion);
    const char* expected[][2] = {
        {"format", "1"}, {"product", "Tavro"}, {"kind", "sound"}, {"version", version.c_str()}};
    // Comparing by index pins the order as well as the values: an envelope with the same four
    // attributes in another order fails.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(document->getAttributeName(i), expected[i][0]);
        EXPECT_EQ(document->getAttributeValue(i), expected[i][1]);
    }
    // The pattern asks for two dots with anything around them, so 1.4.7 passes and 99.0 would not.
    EXPECT_TRUE(juce::String(version).matchesWildcard("*.*.*", true)) << "a dotted version: " << version;
    EXPECT_EQ(document->getNumChildElements(), 0);

    // The round trip goes through text, so the writer and the reader are held to the same
    // envelope.
    const auto read = readDocument(document->toString(), "sound", "sound");
    EXPECT_NE(read.document, nullptr) << "a document reads back";
    EXPECT_TRUE(read.message.isEmpty());
}

TEST(DocumentEnvelope, Extensions)
{
    EXPECT_EQ(documentExtension("preset"), ".tavropreset");
    EXPECT_EQ(documentExtension("sound"), ".tavrosound");
}

struct EnvelopeCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Decoded as UTF-8 up to the first zero byte, so a row can hold control bytes, as MidiFile
    // does.
    const char* text;
    const char* kind;
    const char* message; // empty: accepted
};

// Empty because a row needs no set-up; the class only ties the row type to the test.
class ReadDocument : public ::testing::TestWithParam<EnvelopeCase>
{};

// The order shows in a row with two faults. SoundWherePresetExpected has the wrong kind and format
// 7, and the answer is "Not a Tavro preset" rather than the one about a newer Tavro, so the kind
// is settled before the format.
TEST_P(ReadDocument, ChecksInOrder)
{
    const auto& c = GetParam();
    const auto read = readDocument(juce::String::fromUTF8(c.text), c.kind, c.kind);
    EXPECT_EQ(read.message, juce::String(c.message));
    EXPECT_EQ(read.document != nullptr, juce::String(c.message).isEmpty()) << "a document or a message, never both";
    // A refused row has no document to look into.
    if (read.document != nullptr)
    {
        EXPECT_EQ(read.document->getStringAttribute("kind"), juce::String(c.kind));
    }
}

// Only the whole part of the format counts: 1.9 is read as 1, 2 and above is newer, and zero,
// negative, missing or non-numeric is damaged. The twenty-digit formats do not fit in 64 bits, so
// a plain integer conversion could wrap and lose the sign; the two rows demand that the huge
// positive one is still newer and the huge negative one still damaged.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, ReadDocument,
    ::testing::Values(
        EnvelopeCase{"Accepted", R"(<MarrowWorks format="1" product="Tavro" kind="preset" version="1.4.7"/>)", "preset",
                     ""},
        EnvelopeCase{"FarNewerVersionIgnored",
                     R"(<MarrowWorks format="1" product="Tavro" kind="sound" version="99.0"/>)", "sound", ""},
        EnvelopeCase{"Format1Point9IsFormat1", R"(<MarrowWorks format="1.9" product="Tavro" kind="preset"/>)", "preset",
                     ""},
        EnvelopeCase{"WithDeclarationAndBody",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MarrowWorks format=\"1\" product=\"Tavro\" "
                     "kind=\"preset\">\r\n  <OrvikState/>\r\n</MarrowWorks>\r\n",
                     "preset", ""},
        EnvelopeCase{"FormatLetters", R"(<MarrowWorks format="abc" product="Tavro" kind="preset"/>)", "preset",
                     "Damaged preset"},
        EnvelopeCase{"FormatMissing", R"(<MarrowWorks product="Tavro" kind="sound"/>)", "sound", "Damaged sound"},
        EnvelopeCase{"FormatZero", R"(<MarrowWorks format="0" product="Tavro" kind="preset"/>)", "preset",
                     "Damaged preset"},
        EnvelopeCase{"FormatNegative", R"(<MarrowWorks format="-3" product="Tavro" kind="preset"/>)", "preset",
                     "Damaged preset"},
        EnvelopeCase{"Format2", R"(<MarrowWorks format="2" product="Tavro" kind="preset"/>)", "preset",
                     "Made by a newer Tavro"},
        EnvelopeCase{"FormatHuge", R"(<MarrowWorks format="99999999999999999999" product="Tavro" kind="sound"/>)",
                     "sound", "Made by a newer Tavro"},
        EnvelopeCase{"FormatHugeNegative",
                     R"(<MarrowWorks format="-99999999999999999999" product="Tavro" kind="sound"/>)", "sound",
                     "Damaged sound"},
        EnvelopeCase{"ProductLowerCase", R"(<MarrowWorks format="1" product="tavro" kind="preset"/>)", "preset",
                     "Not a Tavro preset"},
        EnvelopeCase{"ProductMissing", R"(<MarrowWorks format="1" kind="preset"/>)", "preset", "Not a Tavro preset"},
        EnvelopeCase{"OtherTag", R"(<marrowworks format="1" product="Tavro" kind="preset"/>)", "preset",
                     "Not a Tavro preset"},
        EnvelopeCase{"SoundWherePresetExpected", R"(<MarrowWorks format="7" product="Tavro" kind="sound"/>)", "preset",
                     "Not a Tavro preset"},
        EnvelopeCase{"KindMissing", R"(<MarrowWorks format="1" product="Tavro"/>)", "sound", "Not a Tavro sound"},
        EnvelopeCase{"Empty", "", "preset", "Not a Tavro preset"},
        EnvelopeCase{"MidiFile", "MThd\x01\x02\x03", "preset", "Not a Tavro preset"},
        EnvelopeCase{"Unclosed", R"(<MarrowWorks format="1" product="Tavro" kind="preset">)", "preset",
                     "Not a Tavro preset"},
        EnvelopeCase{"ProcessingInstructionBeforeText",
                     R"(<MarrowWorks format="1" product="Tavro" kind="preset"> <?x y?>text</MarrowWorks>)", "preset",
                     "Not a Tavro preset"},
        EnvelopeCase{
            "SecondDeclaration",
            R"(<?xml version="1.0"?><?xml version="1.0"?><MarrowWorks format="1" product="Tavro" kind="preset"/>)",
            "preset", "Not a Tavro preset"},
        EnvelopeCase{"DocumentType",
                     "<!DOCTYPE x [<!ENTITY a \"&a;&a;\">]><MarrowWorks format=\"1\" product=\"Tavro\" "
                     "kind=\"preset\">&a;</MarrowWorks>",
                     "preset", "Not a Tavro preset"}),
    [](const auto& item) { return std::string(item.param.name); });

// An unclosed document gets this same message, so the text alone does not prove the early refusal.
// The depth does the work: a parser that calls itself for each level could run out of stack here
// and take the test program down.
TEST(DocumentEnvelope, DeepNestingIsRefusedWithoutParsing)
{
    juce::String text = R"(<MarrowWorks format="1" product="Tavro" kind="preset">)";
    for (int i = 0; i < 200000; ++i)
        text += "<a>";
    EXPECT_EQ(readDocument(text, "preset", "preset").message, "Not a Tavro preset");

    // The counterpart: twenty levels inside the root, all closed again, must still be accepted.
    juce::String shallow = R"(<MarrowWorks format="1" product="Tavro" kind="preset">)";
    for (int i = 0; i < 20; ++i)
        shallow += "<a x='>'>";
    for (int i = 0; i < 20; ++i)
        shallow += "</a>";
    // Three opening tags in the comment and two in the CDATA section have no closing partner. A
    // depth count that took them for elements would end five levels too deep.
    shallow += "<!-- <b><b><b> --><![CDATA[<c><c>]]></MarrowWorks>";
    EXPECT_NE(readDocument(shallow, "preset", "preset").document, nullptr)
        << "quoted '>', comments and CDATA are not tags";
}
