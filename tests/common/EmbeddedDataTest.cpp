/*
 * Checks that embedded data decodes to the bytes it was made from and that damaged data decodes to
 * an empty result. The helpers build the stored form as the decoder expects it: gzip first,
 * keystream second. The tests then decode that form with the right keys, with the keys already
 * combined, and with damage.
 */
#include "common/EmbeddedData.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <random>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// The inner scope matters: destroying the compressor writes the remaining data and the gzip
// trailer, so reading the buffer earlier would give a cut stream.
Bytes gzip(const Bytes& content)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zipper(out, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        zipper.write(content.data(), content.size());
    }
    const auto* begin = static_cast<const std::uint8_t*>(out.getData());
    return Bytes(begin, begin + out.getDataSize());
}

Bytes storedForm(const Bytes& content, std::uint64_t key1, std::uint64_t key2)
{
    auto stored = gzip(content);
    marrow::applyEmbeddedKeystream(stored, key1, key2);
    return stored;
}

Bytes sampleContent()
{
    // The fixed seed gives the same 50000 bytes, with values 0 to 22, on each call, so separately
    // made copies can be compared.
    std::mt19937 random(7);
    Bytes content(50000);
    for (auto& b : content)
        b = std::uint8_t(random() % 23); // compressible, but not trivially
    return content;
}

constexpr std::uint64_t key1 = 0x0123456789abcdefULL;
constexpr std::uint64_t key2 = 0xfedcba9876543210ULL ^ 0x5555ULL;
} // namespace

// The first keystream bytes, computed independently; the page's packer and
// the sample tools produce stored data against exactly this sequence.
TEST(EmbeddedData, KeystreamMatchesKnownBytes)
{
    struct Case
    {
        std::uint64_t key1, key2;
        Bytes expected;
    };
    const Case cases[] = {
        {1, 0, {0xba, 0x02, 0xfe, 0xe1, 0xb2, 0xc7, 0x4c, 0xcd}},
        {0x04358bed07845b30ULL, 0xb09ddd7bb7480981ULL, {0xdb, 0x07, 0x96, 0x85, 0x0a, 0x14, 0x18, 0xd8}},
    };
    for (const auto& c : cases)
    {
        // Applying the keystream to zeros leaves the bare keystream to compare.
        Bytes zeros(8, 0);
        marrow::applyEmbeddedKeystream(zeros, c.key1, c.key2);
        EXPECT_EQ(zeros, c.expected);
    }
}

TEST(EmbeddedData, DecodesItsStoredForm)
{
    const auto content = sampleContent();
    const auto stored = storedForm(content, key1, key2);
    EXPECT_EQ(marrow::decodeEmbeddedData(stored.data(), stored.size(), key1, key2), content);
}

TEST(EmbeddedData, OnlyTheCombinedKeyMatters)
{
    const auto content = sampleContent();
    const auto stored = storedForm(content, key1, key2);
    // XORing the keys beforehand and passing 0 as the second must decode alike.
    EXPECT_EQ(marrow::decodeEmbeddedData(stored.data(), stored.size(), key1 ^ key2, 0), content);
}

TEST(EmbeddedData, DamagedDataDecodesToNothing)
{
    const auto content = sampleContent();
    const auto stored = storedForm(content, key1, key2);

    struct Case
    {
        const char* what;
        Bytes bytes;
        std::uint64_t key1;
    };
    auto flipped = stored;
    flipped[stored.size() / 2] ^= 0x10;
    auto wrongLength = stored;
    // The trailer's last four bytes hold the length, low byte first. This flips bit 16, turning
    // 50000 into 115536 while the compressed data stays intact.
    wrongLength[stored.size() - 2] ^= 0x01; // the length field of the gzip trailer
    const Case cases[] = {
        {"wrong key", stored, key1 + 1},
        {"truncated", Bytes(stored.begin(), stored.end() - 100), key1},
        {"trailer missing", Bytes(stored.begin(), stored.end() - 8), key1},
        {"one bit flipped", flipped, key1},
        {"length field changed", wrongLength, key1},
        {"shorter than a gzip header", Bytes(stored.begin(), stored.begin() + 10), key1},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(marrow::decodeEmbeddedData(c.bytes.data(), c.bytes.size(), c.key1, key2).empty()) << c.what;

    // A null pointer is refused even with a size of 100, and a valid pointer with size 0 also
    // gives nothing.
    EXPECT_TRUE(marrow::decodeEmbeddedData(nullptr, 100, key1, key2).empty());
    EXPECT_TRUE(marrow::decodeEmbeddedData(stored.data(), 0, key1, key2).empty());
}
