/*
 * Checks how a processor's sound is read out as a kit, applied, written into its state and
 * recognised again after loading. Kit values map parameter ids to plain values, and both factory
 * kits and saved user kits are handled in that form. A state carries kitSrc, kitName and
 * kitEdited; loading keeps them as read, and the first kitState() call resolves them, by name for
 * a user kit or by comparing values when no kit is named. A state written before that call
 * therefore can differ from one written after it, so the order of the two matters in these tests.
 */
#include "StateFixture.h"
#include "support/TempFolder.h"

#include "library/KitFiles.h"
#include "library/KitFolder.h"
#include "processor/FactoryKits.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace marrow;
using namespace statetest;
using proctest::ProcessorRig;

namespace
{
// Counts what the host would see of parameter changes.
struct ChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    // Only the beginnings are counted, so a parameter moved in one gesture adds one, however many
    // values are sent within it.
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    int changes = 0;
    int gestures = 0;
};

// A processor whose user kits live in a folder of the test's own.
struct KitRig
{
    // Members are built before this body runs, so the folder and the processor both exist here.
    // They are destroyed in reverse order, so the processor is gone before its kit folder.
    KitRig() { marrow::useKitFolder(*rig, kits.folder); }
    tavrotest::TempFolder kits;
    ProcessorRig rig;
};

// A state of `source` that names no kit and is loaded into `rig`.
void loadUnnamedState(OrvikProcessor& source, OrvikProcessor& target)
{
    // Only the source and the name are blanked; kitEdited stays as the source wrote it.
    auto xml = stateXml(source);
    xml->setAttribute("kitSrc", "");
    xml->setAttribute("kitName", "");
    loadXml(target, *xml);
}
} // namespace

TEST(KitModel, KitValuesCoverEverySoundParameter)
{
    ProcessorRig rig;
    const auto values = rig->currentKitValues();
    // Adding or removing a sound parameter changes this number, and the same one in
    // PartialValuesAreCompletedAndClamped.
    EXPECT_EQ(values.size(), 110u);
    EXPECT_EQ(values.count("note_map"), 0u);
    EXPECT_EQ(values.count("mute_bd"), 0u);
    EXPECT_EQ(values.count("fill"), 0u);
    EXPECT_EQ(values.count("fill_every"), 0u);
    EXPECT_EQ(values.at("bd_c_tune"), 34);
    EXPECT_EQ(values.at("dly_time"), 7);
    EXPECT_EQ(values.begin()->first, "bd_c_attack") << "ordered by id";
    EXPECT_EQ(rig->factoryKitValues(0), values) << "Classic is every default";
    // An index past the table falls back to the values of Classic.
    EXPECT_EQ(rig->factoryKitValues(99), values);
}

TEST(KitModel, FactoryTable)
{
    ProcessorRig rig;
    ASSERT_EQ(factoryKitCount(), 5);
    EXPECT_EQ(factoryKitName(2), "Hard Techno");
    // Five kits have indices 0 to 4, so 5 is the first one outside the table and gives an empty
    // name.
    EXPECT_EQ(factoryKitName(5), "");
    const auto warehouse = rig->factoryKitValues(1);
    EXPECT_EQ(warehouse.at("bd_c_tune"), 26);
    EXPECT_EQ(warehouse.at("volume"), 42);
    EXPECT_EQ(warehouse.at("sd_c_snappy"), 64) << "unlisted parameters keep their defaults";
    EXPECT_EQ(rig->factoryKitValues(4).at("rc_dist_type"), 2);
    // at() throws for an id that is no kit parameter, which GoogleTest reports as a failure, so a
    // misspelt id in the table is caught here.
    for (int kit = 0; kit < factoryKitCount(); ++kit)
        for (const auto& item : factoryKits()[static_cast<std::size_t>(kit)].overrides)
            EXPECT_EQ(rig->factoryKitValues(kit).at(juce::String(std::string(item.id))), item.value)
                << factoryKitName(kit) << " " << item.id << " names a kit parameter within its range";
}

