/*
 * Makes the secret from the kernel's random bytes and checks candidates against it. generate
 * returns a secret only once its buffer is completely filled, and nothing on an error other than
 * an interruption. matches gathers all differences in one number and looks at it after the last
 * character.
 */
#include "panel/BridgeSecret.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <sys/random.h>

namespace marrow
{
std::optional<BridgeSecret> BridgeSecret::generate()
{
    std::array<std::uint8_t, randomBytes> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size())
    {
        // getrandom may deliver fewer bytes than asked for, so each round continues behind those
        // already filled.
        const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += std::size_t(got);
    }

    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (auto b : bytes)
    {
        // The high half goes first, so the byte 0xa7 becomes "a7".
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return BridgeSecret(std::move(hex));
}

bool BridgeSecret::matches(std::string_view candidate) const noexcept
{
    // Every character of the secret is compared, whatever the candidate holds.
    unsigned difference = candidate.size() == hex.size() ? 0u : 1u;
    for (std::size_t i = 0; i < hex.size(); ++i)
    {
        const auto c = i < candidate.size() ? static_cast<unsigned char>(candidate[i]) : 0u;
        difference |= c ^ static_cast<unsigned char>(hex[i]);
    }
    return difference == 0;
}
} // namespace marrow
