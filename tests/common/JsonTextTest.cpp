/*
 * Checks both directions between JSON text and juce::var. parseJson gives an optional, so a
 * refusal shows as an empty result, and writeJson gives text. Some tests look at the types and
 * values of the parsed var, others write it back, with JUCE's writer or with writeJson, and
 * compare the text. The refused inputs include non-standard syntax, malformed UTF-8, too much
 * nesting and names a var would lose.
 */
#include "common/JsonText.h"

#include <gtest/gtest.h>

#include <limits>

using marrow::parseJson;
using marrow::writeJson;

TEST(JsonText, ReadsEveryKindOfValueAsTheVarItStandsFor)
{
    // The numbers sit just past the edges of the integer types: 4294967296 is 2^32 and needs an
    // int64, -2147483649 is one below the smallest int, and 18446744073709551615 is 2^64-1, beyond
    // int64, so it arrives as a double.
    const auto value = parseJson(
        R"({"z":1,"a":[true,false,null],"big":4294967296,"huge":18446744073709551615,"neg":-2147483649,"d":0.5,"e":1e2,"s":"\u00e9\ud83c\udfb5","z":2})");
    ASSERT_TRUE(value);
    auto* object = value->getDynamicObject();
    ASSERT_NE(object, nullptr);

    // Members keep the order they came in; a repeated name replaces the value.
    juce::StringArray names;
    for (const auto& property : object->getProperties())
        names.add(property.name.toString());
    EXPECT_EQ(names.joinIntoString(","), "z,a,big,huge,neg,d,e,s");
    EXPECT_TRUE((*value)["z"].isInt());
    EXPECT_EQ(int((*value)["z"]), 2);

    const auto& list = (*value)["a"];
    ASSERT_TRUE(list.isArray());
    EXPECT_TRUE(list[0].isBool() && bool(list[0]));
    EXPECT_TRUE(list[1].isBool() && !bool(list[1]));
    EXPECT_TRUE(list[2].isVoid());
    EXPECT_TRUE((*value)["big"].isInt64());
    EXPECT_EQ(juce::int64((*value)["big"]), 4294967296LL);
    EXPECT_TRUE((*value)["huge"].isDouble());
    EXPECT_TRUE((*value)["neg"].isInt64());
    EXPECT_EQ(juce::int64((*value)["neg"]), -2147483649LL);
    EXPECT_TRUE((*value)["d"].isDouble());
    // 1e2 is a whole number, 100, yet the exponent makes it a double: the spelling decides, not
    // the value.
    EXPECT_TRUE((*value)["e"].isDouble());
    // The two escapes d83c and dfb5 are a surrogate pair and must join into the one character
    // U+1F3B5, which is four bytes in UTF-8.
    EXPECT_EQ((*value)["s"].toString(), juce::String::fromUTF8("\xc3\xa9\xf0\x9f\x8e\xb5"));
}

// Standard JSON only: what juce::JSON would also accept (single quotes,
// trailing commas, trailing text, comments) is refused.
TEST(JsonText, ReadsStandardJsonAndRefusesEverythingElse)
{
    struct Case
    {
        std::string text;
        const char* expected; // the value written back by JUCE, or nullptr: refused
    };
    // Two refusals go beyond the grammar: 1e400 is well-formed but larger than a double can hold,
    // and an empty or zero-bearing name is legal JSON that a var cannot keep.
    const Case cases[] = {
        {R"({"a":1,"b":[true,null,"x"],"c":{"d":-2.5}})", R"({"a": 1, "b": [true, null, "x"], "c": {"d": -2.5}})"},
        {R"([])", "[]"},
        {R"("text")", R"("text")"},
        {R"(  {"order":1,"kept":2,"as":3}  )", R"({"order": 1, "kept": 2, "as": 3})"},
        {R"({"big":4294967295,"small":-4294967296})", R"({"big": 4294967295, "small": -4294967296})"},
        {R"({"dup":1,"dup":2})", R"({"dup": 2})"},
        {R"({'a':1})", nullptr},
        {R"('"')", nullptr},
        {R"([1,2,])", nullptr},
        {R"({"a":1}x)", nullptr},
        {R"({"a":1} {"b":2})", nullptr},
        {R"({"a":})", nullptr},
        {R"(// note
{})",
         nullptr},
        {"", nullptr},
        {"{\"a\":\"\xff\"}", nullptr},
        {R"({"":1})", nullptr},
        {R"({"a":{"\u0000c":true}})", nullptr},
        {R"([1e400])", nullptr},
    };
    for (const auto& c : cases)
    {
        const auto value = parseJson(c.text);
        if (c.expected == nullptr)
        {
            EXPECT_FALSE(value.has_value()) << c.text;
            continue;
        }
        EXPECT_TRUE(value.has_value()) << c.text;
        // EXPECT_TRUE does not end the test, so this check keeps an empty optional from being
        // dereferenced while the remaining cases still run.
        if (value)
            EXPECT_EQ(juce::JSON::toString(*value, true), juce::String::fromUTF8(c.expected)) << c.text;
    }

    const auto text = parseJson(R"({"u":"\u00e9\n"})");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ((*text)["u"].toString(), juce::String::fromUTF8("\xc3\xa9\n"));
}

