/*
 * Drives saving and loading of the processor's state through file dialogs that never appear on
 * screen. The fixture gives the code under test a Dialogs object that logs each request and parks
 * its callback in a fixture member; answer() then plays the user's choice by calling that
 * callback. Warnings are collected as "title: text", so a test can demand exactly one or none.
 * Each answer needs a save or load request before it, and the effects are checked directly
 * afterwards.
 */
#include "app/StateFiles.h"

#include "processor/OrvikProcessor.h"
#include "support/TempFolder.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// File dialogs answered by the test. Like the real ones, a new request
// replaces the open one and a destroyed object answers nothing.
struct Dialogs final : marrow::FileDialogs
{
    struct Request
    {
        bool save;
        juce::String title;
        juce::File start;
        juce::String wildcard;
    };

    // Both references point into the fixture, so a test still sees the log and the parked callback
    // after ownership of this object has passed on.
    explicit Dialogs(std::vector<Request>& log, Chosen& pending) : log(log), pending(pending) {}
    ~Dialogs() override { pending = nullptr; }

    void chooseFileToSave(const juce::String& title, const juce::File& start, const juce::String& wildcard,
                          Chosen chosen) override
    {
        log.push_back({true, title, start, wildcard});
        pending = std::move(chosen);
    }
    void chooseFileToOpen(const juce::String& title, const juce::File& start, const juce::String& wildcard,
                          Chosen chosen) override
    {
        log.push_back({false, title, start, wildcard});
        pending = std::move(chosen);
    }
    void close() override { pending = nullptr; }

    std::vector<Request>& log;
    Chosen& pending;
};

// Members are built in the order declared and destroyed in reverse, and several of them depend on
// that order.
class StateFiles : public ::testing::Test
{
protected:
    StateFiles()
        : files(std::make_unique<Dialogs>(requests, pending),
                [this](const juce::String& title, const juce::String& text) { warnings.add(title + ": " + text); })
    {}

    // The callback is taken out of pending before it runs, so a request it made itself would not
    // be wiped afterwards, and a second answer without a new request fails the check. That ASSERT
    // leaves only this helper, not the calling test.
    void answer(const juce::File& file)
    {
        ASSERT_TRUE(pending) << "no dialog is open";
        std::exchange(pending, nullptr)(file);
    }

    // Takes the block as a host would get it, so comparing two snapshots covers the whole saved
    // state and not just the tempo.
    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        return block;
    }

    void changeTempo(double bpm)
    {
        processor.editSettings([bpm](marrow::SequencerSettings& settings) { settings.bpm = bpm; });
    }

    // Comes first so that the temporary home is in place before the processor is built and until
    // after it is destroyed.
    tavrotest::TemporaryHome home;
    tavrotest::TempFolder folder;
    marrow::OrvikProcessor processor{marrow::loadEmbeddedSampleSet()};
    juce::PropertySet settings;
    std::vector<Dialogs::Request> requests;
    marrow::FileDialogs::Chosen pending;
    juce::StringArray warnings;
    // Must stay last. It is destroyed first, and the Dialogs object it owns then writes to
    // pending; the constructor also hands that object references to requests and pending, which
    // have to exist by then.
    marrow::StateFiles files;
};
} // namespace

TEST_F(StateFiles, SaveWritesTheStateBlockAndTheNextDialogStartsThere)
{
    files.save(processor, &settings);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].save);
    EXPECT_EQ(requests[0].title, "Save current state");
    // No file has been remembered yet, so the dialog starts in the documents folder.
    EXPECT_EQ(requests[0].start, juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
    EXPECT_EQ(requests[0].wildcard, "");

    const auto target = folder / "groove";
    // The old text makes the target an existing file, so the save has to replace content and not
    // merely create it.
    ASSERT_TRUE(target.replaceWithText("an older, longer file that the state replaces as a whole"));
    // The tempo changes while the dialog is open, so the comparison below shows that the state is
    // taken when the file is chosen, not when the dialog is requested.
    changeTempo(97.0);
    answer(target);

    juce::MemoryBlock written;
    ASSERT_TRUE(target.loadFileAsData(written));
    EXPECT_EQ(written, state()) << "byte for byte";
    EXPECT_EQ(settings.getValue("lastStateFile"), target.getFullPathName());
    EXPECT_EQ(warnings, juce::StringArray());
    EXPECT_EQ(folder.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1)
        << "no temporary file is left";

    // This save is never answered; the load request after it replaces its callback. Together with
    // the first save that makes three logged requests.
    files.save(processor, &settings);
    files.load(processor, &settings);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].start, target);
    EXPECT_FALSE(requests[2].save);
    EXPECT_EQ(requests[2].title, "Load a saved state");
    EXPECT_EQ(requests[2].start, target);
    EXPECT_EQ(requests[2].wildcard, "");
}

