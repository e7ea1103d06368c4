/*
 * Drives KitLibrary's export and import commands through a scripted dialog, so no real file
 * chooser opens. The library and the test share one DialogLog: a command leaves its request there,
 * the test inspects it, then answers or cancels. That runs the completion, which appends a result
 * to the rig's list, so the checks can follow on the next line. The last tests pass imported files
 * to the real kitImport on a processor, and destroy the library while its dialog is still open.
 */
#include "library/ScriptedDialogs.h"
#include "processor/StateFixture.h"
#include "support/TempFolder.h"
#include "support/TemporaryHome.h"

#include "library/KitFiles.h"
#include "library/KitFolder.h"
#include "library/KitLibrary.h"
#include "library/LastFolder.h"
#include "library/PresetDocument.h"

#include <gtest/gtest.h>

using namespace marrow;
using namespace librarytest;

namespace
{
struct LibraryRig
{
    // Declared first, so the temporary home exists before the library is built and outlives it.
    tavrotest::TemporaryHome home;
    std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
    // The library owns the dialogs, but the log is shared, so a test can still answer after the
    // library is destroyed.
    std::unique_ptr<KitLibrary> library = std::make_unique<KitLibrary>(std::make_unique<ScriptedDialogs>(log));
    std::vector<KitCommandResult> results;

    KitLibrary::Completion record()
    {
        // Captures the rig by address: the rig must stay in place for as long as a completion can
        // run.
        return [this](const KitCommandResult& result) { results.push_back(result); };
    }

    // The placeholder keeps "no completion ran" apart from a cancelled dialog, which completes
    // with an empty message.
    juce::String lastMessage() const { return results.empty() ? "<none>" : results.back().message; }
};

const KitValues someValues{{"bd_c_tune", 12}, {"volume", 90}};
} // namespace

TEST(KitLibrary, ExportProposesTheKitNameAndWritesTheText)
{
    // Pairs of kit name and proposed file name. A name with nothing usable in it, empty or only
    // dots, falls back to "Kit"; the slash in the third becomes a dash.
    const std::pair<const char*, const char*> proposals[] = {
        {"Deep Room", "Deep Room.kit"}, {"", "Kit.kit"}, {" .. / ", "-.kit"}, {"..", "Kit.kit"}};
    LibraryRig r;
    for (const auto& [name, proposed] : proposals)
    {
        r.library->exportKit(name, "{}", r.record());
        ASSERT_TRUE(r.log->isOpen());
        EXPECT_EQ(r.log->last().title, "Export kit");
        EXPECT_EQ(r.log->last().wildcard, "*.kit");
        EXPECT_TRUE(r.log->last().save);
        EXPECT_EQ(r.log->last().initial, lastFolder().getChildFile(proposed)) << name;
        r.log->cancel();
        EXPECT_EQ(r.lastMessage(), "");
    }

    const auto text = writeKitText("Deep Room", someValues);
    const auto target = r.home.path().getChildFile("shared");
    ASSERT_TRUE(target.createDirectory());
    r.library->exportKit("Deep Room", text, r.record());
    // Chosen without an extension; the export adds ".kit" itself.
    r.log->answer(target.getChildFile("For a friend"));
    EXPECT_EQ(r.lastMessage(), "Exported");
    const auto written = target.getChildFile("For a friend.kit");
    EXPECT_EQ(written.loadFileAsString(), text);
    EXPECT_FALSE(written.loadFileAsString().contains("\r")) << "LF line breaks";
    EXPECT_EQ(lastFolder(), target);

    r.library->exportKit("Deep Room", text, r.record());
    // The parent folder doesn't exist and the export doesn't create it, so the write fails.
    r.log->answer(target.getChildFile("missing").getChildFile("x.kit"));
    EXPECT_EQ(r.lastMessage(), "Can't write the file");
}