TEST(JsonText, NestingIsBoundedByTheCallersDepth)
{
    // nested(3) gives "[[[]]]": balanced text, so only its depth can get it refused.
    const auto nested = [](int depth) {
        return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
    };
    EXPECT_TRUE(parseJson(nested(3), 3));
    EXPECT_FALSE(parseJson(nested(4), 3));
    EXPECT_TRUE(parseJson(nested(marrow::maximumJsonDepth)));
    EXPECT_FALSE(parseJson(nested(marrow::maximumJsonDepth + 1)));
    // About a million levels: the bound has to stop the descent early, or a recursive reader would
    // run out of stack.
    EXPECT_FALSE(parseJson(nested(1 << 20)));
    // Objects and arrays count alike and plain values add nothing: two objects and an array make 3
    // here, while the innermost {} in the next case is a fourth.
    EXPECT_TRUE(parseJson(R"({"a":{"b":[1]}})", 3));
    EXPECT_FALSE(parseJson(R"({"a":{"b":[{}]}})", 3));
    EXPECT_FALSE(parseJson("{\"a\":" + nested(65) + "}", 64));
    EXPECT_FALSE(parseJson(std::string(1000000, '['))) << "a million brackets";
    EXPECT_FALSE(parseJson(std::string(1000000, ']')));
}

// What comes out is what goes in, for everything the program writes: the
// page's settings and the bridge's answers.
TEST(JsonText, WritesWhatItReadsBack)
{
    struct Case
    {
        const char* what;
        juce::var value;
        const char* written;
    };
    // The var built from this pointer in the table takes a counted reference, which frees the
    // object later.
    auto* object = new juce::DynamicObject();
    object->setProperty("b", 1);
    object->setProperty("a", juce::Array<juce::var>{juce::var("x"), juce::var(2.5)});
    const Case cases[] = {
        {"object in its own order", juce::var(object), R"({"b": 1, "a": ["x", 2.5]})"},
        {"bell and other controls", juce::String("a\ab\x01"), R"("a\u0007b\u0001")"},
        {"quote and backslash", juce::String("\"\\"), R"("\"\\")"},
        {"outside the basic plane", juce::String::fromUTF8("\xf0\x9f\x8e\xb5"), R"("\ud83c\udfb5")"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "null"},
        {"infinity", std::numeric_limits<double>::infinity(), "null"},
        {"undefined", juce::var::undefined(), "null"},
        {"large integer", juce::int64(9007199254740991LL), "9007199254740991"},
    };
    for (const auto& c : cases)
    {
        const auto written = writeJson(c.value);
        EXPECT_EQ(written, c.written) << c.what;
        const auto read = parseJson(written);
        ASSERT_TRUE(read) << c.what;
        // Texts are compared, not vars: NaN is written as null and reads back as void, which
        // differs from the original value but writes the same.
        EXPECT_EQ(writeJson(*read), written) << c.what;
    }
}

TEST(JsonText, NothingFollowsTheValueNotEvenAfterAZeroByte)
{
    // The explicit lengths keep the zero bytes. Without them the first string would end at the
    // zero and be a plain {}, which is accepted.
    const std::string cases[] = {
        std::string("{}\0", 3), std::string("{}\0garbage", 10), std::string("[\"a\0b\"]", 7), "{} {}", "{}x",
    };
    for (const auto& text : cases)
        EXPECT_FALSE(parseJson(text)) << text;
    EXPECT_TRUE(parseJson(" {} \n"));
}

// A juce::var object cannot hold a member without a name, and a
// juce::Identifier ends at a zero character: JSON that would give either is
// refused rather than read into something that writes differently.
TEST(JsonText, RefusesMembersAVarCannotHold)
{
    const char* const refused[] = {
        R"({"":1})", R"({"a":{"":[]}})", R"({"\u0000":1})", R"([{"x":1},{"":2}])", R"({"a\u0000b":1})",
    };
    for (const auto* text : refused)
        EXPECT_FALSE(parseJson(text)) << text;
    EXPECT_TRUE(parseJson(R"({"a\u0001b":1})")) << "other control characters are names like any";
}
