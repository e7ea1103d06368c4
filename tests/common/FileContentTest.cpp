/*
 * Checks replacing a file's content, reading it back under a size limit, and making random names,
 * using real files in a temporary folder.
 */
#include "support/TempFolder.h"

#include "common/FileContent.h"

#include <gtest/gtest.h>

#include <set>

using namespace marrow;

namespace
{
// Lists hidden entries and folders too, so a leftover temporary file would show; sorting removes
// the dependence on directory order.
juce::StringArray namesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        names.add(file.getFileName());
    names.sort(false);
    return names;
}
} // namespace

TEST(FileContent, ReplacesAWholeFileOrNothing)
{
    tavrotest::TempFolder temp;
    const auto file = temp / "song.txt";
    EXPECT_TRUE(replaceFileContent(file, "first"));
    EXPECT_TRUE(replaceFileContent(file, "second, longer"));
    // Shorter than the content before it, so a leftover tail would show.
    EXPECT_TRUE(replaceFileContent(file, "3"));
    EXPECT_EQ(file.loadFileAsString(), "3");
    EXPECT_TRUE(replaceFileContent(temp / "empty", nullptr, 0));
    EXPECT_EQ((temp / "empty").getSize(), 0);

    ASSERT_TRUE((temp / "folder").createDirectory());
    EXPECT_FALSE(replaceFileContent(temp / "folder", "x")) << "a folder is not replaced";
    // The missing parent must not be created either, as the listing below confirms.
    EXPECT_FALSE(replaceFileContent((temp / "missing").getChildFile("file"), "x"));
    EXPECT_FALSE(replaceFileContent(juce::File(), "x"));
    EXPECT_EQ(namesIn(temp.folder), juce::StringArray({"empty", "folder", "song.txt"})) << "no temporary file left";
}

TEST(FileContent, ReadsUpToTheLimit)
{
    tavrotest::TempFolder temp;
    const auto file = temp / "data";
    ASSERT_TRUE(file.replaceWithText("0123456789"));
    const auto exact = readFileBytes(file, 10);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->toString(), "0123456789");
    // One byte over the limit refuses the whole file instead of returning its first nine bytes.
    EXPECT_FALSE(readFileBytes(file, 9));
    EXPECT_FALSE(readFileBytes(temp / "missing", 100));
    // The large limit rules out size as the reason for refusal.
    EXPECT_FALSE(readFileBytes(temp.folder, 1 << 20)) << "a folder is not a file";
}

TEST(FileContent, RandomNamesDiffer)
{
    std::set<juce::String> names;
    for (int i = 0; i < 64; ++i)
    {
        const auto name = randomHex64();
        // Names may have fewer than 16 digits, so callers can't count on a fixed width.
        EXPECT_TRUE(name.isNotEmpty() && name.length() <= 16 && name.containsOnly("0123456789abcdef")) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 64u);
}
