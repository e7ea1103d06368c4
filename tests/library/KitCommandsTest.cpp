/*
 * Runs the kit commands (save, save as, load, delete and import) against a whole processor whose
 * kit folder is a temporary one. Each test checks the message a command returns and then what it
 * did to the processor's current kit and to the files on disk. For commands that must fail, a
 * fingerprint of the processor is taken just before and compared afterwards, so a partly applied
 * change shows up.
 */
#include "processor/StateFixture.h"
#include "support/TempFolder.h"

#include "library/KitCommands.h"
#include "library/KitFiles.h"
#include "library/KitFolder.h"

#include <gtest/gtest.h>

using namespace marrow;
using namespace statetest;

namespace
{
// Gives each test a processor with an empty kit folder of its own. Members are built in order and
// destroyed in reverse, so the folder exists before the processor and outlives it. The constructor
// body runs once both are ready and points the one at the other.
struct CommandRig
{
    CommandRig() { marrow::useKitFolder(*rig, kits.folder); }
    OrvikProcessor& processor() { return *rig; }
    tavrotest::TempFolder kits;
    proctest::ProcessorRig rig;
};

// Checks which kit the processor regards as current. The source code is "f" for a factory kit, "u"
// for a user kit, and empty once the current kit has been deleted.
void expectKit(OrvikProcessor& processor, const juce::String& source, const juce::String& name, bool hasReference)
{
    const auto kit = processor.kitState();
    EXPECT_EQ(marrow::kitSourceCode(kit.source), source);
    EXPECT_EQ(kit.name, name);
    EXPECT_EQ(kit.hasReference, hasReference);
}
} // namespace

TEST(KitCommands, SaveWritesOnlyANamedUserKit)
{
    CommandRig c;
    // A fresh rig stands on the factory kit Classic, so a plain save has no user file to write to.
    // It returns an empty message and leaves the folder empty.
    const auto result = kitSave(c.processor());
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(listKits(c.kits.folder).isEmpty()) << "a factory kit is never written";

    // In " ../ " the slash becomes a dash while the spaces and leading dots go, which leaves "-"
    // as a usable name. In "  .. " nothing is left, so the command asks for a name.
    EXPECT_EQ(kitSaveAs(c.processor(), " ../ ").message, "Saved -") << "what is left of the name is used";
    EXPECT_EQ(kitSaveAs(c.processor(), "  .. ").message, "Type a name");
    EXPECT_EQ(kitSaveAs(c.processor(), "My Kit").message, "Saved My Kit");
    expectKit(c.processor(), "u", "My Kit", true);
    EXPECT_EQ(stateXml(c.processor())->getStringAttribute("kitEdited"), "0");

    // Changing a parameter marks the kit as edited. Saving then writes to the current name and
    // clears the mark, and the value is read back from disk to prove that the file was rewritten.
    setPlain(c.processor(), "bd_c_tune", 5);
    EXPECT_EQ(stateXml(c.processor())->getStringAttribute("kitEdited"), "1");
    EXPECT_EQ(kitSave(c.processor()).message, "Saved My Kit");
    EXPECT_EQ(stateXml(c.processor())->getStringAttribute("kitEdited"), "0");
    KitValues values;
    ASSERT_TRUE(loadKit(c.kits.folder, "My Kit", values));
    EXPECT_EQ(values.at("bd_c_tune"), 5);

    // A name that differs only in case replaces the earlier kit, so the list holds "my kit" but no
    // longer "My Kit". The "-" is left from the save above.
    EXPECT_EQ(kitSaveAs(c.processor(), "my kit").message, "Saved my kit");
    EXPECT_EQ(listKits(c.kits.folder), juce::StringArray({"-", "my kit"}));
}

