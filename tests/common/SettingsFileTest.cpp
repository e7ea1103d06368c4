/*
 * Tests the reading, changing and saving of JUCE properties files, using real files in temporary
 * folders. isSettingsFileSafeToOpen judges what is on disk, and openSettingsToRead gives null for
 * what that check refuses. openSettingsToChange instead moves a refused file aside and starts
 * empty, or gives null if the move fails. saveSettingsFile writes the result and reports failure
 * in its return value and in a log. All four take the same byte limit, so that a saved file can be
 * opened again.
 */
#include "support/TempFolder.h"

#include "common/SettingsFile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/stat.h>

using namespace marrow;
using tavrotest::TempFolder;

namespace
{
// Counted in bytes and inclusive: a file of 4096 is accepted, one of 4097 is refused.
constexpr juce::int64 limit = 4096;

const juce::String goodText = R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="folder" val="/home/someone/Beats"/></PROPERTIES>
)";

// within("<a>", "</a>", 2) gives "<a><a></a></a>": the tags balance, so depth alone is at fault.
juce::String within(const juce::String& open, const juce::String& close, int depth)
{
    return juce::String::repeatedString(open, depth) + juce::String::repeatedString(close, depth);
}

struct SettingsCase
{
    const char* name;
    std::string bytes; // empty: no file at all
    // Expected both of the check and of whether openSettingsToRead gives anything at all.
    bool safe;
};

std::string bytesOf(const juce::String& text)
{
    return text.toStdString();
}
} // namespace

TEST(SettingsFile, RefusesWhatThePropertiesReaderCannotTakeSafely)
{
    // Spaces after the root element leave the XML valid and take one byte each, so the padding
    // brings the file to exactly the limit.
    const juce::String padded =
        goodText + juce::String::repeatedString(" ", static_cast<int>(limit) - goodText.getNumBytesAsUTF8());
    // Put into an attribute with its brackets escaped, this leaves the outer document shallow. Its
    // 41 levels appear only when the value itself is unescaped and parsed.
    const juce::String deepValue = "<DEVICESETUP>" + within("<a>", "</a>", 40) + "</DEVICESETUP>";
    // A missing file counts as safe and opens without a refusal, since there is nothing in it to
    // misread.
    const SettingsCase cases[] = {
        {"absent", {}, true},
        {"good", bytesOf(goodText), true},
        {"exactly at the limit", bytesOf(padded), true},
        {"one byte beyond the limit", bytesOf(padded + " "), false},
        {"not UTF-8", "<PROPERTIES><VALUE name=\"a\" val=\"\xff\"/></PROPERTIES>", false},
        {"not XML", bytesOf("folder=/home"), false},
        {"nested too deeply", bytesOf("<PROPERTIES>" + within("<x>", "</x>", 40) + "</PROPERTIES>"), false},
        {"an XML value nested too deeply",
         bytesOf("<PROPERTIES><VALUE name=\"audioSetup\" val=\"" + deepValue.replace("<", "&lt;").replace(">", "&gt;")
                 + "\"/></PROPERTIES>"),
         false},
        {"an XML value within the limit",
         bytesOf("<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP/&gt;\"/></PROPERTIES>"), true},
    };
    for (const auto& c : cases)
    {
        // A new folder for each case, so that "absent" cannot meet a file left by another.
        TempFolder temp;
        const auto file = temp / "Test.settings";
        if (!c.bytes.empty())
            ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_EQ(isSettingsFileSafeToOpen(file, limit), c.safe) << c.name;
        EXPECT_EQ(openSettingsToRead(file, limit) != nullptr, c.safe) << c.name;
        // Works both ways: an absent file is not created by opening it to read, and a refused one
        // is not moved aside.
        EXPECT_EQ(file.exists(), !c.bytes.empty()) << c.name << ": checking changes nothing";
    }

    TempFolder temp;
    (temp / "Folder.settings").createDirectory();
    EXPECT_FALSE(isSettingsFileSafeToOpen(temp / "Folder.settings", limit)) << "a folder is no settings file";
}

TEST(SettingsFile, ReadsBackWhatWasSavedAndKeepsARefusedFileAside)
{
    TempFolder temp;
    const auto file = temp / "Tavro/Test.settings";
    {
        // The inner block destroys this object before the file is opened again, so the value found
        // below must come from the disk.
        auto settings = openSettingsToChange(file, limit);
        settings->setValue("Key", "first");
        ASSERT_TRUE(saveSettingsFile(*settings, limit).wasOk());
    }
    EXPECT_EQ(openSettingsToRead(file, limit)->getValue("Key"), "first");
    EXPECT_EQ(openSettingsToRead(file, limit)->getValue("key"), "") << "keys are case-sensitive";

    const auto refused = "<PROPERTIES>" + within("<x>", "</x>", 40) + "</PROPERTIES>";
    ASSERT_TRUE(file.replaceWithText(refused));
    {
        std::ostringstream log;
        auto settings = openSettingsToChange(file, limit, log);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(log.str(), "Tavro: " + file.getFullPathName().toStdString()
                                 + " could not be read; it was kept as Test.settings.damaged\n");
        // The whole refused text must survive under the new name, so that the user can still
        // recover it.
        EXPECT_EQ(file.getSiblingFile("Test.settings.damaged").loadFileAsString(), refused);
        EXPECT_FALSE(settings->containsKey("Key")) << "nothing is read from a refused file";
        settings->setValue("Other", "second");
        ASSERT_TRUE(saveSettingsFile(*settings, limit).wasOk());
    }
    const auto settings = openSettingsToRead(file, limit);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getValue("Other"), "second");
    EXPECT_FALSE(settings->containsKey("Key"));
}

