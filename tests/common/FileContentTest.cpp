/*
 * Checks whole-file replacement, size-limited reading and the making of random names, against real
 * files in temporary folders. Replacement is judged by the final content and by listing the folder
 * for leftovers, reading by the bytes or the reason given for their absence. One test runs a
 * writer thread beside the reader, so its outcome varies from run to run and it accepts either a
 * refusal or a true beginning of the file. The tests share no state.
 */
#include "support/TempFolder.h"

#include "common/FileContent.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

using namespace marrow;

namespace
{
// Sorted because the order in which a folder is listed is not fixed; without it the comparison
// with a literal list could fail by chance. Subfolders are named but not entered.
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
    // Shorter than the content before it: writing over the old bytes without cutting the file
    // would leave "3econd, longer".
    EXPECT_TRUE(replaceFileContent(file, "3"));
    EXPECT_EQ(file.loadFileAsString(), "3");
    // A null pointer is valid together with size 0 and still creates the file.
    EXPECT_TRUE(replaceFileContent(temp / "empty", nullptr, 0));
    EXPECT_EQ((temp / "empty").getSize(), 0);

    ASSERT_TRUE((temp / "folder").createDirectory());
    EXPECT_FALSE(replaceFileContent(temp / "folder", "x")) << "a folder is not replaced";
    EXPECT_FALSE(replaceFileContent((temp / "missing").getChildFile("file"), "x"));
    EXPECT_FALSE(replaceFileContent(juce::File(), "x"));
    // The absence of "missing" shows that the refused write did not create the parent folder
    // either.
    EXPECT_EQ(namesIn(temp.folder), juce::StringArray({"empty", "folder", "song.txt"})) << "no temporary file left";
}

TEST(FileContent, ReadsUpToTheLimit)
{
    tavrotest::TempFolder temp;
    const auto file = temp / "data";
    ASSERT_TRUE(file.replaceWithText("0123456789"));
    // The limit is inclusive: ten bytes are read with a limit of 10 and refused with 9.
    const auto exact = readFileBytes(file, 10);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->toString(), "0123456789");
    EXPECT_FALSE(readFileBytes(file, 9));
    EXPECT_FALSE(readFileBytes(temp / "missing", 100));
    EXPECT_FALSE(readFileBytes(temp.folder, 1 << 20)) << "a folder is not a file";
}

