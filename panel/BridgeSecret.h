#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marrow
{
// The per-editor secret that every request to the loopback bridge must carry:
// 128 bits from the operating system's CSPRNG, as 32 lower-case hex digits.
// It travels only in the page's start URL; it is never written to a log.
class BridgeSecret
{
public:
    // Nothing when the operating system cannot supply random bits; the caller
    // must then not start a server at all.
    static std::optional<BridgeSecret> generate();

    // Compares in time that depends only on the lengths, never on where the
    // first differing character is.
    bool matches(std::string_view candidate) const noexcept;

    // The secret itself, for building the start URL and nothing else.
    const std::string& text() const noexcept { return hex; }

    static constexpr std::size_t randomBytes = 16;

private:
    explicit BridgeSecret(std::string hexDigits) : hex(std::move(hexDigits)) {}

    std::string hex;
};
} // namespace marrow