TEST(KitLibrary, ImportHandsTheFileToTheHandler)
{
    LibraryRig r;
    const auto file = r.home.path().getChildFile("Night Drive.kit");
    ASSERT_TRUE(file.replaceWithText("some text"));
    juce::String seenText, seenName;
    // Its result must reach the completion unchanged, reload flag included.
    const auto handler = [&](const juce::String& text, const juce::String& baseName) {
        seenText = text;
        seenName = baseName;
        return KitCommandResult{"handled", true};
    };

    r.library->importKit(handler, r.record());
    EXPECT_EQ(r.log->last().title, "Import kit");
    EXPECT_EQ(r.log->last().wildcard, "*.kit;*.tavrokit;*.tavropreset");
    EXPECT_FALSE(r.log->last().save);
    EXPECT_EQ(r.log->last().initial, lastFolder());
    r.log->answer(file);
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(r.results[0].message, "handled");
    EXPECT_TRUE(r.results[0].reload);
    EXPECT_EQ(seenText, "some text");
    EXPECT_EQ(seenName, "Night Drive");
    EXPECT_EQ(lastFolder(), r.home.path());

    // A marker that survives only if neither refused file reaches the handler.
    seenText = "untouched";
    const auto large = r.home.path().getChildFile("large.kit");
    // 1048577 bytes, one more than 1 MiB.
    ASSERT_TRUE(large.replaceWithText(juce::String::repeatedString(" ", 1024 * 1024 + 1)));
    for (const auto& chosen : {large, r.home.path().getChildFile("gone.kit")})
    {
        r.library->importKit(handler, r.record());
        r.log->answer(chosen);
        EXPECT_EQ(r.lastMessage(), "Can't read the file");
        EXPECT_FALSE(r.results.back().reload);
    }
    EXPECT_EQ(seenText, "untouched");

    const auto binary = r.home.path().getChildFile("binary.kit");
    // The length is passed because the third byte is zero and would end a C string early.
    ASSERT_TRUE(binary.replaceWithData("\xff\xfe\x00{", 4));
    r.library->importKit(handler, r.record());
    r.log->answer(binary);
    EXPECT_EQ(seenText, "") << "bytes that are not text reach the handler as no text";

    r.library->importKit(handler, r.record());
    r.log->cancel();
    EXPECT_EQ(r.lastMessage(), "");
}

TEST(KitLibrary, ImportsThroughTheKitImport)
{
    LibraryRig r;
    tavrotest::TempFolder kits;
    proctest::ProcessorRig rig;
    // Imported kits are saved into this temporary folder, which the listing below reads.
    useKitFolder(*rig, kits.folder);
    const auto handler = [&rig](const juce::String& text, const juce::String& baseName) {
        return kitImport(*rig, text, baseName);
    };

    const auto kitFile = r.home.path().getChildFile("Acid.kit");
    ASSERT_TRUE(kitFile.replaceWithText(writeKitText("", someValues)));
    r.library->importKit(handler, r.record());
    r.log->answer(kitFile);
    EXPECT_EQ(r.lastMessage(), "Imported Acid") << "named after the file when the kit has no name";
    EXPECT_TRUE(r.results.back().reload);
    // The 12 comes from someValues, so the file's values were applied to the processor.
    EXPECT_EQ(statetest::plainValue(*rig, "bd_c_tune"), 12.0f);

    const auto preset = r.home.path().getChildFile("Song.tavropreset");
    ASSERT_TRUE(preset.replaceWithText(writePresetDocument(*rig)));
    r.library->importKit(handler, r.record());
    r.log->answer(preset);
    EXPECT_EQ(r.lastMessage(), "Imported Song");
    EXPECT_EQ(listKits(kits.folder), juce::StringArray({"Acid", "Song"}));

    const auto foreign = r.home.path().getChildFile("Other.kit");
    // The format matches and only the product differs, so the refusal can name that product.
    ASSERT_TRUE(foreign.replaceWithText("{\"format\": \"marrow-kit\", \"product\": \"Other\", \"params\": {}}"));
    r.library->importKit(handler, r.record());
    r.log->answer(foreign);
    EXPECT_EQ(r.lastMessage(), "A Other kit, not Tavro");
    EXPECT_FALSE(r.results.back().reload);
}

TEST(KitLibrary, NoAnswerAfterTheLibraryIsGone)
{
    LibraryRig r;
    const auto target = r.home.path().getChildFile("late.kit");
    r.library->exportKit("Late", "{}", r.record());
    // Destroys the library while its dialog is still waiting for an answer.
    r.library.reset();
    EXPECT_TRUE(r.log->closed);
    // A late answer must neither run the completion nor write the file.
    r.log->answer(target);
    EXPECT_TRUE(r.results.empty());
    EXPECT_FALSE(target.exists());
}
