#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace marrow
{
// One Tavro per user. The lock and the hand-over socket live in a folder
// that only the user can enter, so that no other user can keep Tavro from
// starting or reach the running one (JUCE's own lock is one file for the
// whole machine, /var/tmp/juceAppLock_<name>, that anyone may hold).

// The folder for `runtimeFolder` (the value of XDG_RUNTIME_DIR, may be null)
// and the per-user data folder: "<runtime>/Tavro" when the runtime folder is
// an absolute path to a folder of the user's own that no one else may enter
// (as the XDG rules require of it), otherwise "Instance" in the data folder.
juce::File instanceFolderFor(const char* runtimeFolder, const juce::File& dataFolder);

// The same for this process: XDG_RUNTIME_DIR and Tavro's data folder.
juce::File instanceFolder();

class InstanceLock
{
public:
    enum class State
    {
        held,          // this is the one instance
        heldElsewhere, // another start of this user runs
        unavailable    // the folder or the lock could not be had: run unguarded
    };

    // Creates the folder (mode 0700; an existing one of the user's own is made
    // private, one of another user is refused) and tries to take the lock
    // there without waiting. The lock goes with the object or the process.
    explicit InstanceLock(const juce::File& folder);
    ~InstanceLock();

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const noexcept { return lockState; }

    // While the lock is held: runs `show` on the message thread whenever
    // another start of the same user asks for the running window. False when
    // no socket could be opened (the start still holds the lock).
    bool listen(std::function<void()> show);

    // While the lock is held elsewhere: asks the running instance to show its
    // window. False when it could not be reached.
    bool askRunningInstanceToShow() const;

private:
    juce::File folder;
    State lockState = State::unavailable;
    int lockFd = -1;
    int socketFd = -1;
    std::shared_ptr<std::function<void()>> showCallback;
};
} // namespace marrow
