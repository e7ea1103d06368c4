/*
 * Compares the parameter tables, the defaults and the controller map with an expected table kept
 * in the fixtures. Position is part of what is checked: host indexes, mute offsets and controller
 * rows are all addressed by number, so a reordered entry fails even when its content is right.
 * Further tests read values from a newly made engine and check that keys used by the tables
 * resolve there. Lookups of unknown keys must fail in a defined way.
 */
#include "catalogue/InstrumentTable.h"
#include "catalogue/ParameterCatalogue.h"
#include "catalogue/ParameterDefaults.h"
#include "engine/ControllerMap.h"
#include "engine/EngineTestSupport.h"
#include "fixtures/ExpectedParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace marrow;

namespace
{
// Translates the fixture's own enumeration into the program's, so that the expected table does not
// depend on the type under test. The return after the switch is reached only by a value that is
// none of the enumerators.
ParameterKind kindOf(expected::Kind kind)
{
    switch (kind)
    {
    case expected::Kind::integer:
        return ParameterKind::integer;
    case expected::Kind::choice:
        return ParameterKind::choice;
    case expected::Kind::onOff:
        return ParameterKind::onOff;
    }
    return ParameterKind::integer;
}
} // namespace

// The 95 integer and 16 choice parameters add up to all 111 catalogue entries, which leaves no
// on/off kind among them. The full table adds 13 more: eleven mutes at 111 to 121, then two
// others, ending at 123.
TEST(ParameterSet, CatalogueCountsAndOrder)
{
    const auto catalogue = parameterCatalogue();
    ASSERT_EQ(catalogue.size(), 111u);
    EXPECT_EQ(std::count_if(catalogue.begin(), catalogue.end(),
                            [](const auto& p) { return p.kind == ParameterKind::integer; }),
              95);
    EXPECT_EQ(std::count_if(catalogue.begin(), catalogue.end(),
                            [](const auto& p) { return p.kind == ParameterKind::choice; }),
              16);
    ASSERT_EQ(parameterTable().size(), 124u);
    EXPECT_EQ(parameterTable()[0].id, "note_map");
    EXPECT_EQ(parameterTable()[111].id, "mute_bd");
    EXPECT_EQ(parameterTable()[123].id, "fill_every");
}

TEST(ParameterSet, EveryParameterHasItsIdNameKindAndOptions)
{
    const auto table = parameterTable();
    // Stops the test on a mismatch, because the loop indexes both tables with the same number.
    ASSERT_EQ(table.size(), expected::parameters.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& want = expected::parameters[i];
        SCOPED_TRACE(std::string(want.id));
        EXPECT_EQ(table[i].id, want.id);
        EXPECT_EQ(table[i].name, want.name);
        EXPECT_EQ(table[i].kind, kindOf(want.kind));
        const auto options = expected::optionTexts(want.options);
        ASSERT_EQ(table[i].options.size(), options.size());
        for (size_t o = 0; o < options.size(); ++o)
            EXPECT_EQ(table[i].options[o], options[o]);
        // The lookup by id must give back the entry's own position, which also rules out an
        // earlier entry with the same id.
        EXPECT_EQ(parameterIndex(want.id), static_cast<int>(i));
    }
    EXPECT_EQ(parameterIndex("nope"), -1);
}

TEST(ParameterSet, MuteParametersNameTheirInstrumentsAndGovernItsSlot)
{
    for (int i = 0; i < instrumentCount; ++i)
    {
        // Mutes follow the catalogue in instrument order, so instrument i is at 111 + i.
        const auto& mute = parameterTable()[static_cast<size_t>(111 + i)];
        EXPECT_EQ(mute.id, "mute_" + std::string(instrumentId(i)));
        EXPECT_EQ(mute.name, "Mute " + std::string(instrumentName(i)));
    }
    // Host index 118 is the closed hat's mute: instrument 7, engine slot 8.
    EXPECT_EQ(parameterIndex("mute_chh"), 118);
    EXPECT_EQ(slotForInstrument(118 - 111), 8);
    // The crash mute is at 120, which gives instrument 9 and, through the swapped pair, slot 10.
    EXPECT_EQ(slotForInstrument(parameterIndex("mute_cr") - 111), 10);
}

TEST(ParameterSet, MasterDistortionOffsetsTheDistortionList)
{
    const auto& master = parameterTable()[static_cast<size_t>(parameterIndex("master_dist"))];
    const auto& voice = parameterTable()[static_cast<size_t>(parameterIndex("bd_c_dist_type"))];
    ASSERT_EQ(master.options.size(), 8u);
    EXPECT_EQ(master.options[0], "Off");
    // The master list has "Off" in front, so a voice's option i is the master's option i + 1.
    // Treating the two numbers as equal would select the neighbouring type.
    for (size_t i = 0; i < voice.options.size(); ++i)
        EXPECT_EQ(master.options[i + 1], voice.options[i]);
}

TEST(ParameterSet, DefaultsReadFromAFreshEngineMatchTheProductTable)
{
    // Entry i belongs to row i of the expected table. The values are compared exactly, without a
    // tolerance.
    const auto defaults = deriveParameterDefaults();
    for (size_t i = 0; i < expected::parameters.size(); ++i)
        EXPECT_EQ(defaults[i], static_cast<float>(expected::parameters[i].defaultValue)) << expected::parameters[i].id;
}

