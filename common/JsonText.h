#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>

namespace marrow
{
// JSON text from outside the program (the page's bridge messages, the
// user-interface settings, the update checker's release document) is read
// here, and only here, with nlohmann's strict parser,
// never with juce::JSON: that one recurses once per nesting level, so deep
// input overflows the stack, and it takes single-quoted strings, trailing
// commas and trailing text as JSON.

// Arrays and objects nested deeper than this are refused.
inline constexpr int maximumJsonDepth = 64;

// The value of strict JSON text (RFC 8259: no comments, nothing after the
// value, valid UTF-8, no zero byte) as a juce::var: null as void, integers as int when
// they fit, else int64, integers beyond int64 and decimals as double,
// objects as DynamicObject. Nothing when the text is not JSON, nests arrays
// and objects deeper than `maxDepth`, has a number too large for a double
// or an object member whose name is empty or holds a zero character (which
// a juce::var object cannot hold).
std::optional<juce::var> parseJson(std::string_view text, int maxDepth = maximumJsonDepth);

// A value as single-line JSON that JSON.parse and parseJson both read:
// values JSON has no form for (undefined, functions, binary data) and
// numbers that are not finite are written as null; at most 15 decimal
// places.
std::string writeJson(const juce::var& value);
} // namespace marrow
