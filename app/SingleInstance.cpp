/*
 * Keeps one running instance per user with a file lock and a local socket in each candidate
 * folder. The constructor settles the state once, and a lock held by another start in one folder
 * outweighs locks gained in the others. The holder then calls listen, which binds a socket beside
 * each lock it has; a start that lost calls askRunningInstanceToShow, which connects to such a
 * socket. The connection itself is the request: no bytes are exchanged.
 */
#include "app/SingleInstance.h"

#include "common/DataFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace marrow
{
namespace
{
constexpr const char* lockName = "Tavro.lock";
constexpr const char* socketName = "Tavro.socket";

// A folder only this user may enter: a real folder (not a link), owned by the
// user, with no rights for group or others.
bool isPrivateFolder(const juce::File& folder)
{
    // lstat looks at the path itself, so a link fails S_ISDIR even when it points to a folder.
    struct stat status
    {};
    return ::lstat(folder.getFullPathName().toRawUTF8(), &status) == 0 && S_ISDIR(status.st_mode)
           && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// Creates the folder with mode 0700, or makes an existing one of the user's
// own private; false for a link, a file, or a folder of someone else.
bool makePrivateFolder(const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (!folder.getParentDirectory().createDirectory())
        return false;
    // An existing entry is no failure yet: whether it is a usable folder is decided below.
    if (::mkdir(path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;
    // O_DIRECTORY and O_NOFOLLOW refuse a file or a link. The owner check and the mode change then
    // go through this descriptor, so both act on the same folder even if the path is replaced
    // meanwhile.
    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status
    {};
    const bool ours = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
                      && ((status.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ours;
}

// The socket's address, when its path fits.
bool socketAddress(const juce::File& folder, sockaddr_un& address)
{
    const auto path = folder.getChildFile(socketName).getFullPathName().toStdString();
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The terminating null must fit too: with Linux's 108-byte sun_path, a path of 107 bytes
    // passes and one of 108 is refused.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether the peer of a connected local socket runs as this user.
bool peerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}
} // namespace

std::vector<juce::File> instanceFoldersFor(const char* runtimeFolder, const juce::File& dataFolder)
{
    std::vector<juce::File> folders{dataFolder.getChildFile("Instance")};
    if (runtimeFolder != nullptr && juce::File::isAbsolutePath(runtimeFolder))
    {
        const juce::File runtime(runtimeFolder);
        if (isPrivateFolder(runtime))
            folders.push_back(runtime.getChildFile("Tavro"));
    }
    return folders;
}

std::vector<juce::File> instanceFolders()
{
    return instanceFoldersFor(std::getenv("XDG_RUNTIME_DIR"), tavroDataFolder());
}

InstanceLock::InstanceLock(std::vector<juce::File> folders)
{
    for (auto& folder : folders)
    {
        Place place;
        place.folder = std::move(folder);
        if (makePrivateFolder(place.folder))
        {
            // Close-on-exec matters here: a flock lasts until every copy of its descriptor is
            // closed, so a helper process that inherited one would keep the lock after this
            // process ends.
            place.lockFd = ::open(place.folder.getChildFile(lockName).getFullPathName().toRawUTF8(),
                                  O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (place.lockFd >= 0)
            {
                // Only EWOULDBLOCK means another holder. After other errors both flags stay false,
                // and the folder has no say in the state.
                if (::flock(place.lockFd, LOCK_EX | LOCK_NB) == 0)
                    place.held = true;
                else if (errno == EWOULDBLOCK)
                    place.heldElsewhere = true;
            }
        }
        places.push_back(std::move(place));
    }

    const auto any = [this](bool Place::*flag) {
        return std::any_of(places.begin(), places.end(), [flag](const Place& p) { return p.*flag; });
    };
    // For example, a start that gets "Instance" but finds "Tavro" in the runtime folder taken ends
    // as heldElsewhere, and closing the first descriptor gives that lock back.
    if (any(&Place::heldElsewhere))
    {
        // The other start is the one instance: keep nothing in its way.
        lockState = State::heldElsewhere;
        for (auto& place : places)
            if (place.held)
            {
                ::close(place.lockFd);
                place.lockFd = -1;
                place.held = false;
            }
    }
    else if (any(&Place::held))
        lockState = State::held;
}

InstanceLock::~InstanceLock()
{
    for (auto& place : places)
    {
        // The socket's name is removed before the lock is released. In the reverse order, a new
        // start could take the lock and bind its own socket, which this unlink would then delete.
        if (place.socketFd >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback(place.socketFd);
            ::close(place.socketFd);
            ::unlink(place.folder.getChildFile(socketName).getFullPathName().toRawUTF8());
        }
        if (place.lockFd >= 0)
            ::close(place.lockFd);
    }
}

juce::String InstanceLock::folderNames() const
{
    juce::StringArray names;
    for (const auto& place : places)
        names.add(place.folder.getFullPathName());
    return names.joinIntoString(", ");
}

bool InstanceLock::listen(std::function<void()> show)
{
    if (lockState != State::held || showCallback != nullptr)
        return false;
    showCallback = std::make_shared<std::function<void()>>(std::move(show));
    bool listening = false;
    for (auto& place : places)
    {
        sockaddr_un address{};
        if (!place.held || !socketAddress(place.folder, address))
            continue;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        // Holding the lock, this process owns the name: a socket left by one
        // that crashed is replaced.
        ::unlink(address.sun_path);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0)
        {
            ::close(fd);
            continue;
        }
        place.socketFd = fd;
        listening = true;
        // The callback holds its own share of the function and a copy of the descriptor, so it
        // needs nothing from this object. It accepts until none is waiting; the non-blocking
        // socket then returns -1 and ends the loop.
        juce::LinuxEventLoop::registerFdCallback(fd, [fd, callback = showCallback](int) {
            for (;;)
            {
                const int peer = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (peer < 0)
                    break;
                const bool ours = peerIsThisUser(peer);
                ::close(peer);
                if (ours && *callback)
                    (*callback)();
            }
        });
    }
    return listening;
}

bool InstanceLock::askRunningInstanceToShow() const
{
    if (lockState != State::heldElsewhere)
        return false;
    for (const auto& place : places)
    {
        sockaddr_un address{};
        if (!place.heldElsewhere || !socketAddress(place.folder, address))
            continue;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        // Success means that the running instance's socket took the connection into its queue, not
        // that the window is already showing.
        const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        if (reached)
            return true;
    }
    return false;
}
} // namespace marrow
