/*
 * Checks how the page's settings are stored, read back and refused. They are one JSON object, kept
 * as text under the key "ui" in a JUCE properties file; storeRaw and storedRaw reach that text
 * directly, past the functions under test. Content that is refused reads as an object with
 * startLast false, whereas a missing file gives the defaults with startLast on, and many of the
 * checks turn on that difference. A successful write over a refused file keeps the old one beside
 * it as UI.settings.damaged.
 */
#include "panel/UiSettings.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <vector>

namespace
{
// The second argument puts everything on one line. Properties come out in the order they were set,
// so the expected texts in these tests depend on that order as well as on the values.
juce::String json(const juce::var& value)
{
    return juce::JSON::toString(value, true);
}

juce::var parse(const juce::String& text)
{
    return juce::JSON::parse(text);
}

// Stores a raw "ui" text the way the program keeps it.
void storeRaw(const juce::String& text)
{
    juce::PropertiesFile::Options options;
    // A negative delay turns off saving by timer, so the file is written by the explicit save
    // below.
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile file(marrow::uiSettingsFile(), options);
    file.setValue("ui", text);
    // A failed ASSERT returns from this helper alone; the test that called it is marked as failed
    // but runs on.
    ASSERT_TRUE(file.save());
}

// Opens the file anew, so it gives what is on disk and not what some other object still holds in
// memory.
juce::String storedRaw()
{
    juce::PropertiesFile::Options options;
    return juce::PropertiesFile(marrow::uiSettingsFile(), options).getValue("ui");
}

class UiSettings : public ::testing::Test
{
protected:
    // The fixture is built anew for each test, so no settings file carries over from one test to
    // the next. Within a test the file stays, and loops over cases have to allow for that.
    tavrotest::TemporaryHome home;
};
} // namespace

TEST_F(UiSettings, LivesInTheMakersFolderUnderTheUsersConfig)
{
    EXPECT_EQ(marrow::uiSettingsFile(), home.config().getChildFile("Marrow Works/Tavro/UI.settings"));
}

TEST_F(UiSettings, WithoutAFileThePageGetsLumenAndStartLastIsOn)
{
    EXPECT_EQ(json(marrow::makePageSettings()), R"({"iface": "lumen"})");
    EXPECT_TRUE(marrow::readStartLast());
    EXPECT_EQ(json(marrow::readUiSettings()), "{}");
    // Stands after the three reads, so it covers all of them.
    EXPECT_FALSE(marrow::uiSettingsFile().exists()) << "reading creates nothing";
}

TEST_F(UiSettings, StoredValuesAsThePageAndTheQuitSaveSeeThem)
{
    struct Case
    {
        const char* stored;
        const char* pageSettings;
        bool startLast;
    };
    // Only the boolean false turns startLast off; 0 and the text "false" reach the page unchanged
    // but count as on. An iface must match a variant exactly, so "Lumen" and "blocks " fall back
    // to lumen. pluginIface is dropped on the way to the page, while an unknown key such as own
    // passes through. An object with an empty key is refused whole, which is why its startLast of
    // true comes out as false.
    const Case cases[] = {
        {R"({"startLast":false})", R"({"startLast": false, "iface": "lumen"})", false},
        {R"({"startLast":true})", R"({"startLast": true, "iface": "lumen"})", true},
        {R"({"startLast":0})", R"({"startLast": 0, "iface": "lumen"})", true},
        {R"({"startLast":"false"})", R"({"startLast": "false", "iface": "lumen"})", true},
        {R"({"iface":"Lumen"})", R"({"iface": "lumen"})", true},
        {R"({"iface":"glyph","pluginIface":"keypad","own":[1,2]})", R"({"iface": "glyph", "own": [1, 2]})", true},
        {R"({"iface":"blocks "})", R"({"iface": "lumen"})", true},
        {R"({"iface":7})", R"({"iface": "lumen"})", true},
        // A refused value never switches the start with the last state on.
        {R"([1,2,3])", R"({"startLast": false, "iface": "lumen"})", false},
        {R"("text")", R"({"startLast": false, "iface": "lumen"})", false},
        {"not json", R"({"startLast": false, "iface": "lumen"})", false},
        {R"({"startLast":false)", R"({"startLast": false, "iface": "lumen"})", false},
        {R"({"":1,"startLast":true})", R"({"startLast": false, "iface": "lumen"})", false},
        {"", R"({"iface": "lumen"})", true},
    };
    for (const auto& c : cases)
    {
        storeRaw(c.stored);
        EXPECT_EQ(json(marrow::makePageSettings()), c.pageSettings) << c.stored;
        EXPECT_EQ(marrow::readStartLast(), c.startLast) << c.stored;
    }
}

