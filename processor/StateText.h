#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace marrow
{
// The texts of a saved state's attributes, read strictly and written in the
// one form the reader takes back.

// The UTF-8 bytes of a text, without a copy.
std::string_view utf8View(const juce::String& text);

// A whole attribute text as a finite number: no white space, no leading "+",
// nothing after the number.
std::optional<double> parseNumber(const juce::String& text);

// A whole number in low..high.
std::optional<int> parseWhole(const juce::String& text, int low, int high);

// Exactly `digits` hexadecimal digits (at most 16), most significant first.
std::optional<std::uint64_t> parseHexNumber(const juce::String& text, std::size_t digits);

int hexDigitValue(char c);

// Exactly two hexadecimal digits per byte of `bytes`, first byte first, every
// value (signed bytes read as two's complement) in low..high. Leaves `bytes`
// alone when it returns false.
template <typename Byte, std::size_t count>
bool parseHexBytes(const juce::String& text, std::array<Byte, count>& bytes, int low, int high)
{
    const auto view = utf8View(text);
    if (view.size() != count * 2)
        return false;
    std::array<Byte, count> read{};
    for (std::size_t i = 0; i < count; ++i)
    {
        const int high4 = hexDigitValue(view[2 * i]);
        const int low4 = hexDigitValue(view[2 * i + 1]);
        if (high4 < 0 || low4 < 0)
            return false;
        const auto byte = static_cast<std::uint8_t>(high4 * 16 + low4);
        const int value = std::is_signed_v<Byte> ? static_cast<int>(static_cast<std::int8_t>(byte)) : byte;
        if (value < low || value > high)
            return false;
        read[i] = static_cast<Byte>(value);
    }
    bytes = read;
    return true;
}

// `digits` lower-case hexadecimal digits, most significant first.
juce::String hexNumber(std::uint64_t value, int digits);

// Two lower-case digits per byte, first byte first; signed bytes as two's
// complement.
template <typename Byte, std::size_t count>
juce::String hexBytes(const std::array<Byte, count>& bytes)
{
    return juce::String::toHexString(bytes.data(), static_cast<int>(count), 0);
}
} // namespace marrow
