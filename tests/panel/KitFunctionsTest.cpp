/*
 * Drives the kit commands as the page would and compares the answer with the processor's kit state
 * and the kit folder. Commands that finish at once go through NativeRig::call, which demands a
 * completion before it returns. Export and import go through callLater, and the test then plays
 * the user by answering or cancelling the scripted dialog. Steps in a table share one rig, so each
 * starts from the kit and folder the step before it left, and their order matters.
 */
#include "NativeRig.h"

#include "library/KitFiles.h"
#include "processor/FactoryKits.h"
#include "processor/UserKits.h"

// "kits" through the real table on a real processor with a kit folder of the
// test's own: every command's message, the kit list it answers with, and the
// two dialog commands.

using paneltest::NativeRig;

namespace
{
// The length is passed along with the data, so the name need not end in a NUL.
juce::String factoryName(int index)
{
    const auto name = marrow::factoryKitName(index);
    return juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
}

// Lists the property names in the order they were set, which the tests compare too. Anything but
// an object gives an empty list.
juce::StringArray keysOf(const juce::var& object)
{
    juce::StringArray keys;
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            keys.add(property.name.toString());
    return keys;
}

// Anything but an array gives an empty list, so a missing property shows up as a wrong size or
// content.
juce::StringArray strings(const juce::var& array)
{
    juce::StringArray list;
    if (const auto* items = array.getArray())
        for (const auto& item : *items)
            list.add(item.toString());
    return list;
}
} // namespace

TEST(KitFunctions, CommandsAnswerWithTheKitListAndTheirMessage)
{
    struct Step
    {
        std::vector<juce::var> args;
        juce::String msg;
        // True when the answer must carry "reload": true; otherwise the key must be absent, not
        // false.
        bool reload;
        juce::String src; // the current kit afterwards
        juce::String name;
        // Whether the answer must have a "base" key; its value is not compared.
        bool base;
    };
    const auto first = factoryName(0);
    const auto second = factoryName(1);
    // Factory names match by exact case, while user names do not: "MINE" loads Mine and "mine"
    // deletes it. A save with a factory kit current does nothing, but works once saveAs has made a
    // user kit current. " ./ " is cleaned to "-", while " .. " leaves no name at all. Deleting the
    // current kit leaves an unnamed source shown as "Custom" without a base; a failed command
    // leaves the current kit as it was.
    const Step steps[] = {
        {{"load", "f", second}, "Loaded " + second, true, "f", second, true},
        {{"load", "f", second.toLowerCase()}, "Can't find " + second.toLowerCase(), false, "f", second, true},
        {{"load", "x", first}, "Can't find " + first, false, "f", second, true},
        {{"load", "f"}, "", false, "f", second, true},
        {{"save"}, "", false, "f", second, true},
        {{"saveAs", " ./ "}, "Saved -", false, "u", "-", true},
        {{"saveAs", " .. "}, "Type a name", false, "u", "-", true},
        {{"saveAs", "Mine"}, "Saved Mine", false, "u", "Mine", true},
        {{"save"}, "Saved Mine", false, "u", "Mine", true},
        {{"load", "f", first}, "Loaded " + first, true, "f", first, true},
        {{"load", "u", "MINE"}, "Loaded Mine", true, "u", "Mine", true},
        {{"delete", "nope"}, "Can't delete nope", false, "u", "Mine", true},
        {{"delete", "mine"}, "Deleted Mine", false, "", "Custom", false},
        {{"load", "u", "Mine"}, "Can't find Mine", false, "", "Custom", false},
        {{"Load", "f", first}, "", false, "", "Custom", false},
        {{"delete"}, "", false, "", "Custom", false},
    };

    NativeRig rig;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(juce::JSON::toString(juce::var(paneltest::toArray(step.args)), true));
        const auto list = rig.call("kits", step.args);

        EXPECT_EQ(list.getProperty("msg", {}).toString(), step.msg);
        // The opposite case is covered by the key list below, which fails if "reload" appears
        // uninvited.
        if (step.reload)
        {
            EXPECT_EQ(list.getProperty("reload", {}), juce::var(true));
        }
        EXPECT_EQ(list.getProperty("src", {}).toString(), step.src);
        EXPECT_EQ(list.getProperty("name", {}).toString(), step.name);
        const auto kit = rig.processor().kitState();
        EXPECT_EQ(marrow::kitSourceCode(kit.source), step.src);
        EXPECT_EQ(kit.name, step.name);

        // Starts from the full set in the answer's order and drops what this step must not have.
        // "more" is missing because the folder holds fewer kits than the page lists.
        juce::StringArray keys{"src", "name", "base", "factory", "user", "samplesEdited", "msg", "reload"};
        if (!step.base)
            keys.removeString("base");
        if (!step.reload)
            keys.removeString("reload");
        EXPECT_EQ(keysOf(list), keys);
        EXPECT_EQ(strings(list.getProperty("factory", {})).size(), marrow::factoryKitCount());
        // Compared with the folder itself, so a save or delete that changed only the answer would
        // fail.
        EXPECT_EQ(strings(list.getProperty("user", {})), marrow::listKits(rig.kitFolder.folder));
    }
}

