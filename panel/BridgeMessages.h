#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marrow
{
// The bridge's messages, JSON text both ways:
//   page -> native  {"call": name, "id": n, "args": [...]}
//   native -> page  {"id": n, "result": value}   or   {"id": n, "error": text}
//   native -> page  {"event": name, "payload": value}

struct NativeCall
{
    std::string name;
    std::int64_t id = 0;
    juce::Array<juce::var> args;
};

// Nesting deeper than this is refused.
inline constexpr int maxMessageDepth = 64;
inline constexpr std::size_t maxFunctionNameLength = 128;

// The largest call id: the page's numbers are doubles, exact up to 2^53 - 1,
// so a larger id could not come back as the number the page sent.
inline constexpr std::int64_t maxCallId = (std::int64_t(1) << 53) - 1;

// Reads a call; nothing when the text is not a call of that exact shape
// (not strict JSON, nested too deeply, no or empty name, an id that is not
// an integer within +-maxCallId, args that are not an array).
std::optional<NativeCall> parseNativeCall(std::string_view text);

std::string formatResult(std::int64_t id, const juce::var& result);
std::string formatError(std::int64_t id, const juce::String& message);
std::string formatEvent(const juce::String& name, const juce::var& payload);

// JSON for a value as the page's JSON.parse reads it: values JSON has no
// form for (undefined, functions, binary data) are written as null.
std::string toJson(const juce::var& value);
} // namespace marrow
