/*
 * Covers how kits are stored as files: cleaning names, writing and reading the kit text, listing,
 * saving, loading and deleting in a folder, and finding a free name or the folder itself. Tests
 * that touch the disk work in a TempFolder of their own and compare its full listing, so stray
 * files show up as well as missing ones. Table tests handle the pure text functions. Many checks
 * fill the output values beforehand, because a refused read must leave them as they were.
 */
#include "support/TempFolder.h"

#include "common/BoundedText.h"
#include "library/KitFiles.h"
#include "processor/ProcessorRig.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace marrow;
using tavrotest::TempFolder;

namespace
{
// Folders and hidden entries are listed too, so a leftover temporary file or an unexpected folder
// makes a comparison fail. The sort respects case, which puts "ACID" before "acid".
juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        names.add(entry.getFile().getFileName());
    names.sort(false);
    return names;
}

// The keys stand in alphabetical order, the order that the layout test expects in the written
// text.
const KitValues someValues{{"bd_c_tune", 20}, {"sd_c_tune", 90}, {"volume", 44}};
} // namespace

struct NameCase
{
    const char* given;
    const char* sanitised;
};

class SanitizeKitName : public ::testing::TestWithParam<NameCase>
{};

TEST_P(SanitizeKitName, Table)
{
    // Both strings are decoded as UTF-8, since juce::String's plain constructor is meant for ASCII
    // and the table holds other characters.
    EXPECT_EQ(sanitizeKitName(juce::String::fromUTF8(GetParam().given)), juce::String::fromUTF8(GetParam().sanitised));
}

