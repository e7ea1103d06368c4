/*
 * Exercises the lock that lets one running instance be found by later starts, using real folders
 * under a temporary root. Several InstanceLock objects in one process play the separate starts,
 * and their states are compared. A later start can reach the first only after the first has called
 * listen, and the request shows up as a counter raised by the callback, which the tests await by
 * pumping messages. Scopes carry meaning here: destroying a lock is what frees its folder for the
 * next one.
 */
#include "app/SingleInstance.h"

#include "support/MessagePump.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using marrow::InstanceLock;
using tavrotest::TempFolder;

namespace
{
// Because lstat describes a link itself and not its target, a link in place of the folder could
// not borrow the target's mode. The mask drops the file type, so a private folder compares equal
// to plain 0700. A failed lstat gives 0, which matches no mode expected here.
mode_t modeOf(const juce::File& file)
{
    struct stat status
    {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &status) == 0 ? (status.st_mode & 07777) : 0;
}
} // namespace

TEST(SingleInstance, TheDataFolderAlwaysAndTheRuntimeFolderWhenItIsPrivate)
{
    TempFolder temp;
    const auto data = temp / "data";
    const auto privateRuntime = temp / "run-private";
    const auto openRuntime = temp / "run-open";
    ASSERT_TRUE(privateRuntime.createDirectory());
    ASSERT_TRUE(openRuntime.createDirectory());
    // The modes are set explicitly because what createDirectory leaves depends on the umask of
    // whoever runs the test.
    ASSERT_EQ(::chmod(privateRuntime.getFullPathName().toRawUTF8(), 0700), 0);
    ASSERT_EQ(::chmod(openRuntime.getFullPathName().toRawUTF8(), 0755), 0);
    // The link leads to the private folder, whose own path is accepted below, so only being a link
    // sets this case apart.
    ASSERT_TRUE(privateRuntime.createSymbolicLink(temp / "run-link", false));

    const auto inData = data.getChildFile("Instance");
    struct Case
    {
        const char* what;
        // nullopt becomes a null pointer in the call below, while an empty string becomes a
        // pointer to an empty text: two different inputs, both expected to add no folder.
        std::optional<juce::String> runtime;
        std::vector<juce::File> expected;
    };
    // The vectors are compared in order, so the data folder must come first and the runtime
    // folder's "Tavro" second.
    const Case cases[] = {
        {"unset", std::nullopt, {inData}},
        {"private", privateRuntime.getFullPathName(), {inData, privateRuntime.getChildFile("Tavro")}},
        {"open to others", openRuntime.getFullPathName(), {inData}},
        {"relative", juce::String("run-private"), {inData}},
        {"a link", (temp / "run-link").getFullPathName(), {inData}},
        {"missing", (temp / "nowhere").getFullPathName(), {inData}},
        {"empty", juce::String(), {inData}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marrow::instanceFoldersFor(c.runtime ? c.runtime->toRawUTF8() : nullptr, data), c.expected) << c.what;
}

// Starts whose environments differ still find each other: with and without
// a runtime folder, in either order, and with two homes that share one
// runtime folder. The later start is never the instance, reaches the first
// one's window, and keeps no lock that would stand in the way of the next.
TEST(SingleInstance, StartsWithAndWithoutARuntimeFolderFindEachOther)
{
    TempFolder temp;
    const auto runtime = temp / "run";
    ASSERT_TRUE(runtime.createDirectory());
    ASSERT_EQ(::chmod(runtime.getFullPathName().toRawUTF8(), 0700), 0);
    const auto home = temp / "home";
    const auto otherHome = temp / "other-home";
    // The cases below keep raw pointers into this string, so it has to stay alive and unchanged
    // until the loop ends.
    const auto withRuntime = runtime.getFullPathName();

    struct Start
    {
        juce::File home;
        const char* runtime;
    };
    struct Case
    {
        const char* what;
        Start first;
        Start later;
    };
    // Each pair overlaps in at least one folder. With and without a runtime folder, both starts
    // share home/Instance; with two homes, the only common one is run/Tavro, so a lock that took
    // just its first folder would miss the other start.
    const Case cases[] = {
        {"from the desktop, then without XDG_RUNTIME_DIR", {home, withRuntime.toRawUTF8()}, {home, nullptr}},
        {"without XDG_RUNTIME_DIR, then from the desktop", {home, nullptr}, {home, withRuntime.toRawUTF8()}},
        {"both without XDG_RUNTIME_DIR", {home, nullptr}, {home, nullptr}},
        {"both with it", {home, withRuntime.toRawUTF8()}, {home, withRuntime.toRawUTF8()}},
        {"two homes, one runtime folder", {home, withRuntime.toRawUTF8()}, {otherHome, withRuntime.toRawUTF8()}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Declared before the lock, so the counter the callback refers to outlives the listener.
        int shown = 0;
        InstanceLock first(marrow::instanceFoldersFor(c.first.runtime, c.first.home));
        ASSERT_EQ(first.state(), InstanceLock::State::held);
        ASSERT_TRUE(first.listen([&] { ++shown; }));
        // The second round shows that the first later start, destroyed at the end of its round,
        // left nothing behind: the state is again heldElsewhere, and the counter goes from 1 to 2.
        for (int start = 1; start <= 2; ++start)
        {
            InstanceLock later(marrow::instanceFoldersFor(c.later.runtime, c.later.home));
            EXPECT_EQ(later.state(), InstanceLock::State::heldElsewhere);
            EXPECT_TRUE(later.askRunningInstanceToShow());
            EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] { return shown == start; })) << "start " << start;
        }
    }
}