TEST(KitModel, PartialValuesAreCompletedAndClamped)
{
    ProcessorRig rig;
    // Values out of range go to the nearest limit (200 to 127, 9 to 6, -5 to 0), the last three
    // ids are dropped because they belong to no kit, and everything not given, such as lt_c_tune,
    // is filled in.
    const auto values = rig->kitValuesFrom({{"bd_c_tune", 200},
                                            {"bd_c_dist_type", 9},
                                            {"sd_c_tune", -5},
                                            {"note_map", 1},
                                            {"mute_bd", 1},
                                            {"no_such", 3}});
    EXPECT_EQ(values.size(), 110u);
    EXPECT_EQ(values.at("bd_c_tune"), 127);
    EXPECT_EQ(values.at("bd_c_dist_type"), 6);
    EXPECT_EQ(values.at("sd_c_tune"), 0);
    EXPECT_EQ(values.at("lt_c_tune"), 66);
    EXPECT_EQ(values.count("note_map") + values.count("mute_bd") + values.count("no_such"), 0u);
}

TEST(KitModel, ApplyingTheCurrentValuesSendsNothing)
{
    ProcessorRig rig;
    // Set before the listener is added, so this change is not counted.
    setPlain(*rig, "bd_c_tune", 90);
    ChangeCounter counter;
    rig->addListener(&counter);
    rig->applyKit(rig->currentKitValues());
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(counter.gestures, 0);

    rig->applyKit({{"bd_c_tune", 90}});
    EXPECT_EQ(plainValue(*rig, "bd_c_tune"), 90.0f);
    EXPECT_EQ(plainValue(*rig, "sd_c_tune"), 64.0f);
    EXPECT_EQ(counter.changes, 0) << "a partial kit equal to the sound changes nothing";

    rig->applyKit(rig->factoryKitValues(1));
    // bd_c_tune goes from 90 to 26 here and would go from its default 34 otherwise, so the earlier
    // edit does not alter the count.
    EXPECT_EQ(counter.gestures, 29) << "Warehouse moves 29 parameters: its dly_time 7 is the default";
    // The counter is destroyed before the processor, which must not keep a pointer to it.
    rig->removeListener(&counter);
}

TEST(KitModel, ClassicLeavesNoteMapMutesAndFillAlone)
{
    ProcessorRig rig;
    makeDistinctive(*rig);
    rig->applyKit(rig->factoryKitValues(0));
    EXPECT_EQ(rig->currentKitValues(), rig->factoryKitValues(0));
    EXPECT_EQ(plainValue(*rig, "note_map"), 1.0f);
    // Bits 1, 7 and 10, as makeDistinctive left them.
    EXPECT_EQ(rig->currentMutes(), 0b100'1000'0010);
    EXPECT_EQ(plainValue(*rig, "fill_every"), 3.0f);
}

TEST(KitModel, NewProcessorIsClassicAndUnedited)
{
    ProcessorRig rig;
    const auto kit = rig->kitState();
    EXPECT_EQ(marrow::kitSourceCode(kit.source), "f");
    EXPECT_EQ(kit.name, "Classic");
    EXPECT_TRUE(kit.hasReference);
    const auto xml = stateXml(*rig);
    EXPECT_EQ(xml->getStringAttribute("kitEdited"), "0");
    setPlain(*rig, "volume", 3);
    // An edit flips the flag but keeps the name, so the state still tells which kit the sound came
    // from.
    EXPECT_EQ(stateXml(*rig)->getStringAttribute("kitEdited"), "1");
    EXPECT_EQ(stateXml(*rig)->getStringAttribute("kitName"), "Classic");
}

TEST(KitModel, DeletedUserKitKeepsItsNameAndReadsAsEdited)
{
    KitRig k;
    ProcessorRig source;
    auto xml = stateXml(*source);
    xml->setAttribute("kitSrc", "u");
    xml->setAttribute("kitName", "Gone");
    xml->setAttribute("kitEdited", 0);
    loadXml(*k.rig, *xml);

    // Asking for the kit looks for "Gone" in the empty folder and finds nothing to compare with.
    // That makes the state below say edited; written without this call, it would repeat the 0 that
    // was loaded.
    const auto kit = k.rig->kitState();
    EXPECT_EQ(marrow::kitSourceCode(kit.source), "u");
    EXPECT_EQ(kit.name, "Gone");
    EXPECT_FALSE(kit.hasReference);
    EXPECT_EQ(stateXml(*k.rig)->getStringAttribute("kitEdited"), "1");
}