// In "  ../My:Kit?  " the outer spaces and leading dots go, then the slash, colon and question
// mark each become a dash: "-My-Kit-". Names are cut to 40 characters, not bytes: 42 two-byte
// letters come back as 40. The 61-character name is cut right after a space, which is then
// trimmed, leaving 39. Some literals are split after a hex escape because the escape would
// otherwise swallow following characters that are hex digits, such as the 31 in "31m".
INSTANTIATE_TEST_SUITE_P(
    Names, SanitizeKitName,
    ::testing::Values(NameCase{"  ../My:Kit?  ", "-My-Kit-"}, NameCase{"a/b\\c:d*e?f\"g<h>i|j", "a-b-c-d-e-f-g-h-i-j"},
                      NameCase{"Tab\tName", "Tab-Name"}, NameCase{"line\nbreak\x7f", "line-break-"},
                      NameCase{"\x01", "-"}, NameCase{"...", ""}, NameCase{". . .hidden", "hidden"},
                      NameCase{"   ", ""}, NameCase{"~root", "~root"}, NameCase{"Acid 2", "Acid 2"},
                      // Characters that turn the text around or break the line
                      // would make a name show as something else.
                      NameCase{"Kit\xe2\x80\xae"
                               "gnp.exe",
                               "Kit-gnp.exe"},
                      NameCase{"Next\xc2\x85Line", "Next-Line"},
                      NameCase{"\xc2\x9b"
                               "31m",
                               "-31m"},
                      NameCase{"\xe2\x81\xa6Iso\xe2\x81\xa9", "-Iso-"},
                      NameCase{"a\xe2\x80\xa8"
                               "b",
                               "a-b"},
                      NameCase{"\xe2\x80\x8fRtl\xd8\x9c", "-Rtl-"},
                      NameCase{"\xc3\xa9t\xc3\xa9 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
                               "\xc3\xa9t\xc3\xa9 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
                      NameCase{"Abcdefghijklmnopqrstuvwxyzabcdefghijklm Nopqrstuvwxyzabcdefghi", // 61 characters
                               "Abcdefghijklmnopqrstuvwxyzabcdefghijklm"},
                      NameCase{"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                               "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                               "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                               "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                               "\xc3\xa9\xc3\xa9",
                               "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                               "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                               "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                               "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}));

TEST(KitFiles, HostileNamesNeverLeaveTheKitFolder)
{
    TempFolder temp;
    const auto kits = temp / "Kits";
    // Sixty characters exceed the limit of 40, so the file must appear under the shortened name,
    // which is checked further down.
    const juce::String sixty = juce::String::repeatedString("0123456789", 6);
    const juce::StringArray hostile{"../evil",
                                    "/etc/passwd",
                                    "..\\evil",
                                    "x/../../y",
                                    "~",
                                    "~root",
                                    "~/home",
                                    ".hidden",
                                    "a\x01"
                                    "b",
                                    "\x1b[31mred",
                                    "..",
                                    ".",
                                    "",
                                    sixty};
    juce::StringArray saved;
    for (const auto& name : hostile)
    {
        const auto result = saveKit(kits, name, someValues);
        EXPECT_EQ(result, sanitizeKitName(name)) << name;
        // Different names can clean up to the same one: "../evil" and "..\evil" both become
        // "-evil", so the second save replaces the first and the name is recorded once. "..", "."
        // and "" leave nothing, and saving them must return an empty name.
        if (result.isNotEmpty())
            saved.addIfNotAlreadyThere(result);
    }
    EXPECT_EQ(filesIn(temp.folder), juce::StringArray({"Kits"})) << "nothing beside the kit folder";
    auto expected = saved;
    for (auto& name : expected)
        name += ".kit";
    expected.sort(false);
    EXPECT_EQ(filesIn(kits), expected) << "one file per sanitised name, directly in the folder";
    // A name starting with a tilde could be taken for a path of its own. This checks that no such
    // file landed in the working directory.
    EXPECT_FALSE(juce::File(juce::File::getCurrentWorkingDirectory().getFullPathName() + "/~root.kit").exists());
    EXPECT_TRUE(saved.contains(sixty.substring(0, 40)));

    KitValues values;
    EXPECT_TRUE(loadKit(kits, "~root", values));
    EXPECT_EQ(values, someValues);
    // As a path this would lead to the kit saved above. It must fail all the same, because loading
    // and deleting look for a kit's name and do not resolve paths.
    EXPECT_FALSE(loadKit(kits, "../Kits/~root", values));
    EXPECT_FALSE(deleteKit(kits, "../Kits/~root"));
}

TEST(KitFiles, KitTextRoundTripAndLayout)
{
    const auto text = writeKitText("Deep Room", someValues);
    EXPECT_FALSE(text.containsChar('\r'));
    EXPECT_TRUE(text.containsChar('\n'));
    const int format = text.indexOf("\"format\"");
    const int version = text.indexOf("\"version\"");
    const int product = text.indexOf("\"product\"");
    const int name = text.indexOf("\"name\"");
    const int params = text.indexOf("\"params\"");
    // indexOf gives -1 for a missing key, so a first position of at least 0 and a strictly rising
    // chain prove both that the five keys are present and that they stand in this order.
    EXPECT_TRUE(format >= 0 && format < version && version < product && product < name && name < params);
    EXPECT_LT(text.indexOf("bd_c_tune"), text.indexOf("sd_c_tune"));
    EXPECT_LT(text.indexOf("sd_c_tune"), text.indexOf("volume"));

    juce::String readName;
    KitValues readValues;
    EXPECT_EQ(readKitText(text, readName, readValues), "");
    EXPECT_EQ(readName, "Deep Room");
    EXPECT_EQ(readValues, someValues);
}

// An empty message means that the text must be accepted. kitName and values are compared in that
// case only, so refused cases leave them empty.
struct KitTextCase
{
    const char* name;
    const char* text;
    const char* message;
    const char* kitName;
    KitValues values;
};

class ReadKitText : public ::testing::TestWithParam<KitTextCase>
{};

TEST_P(ReadKitText, Table)
{
    const auto& c = GetParam();
    // The starting contents serve both outcomes. After a refusal they must still be there, and
    // after a success the "untouched" key must be gone, because reading replaces the values and
    // does not merge into them.
    juce::String name = "untouched";
    KitValues values{{"untouched", 1}};
    EXPECT_EQ(readKitText(juce::String::fromUTF8(c.text), name, values), juce::String(c.message));
    if (juce::String(c.message).isEmpty())
    {
        EXPECT_EQ(name, juce::String::fromUTF8(c.kitName));
        EXPECT_EQ(values, c.values);
    }
    else
    {
        EXPECT_EQ(name, "untouched");
        EXPECT_EQ(values, (KitValues{{"untouched", 1}}));
    }
}

// The static string keeps its characters alive for as long as the table points at them. Its 200000
// nested arrays would exhaust the stack of a parser that recurses without a depth limit, so the
// reader has to refuse them and return.
const char* deepJson()
{
    static const std::string text = "{\"format\":\"marrow-kit\",\"product\":\"Tavro\",\"params\":"
                                    + std::string(200000, '[') + std::string(200000, ']') + "}";
    return text.c_str();
}

// In the first case text, null and array values are skipped, halves round to the even neighbour
// (60.5 to 60, 61.5 to 62, -2.5 to -2) and 1e300 is held at 2147483647. Version 1.9 still passes
// as 1, and "3" counts as a number. Cases with two faults fix the order of the checks: format,
// product, version, then params. The last argument turns the name field into the test's name, so
// names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Kits, ReadKitText,
    ::testing::Values(
        KitTextCase{
            "StringAndHalfValues",
            R"({"format":"marrow-kit","version":1,"product":"Tavro","name":"Mix","params":{"bd_c_tune":"34","sd_c_tune":60.5,"lt_c_tune":61.5,"mt_c_tune":-2.5,"rs_tune":null,"hc_tune":[1],"volume":1e300}})",
            "", "Mix", KitValues{{"sd_c_tune", 60}, {"lt_c_tune", 62}, {"mt_c_tune", -2}, {"volume", 2147483647}}},
        KitTextCase{"NoVersion", R"({"format":"marrow-kit","product":"Tavro","params":{}})", "", "", KitValues{}},
        KitTextCase{"Version1Point9", R"({"format":"marrow-kit","version":1.9,"product":"Tavro","params":{}})", "", "",
                    KitValues{}},
        KitTextCase{"NameSanitised", R"({"format":"marrow-kit","product":"Tavro","name":"  ../My:Kit?  ","params":{}})",
                    "", "-My-Kit-", KitValues{}},
        KitTextCase{"NameNotText", R"({"format":"marrow-kit","product":"Tavro","name":5,"params":{"volume":3}})", "",
                    "", KitValues{{"volume", 3}}},
        KitTextCase{"OtherProduct",
                    R"({"format":"marrow-kit","product":"Other","params":{}})",
                    "A Other kit, not Tavro",
                    "",
                    {}},
        KitTextCase{"EmptyProduct", R"({"format":"marrow-kit","product":"","params":{}})", "Not a kit file", "", {}},
        KitTextCase{"NoProduct", R"({"format":"marrow-kit","params":{}})", "Not a kit file", "", {}},
        KitTextCase{
            "WrongFormat", R"({"format":"marrow-kit2","product":"Tavro","params":{}})", "Not a kit file", "", {}},
        KitTextCase{"FormatBeforeProduct", R"({"format":1,"product":"Other","params":{}})", "Not a kit file", "", {}},
        KitTextCase{"ProductBeforeVersion",
                    R"({"format":"marrow-kit","version":2,"product":"Other","params":[]})",
                    "A Other kit, not Tavro",
                    "",
                    {}},
        KitTextCase{"Version2",
                    R"({"format":"marrow-kit","version":2,"product":"Tavro","params":{}})",
                    "Made by a newer Tavro",
                    "",
                    {}},
        KitTextCase{"VersionBeforeParams",
                    R"({"format":"marrow-kit","version":"3","product":"Tavro","params":[]})",
                    "Made by a newer Tavro",
                    "",
                    {}},
        KitTextCase{
            "ParamsArray", R"({"format":"marrow-kit","product":"Tavro","params":[1,2]})", "Damaged kit", "", {}},
        KitTextCase{"ParamsMissing", R"({"format":"marrow-kit","product":"Tavro"})", "Damaged kit", "", {}},
        KitTextCase{"NotJson", "format: marrow-kit", "Not a kit file", "", {}},
        KitTextCase{"JsonArray", R"([{"format":"marrow-kit"}])", "Not a kit file", "", {}},
        KitTextCase{
            "TrailingText", R"({"format":"marrow-kit","product":"Tavro","params":{}} extra)", "Not a kit file", "", {}},
        KitTextCase{"DeepNesting", deepJson(), "Damaged kit", "", {}}),
    [](const auto& item) { return std::string(item.param.name); });

