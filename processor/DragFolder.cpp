#include "processor/DragFolder.h"

#include "common/FileContent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace marrow
{
DragFolder::DragFolder() : DragFolder(juce::File::getSpecialLocation(juce::File::tempDirectory)) {}

DragFolder::DragFolder(const juce::File& parentFolder) : parent(parentFolder) {}

DragFolder::~DragFolder()
{
    if (created && chosen.isDirectory())
        chosen.deleteRecursively(false);
}

juce::File DragFolder::path()
{
    if (chosen == juce::File())
        chosen = parent.getChildFile("Marrow Works Tavro " + randomHex64());
    return chosen;
}

// The folder is made with mode 0700. A folder already standing under its
// name is used only when it is a real folder (not a link), owned by this
// user and closed to everyone else, since temporary folders are shared.
bool DragFolder::makePrivateFolder()
{
    const auto folder = path();
    if (!parent.isDirectory() && parent.createDirectory().failed())
        return false;
    const auto* name = folder.getFullPathName().toRawUTF8();
    if (::mkdir(name, 0700) == 0)
    {
        created = true;
        return ::chmod(name, 0700) == 0;
    }
    if (errno != EEXIST)
        return false;
    struct stat status
    {};
    if (::lstat(name, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()
        || (status.st_mode & 077) != 0)
        return false;
    created = true;
    return true;
}

juce::File DragFolder::write(const juce::String& name, const juce::MemoryBlock& bytes)
{
    if (!makePrivateFolder())
        return {};
    const auto file = path().getChildFile(name);
    if (!replaceFileContent(file, bytes.getData(), bytes.getSize()))
        return {};
    return file;
}
} // namespace marrow
