#include "support/ChildRun.h"
#include "support/MessagePump.h"
#include "support/PrivateScreen.h"
#include "support/TempFolder.h"
#include "support/TemporaryHome.h"

#include "library/FileDialogs.h"

#include <gtest/gtest.h>

#include <optional>

// The system's own dialog (zenity under a private X server) behind the
// file-dialog interface: the answer is the file the user settles on, or no
// file when the dialog is dismissed.

using namespace marrow;

namespace
{
// Runs xdotool (for at most 30 seconds) and returns its output, or nothing
// when it fails.
std::optional<juce::String> xdotool(const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command{"timeout", "30", "xdotool"};
    command.addArray(arguments);
    if (!process.start(command, juce::ChildProcess::wantStdOut))
        return std::nullopt;
    const auto run = tavrotest::runToEnd(process);
    return run.status == 0 ? std::optional<juce::String>(run.output.trim()) : std::nullopt;
}

// Waits for the dialog's window to show, gives it the keyboard and presses
// one key, while the message thread keeps running.
bool pressInDialog(const juce::String& title, const juce::String& key)
{
    return tavrotest::runWhilePumping(
        [title, key] {
            const auto window = xdotool({"search", "--sync", "--onlyvisible", "--name", title});
            if (!window || window->isEmpty())
                return false;
            const auto first = window->upToFirstOccurrenceOf("\n", false, false);
            // The file chooser takes a moment to fill its lists before it
            // takes keys; pressing again does no harm once it has closed.
            for (int attempt = 0; attempt < 20; ++attempt)
            {
                if (!xdotool({"search", "--onlyvisible", "--name", title}))
                    return true;
                xdotool({"windowfocus", "--sync", first});
                xdotool({"key", "--clearmodifiers", key});
                juce::Thread::sleep(500);
            }
            return !xdotool({"search", "--onlyvisible", "--name", title}).has_value();
        },
        std::chrono::seconds(60));
}
} // namespace

TEST(NativeFileDialogs, TheSystemDialogAnswersWithTheChosenFileOrNone)
{
    if (!juce::File("/usr/bin/zenity").existsAsFile())
        GTEST_FAIL() << "zenity is part of the set-up";
    ASSERT_TRUE(tavrotest::useScreen());
    const tavrotest::TemporaryHome home; // the dialog keeps its own settings there
    tavrotest::TempFolder temp;
    auto dialogs = makeNativeFileDialogs();

    std::optional<juce::File> saved;
    dialogs->chooseFileToSave("Tavro save test", temp / "proposed.mid", "*.mid",
                              [&saved](const juce::File& chosen) { saved = chosen; });
    ASSERT_TRUE(pressInDialog("Tavro save test", "Return"));
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return saved.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(*saved, temp / "proposed.mid") << "the proposed name in the proposed folder";

    std::optional<juce::File> opened;
    dialogs->chooseFileToOpen("Tavro open test", temp.folder, "*.mid;*.midi",
                              [&opened](const juce::File& chosen) { opened = chosen; });
    ASSERT_TRUE(pressInDialog("Tavro open test", "Escape"));
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return opened.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(*opened, juce::File()) << "dismissed";
}

TEST(NativeFileDialogs, AClosedDialogNeverAnswers)
{
    ASSERT_TRUE(tavrotest::useScreen());
    const tavrotest::TemporaryHome home;
    tavrotest::TempFolder temp;
    auto dialogs = makeNativeFileDialogs();
    bool answered = false;
    dialogs->chooseFileToOpen("Tavro closed test", temp.folder, "*",
                              [&answered](const juce::File&) { answered = true; });
    const bool shown = tavrotest::runWhilePumping(
        [] {
            return xdotool({"search", "--sync", "--onlyvisible", "--name", "Tavro closed test"}).has_value();
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(shown);
    dialogs->close();
    const bool gone = tavrotest::pumpMessagesUntil(
        [] {
            return !xdotool({"search", "--onlyvisible", "--name", "Tavro closed test"}).has_value();
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(gone) << "closing ends the dialog";
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(answered);
}
