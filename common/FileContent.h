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

// Who may read a file the program writes: everyone (0644 before the umask),
// or only the user (0600), for files that hold the user's settings and
// sessions.
enum class FileAccess
{
    everyone,
    ownerOnly
};

// Replaces the content of `target` with `size` bytes: they go to a new hidden
// temporary file ".<random hex>.tmp" in the target's folder first (never
// through a link, created with `access`), every short write is seen, the
// copy is on the disk before it is renamed onto the target in one step, and
// the folder is synced after, so that after a power cut the target is either
// the old or the new file. On any failure the temporary file is removed, the
// target is left as it was, the result is false and errno tells why (ENOSPC
// for a full disk).
bool replaceFileContent(const juce::File& target, const void* data, std::size_t size,
                        FileAccess access = FileAccess::everyone);

// The same for text, written as UTF-8 without a byte order mark.
bool replaceFileContent(const juce::File& target, const juce::String& text, FileAccess access = FileAccess::everyone);

// Whether `name` is one of the temporary names replaceFileContent gives:
// "." followed by 1 to 16 lower-case hexadecimal digits and ".tmp".
bool isTemporaryFileName(const juce::String& name);

// 64 random bits from the system's random source in lower-case
// hexadecimal (no leading zeros): unguessable file and folder names.
juce::String randomHex64();
} // namespace marrow
