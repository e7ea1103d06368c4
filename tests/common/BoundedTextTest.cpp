#include "common/BoundedText.h"

#include <gtest/gtest.h>

#include <string>

using namespace marrow;

namespace
{
std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

std::string nested(int depth)
{
    return repeated("<a>", depth) + repeated("</a>", depth);
}
} // namespace

struct XmlCase
{
    const char* name;
    std::string text;
    bool accepted;
};

class BoundedXml : public ::testing::TestWithParam<XmlCase>
{};

// Each refused case must come back at once: several of them made the parser
// loop for ever or recurse without bound before this guard.
TEST_P(BoundedXml, AcceptsOnlyWhatIsSafeToParse)
{
    const auto& c = GetParam();
    const auto root = parseBoundedXml(juce::String::fromUTF8(c.text.data(), static_cast<int>(c.text.size())));
    EXPECT_EQ(root != nullptr, c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BoundedXml,
    ::testing::Values(
        XmlCase{"Plain", "<?xml version=\"1.0\"?>\n<r a=\"1\"><b/><!-- c --><![CDATA[<d>]]></r>", true},
        XmlCase{"AtTheDepthLimit", nested(32), true}, XmlCase{"BeyondTheDepthLimit", nested(33), false},
        XmlCase{"VeryDeep", repeated("<a>", 300000), false},
        XmlCase{"CommentBetweenAttributes", "<r><a <!-- x > \" --> x=\"1\"/></r>", true},
        XmlCase{"QuotedGreaterThan", "<r x='>'><a/></r>", true},
        XmlCase{"LessThanInAttribute", "<r x=\"a<b\"/>", false},
        XmlCase{"LessThanInsideTag", "<r><a <b></b></a></r>", false},
        XmlCase{"QuoteInTextHidesNoTags", "<r><a/\"" + repeated("<b>", 100000) + "\"></r>", false},
        XmlCase{"ProcessingInstructionBeforeText", "<r> <?x y?>text</r>", false},
        // Found by state_reader_fuzz and kit_reader_fuzz: an element left by an
        // illegal character, then a processing instruction and text.
        XmlCase{"FuzzedHang",
                "<?xml version=\"ding=\"UTF-8\"?>\n<MarrowWorks format=\"5\" produc=\"Tavro\" kind=\"pr~set\" "
                "version=\"rks>\n\">>\n  <PARAM id=\"sd_c_.0\"/<?xml version{\n  >\n<\b\b\b\b?>te\nmaWorks>\n",
                false},
        XmlCase{"CharacterReferences", "<r a=\"&lt;&#10;&#x1F600;&amp;\">&gt;&quot;&apos;&#233;</r>", true},
        // Found by state_reader_fuzz: the parser read past the end of its
        // input after a numeric reference without ";".
        XmlCase{"UnterminatedReferenceAtTheEnd", "<->&#x", false},
        XmlCase{"UnterminatedDecimalReference", "<r>&#12</r>", false},
        XmlCase{"ReferenceToNothing", "<r a=\"&#0;\"/>", false},
        XmlCase{"ReferenceBeyondUnicode", "<r>&#x110000;</r>", false}, XmlCase{"NamedEntity", "<r>&nbsp;</r>", false},
        XmlCase{"BareAmpersand", "<r>a & b</r>", false},
        XmlCase{"AmpersandInComment", "<r><!-- a & b --><![CDATA[&]]></r>", true},
        XmlCase{"DocumentType", "<!DOCTYPE r [<!ENTITY e \"&e;&e;\">]><r>&e;</r>", false},
        XmlCase{"UnterminatedComment", "<r><!-- </r>", false}, XmlCase{"UnterminatedTag", "<r a=\"1\"", false},
        XmlCase{"ExtraClosingTagsDoNotBuyDepth", "<r>" + repeated("</x>", 50) + nested(40) + "</r>", false}),
    [](const auto& item) { return std::string(item.param.name); });

TEST(BoundedText, DecodesOnlyValidUtf8WithinTheLimit)
{
    EXPECT_EQ(decodeUtf8("\xef\xbb\xbf<r/>", 7), juce::String("<r/>")) << "a byte order mark is skipped";
    EXPECT_EQ(decodeUtf8("\xc3\xa9", 2), juce::String::fromUTF8("\xc3\xa9"));
    EXPECT_FALSE(decodeUtf8("\xff<r/>", 5).has_value());
    EXPECT_FALSE(decodeUtf8("\xc3", 1).has_value()) << "a cut multi-byte sequence";
    EXPECT_FALSE(decodeUtf8("<r/>\0<x/>", 9).has_value());
    EXPECT_FALSE(decodeUtf8("<r/>", 4, 3).has_value());
    EXPECT_EQ(decodeUtf8("", 0), juce::String());
}

// Only the shortest form of a character is UTF-8: JUCE's decoder reads the
// overlong "\xc0\xa6" as "&" and "\xc0\xbc" as "<", which the markup checks,
// looking at bytes, would not see; its parser then looped for ever on a
// processing instruction hidden that way. Surrogates and code points beyond
// U+10FFFF are refused as well.
TEST(BoundedText, RefusesEveryByteSequenceThatIsNotStrictUtf8)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"overlong ampersand", "<e>\xc0\xa6<![CDATA[;<??>]]>", false},
        {"overlong less-than sign", "<e a=\"\xc0\xbc?\"/>", false},
        {"overlong in three bytes", "\xe0\x80\xbc", false},
        {"overlong in four bytes", "\xf0\x80\x80\xbc", false},
        {"a surrogate", "\xed\xa0\x80", false},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", false},
        {"a lead byte that never starts a character", "\xf5\x80\x80\x80", false},
        {"a lone continuation byte", "a\x80", false},
        {"two bytes, the smallest", "\xc2\x80", true},
        {"three bytes, the smallest", "\xe0\xa0\x80", true},
        {"the last before the surrogates", "\xed\x9f\xbf", true},
        {"the largest character", "\xf4\x8f\xbf\xbf", true},
        {"an emoji", "\xf0\x9f\x8e\xb5", true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(decodeUtf8(c.bytes.data(), c.bytes.size()).has_value(), c.valid) << c.name;
        // A text that holds such bytes all the same (JUCE keeps whatever it
        // is given) is not parsed either.
        const auto text = juce::String::fromUTF8(c.bytes.data(), static_cast<int>(c.bytes.size()));
        if (!c.valid)
            EXPECT_EQ(parseBoundedXml("<r>" + text + "</r>"), nullptr) << c.name;
    }
}

TEST(BoundedText, LeadingIntegers)
{
    const std::pair<const char*, int> cases[] = {{"1", 1},
                                                 {"1.9", 1},
                                                 {" 7abc", 7},
                                                 {"-3", -3},
                                                 {"+4", 4},
                                                 {"abc", 0},
                                                 {"", 0},
                                                 {"-2147483648", -2147483647 - 1},
                                                 {"99999999999999999999", 2147483647},
                                                 {"-99999999999999999999", -2147483647 - 1}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(readLeadingInteger(text), value) << text;
}