// Values that once crashed the program at every start: nesting a bracket
// count outside double-quoted strings missed (a single-quoted string first)
// or drove below zero, which a recursive parser then followed to the end of
// the stack. Each reads as empty but for the start with the last state,
// which stays off, and the next write keeps the file aside.
TEST_F(UiSettings, DeepOrLenientJsonIsRefusedAndKeptAside)
{
    const int run = 60 * 1024;
    const juce::String open = juce::String::repeatedString("[", run), close = juce::String::repeatedString("]", run);
    // In the first text the double quote inside single quotes looks like the start of a string, so
    // a count that knows double quotes alone skips the 61440 brackets after it. The third closes
    // 61440 levels before opening any, so its count falls to -61440 and ends at 0. The fourth is
    // well-formed JSON and is refused for its depth. The rest are shallow: single quotes, a
    // trailing comma, text after the object, and values that are not objects.
    const juce::String refused[] = {
        "'\"'" + open,
        "{\"a\":['\"'" + open + close + "]}",
        close + open,
        "{\"a\":" + open + close + "}",
        "{'iface':'glyph'}",
        R"({"iface":"glyph",})",
        R"({"iface":"glyph"} and more)",
        R"([1,2])",
        R"("text")",
    };
    const auto aside = marrow::uiSettingsFile().getSiblingFile("UI.settings.damaged");
    for (const auto& text : refused)
    {
        storeRaw(text);
        // Taken as the whole file, with the XML around the value, because that is what has to turn
        // up in the file kept aside.
        const auto before = marrow::uiSettingsFile().loadFileAsString();
        EXPECT_EQ(json(marrow::readUiSettings()), R"({"startLast": false})") << text.substring(0, 40);
        EXPECT_FALSE(marrow::readStartLast());
        EXPECT_EQ(json(marrow::makePageSettings()), R"({"startLast": false, "iface": "lumen"})");

        testing::internal::CaptureStderr();
        marrow::writeUiSettings(parse(R"({"winW":900})"));
        const auto said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("UI.settings could not be read; it was kept as UI.settings.damaged"), std::string::npos)
            << said;
        // The loop uses the same name for each text, so this also shows that a newer refused file
        // replaces the one kept aside earlier.
        EXPECT_EQ(aside.loadFileAsString(), before) << "nothing of the refused file is lost";
        // startLast was not in the object passed to the write; it is added after winW.
        EXPECT_EQ(storedRaw(), R"({"winW": 900, "startLast": false})") << "the new file keeps it off";
    }
}

// A write that fails over a refused file (here one too large to be read
// back) leaves that file where it was: no file at all would read as the
// defaults, with the start with the last state on.
TEST_F(UiSettings, AFailedWriteOverARefusedFileLeavesItInPlace)
{
    storeRaw("[1,2]");
    const auto before = marrow::uiSettingsFile().loadFileAsString();
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference to the object and frees it at the end, so the raw pointer
    // must not be deleted.
    const juce::var settings(object);
    object->setProperty("notes", juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 200000));

    testing::internal::CaptureStderr();
    EXPECT_TRUE(marrow::writeUiSettings(settings).failed());
    // Ends the capture and drops the text. Captures cannot be nested, so it has to end before
    // another one starts.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(marrow::uiSettingsFile().loadFileAsString(), before);
    EXPECT_FALSE(marrow::readStartLast());
}

TEST_F(UiSettings, WritesOneLineOfJsonAndReadsItBack)
{
    // The \n is a JSON escape here, so the parsed note holds a real line break. It has to be
    // escaped again when written, or the stored text would not stay on one line.
    const auto settings = parse(R"({"iface":"glyph","winW":700,"zoom":0.123456789012345678,"note":"two\nlines"})");
    marrow::writeUiSettings(settings);

    const auto raw = storedRaw();
    EXPECT_FALSE(raw.containsChar('\n'));
    EXPECT_NEAR(static_cast<double>(marrow::readUiSettings()["zoom"]), 0.123456789012345678, 1e-15);
    EXPECT_EQ(json(marrow::readUiSettings()), json(parse(raw)));
    EXPECT_EQ(static_cast<int>(marrow::readUiSettings()["winW"]), 700);
}

TEST_F(UiSettings, AnArrayIsReadAsRefusedAndOverwrittenByTheNextWrite)
{
    storeRaw("[1,2]");
    auto settings = marrow::readUiSettings();
    // The refused array was read as an object, so getDynamicObject gives something to write to.
    // startLast is already in it, which is why it comes before winW in the stored text.
    settings.getDynamicObject()->setProperty("winW", 800);
    marrow::writeUiSettings(settings);
    EXPECT_EQ(json(parse(storedRaw())), R"({"startLast": false, "winW": 800})");
}