TEST(KitCommands, SaveFailsWhenTheFolderCannotBeMade)
{
    CommandRig c;
    // A folder can't be created below a plain file, so this makes the save fail at the disk and
    // not at the name.
    const auto file = c.kits / "plain-file";
    file.create();
    marrow::useKitFolder(*c.rig, file.getChildFile("Kits"));
    // Taken after the folder is switched, so the comparison covers only the failed command.
    const auto before = fingerprint(c.processor());
    EXPECT_EQ(kitSaveAs(c.processor(), "Anything").message, "Can't write the kit");
    EXPECT_EQ(fingerprint(c.processor()), before);
    expectKit(c.processor(), "f", "Classic", true);
}

TEST(KitCommands, DeletingTheCurrentKitLeavesCustom)
{
    CommandRig c;
    kitSaveAs(c.processor(), "Other");
    kitSaveAs(c.processor(), "Mine");
    // Kits are found ignoring case, and the message uses the spelling on disk. Deleting a kit that
    // isn't current leaves the current one alone.
    EXPECT_EQ(kitDelete(c.processor(), "other").message, "Deleted Other");
    expectKit(c.processor(), "u", "Mine", true);
    EXPECT_EQ(kitDelete(c.processor(), "MINE").message, "Deleted Mine");
    expectKit(c.processor(), "", "Custom", false);
    // There is no file left to take a spelling from, so the message repeats the name as it was
    // asked for.
    EXPECT_EQ(kitDelete(c.processor(), "Mine").message, "Can't delete Mine");
    EXPECT_TRUE(listKits(c.kits.folder).isEmpty());
}

TEST(KitCommands, LoadByFactoryAndUserName)
{
    CommandRig c;
    // Set away from the kit's reach on purpose: the value must still be 1 after the load, which
    // shows that loading a kit doesn't touch note_map.
    setPlain(c.processor(), "note_map", 1);
    auto result = kitLoad(c.processor(), marrow::kitSourceFromCode("f"), "Warehouse");
    EXPECT_EQ(result.message, "Loaded Warehouse");
    EXPECT_TRUE(result.reload);
    EXPECT_EQ(plainValue(c.processor(), "bd_c_tune"), 26.0f);
    EXPECT_EQ(plainValue(c.processor(), "note_map"), 1.0f);
    expectKit(c.processor(), "f", "Warehouse", true);

    // Written straight to disk so that the file can be incomplete and out of range. On loading,
    // 200 is clamped to 127 and the missing sd_c_tune becomes 64.
    KitValues partial{{"bd_c_tune", 200}, {"volume", 12}};
    ASSERT_EQ(saveKit(c.kits.folder, "Deep Room", partial), "Deep Room");
    result = kitLoad(c.processor(), marrow::kitSourceFromCode("u"), "deep room");
    EXPECT_EQ(result.message, "Loaded Deep Room");
    EXPECT_EQ(plainValue(c.processor(), "bd_c_tune"), 127.0f) << "completed and clamped";
    EXPECT_EQ(plainValue(c.processor(), "sd_c_tune"), 64.0f) << "missing values take their defaults";
    expectKit(c.processor(), "u", "Deep Room", true);
    // The kit counts as unedited although the processor's values differ from the file's, as
    // completing and clamping are part of the load.
    EXPECT_EQ(stateXml(c.processor())->getStringAttribute("kitEdited"), "0");
}

// The name labels the test and must be a valid GoogleTest name, so it has no spaces or
// punctuation. The other two fields are what is passed to the load command.
struct MissingKit
{
    const char* name;
    const char* source;
    const char* kit;
};

class LoadRefused : public ::testing::TestWithParam<MissingKit>
{};

TEST_P(LoadRefused, ChangesNothing)
{
    // Broken.kit is present but its params is a number, so it is refused on reading. The user sees
    // the same message as for a kit that doesn't exist.
    CommandRig c;
    (c.kits / "Broken.kit").replaceWithText("{\"format\":\"marrow-kit\",\"product\":\"Tavro\",\"params\":7}");
    makeDistinctive(c.processor());
    // Makes a user kit current and puts Current.kit on disk, so the "../Current" case also shows
    // that a path isn't cut down to its last part and matched.
    kitSaveAs(c.processor(), "Current");
    const auto before = fingerprint(c.processor());
    const auto result = kitLoad(c.processor(), marrow::kitSourceFromCode(GetParam().source), GetParam().kit);
    EXPECT_EQ(result.message, "Can't find " + juce::String(GetParam().kit));
    EXPECT_FALSE(result.reload);
    EXPECT_EQ(fingerprint(c.processor()), before);
    expectKit(c.processor(), "u", "Current", true);
}