TEST(KitModel, UserKitResolvesByNameIgnoringCase)
{
    KitRig k;
    KitValues saved = k.rig->currentKitValues();
    saved["bd_c_tune"] = 77;
    ASSERT_EQ(saveKit(k.kits.folder, "Deep Room", saved), "Deep Room");

    ProcessorRig source;
    setPlain(*source, "bd_c_tune", 77);
    auto xml = stateXml(*source);
    xml->setAttribute("kitSrc", "u");
    xml->setAttribute("kitName", "deep room");
    loadXml(*k.rig, *xml);

    const auto kit = k.rig->kitState();
    EXPECT_EQ(marrow::kitSourceCode(kit.source), "u");
    // The name takes the spelling of the saved kit, not that of the state.
    EXPECT_EQ(kit.name, "Deep Room");
    EXPECT_TRUE(kit.hasReference);
    EXPECT_EQ(stateXml(*k.rig)->getStringAttribute("kitEdited"), "0");
}

struct Unnamed
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int factoryKit;     // the sound loaded, -1 for one of no kit
    bool userKitToo;    // a user kit with that sound exists
    const char* source; // what it resolves to
    const char* kitName;
    const char* edited;
};

class UnnamedState : public ::testing::TestWithParam<Unnamed>
{};

TEST_P(UnnamedState, ResolvesByItsValues)
{
    const auto& c = GetParam();
    KitRig k;
    ProcessorRig source;
    if (c.factoryKit >= 0)
        source->applyKit(source->factoryKitValues(c.factoryKit));
    else
        setPlain(*source, "rev_hpf", 3);
    // Saved before the state is loaded and resolved, from the very values that state will carry,
    // so the match is exact.
    if (c.userKitToo)
        saveKit(k.kits.folder, "Mine", source->currentKitValues());

    loadUnnamedState(*source, *k.rig);
    const auto kit = k.rig->kitState();
    EXPECT_EQ(marrow::kitSourceCode(kit.source), c.source);
    EXPECT_EQ(kit.name, c.kitName);
    // In the UserKit row the source changed its Classic and so wrote kitEdited as 1; the match
    // with "Mine" turns it into 0.
    EXPECT_EQ(stateXml(*k.rig)->getStringAttribute("kitEdited"), c.edited);
}

// In FactoryBeforeUser both kits hold the same sound and the factory one wins. In NoKit nothing
// matches, which gives an empty source, the name Custom and the edited flag.
INSTANTIATE_TEST_SUITE_P(Kits, UnnamedState,
                         ::testing::Values(Unnamed{"Warehouse", 1, false, "f", "Warehouse", "0"},
                                           Unnamed{"FactoryBeforeUser", 1, true, "f", "Warehouse", "0"},
                                           Unnamed{"UserKit", -1, true, "u", "Mine", "0"},
                                           Unnamed{"NoKit", -1, false, "", "Custom", "1"}),
                         [](const auto& item) { return std::string(item.param.name); });

// A sound that names no kit is compared with the first kits the page lists,
// never with every file of a large folder.
TEST(KitModel, AnUnnamedSoundIsLookedForAmongTheListedKitsOnly)
{
    struct Case
    {
        const char* kitName; // where the kit with the sound sorts
        const char* source;
        const char* resolved;
    };
    for (const auto& c : {Case{"0 Mine", "u", "0 Mine"}, Case{"Z Mine", "", "Custom"}})
    {
        KitRig k;
        // Empty files with the kit extension fill the list to its limit without offering a sound.
        // The saved kit makes one too many: "0 Mine" sorts before them and is listed, "Z Mine"
        // sorts last and falls off the end.
        for (int index = 0; index < marrow::maximumListedKits; ++index)
            ASSERT_TRUE((k.kits / ("Other " + juce::String(index).paddedLeft('0', 4) + ".kit")).create());
        ProcessorRig source;
        setPlain(*source, "rev_hpf", 3);
        ASSERT_EQ(saveKit(k.kits.folder, c.kitName, source->currentKitValues()), c.kitName);

        loadUnnamedState(*source, *k.rig);
        const auto kit = k.rig->kitState();
        EXPECT_EQ(marrow::kitSourceCode(kit.source), c.source) << c.kitName;
        EXPECT_EQ(kit.name, c.resolved) << c.kitName;
    }
}

