/*
 * Pins the bridge's text format in both directions: which strings marrow::parseNativeCall takes as
 * a call, and the exact characters formatResult, formatError and formatEvent write. Accepted calls
 * are checked by their content. Refused ones are only checked for an empty result, so a failing
 * case tells which text got through, not which rule should have stopped it.
 */
#include "panel/BridgeMessages.h"

#include <gtest/gtest.h>

namespace
{
// Gives empty arrays nested to the given depth, so nested(2) is [[]]. The depth must not be
// negative, since the cast to std::size_t would turn it into a huge length.
std::string nested(int depth)
{
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}
} // namespace

TEST(BridgeMessages, ReadsWellFormedCalls)
{
    const auto call = marrow::parseNativeCall(R"({"call":"seqLane","id":42,"args":[3,"ff",true,null,{"a":[1]}]})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name, "seqLane");
    EXPECT_EQ(call->id, 42);
    ASSERT_EQ(call->args.size(), 5);
    EXPECT_EQ(int(call->args[0]), 3);
    EXPECT_EQ(call->args[1].toString(), "ff");
    EXPECT_TRUE(bool(call->args[2]));
    EXPECT_TRUE(call->args[3].isVoid());
    EXPECT_TRUE(call->args[4].getProperty("a", {}).isArray());

    // The first two ids are 2^53 - 1 and its negative; the refusal test holds the next integer on
    // either side. 4294967296 is 2^32, which a 32-bit id would cut to 0.
    for (const auto id : {9007199254740991LL, -9007199254740991LL, 0LL, -1LL, 4294967296LL})
    {
        const auto withId = marrow::parseNativeCall("{\"call\":\"x\",\"id\":" + std::to_string(id) + ",\"args\":[]}");
        ASSERT_TRUE(withId) << id;
        EXPECT_EQ(withId->id, id);
    }

    // The object around the arrays is a level of its own, so this makes maxMessageDepth levels in
    // all.
    EXPECT_TRUE(
        marrow::parseNativeCall("{\"call\":\"x\",\"id\":1,\"args\":" + nested(marrow::maxMessageDepth - 1) + "}"));
}

TEST(BridgeMessages, RefusesEverythingElse)
{
    // An id must be written as an integer, so 1.0 and 1e3 are refused although their values are
    // whole. The case with length 31 is a valid call of 29 characters followed by two NUL bytes,
    // the written one and the literal's own; without the length the string would end before them
    // and be accepted.
    const std::string cases[] = {
        "",
        "not json",
        "[1,2,3]",
        "\"call\"",
        R"({"id":1,"args":[]})",
        R"({"call":"","id":1,"args":[]})",
        R"({"call":7,"id":1,"args":[]})",
        R"({"call":"x","args":[]})",
        R"({"call":"x","id":"1","args":[]})",
        R"({"call":"x","id":1.5,"args":[]})",
        R"({"call":"x","id":1.0,"args":[]})",
        R"({"call":"x","id":1e3,"args":[]})",
        R"({"call":"x","id":null,"args":[]})",
        // Ids a double cannot hold exactly, and ids beyond any integer type.
        R"({"call":"x","id":9007199254740992,"args":[]})",
        R"({"call":"x","id":-9007199254740992,"args":[]})",
        R"({"call":"x","id":100000000000000000000,"args":[]})",
        R"({"call":"x","id":18446744073709551615,"args":[]})",
        R"({"call":"x","id":-9223372036854775809,"args":[]})",
        R"({"call":"x","id":1})",
        R"({"call":"x","id":1,"args":{}})",
        R"({"call":"x","id":1,"args":"[]"})",
        "{\"call\":\"" + std::string(marrow::maxFunctionNameLength + 1, 'a') + "\",\"id\":1,\"args\":[]}",
        "{\"call\":\"x\",\"id\":1,\"args\":" + nested(marrow::maxMessageDepth + 1) + "}",
        "{\"call\":\"x\",\"id\":1,\"args\":" + nested(100000) + "}",
        std::string("{\"call\":\"x\",\"id\":1,\"args\":[]}\0", 31),
        R"({"call":"x","id":1,"args":[)",
        // What JSON does not allow, however lenient readers take it.
        R"({'call':'x','id':1,'args':[]})",
        R"({"call":"x","id":1,"args":[1,]})",
        R"({"call":"x","id":1,"args":[],})",
        R"({"call":"x","id":1,"args":[]} trailing)",
        R"({"call":"x","id":1,"args":[]}{})",
        R"({"call":"x","id":1,"args":[]} // note)",
        R"({"call":"x","id":1,"args":[NaN]})",
        R"({"call":"x","id":1,"args":[1e400]})",
        R"({"call":"x","id":1,"args":[0x10]})",
        "{\"call\":\"x\",\"id\":1,\"args\":[\"\xff\"]}",
        "{\"call\":\"x\",\"id\":1,\"args\":[\"tab\there\"]}",
        R"({"call":"x","id":1,"args":[{"":1}]})",
    };
    for (const auto& text : cases)
        EXPECT_FALSE(marrow::parseNativeCall(text)) << text.substr(0, 80);
}

// Input that once overflowed the stack of the bridge thread: a recursive
// parser met nesting that a count of brackets outside double-quoted strings
// missed (JUCE's parser also takes single-quoted strings), or that drove the
// count below zero first.
TEST(BridgeMessages, DeepNestingIsRefusedWithoutRecursion)
{
    const std::size_t run = 60 * 1024;
    const std::string open(run, '['), close(run, ']');
    // With the closing brackets first, a plain count falls to -61440 and climbs back to 0, so a
    // check for too high a count would not fire.
    const std::string cases[] = {
        "'\"'" + open,
        "{\"call\":\"x\",\"id\":1,\"args\":['\"'" + open + close + "]}",
        close + open,
        "{\"call\":\"x\",\"id\":1,\"args\":[" + close + open + "]}",
        open,
        open + close,
        std::string(run, '{'),
        "{\"call\":\"x\",\"id\":1,\"args\":[" +
            [&] {
                std::string objects;
                for (std::size_t i = 0; i < run / 6; ++i)
                    objects += "{\"a\":";
                return objects;
            }()
            + "]}",
    };
    for (const auto& text : cases)
        EXPECT_FALSE(marrow::parseNativeCall(text)) << text.substr(0, 60);
}

// Brackets inside strings are text, not nesting.
TEST(BridgeMessages, BracketsInStringsDoNotCountAsNesting)
{
    const auto brackets = std::string(200, '[');
    // The escaped quote does not end the string, so the ] after it is text too; a scan that
    // ignored the backslash would close the arguments there.
    EXPECT_TRUE(marrow::parseNativeCall(R"({"call":"x","id":1,"args":[")" + brackets + R"(\"]"]})"));
}

