#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace marrow
{
// Whole-file reads and writes for files the user picks or the program keeps.

// Whether a read follows a symbolic link at the file's own name.
enum class FileLinks
{
    follow,
    refuse
};

// Why a whole-file read gave nothing.
enum class FileReadFailure
{
    none,
    missing,    // no such file
    notAFile,   // a named pipe, a device, a folder
    link,       // a symbolic link, and links are refused
    tooLarge,   // more than the limit
    changed,    // changed while it was read (grew, shrank, replaced or written to)
    unreadable, // anything else: permissions, read errors
};

struct FileRead
{
    std::optional<juce::MemoryBlock> bytes;
    FileReadFailure failure = FileReadFailure::none;
};

// The bytes of a file, or why there are none: it cannot be read, is not a
// regular file (a named pipe, a device, a folder: opening never waits and
// nothing is read from them), is a symbolic link and links are refused,
// holds more than `limit` bytes (counted while reading, so a file that grew
// since it was measured is refused too), or changed while it was read (its
// size, modification time or identity differ afterwards).
FileRead readWholeFile(const juce::File& file, std::size_t limit, FileLinks links = FileLinks::follow);

// The same without the reason.
std::optional<juce::MemoryBlock> readFileBytes(const juce::File& file, std::size_t limit,
                                               FileLinks links = FileLinks::follow);

// Replaces the content of `target` with `size` bytes: they go to a new hidden
// temporary file in the target's folder first (never through a link), every
// short write is seen, the copy is on the disk before it is renamed onto the
// target in one step, and the folder is synced after, so that after a power
// cut the target is either the old or the new file. On any failure the
// temporary file is removed, the target is left as it was and the result is
// false.
bool replaceFileContent(const juce::File& target, const void* data, std::size_t size);

// The same for text, written as UTF-8 without a byte order mark.
bool replaceFileContent(const juce::File& target, const juce::String& text);

// 64 random bits from the system's random source in lower-case
// hexadecimal (no leading zeros): unguessable file and folder names.
juce::String randomHex64();
} // namespace marrow
