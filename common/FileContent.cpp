/*
 * Reads whole regular files within a size limit, and replaces files so that the target name holds
 * either the old or the new content. A read keeps one descriptor from the open to the last check,
 * so the measurements before and after belong to the same file. A replacement is written and
 * synced under a random hidden name, renamed over the target, and followed by a sync of the
 * folder; that order must stay. Reads return their reason for failing, while writes leave it in
 * errno.
 */
#include "common/FileContent.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    // Reached when getrandom fails or gives fewer than 8 bytes; two 32-bit draws then fill the
    // upper and lower halves.
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// A file descriptor, closed when it goes out of scope.
struct OpenFile
{
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

constexpr const char* temporarySuffix = ".tmp";

// Writes to a new file (never through a link or over anything that is
// there), sees every short write (a full disk, a file size limit), and has
// the bytes on the disk before it returns. errno tells why it failed.
bool writeWholeFile(const juce::File& file, const void* data, std::size_t size, FileAccess access)
{
    const mode_t mode = access == FileAccess::ownerOnly ? 0600 : 0644;
    const OpenFile out{
        ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
    if (out.fd < 0)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t written = 0; written < size;)
    {
        const auto result = ::write(out.fd, bytes + written, size - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return false;
        // A write that takes nothing sets no errno and could repeat this loop forever, so it ends
        // as a full disk.
        if (result == 0)
        {
            errno = ENOSPC;
            return false;
        }
        written += static_cast<std::size_t>(result);
    }
    // Without this sync the rename could reach the disk ahead of the content, so a failed sync
    // counts as a failed write.
    return ::fsync(out.fd) == 0;
}

// A failure here goes unreported, because by then the rename is done and the new content is in
// place.
void syncFolder(const juce::File& folder)
{
    const OpenFile opened{::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (opened.fd >= 0)
        ::fsync(opened.fd);
}
} // namespace

namespace
{
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

FileReadFailure openFailure(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
        return FileReadFailure::missing;
    // O_NOFOLLOW on a link gives this error, but so does a chain of links that loops, even when
    // links are followed.
    case ELOOP:
        return FileReadFailure::link;
    default:
        return FileReadFailure::unreadable;
    }
}
} // namespace

FileRead readWholeFile(const juce::File& file, std::size_t limit, FileLinks links)
{
    // O_NONBLOCK: opening a named pipe must not wait for a writer. It has no
    // effect on the regular file that is then the only thing read.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == FileLinks::refuse ? O_NOFOLLOW : 0);
    const OpenFile opened{::open(file.getFullPathName().toRawUTF8(), flags)};
    if (opened.fd < 0)
        return {std::nullopt, openFailure(errno)};

    struct stat before
    {};
    if (::fstat(opened.fd, &before) != 0)
        return {std::nullopt, FileReadFailure::unreadable};
    if (!S_ISREG(before.st_mode))
        return {std::nullopt, FileReadFailure::notAFile};
    if (static_cast<std::uintmax_t>(before.st_size) > limit)
        return {std::nullopt, FileReadFailure::tooLarge};

    // Room for one byte more than the file held: a file that grew since it
    // was measured shows, and one that grew past the limit is refused.
    juce::MemoryBlock bytes(static_cast<std::size_t>(before.st_size) + 1);
    std::size_t used = 0;
    for (;;)
    {
        // Full means more bytes came than were measured. With a limit of 1000 and a measured size
        // of 100, the buffer grows from 101 to 202 and at last to 1001; 1001 bytes read show that
        // the limit is passed.
        if (used == bytes.getSize())
        {
            if (used > limit)
                return {std::nullopt, FileReadFailure::tooLarge};
            bytes.setSize(std::min(limit + 1, used * 2));
        }
        const auto got = ::read(opened.fd, static_cast<char*>(bytes.getData()) + used, bytes.getSize() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {std::nullopt, FileReadFailure::unreadable};
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > limit)
        return {std::nullopt, FileReadFailure::tooLarge};

    struct stat after
    {};
    // The count must match as well: a file that reports size 0 yet yields bytes counts as changed.
    if (::fstat(opened.fd, &after) != 0 || !sameFile(before, after) || used != static_cast<std::size_t>(before.st_size))
        return {std::nullopt, FileReadFailure::changed};
    bytes.setSize(used);
    return {std::move(bytes), FileReadFailure::none};
}

std::optional<juce::MemoryBlock> readFileBytes(const juce::File& file, std::size_t limit, FileLinks links)
{
    return readWholeFile(file, limit, links).bytes;
}

bool replaceFileContent(const juce::File& target, const void* data, std::size_t size, FileAccess access)
{
    const auto folder = target.getParentDirectory();
    if (target == juce::File() || !folder.isDirectory())
    {
        errno = ENOENT;
        return false;
    }
    // Sharing the target's folder lets rename swap the file in one step, which it cannot do across
    // file systems. A target that is a symbolic link is itself replaced, not the file it points
    // to.
    const juce::File temporary(folder.getFullPathName() + juce::File::getSeparatorString() + "." + randomHex64()
                               + temporarySuffix);
    if (!writeWholeFile(temporary, data, size, access)
        || std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        // Removing the temporary file may overwrite errno, so the cause is saved first and put
        // back for the caller.
        const int cause = errno;
        temporary.deleteFile();
        errno = cause;
        return false;
    }
    syncFolder(folder);
    return true;
}

bool replaceFileContent(const juce::File& target, const juce::String& text, FileAccess access)
{
    const char* utf8 = text.toRawUTF8();
    return replaceFileContent(target, utf8, std::strlen(utf8), access);
}

bool isTemporaryFileName(const juce::String& name)
{
    if (!name.startsWithChar('.') || !name.endsWith(temporarySuffix))
        return false;
    // ".1f.tmp" has 7 characters, so positions 1 and 2 remain, giving "1f"; ".tmp" alone leaves
    // nothing and is refused.
    const auto digits = name.substring(1, name.length() - 4);
    return digits.isNotEmpty() && digits.length() <= 16 && digits.containsOnly("0123456789abcdef");
}

juce::String randomHex64()
{
    return juce::String::toHexString(random64()).toLowerCase();
}
} // namespace marrow