TEST(ParameterSet, DefaultsFollowTheEnginesInitialValues)
{
    // The defaults are read, not stored: an engine holding other initial
    // values yields other defaults.
    auto engine = makeEngine();
    // One value is set as a controller position and the other directly, and the default must be
    // read back from either route.
    SoundEngine::setParameterPosition(*engine, "bd_c_tune", 100.0f);
    SoundEngine::setParameter(*engine, "dly_time", 3.0f);
    EXPECT_EQ(catalogueDefault(*engine, "bd_c_tune"), 100.0f);
    EXPECT_EQ(catalogueDefault(*engine, "dly_time"), 3.0f);
    // The engine has no handle for this id, so its default is a plain 0 and not something read
    // from the engine.
    EXPECT_EQ(catalogueDefault(*engine, "note_map"), 0.0f);
}

TEST(ParameterSet, ControllerMapRowsMatchTheProductTable)
{
    const auto rows = controllerMap();
    ASSERT_EQ(rows.size(), expected::controllerRows.size());
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto& want = expected::controllerRows[r];
        SCOPED_TRACE(std::string(want.key));
        EXPECT_EQ(rows[r].key, want.key);
        EXPECT_EQ(rows[r].minimum, want.minimum);
        EXPECT_EQ(rows[r].maximum, want.maximum);
        EXPECT_EQ(rows[r].curve == ControllerCurve::exponential, want.exponential);
        EXPECT_EQ(rows[r].hostParameter, want.hostParameter);
        // The key lookup must return the row's own index, since that number also selects the
        // engine's controller position.
        EXPECT_EQ(controllerRowForKey(want.key), static_cast<int>(r));
    }
}

TEST(ParameterSet, EveryIntegerParameterHasARowAndOnlyThose)
{
    int hostRows = 0;
    for (const auto& row : controllerMap())
    {
        const int index = parameterIndex(row.key);
        // The row's flag and the parameter table must agree in both directions: a flagged row has
        // a table entry, and an unflagged row has none.
        EXPECT_EQ(row.hostParameter, index >= 0) << row.key;
        if (index >= 0)
        {
            EXPECT_EQ(parameterTable()[static_cast<size_t>(index)].kind, ParameterKind::integer) << row.key;
            ++hostRows;
        }
    }
    // Equal to the number of integer parameters in the catalogue, so with unique keys none of them
    // lacks a row. The other 32 rows control values that are not host parameters.
    EXPECT_EQ(hostRows, 95);
    EXPECT_EQ(controllerRowCount - hostRows, 32);
}

TEST(ParameterSet, FreshEngineHoldsTheInitialPositionOfEveryRow)
{
    // Nothing is set on this engine first, so the positions are the ones it was built with.
    const auto engine = makeEngine();
    for (size_t r = 0; r < expected::controllerRows.size(); ++r)
        EXPECT_EQ(engine->controllerPositions[r], expected::controllerRows[r].initialPosition)
            << expected::controllerRows[r].key;
}

TEST(ParameterSet, DiscreteKeys)
{
    struct Case
    {
        const char* key;
        bool discrete;
    };
    // A distortion type key needs some text before the "_dist_type" ending, and the ending must be
    // exact. "x_dist_type" passes although no such instrument is listed, so the rule looks at the
    // form of the key and not at a table.
    const Case cases[] = {
        {"master_dist", true},      {"dly_time", true},
        {"hat_choke", true},        {"dly_pp", true},
        {"bd_c_dist_type", true},   {"rs_dist_type", true},
        {"x_dist_type", true},      {"_dist_type", false},
        {"dist_type", false},       {"bd_c_drive", false},
        {"master_drive", false},    {"note_map", false},
        {"bd_c_dist_typex", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDiscreteKey(c.key), c.discrete) << c.key;
}

TEST(ParameterSet, InstrumentParameterIdsFollowHostOrder)
{
    const std::vector<std::string_view> bassDrum{"bd_c_tune",      "bd_c_attack", "bd_c_decay",     "bd_c_sweep_depth",
                                                 "bd_c_pitch_mod", "bd_c_drive",  "bd_c_dist_type", "bd_c_level",
                                                 "bd_c_rev",       "bd_c_dly",    "bd_c_pan"};
    // Compared as whole lists, so a missing, extra or reordered id fails.
    EXPECT_EQ(instrumentParameterIds(0), bassDrum);
    // "hc_" must not pick up the closed hat's "chh_" ids.
    const std::vector<std::string_view> clap{"hc_tune",   "hc_decay", "hc_drive", "hc_dist_type",
                                             "hc_volume", "hc_rev",   "hc_dly",   "hc_pan"};
    EXPECT_EQ(instrumentParameterIds(6), clap);
    EXPECT_EQ(instrumentParameterIds(10).front(), "rc_decay");
    EXPECT_EQ(instrumentParameterIds(10).size(), 8u);
    EXPECT_TRUE(instrumentParameterIds(11).empty());
    EXPECT_TRUE(instrumentParameterIds(-1).empty());
}

TEST(ParameterSet, EverySoundParameterResolvesToAnEngineHandleOnce)
{
    // The processor resolves each sound parameter once and sets it by handle
    // on the audio thread; a catalogue key the engine does not know would be
    // silently dropped there.
    for (const auto& info : parameterCatalogue())
    {
        const auto handle = SoundEngine::findParameter(info.id);
        // The note map setting is the single catalogue entry without an engine handle; it must
        // stay unresolved while all the others resolve.
        EXPECT_EQ(handle.isValid(), info.id != "note_map") << info.id;
    }
    // One letter short of a real key, so a lookup that accepted a prefix would fail here.
    EXPECT_FALSE(SoundEngine::findParameter("bd_c_tun").isValid());
    EXPECT_FALSE(SoundEngine::findParameter("").isValid());
    EXPECT_TRUE(SoundEngine::findParameter("dly_bpm").isValid()) << "the tempo the processor sends the delay";
}
