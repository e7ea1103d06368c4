/*
 * Exports a pattern or a song to a MIDI file for dragging and checks the file's name, bytes and
 * place, and how long its folder lives. Tests that go through ProcessorRig compare the file byte
 * for byte with what writePatternMidi or writeSongMidi makes from the processor's own export
 * snapshot. The failure test drives DragFolder directly, puts obstacles in its way and expects an
 * empty juce::File back. Cleanup happens in destructors, so it is checked after an inner scope
 * ends.
 */
#include "processor/StateFixture.h"
#include "support/TempFolder.h"

#include "catalogue/InstrumentTable.h"
#include "processor/DragFolder.h"
#include "processor/PatternMidi.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

using namespace marrow;

namespace
{
// Uses lstat, so a symbolic link is described itself and not its target. The mask keeps the
// permission bits with setuid, setgid and sticky; a file that cannot be examined gives -1, which
// equals no mode.
int modeOf(const juce::File& file)
{
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat status
    {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

// A failed read is not reported: the block stays empty, and the comparison with real MIDI bytes
// fails instead.
juce::MemoryBlock contentOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}
} // namespace

TEST(DragMidi, WritesThePatternIntoAPrivateFolderThatGoesWithTheProcessor)
{
    tavrotest::TempFolder temp;
    const char* previous = std::getenv("TMPDIR");
    // Copied, because setenv may invalidate the pointer getenv returned; afterwards that pointer
    // is only tested for null.
    const std::string previousValue = previous != nullptr ? previous : "";
    ::setenv("TMPDIR", temp.folder.getFullPathName().toRawUTF8(), 1);

    juce::File file, folder;
    {
        proctest::ProcessorRig rig;
        rig->editPattern([](Pattern& pattern) { pattern.steps[0] = 0x0F0F; });
        statetest::setPlain(*rig, "note_map", 0);
        // The first write settles the folder, so TMPDIR must still point at temp here. It is
        // restored before the first ASSERT, which could leave the test early.
        file = rig->writeDragMidi();
        if (previous != nullptr)
            ::setenv("TMPDIR", previousValue.c_str(), 1);
        else
            ::unsetenv("TMPDIR");

        ASSERT_TRUE(file.existsAsFile());
        EXPECT_EQ(file.getFileName(), "Tavro pattern.mid");
        folder = file.getParentDirectory();
        EXPECT_EQ(folder.getParentDirectory(), temp.folder);
        EXPECT_TRUE(folder.getFileName().startsWith("Marrow Works Tavro "));
        EXPECT_TRUE(
            folder.getFileName().fromFirstOccurrenceOf("Tavro ", false, false).containsOnly("0123456789abcdef"));
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(contentOf(file),
                  writePatternMidi(rig->patternForExport(), [](int index) { return noteForInstrument(index, false); }));

        // Later drags reuse the folder and replace the file, under the map of the moment.
        statetest::setPlain(*rig, "note_map", 1);
        // TMPDIR has its old value again, so getting the same path shows that the folder is kept
        // and not chosen anew.
        EXPECT_EQ(rig->writeDragMidi(), file);
        EXPECT_EQ(contentOf(file),
                  writePatternMidi(rig->patternForExport(), [](int index) { return noteForInstrument(index, true); }));
        EXPECT_EQ(folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 1);
    }
    EXPECT_FALSE(folder.exists()) << "the processor removes its drag folder";
}

TEST(DragMidi, TwoProcessorsUseTwoFolders)
{
    proctest::ProcessorRig first;
    proctest::ProcessorRig second;
    const auto a = first->writeDragMidi();
    const auto b = second->writeDragMidi();
    ASSERT_TRUE(a.existsAsFile());
    ASSERT_TRUE(b.existsAsFile());
    EXPECT_NE(a.getParentDirectory(), b.getParentDirectory());
}

TEST(DragMidi, FailuresGiveNoFile)
{
    tavrotest::TempFolder temp;
    const juce::MemoryBlock bytes("MThd", 4);

    // The temporary folder is a file.
    const auto plainFile = temp / "not-a-folder";
    ASSERT_TRUE(plainFile.replaceWithText("x"));
    {
        DragFolder drag(plainFile);
        EXPECT_EQ(drag.write("a.mid", bytes), juce::File());
    }
    EXPECT_TRUE(plainFile.existsAsFile());

    // Someone else's folder stands under the chosen name: it is not used, and
    // not removed either.
    {
        DragFolder drag(temp.folder);
        const auto taken = drag.path();
        ASSERT_EQ(::mkdir(taken.getFullPathName().toRawUTF8(), 0755), 0);
        EXPECT_EQ(drag.write("a.mid", bytes), juce::File());
        EXPECT_FALSE(taken.getChildFile("a.mid").exists());
    }
    EXPECT_EQ(temp.folder.findChildFiles(juce::File::findDirectories, false, "*").size(), 1);

    // A link in its place is not followed.
    {
        DragFolder drag(temp.folder);
        const auto target = temp / "elsewhere";
        ASSERT_TRUE(target.createDirectory());
        // The target gets the mode a real drag folder has, so its permissions cannot be what
        // causes the refusal.
        ASSERT_EQ(::chmod(target.getFullPathName().toRawUTF8(), 0700), 0);
        ASSERT_TRUE(target.createSymbolicLink(drag.path(), false));
        EXPECT_EQ(drag.write("a.mid", bytes), juce::File());
        EXPECT_FALSE(target.getChildFile("a.mid").exists());
    }

    // The folder is there, but a folder stands where the file would go.
    juce::File made;
    {
        DragFolder drag(temp.folder);
        made = drag.write("a.mid", bytes);
        ASSERT_TRUE(made.existsAsFile());
        ASSERT_TRUE(made.getSiblingFile("b.mid").createDirectory());
        // The folder already holds a.mid, so a failed write must leave that file as it was, and
        // the cleanup must cope with b.mid being a folder.
        EXPECT_EQ(drag.write("b.mid", bytes), juce::File());
        EXPECT_EQ(contentOf(made), bytes);
    }
    EXPECT_FALSE(made.getParentDirectory().exists());
}

// The pattern leaves as its whole cycle (lanes of 16 and 3 sixteenths: three
// bars), the song as one pass through its chain; an empty chain gives no
// file.
TEST(DragMidi, ThePatternsWholeCycleOrTheSong)
{
    proctest::ProcessorRig rig;
    rig->editPattern([](Pattern& pattern) {
        pattern.steps[0] = 1;
        pattern.steps[1] = 1;
        pattern.length[1] = 3;
    });
    const auto pattern = rig->writeDragMidi();
    const auto snapshot = rig->patternForExport();
    // Lanes of 16 and 3 sixteenths line up again after 48, their least common multiple, and 48 /
    // 16 gives 3 bars.
    ASSERT_EQ(defaultExportBars(snapshot), 3);
    // note_map is not set in this test, so false has to match its default.
    const PatternNoteMap notes = [](int index) { return noteForInstrument(index, false); };
    EXPECT_EQ(contentOf(pattern), writePatternMidi(snapshot, notes, 3));

    EXPECT_EQ(rig->writeDragMidi(OrvikProcessor::DragWhat::song), juce::File()) << "no chain yet";
    rig->editSong([](Song& song) {
        song.count = 2;
        song.entries[0] = {0, 2};
        song.entries[1] = {3, 1};
    });
    const auto song = rig->writeDragMidi(OrvikProcessor::DragWhat::song);
    ASSERT_TRUE(song.existsAsFile());
    EXPECT_EQ(song.getFileName(), "Tavro song.mid");
    EXPECT_EQ(contentOf(song), writeSongMidi(rig->songForExport(), notes));
    EXPECT_EQ(song.getParentDirectory(), pattern.getParentDirectory());
}