// Factory names must match exactly, so "classic" is refused, whereas user kits are found ignoring
// case. The "x" case pairs a real factory name with a code that is neither "f" nor "u".
INSTANTIATE_TEST_SUITE_P(Kits, LoadRefused,
                         ::testing::Values(MissingKit{"FactoryLowerCase", "f", "classic"},
                                           MissingKit{"UserMissing", "u", "Nowhere"},
                                           MissingKit{"UserRefused", "u", "Broken"},
                                           MissingKit{"OtherSource", "x", "Classic"},
                                           MissingKit{"PathOutside", "u", "../Current"}),
                         [](const auto& item) { return std::string(item.param.name); });

TEST(KitCommands, ImportSavesUnderAFreeNameAndApplies)
{
    CommandRig c;
    // These two kits hold no values. They only occupy the names, so the import of "Acid 2" has to
    // move on to "Acid 3".
    saveKit(c.kits.folder, "Acid", {});
    saveKit(c.kits.folder, "Acid 2", {});
    const auto text = writeKitText("Acid 2", {{"bd_c_tune", 3}, {"volume", 99}});
    const auto result = kitImport(c.processor(), text, "file-name");
    EXPECT_EQ(result.message, "Imported Acid 3");
    EXPECT_TRUE(result.reload);
    EXPECT_EQ(plainValue(c.processor(), "bd_c_tune"), 3.0f);
    expectKit(c.processor(), "u", "Acid 3", true);
    KitValues saved;
    ASSERT_TRUE(loadKit(c.kits.folder, "Acid 3", saved));
    // The imported text has two values, but the saved file matches the processor's full set.
    EXPECT_EQ(saved, c.processor().currentKitValues()) << "the complete values are saved";

    // The name inside the text wins over the file name. The file name is used only when the text
    // gives none, as here.
    const auto unnamed = writeKitText("", {{"volume", 10}});
    EXPECT_EQ(kitImport(c.processor(), unnamed, "From File").message, "Imported From File");
}

TEST(KitCommands, RefusedImportChangesNothing)
{
    CommandRig c;
    makeDistinctive(c.processor());
    // One fingerprint serves the whole test, because none of the attempts below may change the
    // processor.
    const auto before = fingerprint(c.processor());
    const std::pair<juce::String, juce::String> refusals[] = {
        {"not a kit at all", "Not a kit file"},
        {R"({"format":"marrow-kit","product":"Other","params":{}})", "A Other kit, not Tavro"},
        {R"({"format":"marrow-kit","version":4,"product":"Tavro","params":{}})", "Made by a newer Tavro"},
        {R"(<MarrowWorks format="1" product="Tavro" kind="preset"><OrvikState version="8"/></MarrowWorks>)",
         "Damaged preset"}};
    for (const auto& [text, message] : refusals)
    {
        const auto result = kitImport(c.processor(), text, "file");
        EXPECT_EQ(result.message, message);
        EXPECT_FALSE(result.reload);
        EXPECT_EQ(fingerprint(c.processor()), before);
    }
    EXPECT_TRUE(listKits(c.kits.folder).isEmpty());

    marrow::useKitFolder(*c.rig, (c.kits / "file").getChildFile("Kits"));
    (c.kits / "file").create();
    // The text is valid this time, so only the write can fail. The values must not reach the
    // processor when the kit couldn't be saved.
    EXPECT_EQ(kitImport(c.processor(), writeKitText("Fine", {}), "file").message, "Can't write the kit");
    EXPECT_EQ(fingerprint(c.processor()), before);
}