TEST_F(StateFiles, CancellingChangesNothing)
{
    settings.setValue("lastStateFile", (folder / "before").getFullPathName());
    files.save(processor, &settings);
    // An empty File is how a dialog reports that the user cancelled.
    answer({});
    files.load(processor, &settings);
    const auto before = state();
    answer({});

    EXPECT_EQ(settings.getValue("lastStateFile"), (folder / "before").getFullPathName());
    // Zero entries also shows that the remembered file "before", which never existed, was not
    // created.
    EXPECT_EQ(folder.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(warnings, juce::StringArray());
}

TEST_F(StateFiles, AFileThatCannotBeWrittenIsReportedAndLeftAlone)
{
    (folder / "a folder").createDirectory();
    // Two different ways to fail: the parent folder does not exist, or the target itself is a
    // folder.
    const juce::File targets[] = {(folder / "missing folder").getChildFile("state"), folder / "a folder"};
    for (const auto& target : targets)
    {
        warnings.clear();
        files.save(processor, &settings);
        answer(target);
        EXPECT_EQ(warnings, juce::StringArray("Error whilst saving: Couldn't write to the specified file!"))
            << target.getFullPathName();
    }
    EXPECT_TRUE((folder / "a folder").isDirectory());
    // The one entry is "a folder" itself, so neither a temporary file nor the missing parent was
    // created.
    EXPECT_EQ(folder.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << "nothing was left over";
}

TEST_F(StateFiles, LoadingASavedStateAppliesIt)
{
    const auto saved = folder / "groove";
    changeTempo(133.0);
    const auto block = state();
    ASSERT_TRUE(saved.replaceWithData(block.getData(), block.getSize()));
    // Moves the tempo away from the saved one, so 133 after the load can only have come from the
    // file.
    changeTempo(90.0);

    files.load(processor, &settings);
    answer(saved);

    EXPECT_DOUBLE_EQ(processor.settingsCopy().bpm, 133.0);
    EXPECT_EQ(settings.getValue("lastStateFile"), saved.getFullPathName());
    EXPECT_EQ(warnings, juce::StringArray());
}

TEST_F(StateFiles, ADamagedOrForeignFileIsRefusedAndChangesNothing)
{
    // The good block holds 133 while the processor runs at 90, so a damaged file applied even in
    // part could show up as a changed tempo.
    changeTempo(133.0);
    const auto good = state();
    changeTempo(90.0);

    const juce::String damaged = "Error whilst loading: This file is not a saved Tavro state, or it is damaged. "
                                 "Nothing was changed.";
    const juce::String unreadable = "Error whilst loading: Couldn't read from the specified file!";
    juce::MemoryBlock foreignState;
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("OtherState"), foreignState);
    const auto oversize = folder / "oversize";
    ASSERT_TRUE(oversize.replaceWithText("x"));
    // Growing the one-byte file with truncate puts it one byte over the limit without writing all
    // that data.
    ASSERT_EQ(::truncate(oversize.getFullPathName().toRawUTF8(), static_cast<off_t>(marrow::maximumStateFileBytes + 1)),
              0);

    struct Case
    {
        const char* name;
        juce::MemoryBlock content; // written to the file unless the file is given
        // An empty File means that the loop creates a file named after the case and fills it with
        // content.
        juce::File file;
        juce::String warning;
    };
    const Case cases[] = {
        {"cut short", juce::MemoryBlock(good.getData(), good.getSize() / 2), {}, damaged},
        {"another program's state", foreignState, {}, damaged},
        {"a text file", juce::MemoryBlock("hello\n", 6), {}, damaged},
        {"empty", juce::MemoryBlock(), {}, damaged},
        {"larger than any state", {}, oversize, damaged},
        {"gone", {}, folder / "gone", unreadable},
        {"a folder", {}, folder.folder, unreadable},
    };
    for (const auto& c : cases)
    {
        auto file = c.file;
        if (file == juce::File())
        {
            file = folder / c.name;
            // (JUCE deletes a file it is to fill with nothing.)
            ASSERT_TRUE(c.content.isEmpty() ? file.create().wasOk()
                                            : file.replaceWithData(c.content.getData(), c.content.getSize()));
        }
        warnings.clear();
        // Taken afresh for each case, so a change is blamed on the file that caused it.
        const auto before = state();
        files.load(processor, &settings);
        answer(file);
        EXPECT_EQ(warnings, juce::StringArray(c.warning)) << c.name;
        EXPECT_EQ(state(), before) << c.name;
        EXPECT_DOUBLE_EQ(processor.settingsCopy().bpm, 90.0) << c.name;
    }
}

TEST_F(StateFiles, WithoutSettingsTheDialogsStillWork)
{
    files.save(processor, nullptr);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].start, juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
    const auto target = folder / "state";
    answer(target);
    EXPECT_TRUE(target.existsAsFile());

    changeTempo(90.0);
    files.load(processor, nullptr);
    answer(target);
    // The file holds the tempo of a newly built processor, so this check relies on that default
    // being something other than 90.
    EXPECT_NE(processor.settingsCopy().bpm, 90.0);
}
