#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace marrow
{
// Tavro's embedded data (the page and the three recordings) is stored as a
// gzip stream scrambled byte by byte with an xorshift64* keystream seeded by
// key1 XOR key2. Each kind of data has its own key pair, kept next to the
// code that decodes it.

// XORs the keystream into the bytes in place. Scrambling and unscrambling
// are the same operation, so tools use this to make the stored form.
void applyEmbeddedKeystream(std::span<std::uint8_t> bytes, std::uint64_t key1, std::uint64_t key2) noexcept;

// Unscrambles a copy of the stored bytes and decompresses it as gzip. Returns
// an empty vector when there is no data or the stream is damaged (bad gzip
// data, a wrong key pair, a checksum or length that does not match).
std::vector<std::uint8_t> decodeEmbeddedData(const void* stored, std::size_t size, std::uint64_t key1,
                                             std::uint64_t key2);
} // namespace marrow
