#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace marrow
{
// One Tavro per user. The lock and the hand-over socket live in folders that
// only the user can enter, so that no other user can keep Tavro from
// starting or reach the running one (JUCE's own lock is one file for the
// whole machine, /var/tmp/juceAppLock_<name>, that anyone may hold).
//
// Every start meets the others in the "Instance" folder of its data folder,
// whatever its environment says, and also in "<runtime>/Tavro" when it has a
// private runtime folder (XDG_RUNTIME_DIR): a start from a shell without
// XDG_RUNTIME_DIR (su, ssh, a service) finds the Tavro started from the
// desktop, and two starts that share a runtime folder but not a home find
// each other too.

// The folders for `runtimeFolder` (the value of XDG_RUNTIME_DIR, may be null)
// and the per-user data folder: "Instance" in the data folder, then
// "<runtime>/Tavro" when the runtime folder is an absolute path to a folder
// of the user's own that no one else may enter (as the XDG rules require of
// it).
std::vector<juce::File> instanceFoldersFor(const char* runtimeFolder, const juce::File& dataFolder);

// The same for this process: XDG_RUNTIME_DIR and Tavro's data folder.
std::vector<juce::File> instanceFolders();

class InstanceLock
{
public:
    enum class State
    {
        held,          // this is the one instance
        heldElsewhere, // another start of this user runs
        unavailable    // no folder or lock could be had: run unguarded
    };

    // In each folder: creates it (mode 0700; an existing one of the user's
    // own is made private, one of another user is refused) and tries to take
    // the lock there without waiting. Held when every lock that could be had
    // is this start's; held elsewhere when another start holds any of them
    // (this start then keeps none). The locks go with the object or the
    // process.
    explicit InstanceLock(std::vector<juce::File> folders);
    explicit InstanceLock(const juce::File& folder) : InstanceLock(std::vector<juce::File>{folder}) {}
    ~InstanceLock();

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const noexcept { return lockState; }

    // The folders this start tried, as given.
    juce::String folderNames() const;

    // While the lock is held: runs `show` on the message thread whenever
    // another start of the same user asks for the running window, through
    // the socket of any of the folders. False when no socket could be opened
    // (the start still holds the lock).
    bool listen(std::function<void()> show);

    // While the lock is held elsewhere: asks the running instance to show its
    // window, through the first folder whose socket answers. False when it
    // could not be reached.
    bool askRunningInstanceToShow() const;

private:
    struct Place
    {
        juce::File folder;
        int lockFd = -1;
        bool held = false;
        bool heldElsewhere = false;
        int socketFd = -1;
    };

    std::vector<Place> places;
    State lockState = State::unavailable;
    std::shared_ptr<std::function<void()>> showCallback;
};
} // namespace marrow