// A kit folder with more kits than the page lists: the kit list carries the
// first of them and says how many more there are, so that no answer grows
// with the folder.
TEST(KitFunctions, AKitFolderLargerThanThePageListsIsCutAndCounted)
{
    NativeRig rig;
    const int kits = marrow::maximumListedKits + 250;
    // The padding gives names of equal length, from "Kit 00000" on, so sorting them as text
    // follows their numbers. The files are empty: they count as kits without being readable ones.
    for (int index = 0; index < kits; ++index)
        ASSERT_TRUE(
            rig.kitFolder.folder.getChildFile("Kit " + juce::String(index).paddedLeft('0', 5) + ".kit").create());

    struct Step
    {
        std::vector<juce::var> args;
        const char* msg;
        int more;
        const char* keys;
    };
    // The count follows the folder: 250 over the limit, 251 with Mine, 250 without Kit 00000, 249
    // without Mine. Deleting Kit 00000 keeps "base", as Mine is still current; deleting Mine
    // removes it.
    const Step steps[] = {
        {{"list"}, "", 250, "src,name,base,factory,user,more,samplesEdited,msg"},
        {{"saveAs", "Mine"}, "Saved Mine", 251, "src,name,base,factory,user,more,samplesEdited,msg"},
        {{"delete", "Kit 00000"}, "Deleted Kit 00000", 250, "src,name,base,factory,user,more,samplesEdited,msg"},
        {{"delete", "Mine"}, "Deleted Mine", 249, "src,name,factory,user,more,samplesEdited,msg"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.msg);
        const auto list = rig.call("kits", step.args);
        EXPECT_EQ(list.getProperty("msg", {}).toString(), step.msg);
        const auto user = strings(list.getProperty("user", {}));
        // Stops here on a wrong size, so that the loop compares a full page of names.
        ASSERT_EQ(user.size(), marrow::maximumListedKits);
        const auto all = marrow::listKits(rig.kitFolder.folder);
        for (int index = 0; index < user.size(); ++index)
            EXPECT_EQ(user[index], all[index]);
        EXPECT_EQ(list.getProperty("more", {}), juce::var(step.more));
        EXPECT_EQ(keysOf(list).joinIntoString(","), step.keys);
    }

    // The full state carries the same cut list and the count the last step left.
    const auto snapshot = rig.call("getState");
    EXPECT_EQ(strings(snapshot["kit"]["user"]).size(), marrow::maximumListedKits);
    EXPECT_EQ(snapshot["kit"]["more"], juce::var(249));
}

TEST(KitFunctions, ExportAnswersWhenTheDialogIsDone)
{
    NativeRig rig;
    rig.call("kits", {"saveAs", "Night"});
    const auto target = rig.home.path().getChildFile("Night out.kit");

    const auto answer = rig.callLater("kits", {"export"});
    EXPECT_FALSE(answer->has_value()) << "not before the dialog is done";
    ASSERT_TRUE(rig.dialogs->isOpen());
    EXPECT_TRUE(rig.dialogs->last().save);
    EXPECT_EQ(rig.dialogs->last().initial.getFileName(), "Night.kit");
    // Answering the dialog completes the export before this returns; the check that follows runs
    // no messages in between.
    rig.dialogs->answer(target);

    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->getProperty("msg", {}), juce::var("Exported"));
    EXPECT_FALSE((*answer)->hasProperty("reload"));
    // The kit keeps its own name in the text, although the file is called "Night out".
    EXPECT_EQ(target.loadFileAsString(), marrow::writeKitText("Night", rig.processor().currentKitValues()));
}

TEST(KitFunctions, ImportAddsAUserKitAppliesItAndAsksForAReload)
{
    NativeRig rig;
    const auto file = rig.home.path().getChildFile("Borrowed.kit");
    marrow::KitValues values{{"bd_c_tune", 12}, {"volume", 90}};
    ASSERT_TRUE(file.replaceWithText(marrow::writeKitText("Borrowed", values)));

    // Cancelling still completes the call, with an empty message, so a waiting page is not left
    // hanging. The second import on the same rig shows that the cancelled one blocks nothing.
    const auto cancelled = rig.callLater("kits", {"import"});
    rig.dialogs->cancel();
    ASSERT_TRUE(cancelled->has_value());
    EXPECT_EQ((*cancelled)->getProperty("msg", {}), juce::var(""));
    EXPECT_FALSE((*cancelled)->hasProperty("reload"));

    const auto answer = rig.callLater("kits", {"import"});
    rig.dialogs->answer(file);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->getProperty("msg", {}), juce::var("Imported Borrowed"));
    EXPECT_EQ((*answer)->getProperty("reload", {}), juce::var(true));
    EXPECT_EQ((*answer)->getProperty("name", {}), juce::var("Borrowed"));
    EXPECT_EQ(rig.plain("bd_c_tune"), 12.0f);
    EXPECT_EQ(strings((*answer)->getProperty("user", {})), juce::StringArray({"Borrowed"}));
}

TEST(KitFunctions, ADialogStillOpenWhenTheSideGoesNeverAnswers)
{
    NativeRig rig;
    // A side of the test's own, which can be destroyed while the processor lives on. It shares the
    // rig's dialog log, which therefore outlasts it and can still be asked about the dialog.
    auto side = std::make_unique<paneltest::RecordingSide>(rig.processor(), rig.dialogs);
    const auto table = marrow::withNativeFunctions({}, rig.processor(), *side);
    int answers = 0;
    // Called directly, since rig.call and rig.callLater use the table bound to the rig's own side.
    table.getNativeFunctions().at("kits")(paneltest::toArray({"export"}), [&](juce::var) { ++answers; });
    ASSERT_TRUE(rig.dialogs->isOpen());
    side.reset();
    EXPECT_TRUE(rig.dialogs->closed) << "the dialogs went with their owner";
    // Even an answer that still arrives finds nobody to tell.
    if (rig.dialogs->isOpen())
        rig.dialogs->answer(rig.home.path().getChildFile("late.kit"));
    // Gives a completion posted to the message thread time to run; without it a late answer could
    // escape the count.
    NativeRig::pump();
    EXPECT_EQ(answers, 0);
}
