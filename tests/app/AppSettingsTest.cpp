/*
 * Checks where the application settings live, how a legacy file is taken over and what happens to
 * a file that cannot be read. The tests put real files into a temporary home, call the marrow
 * functions on them and then look at the disk again. The paths come from the same
 * applicationSettingsOptions that the functions are given, so both sides mean the same files.
 * Tests that loop over cases empty the config directory first, so that no case sees the files of
 * the one before.
 */
#include "app/AppSettings.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
class AppSettings : public ::testing::Test
{
protected:
    juce::File current() const { return marrow::applicationSettingsOptions("Tavro").getDefaultFile(); }
    juce::File legacy() const { return marrow::applicationSettingsOptions("Orvik").getDefaultFile(); }

    // An ASSERT in a helper leaves only the helper: a failed write marks the test as failed, but
    // the test itself goes on. The directory is created each time because the loops delete it
    // together with its files.
    static void write(const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(text));
    }

    // GoogleTest builds a new fixture for each test, so each one starts with its own home, set up
    // before the test body asks for a path.
    tavrotest::TemporaryHome home;
};

// The two texts differ only in windowX, 40 here and 90 below, so the content of a file tells which
// of them it came from.
const char* const legacyText =
    R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="windowX" val="40"/></PROPERTIES>)";
const char* const currentText =
    R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="windowX" val="90"/></PROPERTIES>)";
} // namespace

TEST_F(AppSettings, BothFilesLiveSideBySideInTheUsersConfig)
{
    EXPECT_EQ(current(), home.config().getChildFile("Tavro.settings"));
    EXPECT_EQ(legacy(), home.config().getChildFile("Orvik.settings"));

    const auto options = marrow::applicationSettingsOptions("Tavro");
    EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_TRUE(options.doNotSave) << "Tavro writes it, never JUCE";
    // For JUCE a negative delay means no saving by itself after a change; 0 would save at each
    // change.
    EXPECT_LT(options.millisecondsBeforeSaving, 0);
    EXPECT_FALSE(options.ignoreCaseOfKeyNames);
    EXPECT_FALSE(options.commonToAllUsers);
}

TEST_F(AppSettings, TheLegacyFileIsCopiedOnlyWhenTheNewOneIsMissing)
{
    // The first two flags say which files exist before the call, copied is the result expected
    // from it, and currentAfter is the text the new file must then hold.
    struct Case
    {
        const char* name;
        bool legacyExists, currentExists;
        bool copied;
        const char* currentAfter; // nullptr: absent
    };
    const Case cases[] = {
        {"only the legacy file", true, false, true, legacyText},
        {"both files", true, true, false, currentText},
        {"only the new file", false, true, false, currentText},
        {"neither", false, false, false, nullptr},
    };
    for (const auto& c : cases)
    {
        // Both files lie in this directory, so this removes the legacy file as well as the copy
        // made by the case before.
        home.config().deleteRecursively();
        if (c.legacyExists)
            write(legacy(), legacyText);
        if (c.currentExists)
            write(current(), currentText);

        const auto copied = marrow::copyLegacySettings(marrow::applicationSettingsOptions("Tavro"),
                                                       marrow::applicationSettingsOptions("Orvik"));
        EXPECT_EQ(copied, c.copied) << c.name;
        // The mode is checked only where copyLegacySettings made the file; in the other cases it
        // comes from the write helper and says nothing about the copy.
        if (c.copied)
        {
            struct stat status
            {};
            ASSERT_EQ(::stat(current().getFullPathName().toRawUTF8(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0600u) << c.name << ": the copy is the user's alone";
        }
        if (c.currentAfter != nullptr)
        {
            EXPECT_EQ(current().loadFileAsString(), c.currentAfter) << c.name;
        }
        else
        {
            EXPECT_FALSE(current().exists()) << c.name;
        }
        EXPECT_EQ(legacy().existsAsFile(), c.legacyExists) << c.name << ": the legacy file stays";
    }
}

TEST_F(AppSettings, TheCopiedFileIsWhatTheHostReads)
{
    write(legacy(), legacyText);
    marrow::copyLegacySettings(marrow::applicationSettingsOptions("Tavro"),
                               marrow::applicationSettingsOptions("Orvik"));

    // Reads the copy through JUCE's own properties classes instead of comparing text. The default
    // of -100 would come back if the file or the value were missing, so 40 can only come from the
    // legacy file.
    juce::ApplicationProperties properties;
    properties.setStorageParameters(marrow::applicationSettingsOptions("Tavro"));
    EXPECT_EQ(properties.getUserSettings()->getIntValue("windowX", -100), 40);
}

TEST_F(AppSettings, AFileThatCannotBeReadSafelyIsSetAside)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool setAside;
    };
    // This XML is stored escaped inside an attribute, so the file around it is only two levels
    // deep. A check of the file's own nesting alone would let it pass; the value has to be looked
    // at too.
    const juce::String deepSetup = "<DEVICESETUP>" + juce::String::repeatedString("<a>", 3000)
                                   + juce::String::repeatedString("</a>", 3000) + "</DEVICESETUP>";
    const Case cases[] = {
        {"a good file", currentText, false},
        {"nested too deeply",
         "<PROPERTIES>" + juce::String::repeatedString("<x>", 20000) + juce::String::repeatedString("</x>", 20000)
             + "</PROPERTIES>",
         true},
        {"an XML value nested too deeply",
         "<PROPERTIES><VALUE name=\"audioSetup\" val=\"" + deepSetup.replace("<", "&lt;").replace(">", "&gt;")
             + "\"/></PROPERTIES>",
         true},
        {"larger than 4 MiB",
         "<PROPERTIES><VALUE name=\"filterState\" val=\"" + juce::String::repeatedString("A", 5 * 1024 * 1024)
             + "\"/></PROPERTIES>",
         true},
        {"not XML", "garbage", true},
    };
    for (const auto& c : cases)
    {
        // Also removes the .damaged file of the case before, which would otherwise still be there
        // when the next case checks for it.
        home.config().deleteRecursively();
        write(current(), c.text);
        EXPECT_EQ(marrow::setAsideUnreadableSettings(current()), c.setAside) << c.name;
        EXPECT_EQ(current().existsAsFile(), !c.setAside) << c.name;
        const auto aside = current().getSiblingFile("Tavro.settings.damaged");
        EXPECT_EQ(aside.existsAsFile(), c.setAside) << c.name;
        if (c.setAside)
        {
            // Compares the byte count with that of the text written above, so a file cut short
            // while being set aside would show.
            EXPECT_EQ(aside.getSize(), c.text.getNumBytesAsUTF8()) << c.name << ": nothing is lost";
        }
    }
    // Here even the directory is gone, and the answer is still false: there is nothing to set
    // aside.
    home.config().deleteRecursively();
    EXPECT_FALSE(marrow::setAsideUnreadableSettings(current())) << "a missing file is fine";
}