TEST(SingleInstance, TheFirstHoldsTheLockAndALaterStartFindsIt)
{
    TempFolder temp;
    // None of these nested folders exists yet, so the lock has to create the whole chain.
    const auto folder = temp / "Marrow Works/Tavro/Instance";
    {
        InstanceLock first(folder);
        EXPECT_EQ(first.state(), InstanceLock::State::held);
        EXPECT_EQ(modeOf(folder), 0700u) << "only the user may enter";

        // Both locks live in one process, so the lock must conflict between two objects and not
        // just between two processes, as POSIX record locks would.
        InstanceLock second(folder);
        EXPECT_EQ(second.state(), InstanceLock::State::heldElsewhere);
        EXPECT_FALSE(second.askRunningInstanceToShow()) << "the first does not listen yet";
    }
    InstanceLock after(folder);
    EXPECT_EQ(after.state(), InstanceLock::State::held) << "the lock went with the first";
}

TEST(SingleInstance, ALaterStartBringsTheRunningWindowToTheFront)
{
    TempFolder temp;
    const auto folder = temp / "Instance";
    int shown = 0;
    {
        InstanceLock first(folder);
        ASSERT_TRUE(first.listen([&] { ++shown; }));
        for (int start = 1; start <= 2; ++start)
        {
            InstanceLock later(folder);
            ASSERT_EQ(later.state(), InstanceLock::State::heldElsewhere);
            EXPECT_TRUE(later.askRunningInstanceToShow());
            EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] { return shown == start; })) << "start " << start;
        }
    }
    // The lock and its listener were destroyed at the brace above.
    EXPECT_FALSE(folder.getChildFile("Tavro.socket").exists()) << "the socket goes with the lock";

    // What an instance that crashed left where the socket goes is replaced.
    ASSERT_TRUE(folder.getChildFile("Tavro.socket").replaceWithText("left behind"));
    InstanceLock again(folder);
    ASSERT_EQ(again.state(), InstanceLock::State::held);
    ASSERT_TRUE(again.listen([&] { ++shown; }));
    InstanceLock later(folder);
    EXPECT_TRUE(later.askRunningInstanceToShow());
    // The loop above left the counter at 2, so 3 proves that the new listener answered.
    EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] { return shown == 3; }));
}

// A folder of the user's own that others may enter is made private; what is
// not a folder of the user's own is not used.
TEST(SingleInstance, TheFolderIsMadePrivateOrRefused)
{
    TempFolder temp;
    const auto open = temp / "Open";
    ASSERT_TRUE(open.createDirectory());
    ASSERT_EQ(::chmod(open.getFullPathName().toRawUTF8(), 0777), 0);
    // The temporary lock is gone at the end of this statement, so the next line reads the mode
    // that stays on the folder after release.
    EXPECT_EQ(InstanceLock(open).state(), InstanceLock::State::held);
    EXPECT_EQ(modeOf(open), 0700u);

    ASSERT_TRUE((temp / "Target").createDirectory());
    ASSERT_TRUE((temp / "Target").createSymbolicLink(temp / "Link", false));
    // The target is an ordinary folder of the user's own; it is refused because it is reached
    // through a link.
    EXPECT_EQ(InstanceLock(temp / "Link").state(), InstanceLock::State::unavailable);

    ASSERT_TRUE((temp / "File").replaceWithText("x"));
    EXPECT_EQ(InstanceLock(temp / "File").state(), InstanceLock::State::unavailable);

    if (::geteuid() == 0)
    {
        // Only the superuser can hand a folder to someone else.
        const auto foreign = temp / "Foreign";
        ASSERT_TRUE(foreign.createDirectory());
        ASSERT_EQ(::chown(foreign.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        // The superuser can enter the folder whoever owns it, so the refusal has to come from
        // looking at the owner and not from a failed access.
        EXPECT_EQ(InstanceLock(foreign).state(), InstanceLock::State::unavailable);
    }
}
