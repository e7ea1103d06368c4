#include "support/TempFolder.h"

#include "library/KitFiles.h"
#include "library/KitListing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace marrow;
using tavrotest::TempFolder;

namespace
{
const KitValues someValues{{"bd_c_tune", 20}, {"volume", 44}};

// Sets a file's change time `seconds` into the past.
void age(const juce::File& file, int seconds)
{
    const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW), 0);
}
} // namespace

// A save killed while it wrote leaves its hidden temporary file behind; the
// next listing removes those of Tavro's own pattern once no save can still
// be writing them, and nothing else.
TEST(KitListing, StaleTemporaryFilesOfASaveCutShortAreRemoved)
{
    TempFolder temp;
    struct Case
    {
        const char* name;
        int ageSeconds;
        bool kept;
    };
    const Case cases[] = {
        {".0123456789abcdef.tmp", 3600, false},
        {".7.tmp", 120, false},
        {".5d2c.tmp", 10, true}, // a save of another Tavro may be writing it
        {".0123ABCD.tmp", 3600, true},
        {".notes.tmp", 3600, true},
        {".01234567890abcdef0.tmp", 3600, true},
        {".0123abcd.tmp.kit", 3600, true},
        {"0123abcd.tmp", 3600, true},
        {".0123abcd.tmp~", 3600, true},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE((temp / c.name).replaceWithText("{"));
        age(temp / c.name, c.ageSeconds);
    }
    ASSERT_TRUE((temp / ".abcd.tmp").createDirectory());
    age(temp / ".abcd.tmp", 3600);
    ASSERT_TRUE((temp / "Kept.kit").createSymbolicLink(temp / ".beef.tmp", false));
    age(temp / ".beef.tmp", 3600);
    ASSERT_EQ(saveKit(temp.folder, "Kept", someValues), "Kept");

    EXPECT_EQ(listKits(temp.folder), juce::StringArray({"Kept"}));
    for (const auto& c : cases)
        EXPECT_EQ((temp / c.name).existsAsFile(), c.kept) << c.name;
    EXPECT_TRUE((temp / ".abcd.tmp").isDirectory()) << "a folder is left alone";
    EXPECT_TRUE((temp / ".beef.tmp").isSymbolicLink()) << "a link is left alone";
    EXPECT_TRUE((temp / "Kept.kit").existsAsFile());
}