// When the refused file cannot be moved aside (a folder that is not empty
// stands in the way), it is left as it is and nothing is opened to be saved
// over it.
TEST(SettingsFile, ARefusedFileThatCannotBeKeptAsideIsLeftAlone)
{
    TempFolder temp;
    const auto file = temp / "Test.settings";
    ASSERT_TRUE(file.replaceWithText("not XML"));
    ASSERT_TRUE((temp / "Test.settings.damaged").createDirectory());
    // juce::File::deleteFile can remove an empty folder, so without this file the way could be
    // cleared and the move succeed.
    ASSERT_TRUE((temp / "Test.settings.damaged/kept").replaceWithText("x"));
    std::ostringstream log;
    EXPECT_EQ(openSettingsToChange(file, limit, log), nullptr);
    EXPECT_NE(log.str().find("nor kept aside"), std::string::npos) << log.str();
    EXPECT_EQ(file.loadFileAsString(), "not XML");
    EXPECT_EQ((temp / "Test.settings.damaged/kept").loadFileAsString(), "x");
}

TEST(SettingsFile, LivesInTheMakersFolderBelowTheApplicationData)
{
    // Compares paths only; neither file has to exist.
    EXPECT_EQ(tavroSettingsFile("UI"), juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                           .getChildFile("Marrow Works/Tavro/UI.settings"));
}

namespace
{
// Gives the permission bits alone: the mask drops the file type, so 0100600 becomes 0600. A failed
// stat gives 0, which matches no mode expected here.
unsigned modeOf(const juce::File& file)
{
    struct stat status
    {};
    return ::stat(file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_mode & 0777 : 0;
}
} // namespace

// Settings hold the user's sessions, choices and paths: a saved file, also
// one that replaces a file others could read, is the user's alone; what is
// saved is what JUCE's reader reads, a value that is XML kept as XML.
TEST(SettingsFile, SavedFilesAreTheUsersAloneAndReadBack)
{
    TempFolder temp;
    const auto file = temp / "Tavro/Test.settings";
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText(goodText));
    // chmod sets the bits whatever the umask made of the new file, so finding 0600 later proves
    // that saving tightened them.
    ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0644), 0);

    auto settings = openSettingsToChange(file, limit);
    settings->setValue("setup", "<DEVICESETUP deviceType=\"ALSA\"/>");
    settings->setValue("text", "a \"quoted\" <value> & more");
    EXPECT_TRUE(saveSettingsFile(*settings, limit).wasOk());
    // The save does not go through JUCE's save(), yet it must still clear the mark that changes
    // are pending.
    EXPECT_FALSE(settings->needsToBeSaved());
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_FALSE(settings->save()) << "JUCE's own writer never writes it";
    // Checked again because a write by JUCE could have replaced the file with one of ordinary
    // permissions.
    EXPECT_EQ(modeOf(file), 0600u);

    // Read by a plain PropertiesFile with default options, so the format is proved against JUCE
    // itself and not against the code that wrote it.
    juce::PropertiesFile::Options options;
    const juce::PropertiesFile read(file, options);
    EXPECT_EQ(read.getValue("folder"), "/home/someone/Beats");
    EXPECT_EQ(read.getValue("text"), "a \"quoted\" <value> & more");
    const auto setup = read.getXmlValue("setup");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->getStringAttribute("deviceType"), "ALSA");
    // Had the value been stored as an attribute, its bracket would be written as &lt; and this
    // search would find nothing.
    EXPECT_NE(file.loadFileAsString().indexOf("<DEVICESETUP"), -1) << "kept as an element, as JUCE keeps it";
}

// What would not read back is never written: too large once written, or a
// value that looks like XML but is none (the reader refuses the whole file
// then). The previous file stays and the reason is given.
TEST(SettingsFile, WhatWouldNotReadBackIsNotWritten)
{
    TempFolder temp;
    const auto file = temp / "Test.settings";
    ASSERT_TRUE(file.replaceWithText(goodText));
    const auto before = file.loadFileAsString();
    struct Case
    {
        const char* name;
        juce::String value;
    };
    // Each case fails for one reason. A thousand quotes fit the limit as they are, but each is
    // written as &quot;, six bytes, which makes 6000. The 40 nested pairs take only 280 bytes, so
    // size cannot be what refuses them.
    const Case cases[] = {
        {"larger than the limit once written", juce::String::repeatedString("\"", 1000)},
        {"nested deeper than the reader goes", within("<a>", "</a>", 40)},
        {"XML that is not well-formed", "<a><b></a>"},
    };
    for (const auto& c : cases)
    {
        // Opened anew for each case, so the value refused before is not carried into the next
        // save.
        auto settings = openSettingsToChange(file, limit);
        settings->setValue("value", c.value);
        std::ostringstream log;
        const auto result = saveSettingsFile(*settings, limit, log);
        EXPECT_TRUE(result.failed()) << c.name;
        EXPECT_NE(log.str().find("could not be written"), std::string::npos) << c.name << ": " << log.str();
        EXPECT_EQ(file.loadFileAsString(), before) << c.name;
        // The old file must also still open: a failed save may leave neither a partial file nor a
        // missing one.
        EXPECT_TRUE(isSettingsFileSafeToOpen(file, limit)) << c.name;
    }
}
