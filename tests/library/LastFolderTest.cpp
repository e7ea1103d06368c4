/*
 * Checks how the file dialogs' starting folder is remembered in a settings file and when it falls
 * back to a default below the documents folder. Most checks pass both paths in explicitly, so they
 * stay inside a temporary folder; the last one looks at the real settings location. A stored
 * folder counts when it is an absolute path that still exists, and otherwise the lookup gives the
 * fallback.
 */
#include "support/TempFolder.h"

#include "library/LastFolder.h"

#include <gtest/gtest.h>

using namespace marrow;
using tavrotest::TempFolder;

TEST(LastFolder, FallsBackToTheDocumentsFolderAndRemembersChoices)
{
    TempFolder temp;
    const auto settings = temp / "config/Marrow Works/Tavro/Files.settings";
    const auto documents = temp / "Documents";
    const auto fallback = documents.getChildFile("Marrow Works/Tavro");

    EXPECT_EQ(lastFolderIn(settings, documents), fallback);
    EXPECT_TRUE(fallback.isDirectory()) << "the default folder is created";
    EXPECT_FALSE(settings.exists()) << "nothing is written until a folder is set";

    const auto chosen = temp / "My Beats";
    chosen.createDirectory();
    setLastFolderIn(settings, chosen);
    ASSERT_TRUE(settings.existsAsFile());
    EXPECT_EQ(lastFolderIn(settings, documents), chosen);
    // Pins the stored key, which the handwritten settings in the next test depend on.
    EXPECT_TRUE(settings.loadFileAsString().contains("name=\"folder\""));

    // The settings file still names the deleted folder, so the lookup has to check the disk.
    chosen.deleteRecursively();
    EXPECT_EQ(lastFolderIn(settings, documents), fallback) << "a folder that is gone falls back";
}

TEST(LastFolder, DamagedSettingsFileFallsBackAndIsKeptAside)
{
    TempFolder temp;
    const auto settings = temp / "Files.settings";
    const auto documents = temp / "Documents";
    // Elements nested 100000 deep and never closed: not valid XML, and deep enough to strain a
    // parser that recurses per level.
    juce::String deep = "<PROPERTIES>";
    for (int i = 0; i < 100000; ++i)
        deep += "<VALUE>";
    settings.replaceWithText(deep);
    EXPECT_EQ(lastFolderIn(settings, documents), documents.getChildFile("Marrow Works/Tavro"));

    // Capturing starts before the write, since it is setting a folder that moves the damaged file
    // aside and reports it.
    testing::internal::CaptureStderr();
    setLastFolderIn(settings, temp.folder);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("it was kept as Files.settings.damaged"), std::string::npos);
    EXPECT_EQ(lastFolderIn(settings, documents), temp.folder);
    EXPECT_EQ((temp / "Files.settings.damaged").loadFileAsString(), deep) << "nothing of it is lost";

    // Well-formed this time, but a relative path is treated as no choice at all.
    settings.replaceWithText(R"(<PROPERTIES><VALUE name="folder" val="relative/path"/></PROPERTIES>)");
    EXPECT_EQ(lastFolderIn(settings, documents), documents.getChildFile("Marrow Works/Tavro"));
}

TEST(LastFolder, SettingsFileLivesInTheApplicationDataFolder)
{
    const auto file = fileDialogSettingsFile();
    EXPECT_EQ(file.getFileName(), "Files.settings");
    EXPECT_EQ(file.getParentDirectory().getFileName(), "Tavro");
    EXPECT_EQ(file.getParentDirectory().getParentDirectory().getFileName(), "Marrow Works");
    EXPECT_EQ(file.getParentDirectory().getParentDirectory().getParentDirectory(),
              juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory));
}