// The kept listing never hides what others do to the folder, however soon
// after a listing or a save of Tavro's own they do it; nor once the folder
// has been still for longer than its timestamps can tell apart, when the
// listing is kept until the folder changes.
TEST(KitListing, WhatOthersDoToTheFolderShowsAtTheNextCall)
{
    using Folder = juce::File;
    const auto kit = [](const Folder& folder, const char* name) {
        return folder.getChildFile(juce::String(name) + ".kit");
    };
    struct Step
    {
        const char* what;
        std::function<void(const Folder&)> change;
        juce::StringArray listed;
    };
    const std::vector<Step> steps{
        {"another program adds a kit", [&](const Folder& f) { kit(f, "Theirs").create(); }, {"Mine", "Theirs"}},
        {"Tavro saves one",
         [](const Folder& f) { saveKit(f, "Also mine", someValues); },
         {"Also mine", "Mine", "Theirs"}},
        {"another program removes one", [&](const Folder& f) { kit(f, "Mine").deleteFile(); }, {"Also mine", "Theirs"}},
        {"another program renames one",
         [&](const Folder& f) { kit(f, "Theirs").moveFileTo(kit(f, "Renamed")); },
         {"Also mine", "Renamed"}},
        {"Tavro deletes one", [](const Folder& f) { deleteKit(f, "renamed"); }, {"Also mine"}},
        {"a pipe named like a kit",
         [&](const Folder& f) { ::mkfifo(kit(f, "Pipe").getFullPathName().toRawUTF8(), 0600); },
         {"Also mine"}},
        {"another program replaces a kit by a link",
         [&](const Folder& f) {
             kit(f, "Also mine").deleteFile();
             f.getChildFile("elsewhere").create();
             f.getChildFile("elsewhere").createSymbolicLink(kit(f, "Also mine"), false);
         },
         {}},
    };

    for (const bool still : {false, true})
    {
        SCOPED_TRACE(still ? "after the folder was still" : "right after each change");
        // One folder per step, brought to the state before it.
        std::vector<std::unique_ptr<TempFolder>> folders;
        for (std::size_t index = 0; index < steps.size(); ++index)
        {
            folders.push_back(std::make_unique<TempFolder>());
            ASSERT_EQ(saveKit(folders.back()->folder, "Mine", someValues), "Mine");
            for (std::size_t before = 0; before < index; ++before)
                steps[before].change(folders.back()->folder);
            listKits(folders.back()->folder);
        }
        if (still)
        {
            // Left alone for longer than the coarsest timestamps, then
            // listed: from now on the listing is kept.
            std::this_thread::sleep_for(std::chrono::milliseconds(2200));
            for (const auto& folder : folders)
                listKits(folder->folder);
        }
        for (std::size_t index = 0; index < steps.size(); ++index)
        {
            const auto& folder = folders[index]->folder;
            steps[index].change(folder);
            EXPECT_EQ(listKits(folder), steps[index].listed) << steps[index].what;
            for (const auto& name : steps[index].listed)
                EXPECT_EQ(findKitName(folder, name.toUpperCase()), name) << steps[index].what;
        }
    }

    // A folder that is replaced by another of the same name is listed anew.
    TempFolder temp;
    ASSERT_EQ(saveKit(temp.folder, "Mine", someValues), "Mine");
    listKits(temp.folder);
    const auto moved = temp.folder.getSiblingFile(temp.folder.getFileName() + "-old");
    ASSERT_TRUE(temp.folder.moveFileTo(moved));
    ASSERT_TRUE(temp.folder.createDirectory());
    EXPECT_TRUE(listKits(temp.folder).isEmpty());
    moved.deleteRecursively();
}

// A name that is not UTF-8 is no kit of Tavro's, and JUCE's text functions
// could read past its end: it is not listed.
TEST(KitListing, NamesThatAreNotUtf8AreNotListed)
{
    TempFolder temp;
    for (const char* name : {"bad\xed.kit", "\xc0\xae.kit", "cut\xe2\x82.kit", "\xff.kit", "Good.kit", "\xc3\xa9.kit"})
    {
        const auto path = temp.folder.getFullPathName().toStdString() + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << path;
        ::close(fd);
    }
    juce::StringArray listed{"Good"};
    listed.add(juce::String::fromUTF8("\xc3\xa9"));
    EXPECT_EQ(listKits(temp.folder), listed);
    EXPECT_EQ(findKitName(temp.folder, "good"), "Good");
}

// Names equal but for letter case sort as JUCE's case-insensitive
// comparison does, ties in code point order, and the first of them is found.
TEST(KitListing, SortedIgnoringCaseAndFoundByAnyCase)
{
    TempFolder temp;
    for (const char* name : {"beta", "Alpha", "alpha", "ALPHA", "\xc3\x89t\xc3\xa9", "zeta", "Zeta 2", "10", "9"})
        (temp / (juce::String::fromUTF8(name) + ".kit")).create();
    juce::StringArray sorted{"10", "9", "ALPHA", "Alpha", "alpha", "beta", "zeta", "Zeta 2"};
    sorted.add(juce::String::fromUTF8("\xc3\x89t\xc3\xa9"));
    EXPECT_EQ(listKits(temp.folder), sorted);
    EXPECT_EQ(findKitName(temp.folder, "aLpHa"), "ALPHA");
    EXPECT_EQ(findKitName(temp.folder, juce::String::fromUTF8("\xc3\x89T\xc3\xa9")),
              juce::String::fromUTF8("\xc3\x89t\xc3\xa9"));
    EXPECT_EQ(findKitName(temp.folder, "Zeta"), "zeta");
    EXPECT_EQ(findKitName(temp.folder, "alph"), "");
}