// Every kind of refusal says what it was, and a regular file of any size up
// to the limit reads whole (a link only when links are followed).
TEST(FileContent, ReadsSayWhyTheyGaveNothing)
{
    tavrotest::TempFolder temp;
    ASSERT_TRUE((temp / "ten").replaceWithText("0123456789"));
    ASSERT_TRUE((temp / "empty").create());
    // Nobody ever writes to this pipe, so a reader that opened it in the ordinary blocking way
    // would hang the test.
    ASSERT_EQ(::mkfifo((temp / "pipe").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ(::symlink((temp / "ten").getFullPathName().toRawUTF8(), (temp / "link").getFullPathName().toRawUTF8()),
              0);
    // The relative target is looked up in the link's own folder, where no such name exists.
    ASSERT_EQ(::symlink("nowhere", (temp / "dangling").getFullPathName().toRawUTF8()), 0);

    // The path below "ten" treats a regular file as a folder. The system reports that with a
    // different error than an absent name, yet both must come out as missing.
    const struct
    {
        juce::File file;
        std::size_t limit;
        FileLinks links;
        FileReadFailure failure;
        std::size_t size;
    } cases[] = {
        {temp / "ten", 10, FileLinks::refuse, FileReadFailure::none, 10},
        {temp / "ten", 9, FileLinks::refuse, FileReadFailure::tooLarge, 0},
        {temp / "empty", 10, FileLinks::refuse, FileReadFailure::none, 0},
        {temp / "missing", 10, FileLinks::refuse, FileReadFailure::missing, 0},
        {(temp / "ten").getChildFile("below"), 10, FileLinks::refuse, FileReadFailure::missing, 0},
        {temp / "pipe", 10, FileLinks::refuse, FileReadFailure::notAFile, 0},
        {temp.folder, 10, FileLinks::refuse, FileReadFailure::notAFile, 0},
        {juce::File("/dev/zero"), 10, FileLinks::refuse, FileReadFailure::notAFile, 0},
        {temp / "link", 10, FileLinks::refuse, FileReadFailure::link, 0},
        {temp / "link", 10, FileLinks::follow, FileReadFailure::none, 10},
        {temp / "dangling", 10, FileLinks::follow, FileReadFailure::missing, 0},
    };
    for (const auto& c : cases)
    {
        const auto read = readWholeFile(c.file, c.limit, c.links);
        EXPECT_EQ(read.failure, c.failure) << c.file.getFullPathName();
        // An empty file still yields bytes, of size 0, so having no bytes always means a refusal
        // here.
        EXPECT_EQ(read.bytes.has_value(), c.failure == FileReadFailure::none) << c.file.getFullPathName();
        if (read.bytes)
        {
            EXPECT_EQ(read.bytes->getSize(), c.size) << c.file.getFullPathName();
        }
    }
}

// A file that another program is still writing is either refused as one
// that changed while it was read, or read as what it held at that moment:
// a true beginning of the finished file, never bytes it did not hold.
TEST(FileContent, AFileGrowingWhileReadIsRefusedOrReadAsItStood)
{
    tavrotest::TempFolder temp;
    const auto file = temp / "growing";
    // 8388608 bytes, which the writer delivers as 2048 chunks of 4096.
    constexpr std::size_t total = 8 << 20;
    // The expected byte follows from its position alone, so any prefix can be checked without a
    // copy. The pattern repeats every 251 bytes, which does not divide 4096, so a chunk read at
    // the wrong place would not match.
    const auto byteAt = [](std::size_t i) { return static_cast<char>((i * 7) % 251); };
    // Created before the thread starts, so the reader cannot find the file missing and "changed"
    // is the only refusal to expect.
    ASSERT_TRUE(file.create());
    std::thread writer([&] {
        juce::FileOutputStream out(file);
        std::vector<char> chunk(4096);
        for (std::size_t written = 0; written < total; written += chunk.size())
        {
            for (std::size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = byteAt(written + i);
            out.write(chunk.data(), chunk.size());
            // Pushes each chunk out of the stream's buffer, so the file grows in many small steps
            // while it is being read.
            out.flush();
        }
    });
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // The limit equals the finished size, so the file never becomes too large at any stage.
        const auto read = readWholeFile(file, total);
        if (!read.bytes)
        {
            EXPECT_EQ(read.failure, FileReadFailure::changed);
            continue;
        }
        const auto* bytes = static_cast<const char*>(read.bytes->getData());
        // Mismatches are counted and reported once; a check per byte could print millions of
        // failures.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < read.bytes->getSize(); ++i)
            wrong += bytes[i] != byteAt(i) ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << "of " << read.bytes->getSize();
    }
    // The loop above uses only checks that do not leave the test, because returning with the
    // thread unjoined would end the whole program. After the join the file is complete, so this
    // last read has to succeed.
    writer.join();
    const auto finished = readWholeFile(file, total);
    ASSERT_TRUE(finished.bytes);
    EXPECT_EQ(finished.bytes->getSize(), total);
}

TEST(FileContent, RandomNamesDiffer)
{
    std::set<juce::String> names;
    for (int i = 0; i < 64; ++i)
    {
        const auto name = randomHex64();
        // A length of 1 to 16 is accepted, so a name may come without leading zeros.
        EXPECT_TRUE(name.isNotEmpty() && name.length() <= 16 && name.containsOnly("0123456789abcdef")) << name;
        names.insert(name);
    }
    // The set drops duplicates, so a single repeated name would leave fewer than 64.
    EXPECT_EQ(names.size(), 64u);
}
