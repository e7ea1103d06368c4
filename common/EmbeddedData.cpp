#include "common/EmbeddedData.h"

#include <juce_core/juce_core.h>
#include <zlib.h>

namespace marrow
{
namespace
{
// Decoded embedded data is at most a few megabytes; a length field above this
// means the stream is not what the program put there.
constexpr std::uint32_t maxDecodedSize = 64u << 20;

std::uint32_t readLittleEndian32(const std::uint8_t* p) noexcept
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
} // namespace

void applyEmbeddedKeystream(std::span<std::uint8_t> bytes, std::uint64_t key1, std::uint64_t key2) noexcept
{
    std::uint64_t x = key1 ^ key2;
    for (auto& b : bytes)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b ^= std::uint8_t((x * 0x2545F4914F6CDD1DULL) >> 56);
    }
}

std::vector<std::uint8_t> decodeEmbeddedData(const void* stored, std::size_t size, std::uint64_t key1,
                                             std::uint64_t key2)
{
    if (stored == nullptr || size < 1)
        return {};

    std::vector<std::uint8_t> buffer(static_cast<const std::uint8_t*>(stored),
                                     static_cast<const std::uint8_t*>(stored) + size);
    applyEmbeddedKeystream(buffer, key1, key2);

    // A gzip stream ends with the CRC-32 and the length of its content. The
    // decompressor stops quietly at damaged data, so these two tell a whole
    // stream from a truncated or corrupted one.
    constexpr std::size_t gzipHeaderAndTrailer = 18;
    if (buffer.size() < gzipHeaderAndTrailer)
        return {};
    const auto expectedCrc = readLittleEndian32(buffer.data() + buffer.size() - 8);
    const auto expectedSize = readLittleEndian32(buffer.data() + buffer.size() - 4);
    if (expectedSize > maxDecodedSize)
        return {};

    juce::GZIPDecompressorInputStream gzip(new juce::MemoryInputStream(buffer.data(), buffer.size(), false), true,
                                           juce::GZIPDecompressorInputStream::gzipFormat);
    std::vector<std::uint8_t> decoded;
    decoded.reserve(expectedSize);
    std::uint8_t chunk[16384];
    for (;;)
    {
        const int got = gzip.read(chunk, int(sizeof(chunk)));
        if (got <= 0)
            break;
        if (decoded.size() + std::size_t(got) > expectedSize)
            return {};
        decoded.insert(decoded.end(), chunk, chunk + got);
    }

    const auto crc = crc32(crc32(0L, Z_NULL, 0), decoded.data(), uInt(decoded.size()));
    if (decoded.size() != expectedSize || std::uint32_t(crc) != expectedCrc)
        return {};
    return decoded;
}
} // namespace marrow
