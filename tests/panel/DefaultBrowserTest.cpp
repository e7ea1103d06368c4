#include "panel/DefaultBrowser.h"

#include "support/MessagePump.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// A release address comes from the network. It passes the address check
// with "$(...)", backquotes, ";" and "&" in it, none of which may make a
// shell run anything: the browser helper must get it as one argument.
TEST(DefaultBrowser, TheAddressReachesXdgOpenAsOneArgumentAndRunsNothing)
{
    tavrotest::TempFolder folder;
    const auto helper = folder / "xdg-open";
    ASSERT_TRUE(helper.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$0.args.tmp\"\n"
                                       "/bin/mv \"$0.args.tmp\" \"$0.args\"\n",
                                       false, false, "\n"));
    ASSERT_TRUE(helper.setExecutePermission(true));
    const auto ran = folder / "ran";

    const std::string previousPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // Only the stand-in: the real helper would start a browser.
    ::setenv("PATH", folder.folder.getFullPathName().toRawUTF8(), 1);

    const juce::String touch = "touch${IFS}" + ran.getFullPathName();
    const juce::String address = "https://tavro.invalid/r/1.5?a=$(" + touch + ")&b=`" + touch + "`;" + touch;
    const bool started = marrow::openInDefaultBrowser(address);
    ::setenv("PATH", previousPath.c_str(), 1);
    ASSERT_TRUE(started);

    const auto arguments = folder / "xdg-open.args";
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return arguments.existsAsFile(); }));
    EXPECT_EQ(arguments.loadFileAsString(), "1\n" + address + "\n");
    EXPECT_FALSE(ran.exists());
}

TEST(DefaultBrowser, AMissingHelperIsReported)
{
    tavrotest::TempFolder empty;
    const std::string previousPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", empty.folder.getFullPathName().toRawUTF8(), 1);
    const bool started = marrow::openInDefaultBrowser("https://tavro.invalid/r/1.5");
    ::setenv("PATH", previousPath.c_str(), 1);
    EXPECT_FALSE(started);
}