TEST(KitFiles, ImportTakesKitTextOrAPresetDocument)
{
    proctest::ProcessorRig rig;
    auto* tune = rig->parameters().getParameter("bd_c_tune");
    // The parameter takes a value from 0 to 1, so 99 is converted first. A value set on purpose
    // lets the check below tell the imported state from a default one.
    tune->setValueNotifyingHost(tune->convertTo0to1(99));
    auto preset = std::make_unique<juce::XmlElement>("MarrowWorks");
    preset->setAttribute("format", 5);
    preset->setAttribute("product", "Tavro");
    preset->setAttribute("kind", "preset");
    // addChildElement takes ownership of the element, hence the release().
    preset->addChildElement(rig->presetState().release());

    juce::String name = "before";
    KitValues values;
    EXPECT_EQ(readKitImport(preset->toString(), name, values), "") << "the envelope's format is not examined";
    // The preset gives no kit name, so a successful import clears the old one instead of keeping
    // "before".
    EXPECT_EQ(name, "");
    EXPECT_EQ(values, rig->currentKitValues());
    EXPECT_EQ(values.at("bd_c_tune"), 99);

    EXPECT_EQ(readKitImport("  \n" + writeKitText("Deep", someValues), name, values), "");
    EXPECT_EQ(name, "Deep");

    preset->setAttribute("product", "Other");
    EXPECT_EQ(readKitImport(preset->toString(), name, values), "A Other preset, not Tavro");
    preset->removeAttribute("product");
    // Without the attribute the product is an empty text, which is why the expected message has
    // two spaces in a row.
    EXPECT_EQ(readKitImport(preset->toString(), name, values), "A  preset, not Tavro");
    preset->setAttribute("product", "Tavro");
    // The child holds the parameter state and has its own version, separate from the envelope's
    // format. That one is examined, and 12 is refused.
    preset->getFirstChildElement()->setAttribute("version", 12);
    EXPECT_EQ(readKitImport(preset->toString(), name, values), "Damaged preset");
    preset->deleteAllChildElements();
    EXPECT_EQ(readKitImport(preset->toString(), name, values), "Damaged preset");
    // A document of another kind is not taken for a damaged preset, although it has lost its state
    // as well: the kind is judged first.
    preset->setAttribute("kind", "sound");
    EXPECT_EQ(readKitImport(preset->toString(), name, values), "Not a kit file");
    EXPECT_EQ(readKitImport("MThd\x01", name, values), "Not a kit file");
    EXPECT_EQ(readKitImport("", name, values), "Not a kit file");
    EXPECT_EQ(name, "Deep") << "refusals leave the name alone";
}

