/*
 * Opens a stored state block in three stages, each able to refuse it: unwrap the text, parse that
 * as bounded XML, read the XML as a state.
 */
#include "processor/StateBlock.h"

#include "common/BoundedText.h"

#include <algorithm>
#include <cstring>

namespace marrow
{
std::optional<juce::String> unwrapStateText(const void* data, int size)
{
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt(data) != magic)
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(data) + 8;
    const auto declared = static_cast<std::size_t>(juce::ByteOrder::littleEndianInt(bytes - 4));
    // The length field comes from the block itself, so it is capped by the bytes really there: 500
    // declared in a block of 108 bytes gives 100.
    const auto available = std::min(declared, static_cast<std::size_t>(size) - 8);
    // The writer ends the text with a zero byte; the text stops at the first.
    const auto* end = static_cast<const char*>(std::memchr(bytes, 0, available));
    const auto length = end != nullptr ? static_cast<std::size_t>(end - bytes) : available;
    if (length == 0)
        return std::nullopt;
    return decodeUtf8(bytes, length);
}

std::optional<ReadState> readStateBlock(const void* data, int size)
{
    const auto text = unwrapStateText(data, size);
    const auto xml = text ? parseBoundedXml(*text) : nullptr;
    if (xml == nullptr)
        return std::nullopt;
    return readState(*xml);
}
} // namespace marrow
