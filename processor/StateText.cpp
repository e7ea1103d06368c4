/*
 * Turns attribute texts into numbers and numbers into hexadecimal text; the parsers return nothing
 * unless the entire text is well formed, and parseWhole builds on parseNumber as parseHexNumber
 * does on hexDigitValue.
 */
#include "processor/StateText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace marrow
{
std::string_view utf8View(const juce::String& text)
{
    const char* raw = text.toRawUTF8();
    return {raw, std::strlen(raw)};
}

std::optional<double> parseNumber(const juce::String& text)
{
    const auto view = utf8View(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // from_chars stops at the first character it cannot use, so 12x needs the end check; it also
    // accepts inf and nan, which isfinite refuses.
    if (error != std::errc() || end != view.data() + view.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> parseWhole(const juce::String& text, int low, int high)
{
    const auto value = parseNumber(text);
    // 3.0 passes as 3 and 2.5 is refused; the range test must precede the cast.
    if (!value || std::floor(*value) != *value || *value < low || *value > high)
        return std::nullopt;
    return static_cast<int>(*value);
}

int hexDigitValue(char c)
{
    return juce::CharacterFunctions::getHexDigitValue(static_cast<unsigned char>(c));
}

std::optional<std::uint64_t> parseHexNumber(const juce::String& text, std::size_t digits)
{
    const auto view = utf8View(text);
    if (view.size() != digits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : view)
    {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

juce::String hexNumber(std::uint64_t value, int digits)
{
    // Pads but never shortens: 10 with 4 digits gives 000a.
    return juce::String::toHexString(value).paddedLeft('0', digits);
}
} // namespace marrow
