#include "library/KitListing.h"

#include "common/BoundedText.h"
#include "common/FileContent.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <string_view>

namespace marrow
{
namespace
{
constexpr std::string_view kitExtension = ".kit";

// A listing taken less than this after the folder's last change may have
// missed a change within the same timestamp (2 s on the coarsest file
// systems), so it is not kept.
constexpr double timestampResolutionSeconds = 2.0;

// What tells one state of a folder from another.
struct Stamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const Stamp& other) const
    {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return exists == other.exists && device == other.device && inode == other.inode
               && same(modified, other.modified) && same(changed, other.changed);
    }
};

Stamp stampOf(const juce::File& folder)
{
    struct stat status
    {};
    if (::stat(folder.getFullPathName().toRawUTF8(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    return {true, status.st_dev, status.st_ino, status.st_mtim, status.st_ctim};
}

timespec now()
{
    timespec time{};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

double secondsBetween(const timespec& earlier, const timespec& later)
{
    return static_cast<double>(later.tv_sec - earlier.tv_sec) + (later.tv_nsec - earlier.tv_nsec) * 1e-9;
}

// The order the names are kept in: JUCE's case-insensitive comparison (each
// character compared in upper case), then the names themselves.
std::u32string foldedKey(const juce::String& name)
{
    std::u32string key;
    key.reserve(static_cast<std::size_t>(name.length()));
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        key.push_back(static_cast<char32_t>(juce::CharacterFunctions::toUpperCase(*p)));
    return key;
}

struct Entry
{
    std::u32string key;
    juce::String name;

    bool operator<(const Entry& other) const
    {
        if (key != other.key)
            return key < other.key;
        return name.compare(other.name) < 0;
    }
};

bool isRegularEntry(int folder, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_REG;
    struct stat status
    {};
    return ::fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

// A temporary file of a save that never finished: old enough that no save
// still writes it (another Tavro may share the folder).
void removeIfStale(int folder, const char* name, const timespec& listedAt)
{
    struct stat status
    {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)
        && secondsBetween(status.st_mtim, listedAt) > KitListing::staleTemporarySeconds)
        ::unlinkat(folder, name, 0);
}

std::vector<Entry> readFolder(const juce::File& where, const timespec& listedAt)
{
    std::vector<Entry> entries;
    DIR* folder = ::opendir(where.getFullPathName().toRawUTF8());
    if (folder == nullptr)
        return entries;
    const int descriptor = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder))
    {
        const std::string_view name(entry->d_name);
        // Tavro writes only UTF-8 names, and JUCE's text functions may read
        // past the end of anything else.
        if (!isStrictUtf8(name.data(), name.size()))
            continue;
        if (name.front() == '.')
        {
            if (isTemporaryFileName(juce::String::fromUTF8(entry->d_name)) && isRegularEntry(descriptor, *entry))
                removeIfStale(descriptor, entry->d_name, listedAt);
            continue;
        }
        if (name.size() <= kitExtension.size() || !name.ends_with(kitExtension) || !isRegularEntry(descriptor, *entry))
            continue;
        const auto kit = juce::String::fromUTF8(name.data(), static_cast<int>(name.size() - kitExtension.size()));
        entries.push_back({foldedKey(kit), kit});
    }
    ::closedir(folder);
    std::sort(entries.begin(), entries.end());
    return entries;
}
} // namespace

struct KitListing::Folder
{
    bool listed = false;
    // The listing is older than the timestamps' resolution: a stamp that
    // did not change means a folder that did not change.
    bool trusted = false;
    Stamp stamp;
    std::vector<Entry> entries;
    std::shared_ptr<const Names> names;
};

KitListing& KitListing::shared()
{
    static KitListing listing;
    return listing;
}

KitListing::Folder& KitListing::entry(const juce::File& where)
{
    auto& folder = folders[where.getFullPathName()];
    if (folder == nullptr)
        folder = std::make_unique<Folder>();
    if (!folder->listed || !folder->trusted || !(stampOf(where) == folder->stamp))
        refresh(*folder, where);
    return *folder;
}

void KitListing::refresh(Folder& folder, const juce::File& where)
{
    // The stamp is taken before reading, so that a change while reading
    // shows as a new stamp at the next call.
    const auto listedAt = now();
    folder.stamp = stampOf(where);
    folder.entries = readFolder(where, listedAt);
    folder.names = nullptr;
    folder.listed = true;
    folder.trusted = folder.stamp.exists
                     && secondsBetween(folder.stamp.modified, listedAt) >= timestampResolutionSeconds
                     && secondsBetween(folder.stamp.changed, listedAt) >= timestampResolutionSeconds;
}

std::shared_ptr<const KitListing::Names> KitListing::names(const juce::File& where)
{
    const std::lock_guard<std::mutex> guard(lock);
    auto& folder = entry(where);
    if (folder.names == nullptr)
    {
        auto names = std::make_shared<Names>();
        names->reserve(folder.entries.size());
        for (const auto& kit : folder.entries)
            names->push_back(kit.name);
        folder.names = std::move(names);
    }
    return folder.names;
}

juce::String KitListing::find(const juce::File& where, const juce::String& name)
{
    const std::lock_guard<std::mutex> guard(lock);
    const auto& entries = entry(where).entries;
    const auto key = foldedKey(name);
    const auto found =
        std::lower_bound(entries.begin(), entries.end(), key,
                         [](const Entry& kit, const std::u32string& wanted) { return kit.key < wanted; });
    return found != entries.end() && found->key == key ? found->name : juce::String();
}

bool KitListing::change(const juce::File& where, const juce::String& name, bool exists,
                        const std::function<bool()>& change)
{
    const std::lock_guard<std::mutex> guard(lock);
    auto& folder = entry(where);
    const bool inStep = folder.trusted && stampOf(where) == folder.stamp;
    if (!change())
        return false;
    if (!inStep)
    {
        // Someone else changed the folder meanwhile: the next call lists it.
        folder.listed = false;
        return true;
    }

    const Entry kit{foldedKey(name), name};
    auto& entries = folder.entries;
    const auto at = std::lower_bound(entries.begin(), entries.end(), kit);
    const bool listed = at != entries.end() && at->name == name;
    if (exists && !listed)
        entries.insert(at, kit);
    else if (!exists && listed)
        entries.erase(at);
    folder.names = nullptr;
    folder.stamp = stampOf(where);
    return true;
}
} // namespace marrow