// The page may keep whatever it likes; a large object goes in and comes
// back whole, and a write that follows a good file keeps nothing aside.
TEST_F(UiSettings, LargeSettingsOfThePageAreKeptWhole)
{
    auto* object = new juce::DynamicObject();
    const juce::var settings(object);
    object->setProperty("iface", "glyph");
    // Each repeat is 8 bytes of UTF-8, so 12000 of them make 96000 bytes, above the 65536 checked
    // below even before escaping. The note sign, the quotes and the control character each need
    // care in JSON or XML.
    object->setProperty("notes", juce::String::repeatedString(juce::String::fromUTF8("\xe2\x99\xa9 \"x\"\a"), 12000));
    object->setProperty("list", juce::Array<juce::var>{juce::var(1), juce::var(2.5), juce::var("three"), juce::var()});
    marrow::writeUiSettings(settings);
    ASSERT_GT(marrow::uiSettingsFile().getSize(), 64 * 1024);

    // The second write finds a good file in place, which is the case where nothing may be set
    // aside.
    marrow::writeUiSettings(marrow::readUiSettings());
    EXPECT_FALSE(marrow::uiSettingsFile().getSiblingFile("UI.settings.damaged").exists());
    EXPECT_EQ(json(marrow::readUiSettings()), json(settings));
}

TEST_F(UiSettings, AFileTooLargeOrTooDeepIsReadAsRefusedAndKeptAsideByTheNextWrite)
{
    const auto file = marrow::uiSettingsFile();
    // The first is 5000 elements deep. The second holds a harmless {} but is padded with 80000
    // comments of 15 characters, 1.2 million in all. The third leaves its elements unclosed, so it
    // is not well-formed XML although the value in it could be read.
    const juce::String damaged[] = {
        "<?xml version=\"1.0\"?><PROPERTIES>" + juce::String::repeatedString("<a>", 5000)
            + juce::String::repeatedString("</a>", 5000) + "</PROPERTIES>",
        "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"ui\" val=\"{}\"/>"
            + juce::String::repeatedString("<!-- filler -->", 80000) + "</PROPERTIES>",
        "<PROPERTIES><VALUE name=\"ui\" val=\"{&quot;iface&quot;:&quot;glyph&quot;}\">",
    };
    for (const auto& text : damaged)
    {
        // No write has made the folder yet, and the text goes in directly because a PropertiesFile
        // could not produce these contents.
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(text));
        EXPECT_EQ(json(marrow::readUiSettings()), R"({"startLast": false})");

        marrow::writeUiSettings(parse(R"({"iface":"keypad"})"));
        EXPECT_EQ(json(marrow::makePageSettings()), R"({"iface": "keypad", "startLast": false})");
        EXPECT_EQ(file.getSiblingFile("UI.settings.damaged").loadFileAsString(), text);
        // Removes the settings file but not the one kept aside, so the next text also has to
        // replace that one.
        file.deleteFile();
    }
}

namespace
{
// The variant names the page declares in web/src/api.ts
// ("export const interfaceVariants = ['keypad', ...] as const;").
std::vector<juce::String> pageVariants()
{
    const auto api = juce::File(TAVRO_SOURCE_DIR "/web/src").getChildFile("api.ts").loadFileAsString();
    // Without the opening text the result is empty, and so is the list of names, as it is when
    // api.ts cannot be read. The test then stops at its ASSERT instead of comparing nothing.
    const auto line = api.fromFirstOccurrenceOf("export const interfaceVariants = [", false, false)
                          .upToFirstOccurrenceOf("]", false, false);
    std::vector<juce::String> names;
    // Each round takes the text between the first two quotes and goes on after the second. From
    // 'keypad', 'glyph' it takes keypad, leaves , 'glyph' and then takes glyph; with no quote left
    // it ends.
    for (auto rest = line; rest.containsChar('\'');)
    {
        const auto name = rest.fromFirstOccurrenceOf("'", false, false).upToFirstOccurrenceOf("'", false, false);
        names.push_back(name);
        rest = rest.fromFirstOccurrenceOf("'", false, false).fromFirstOccurrenceOf("'", false, false);
    }
    return names;
}
} // namespace

TEST_F(UiSettings, TheInterfaceVariantsAreThePagesOwn)
{
    const auto names = pageVariants();
    ASSERT_FALSE(names.empty()) << "no interfaceVariants list found in " << TAVRO_SOURCE_DIR << "/web/src/api.ts";

    // Copied into strings so that the comparison is by text and not by pointer. Comparing the
    // vectors also requires the same order on both sides.
    std::vector<juce::String> native;
    for (const auto* name : marrow::interfaceVariants())
        native.emplace_back(name);
    EXPECT_EQ(native, names);

    for (const auto& name : names)
    {
        storeRaw(R"({"iface":")" + name + R"("})");
        EXPECT_EQ(marrow::makePageSettings()["iface"].toString(), name) << "a stored variant reaches the page as it is";
        EXPECT_TRUE(juce::File(TAVRO_SOURCE_DIR "/web/src")
                        .getChildFile("variants/" + name + "/" + name + ".css")
                        .existsAsFile())
            << "each variant has its own styles in web/src/variants/" << name;
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "lumen"), names.end()) << "the default is one of them";
}
