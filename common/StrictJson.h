#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace marrow
{
// JSON text from outside the program read strictly (standard JSON only: no
// single-quoted strings, comments, trailing commas or trailing text) by a
// parser that does not recurse, so no input can exhaust the stack. Nothing
// when the text is not JSON or nests arrays and objects deeper than
// `maxDepth`. Integers become int when they fit, else int64, else double.
std::optional<juce::var> parseStrictJson(std::string_view text, int maxDepth);
} // namespace marrow