TEST(KitModel, UnknownSourceDropsTheName)
{
    ProcessorRig source;
    auto xml = stateXml(*source);
    // A code other than "f", "u" or empty. The sound is that of an untouched processor, so
    // comparing values leads to Classic.
    xml->setAttribute("kitSrc", "x");
    xml->setAttribute("kitName", "Classic");
    KitRig k;
    loadXml(*k.rig, *xml);
    const auto kit = k.rig->kitState();
    EXPECT_EQ(marrow::kitSourceCode(kit.source), "f") << "identified by its values instead";
    EXPECT_EQ(kit.name, "Classic");
}

namespace
{
// User kits that count every look into the kit folder.
struct CountingKits : marrow::UserKits
{
    juce::File folder() override
    {
        ++looks;
        return {};
    }
    Listing names(int) override
    {
        ++looks;
        return {{"Mine"}, 1};
    }
    // Finds nothing, even for the name that names() lists, so no user kit can match.
    std::optional<Found> find(const juce::String&) override
    {
        ++looks;
        return std::nullopt;
    }
    int looks = 0;
};
} // namespace

// Writing the state (which the quit-time save does) takes the kit identity
// as it was read, named or not, and never waits on the kit folder; the
// folder is looked into when the kit is first asked for.
TEST(KitModel, WritingAStateNeverLooksIntoTheKitFolder)
{
    struct Case
    {
        const char* source;
        const char* name;
        int edited;
    };
    // The unnamed sound comes with both flags, since a resolved one would read as edited: the 0
    // must come back as 0.
    for (const auto& c : {Case{"", "", 0}, Case{"", "", 1}, Case{"u", "Mine", 0}, Case{"f", "Warehouse", 1}})
    {
        ProcessorRig source;
        setPlain(*source, "rev_hpf", 3); // a sound of no factory kit
        auto xml = stateXml(*source);
        xml->setAttribute("kitSrc", c.source);
        xml->setAttribute("kitName", c.name);
        xml->setAttribute("kitEdited", c.edited);

        ProcessorRig rig;
        const auto kits = std::make_shared<CountingKits>();
        // Attached before the state is loaded, so a look during loading would be counted as well
        // as one during writing.
        rig->useUserKits(kits);
        loadXml(*rig, *xml);

        const auto written = stateXml(*rig);
        EXPECT_EQ(kits->looks, 0) << c.name;
        EXPECT_EQ(written->getStringAttribute("kitSrc"), c.source) << c.name;
        EXPECT_EQ(written->getStringAttribute("kitName"), c.name) << c.name;
        EXPECT_EQ(written->getIntAttribute("kitEdited"), c.edited) << c.name;

        // Called for its effect on the counter alone. A factory kit is found without the folder,
        // so only the other three cases may raise the count.
        rig->kitState();
        EXPECT_EQ(kits->looks > 0, std::string(c.source) != "f") << c.name << ": asked for, the kit is identified";
    }
}

// A kit folder holding a named pipe and a link to an endless device, both
// named like kits: identifying an unnamed kit reads neither and finishes.
TEST(KitModel, ResolvingPassesOverWhatIsNotAKitFile)
{
    // Opening a pipe for reading waits until someone writes to it, so a resolver that tried would
    // hang the test.
    KitRig k;
    ASSERT_EQ(::mkfifo((k.kits / "Pipe.kit").getFullPathName().toRawUTF8(), 0600), 0);
    // Reading /dev/zero has no end, so loading this as a whole file would not finish.
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(k.kits / "Zero.kit", false));
    ProcessorRig source;
    setPlain(*source, "rev_hpf", 3);
    saveKit(k.kits.folder, "Mine", source->currentKitValues());

    loadUnnamedState(*source, *k.rig);
    const auto kit = k.rig->kitState();
    EXPECT_EQ(marrow::kitSourceCode(kit.source), "u");
    EXPECT_EQ(kit.name, "Mine");
}
