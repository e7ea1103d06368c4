#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace marrow
{
// Whole-file reads and writes for files the user picks or the program keeps.

// The bytes of a file; nothing when it cannot be read or holds more than
// `limit` bytes (counted while reading, so a file that grew since it was
// measured is refused too).
std::optional<juce::MemoryBlock> readFileBytes(const juce::File& file, std::size_t limit);

// Replaces the content of `target` with `size` bytes: they go to a hidden
// temporary file in the target's folder first, unbuffered so that a short
// write is seen, and only a complete copy is renamed onto the target in one
// step. On any failure the temporary file is removed, the target is left as
// it was and the result is false.
bool replaceFileContent(const juce::File& target, const void* data, std::size_t size);

// The same for text, written as UTF-8 without a byte order mark.
bool replaceFileContent(const juce::File& target, const juce::String& text);

// 64 random bits from the system's random source in lower-case
// hexadecimal (no leading zeros): unguessable file and folder names.
juce::String randomHex64();
} // namespace marrow
