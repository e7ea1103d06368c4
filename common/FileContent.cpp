/*
 * Reads whole files under a byte limit and replaces whole files by way of a temporary one. A
 * replacement writes and measures a randomly named sibling of the target, then renames it over the
 * target, so a reader finds either the old content or the new. The functions share no state;
 * failures come back as an empty optional or false.
 */
#include "common/FileContent.h"

#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <random>

namespace marrow
{
namespace
{
std::uint64_t random64()
{
    std::uint64_t value = 0;
    if (getrandom(&value, sizeof(value), 0) == static_cast<ssize_t>(sizeof(value)))
        return value;
    std::random_device device;
    // Each draw gives 32 bits, so two fill the value. The cast comes before the shift, since
    // shifting a 32-bit value by 32 is undefined.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// Writes unbuffered so that a short write (a full disk, a file size limit)
// is seen, and checks the size that reached the file.
bool writeWholeFile(const juce::File& file, const void* data, std::size_t size)
{
    {
        // The inner scope closes the stream before the size is measured below.
        juce::FileOutputStream out(file, 0);
        if (!out.openedOk() || out.truncate().failed() || (size > 0 && !out.write(data, size)))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return file.getSize() == static_cast<juce::int64>(size);
}
} // namespace

std::optional<juce::MemoryBlock> readFileBytes(const juce::File& file, std::size_t limit)
{
    juce::FileInputStream in(file);
    const auto bound = static_cast<juce::int64>(limit);
    if (!in.openedOk() || in.getTotalLength() > bound)
        return std::nullopt;
    juce::MemoryBlock bytes;
    // One byte more than allowed shows a file that grew since it was measured.
    const auto read = in.readIntoMemoryBlock(bytes, static_cast<ssize_t>(bound + 1));
    if (static_cast<juce::int64>(read) > bound || in.getStatus().failed())
        return std::nullopt;
    return bytes;
}

bool replaceFileContent(const juce::File& target, const void* data, std::size_t size)
{
    const auto folder = target.getParentDirectory();
    if (target == juce::File() || !folder.isDirectory())
        return false;
    // A rename replaces its target in one step only within one file system, hence the same folder.
    const juce::File temporary(folder.getFullPathName() + juce::File::getSeparatorString() + "." + randomHex64()
                               + ".tmp");
    if (!writeWholeFile(temporary, data, size)
        || std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}

bool replaceFileContent(const juce::File& target, const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    // strlen keeps the terminating zero out of the file.
    return replaceFileContent(target, utf8, std::strlen(utf8));
}

juce::String randomHex64()
{
    return juce::String::toHexString(random64()).toLowerCase();
}
} // namespace marrow