TEST(BridgeMessages, WritesResultsAndEventsAsPlainJson)
{
    EXPECT_EQ(marrow::formatResult(5, juce::var()), R"({"id": 5, "result": null})");
    EXPECT_EQ(marrow::formatResult(5, juce::var::undefined()), R"({"id": 5, "result": null})");
    EXPECT_EQ(marrow::formatResult(6, true), R"({"id": 6, "result": true})");
    EXPECT_EQ(marrow::formatError(7, "No"), R"({"id": 7, "error": "No"})");

    // JSON has no form for NaN or undefined, so both become null and the later items keep their
    // positions. The bell character must be escaped.
    juce::Array<juce::var> list{1, std::numeric_limits<double>::quiet_NaN(), juce::var::undefined(), "a\ab"};
    EXPECT_EQ(marrow::formatEvent("tick", list), R"({"event": "tick", "payload": [1, null, null, "a\u0007b"]})");

    // The juce::var made from this pointer below takes shared ownership, so the object needs no
    // delete and must not be used after that statement.
    auto* object = new juce::DynamicObject();
    object->setProperty(
        "f", juce::var(juce::var::NativeFunction([](const juce::var::NativeFunctionArgs&) { return juce::var(); })));
    object->setProperty("s", "back\\slash\"quote");
    EXPECT_EQ(marrow::formatEvent("e", juce::var(object)),
              R"({"event": "e", "payload": {"f": null, "s": "back\\slash\"quote"}})");
}
