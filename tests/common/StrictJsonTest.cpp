/*
 * Checks a JSON parser that accepts standard JSON and nothing looser. Accepted text is compared by
 * writing the parsed value back through JUCE on one line, and refused text must give no value. A
 * second test covers the nesting limit, up to a million brackets.
 */
#include "common/StrictJson.h"

#include <gtest/gtest.h>

// Standard JSON only, read without recursion: what the framework's own
// parser would also accept (single quotes, trailing commas, trailing text)
// is refused, and no nesting depth exhausts the stack.

TEST(StrictJson, ReadsStandardJsonAndRefusesEverythingElse)
{
    struct Case
    {
        std::string text;
        const char* expected; // the value written back by JUCE, or nullptr: refused
    };
    // Members keep their order, and a repeated name keeps the last value, so "dup" gives 2.
    // Numbers just outside 32 bits must come back exactly.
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
    };
    for (const auto& c : cases)
    {
        const auto value = marrow::parseStrictJson(c.text, 64);
        if (c.expected == nullptr)
        {
            EXPECT_FALSE(value.has_value()) << c.text;
            continue;
        }
        // Doesn't stop the test on failure, so later cases still run; the check below guards the
        // access.
        EXPECT_TRUE(value.has_value()) << c.text;
        if (value)
            EXPECT_EQ(juce::JSON::toString(*value, true), juce::String::fromUTF8(c.expected)) << c.text;
    }

    // Compared as characters, because the writer would escape them again.
    const auto text = marrow::parseStrictJson(R"({"u":"\u00e9\n"})", 64);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ((*text)["u"].toString(), juce::String::fromUTF8("\xc3\xa9\n"));
}

TEST(StrictJson, RefusesNestingDeeperThanItsLimitWithoutRecursing)
{
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
    };
    // The limit is inclusive: 64 levels pass and 65 fail.
    EXPECT_TRUE(marrow::parseStrictJson(nested(64), 64).has_value());
    EXPECT_FALSE(marrow::parseStrictJson(nested(65), 64).has_value());
    // The object adds a level of its own, making 66.
    EXPECT_FALSE(marrow::parseStrictJson("{\"a\":" + nested(65) + "}", 64).has_value());
    EXPECT_FALSE(marrow::parseStrictJson(std::string(1000000, '['), 64).has_value()) << "a million brackets";
    // Closing brackets with no opening one must be refused without the depth dropping below zero.
    EXPECT_FALSE(marrow::parseStrictJson(std::string(1000000, ']'), 64).has_value());
}