TEST(KitFiles, ListingSkipsHiddenFilesOtherFilesAndFolders)
{
    TempFolder temp;
    // Creating "sub/d.kit" also creates the folder sub, so the listing has to stay out of
    // subfolders. Just before the checks, a folder with a kit's extension is added too.
    for (const char* file : {"b.kit", "A.kit", "c.kit", ".hidden.kit", ".1234abcd.tmp", "notes.txt", "sub/d.kit"})
        (temp / file).create();
    (temp / "folder.kit").createDirectory();
    EXPECT_EQ(listKits(temp.folder), juce::StringArray({"A", "b", "c"}));
    // The search ignores case but returns the name as it is spelled on disk.
    EXPECT_EQ(findKitName(temp.folder, "B"), "b");
    EXPECT_EQ(findKitName(temp.folder, "hidden"), "");
    EXPECT_EQ(findKitName(temp.folder, "folder"), "");
    EXPECT_TRUE(listKits(temp / "missing").isEmpty());
}

// Entries named like kits that are not regular files: a named pipe with no
// writer (opening it for reading would wait for ever), links to a device
// that never ends and to a real kit elsewhere, a link that points nowhere.
// None is listed, none is opened, and everything around them still works.
TEST(KitFiles, ThingsThatAreNotKitFilesAreNeitherListedNorOpened)
{
    TempFolder temp;
    TempFolder elsewhere;
    ASSERT_EQ(saveKit(temp.folder, "Real", someValues), "Real");
    ASSERT_EQ(saveKit(elsewhere.folder, "Outside", someValues), "Outside");
    ASSERT_EQ(::mkfifo((temp / "Pipe.kit").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(temp / "Zero.kit", false));
    ASSERT_TRUE((elsewhere / "Outside.kit").createSymbolicLink(temp / "Linked.kit", false));
    ASSERT_TRUE((temp / "nowhere").createSymbolicLink(temp / "Dangling.kit", false));

    EXPECT_EQ(listKits(temp.folder), juce::StringArray({"Real"}));
    for (const char* name : {"Pipe", "Zero", "Linked", "Dangling"})
    {
        // The values are filled anew for each name, so a load that cleared or partly filled them
        // before failing would be noticed.
        KitValues values{{"kept", 1}};
        EXPECT_EQ(findKitName(temp.folder, name), "") << name;
        EXPECT_FALSE(loadKit(temp.folder, name, values)) << name;
        EXPECT_EQ(values, (KitValues{{"kept", 1}})) << name;
    }
    // Looking for a free name goes through the same folder and must cope with these entries as
    // well.
    EXPECT_EQ(uniqueKitName(temp.folder, "Real"), "Real 2");

    // The reader itself, handed such a file directly, refuses it too.
    EXPECT_FALSE(readTextFile(temp / "Pipe.kit", 1024));
    // No link mode is given here, yet the device must be refused. The size limit alone would not
    // reveal it, since a device does not report how much it will deliver.
    EXPECT_FALSE(readTextFile(temp / "Zero.kit", 1024));
    EXPECT_FALSE(readTextFile(temp / "Linked.kit", 1024, FileLinks::refuse));
    EXPECT_TRUE(readTextFile(temp / "Linked.kit", 1024, FileLinks::follow)) << "links are followed where allowed";
}

TEST(KitFiles, LoadRefusesLargeDamagedAndMissingFiles)
{
    TempFolder temp;
    KitValues values{{"kept", 1}};
    auto big = writeKitText("Big", someValues);
    // Spaces after the closing brace keep the JSON valid, so the one byte over the limit is the
    // sole reason to refuse it. The text is ASCII, which makes its length in characters equal to
    // its size in bytes.
    big += juce::String::repeatedString(" ", static_cast<int>(maximumKitFileBytes) + 1 - big.length());
    (temp / "Big.kit").replaceWithText(big, false, false, "\n");
    EXPECT_EQ((temp / "Big.kit").getSize(), maximumKitFileBytes + 1);
    EXPECT_FALSE(loadKit(temp.folder, "Big", values));

    // The byte 0xff cannot occur in UTF-8. The file is written as raw data, without the literal's
    // terminating zero, because a juce::String could not carry that byte through unchanged.
    const char invalidUtf8[] = "{\"format\":\"marrow-kit\",\"product\":\"Tavro\",\"name\":\"\xff\",\"params\":{}}";
    (temp / "Bytes.kit").replaceWithData(invalidUtf8, sizeof(invalidUtf8) - 1);
    EXPECT_FALSE(loadKit(temp.folder, "Bytes", values));
    (temp / "Other.kit").replaceWithText(R"({"format":"marrow-kit","product":"Other","params":{}})");
    EXPECT_FALSE(loadKit(temp.folder, "Other", values));
    EXPECT_FALSE(loadKit(temp.folder, "Missing", values));
    EXPECT_EQ(values, (KitValues{{"kept", 1}}));

    // The old padding is removed and renewed one space shorter, so the file is exactly as large as
    // allowed. Together with the first check this fixes the limit as inclusive.
    big = big.trimEnd()
          + juce::String::repeatedString(" ", static_cast<int>(maximumKitFileBytes) - big.trimEnd().length());
    (temp / "Big.kit").replaceWithText(big, false, false, "\n");
    EXPECT_TRUE(loadKit(temp.folder, "big", values)) << "exactly 1 MiB is still read";
}

TEST(KitFiles, CaseOnlyRenameLeavesOneFile)
{
    TempFolder temp;
    EXPECT_EQ(saveKit(temp.folder, "acid", someValues), "acid");
    // On a file system that respects case, "acid.kit" and "ACID.kit" could exist side by side, and
    // a search that ignores case could then find either. Saving must therefore remove the old
    // spelling.
    EXPECT_EQ(saveKit(temp.folder, "ACID", {{"volume", 3}}), "ACID");
    EXPECT_EQ(filesIn(temp.folder), juce::StringArray({"ACID.kit"}));
    KitValues values;
    ASSERT_TRUE(loadKit(temp.folder, "Acid", values));
    EXPECT_EQ(values, (KitValues{{"volume", 3}}));
    EXPECT_EQ(saveKit(temp.folder, "ACID", someValues), "ACID");
    EXPECT_EQ(filesIn(temp.folder), juce::StringArray({"ACID.kit"})) << "no temporary file stays behind";
}

TEST(KitFiles, FailedWriteNeverReplacesAGoodKit)
{
    TempFolder temp;
    ASSERT_EQ(saveKit(temp.folder, "Good", someValues), "Good");

    // Writing fails part way: the file size limit stops the temporary file.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going over the file size limit also raises SIGXFSZ, which ends the process by default. With
    // the signal ignored, the write returns an error that saveKit() can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // The soft limit alone is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards. The kit's text is longer than 64 bytes, so its write cannot finish.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result =
        saveKit(temp.folder, "Good", {{"volume", 1}, {"bd_c_tune", 2}, {"sd_c_tune", 3}, {"lt_c_tune", 4}});
    // The limit applies to the whole process, so it is lifted before the checks, which may write
    // output and files of their own.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, "");
    KitValues values;
    ASSERT_TRUE(loadKit(temp.folder, "Good", values));
    EXPECT_EQ(values, someValues);
    EXPECT_EQ(filesIn(temp.folder), juce::StringArray({"Good.kit"})) << "the temporary file was removed";

    // Moving fails: a folder stands where the kit file would go.
    (temp / "Blocked.kit").getChildFile("inside").create();
    // A file cannot be moved over a folder. The save has to report that with an empty name, leave
    // the folder alone and clean up its temporary file, as the next listing shows.
    EXPECT_EQ(saveKit(temp.folder, "Blocked", someValues), "");
    EXPECT_EQ(filesIn(temp.folder), juce::StringArray({"Blocked.kit", "Good.kit"}));

    // The folder cannot be created below a file.
    EXPECT_EQ(saveKit((temp / "Good.kit").getChildFile("Kits"), "Any", someValues), "");
}

TEST(KitFiles, DeleteFindsTheKitIgnoringCase)
{
    TempFolder temp;
    saveKit(temp.folder, "Deep Room", someValues);
    // The beginning of a name is not enough; apart from case, the whole name must match.
    EXPECT_FALSE(deleteKit(temp.folder, "Deep"));
    EXPECT_TRUE(deleteKit(temp.folder, "deep room"));
    EXPECT_TRUE(listKits(temp.folder).isEmpty());
    EXPECT_FALSE(deleteKit(temp.folder, "Deep Room"));
}

// The words "forty" and "forty 2" stand for a name of 40 characters and its numbered form, which
// the test builds itself.
struct UniqueCase
{
    const char* given;
    const char* expected;
};

class UniqueKitName : public ::testing::TestWithParam<UniqueCase>
{};

TEST_P(UniqueKitName, Table)
{
    TempFolder temp;
    // The repeated text gives 40 characters, of which 37 are kept, and "xyz" brings it back to 40,
    // the longest name allowed. Empty files are enough below, as a name counts as taken whatever
    // its file holds.
    const juce::String forty = juce::String::repeatedString("Abcdefghi ", 4).substring(0, 37) + "xyz";
    for (const auto& name : {juce::String("Acid"), juce::String("Acid 2"), juce::String("Kit"), juce::String("Mix 10"),
                             juce::String("2024"), forty})
        (temp / (name + ".kit")).create();
    const juce::String given = juce::String(GetParam().given) == "forty" ? forty : juce::String(GetParam().given);
    // A number must fit within the limit, so the name gives up its last two characters: 38 remain
    // and " 2" makes 40 again.
    const juce::String expected = juce::String(GetParam().expected) == "forty 2"
                                      ? forty.substring(0, 38).trimEnd() + " 2"
                                      : juce::String(GetParam().expected);
    EXPECT_EQ(uniqueKitName(temp.folder, given), expected);
}

// A number at the end is dropped before counting starts at 2: "Acid 2" becomes "Acid", "Acid 2" is
// taken, so "Acid 3" is the answer, while "Mix 10" gives "Mix 2". "2024" has no text before its
// digits and keeps them. "acid" collides with "Acid" but keeps its own spelling. Names that clean
// up to nothing start from "Kit".
INSTANTIATE_TEST_SUITE_P(Names, UniqueKitName,
                         ::testing::Values(UniqueCase{"Acid 2", "Acid 3"}, UniqueCase{"Acid", "Acid 3"},
                                           UniqueCase{"acid", "acid 3"}, UniqueCase{"Free", "Free"},
                                           UniqueCase{"", "Kit 2"}, UniqueCase{"...", "Kit 2"}, UniqueCase{"../", "-"},
                                           UniqueCase{"Mix 10", "Mix 2"}, UniqueCase{"2024", "2024 2"},
                                           UniqueCase{"forty", "forty 2"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(KitFiles, KitFolderPrefersTheRealHomeWhenItCanWriteThere)
{
    TempFolder temp;
    const auto appData = temp / "appdata";
    const auto home = temp / "home";
    // Only the home folder is created. The folders below it, and those below appData later on,
    // have to be made by kitFolderBelow().
    home.createDirectory();
    const auto folder = kitFolderBelow(appData, home);
    EXPECT_EQ(folder, home.getChildFile(".config/Marrow Works/Tavro/Kits"));
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_FALSE(home.getChildFile(".config/Marrow Works/.probe").exists()) << "the probe is removed";

    // An empty path means that no home is known, so the application data folder is used.
    EXPECT_EQ(kitFolderBelow(appData, {}), appData.getChildFile("Marrow Works/Tavro/Kits"));
    const auto notAFolder = temp / "file";
    notAFolder.create();
    // A plain file stands in for the home here: no folder can be created below it, whatever rights
    // the user running the test has.
    EXPECT_EQ(kitFolderBelow(appData, notAFolder), appData.getChildFile("Marrow Works/Tavro/Kits"))
        << "a home that cannot be written falls back";
    // The fallback folder must be created too, not merely named.
    EXPECT_TRUE(appData.getChildFile("Marrow Works/Tavro/Kits").isDirectory());
}
