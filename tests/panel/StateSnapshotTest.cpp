/*
 * Takes state snapshots with "getState" and compares them with literal values or with what the
 * processor itself reports. The tests change the processor, the rig's side or the settings,
 * directly or through page commands, and then take a new snapshot to see the change. Key lists are
 * compared in order, so moving a property fails as surely as dropping one. The sync choice is
 * covered by a table of cases at the end, each run on a rig of the kind of instance it names.
 */
#include "NativeRig.h"

#include "panel/BridgeMessages.h"
#include "panel/StateSnapshot.h"

// The state snapshot ("getState") on a real processor: its shape, property
// order and values, lanes in instrument order.

using paneltest::NativeRig;

namespace
{
// The names come in the order in which the properties were added, and StringArray compares in
// order. Anything that isn't an object gives an empty list.
juce::StringArray keysOf(const juce::var& object)
{
    juce::StringArray keys;
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            keys.add(property.name.toString());
    return keys;
}

// Void when the value isn't an array, but the index itself is not checked: it must lie within the
// array.
juce::var element(const juce::var& array, int index)
{
    return array.getArray() != nullptr ? array.getArray()->getUnchecked(index) : juce::var();
}
} // namespace

TEST(StateSnapshot, PropertiesInOrderWithTheOptionalOnesLeftOut)
{
    // "outs" and "midiout" only where the processor offers the feature (this
    // one has no separate outputs), "update" only with an update checker.
    juce::StringArray keys{"params", "seq", "zoom", "ui", "view", "touch", "standalone"};
    if (marrow::SetupFlags::midiOutputCapability)
        keys.add("midiout");
    keys.addArray(
        juce::StringArray{"melodic", "limiter", "gm", "kit", "drag", "samples", "lockable", "bank", "song", "sync"});

    NativeRig rig;
    const auto snapshot = rig.call("getState");
    EXPECT_EQ(keysOf(snapshot), keys);
    EXPECT_EQ(keysOf(snapshot["seq"]),
              juce::StringArray({"lo",    "hi",    "length", "rate",     "mutes",   "solos",   "bpm",     "swing",
                                 "alo",   "ahi",   "accent", "vel",      "pitch",   "enabled", "playing", "fill",
                                 "facc",  "fvel",  "fpitch", "every",    "prob",    "cond",    "ratchet", "timing",
                                 "locks", "fprob", "fcond",  "fratchet", "ftiming", "flocks",  "seed"}));
    // The key is there, as the list above shows, but holds nothing until the page reports a view;
    // in the JSON it has to appear as null rather than be left out.
    EXPECT_TRUE(snapshot["view"].isVoid());
    EXPECT_NE(marrow::toJson(snapshot).find(R"("view": null)"), std::string::npos);
    EXPECT_EQ(snapshot["touch"], juce::var(false));
    EXPECT_EQ(snapshot["standalone"], juce::var(false));
    EXPECT_EQ(snapshot["drag"], juce::var(true));

    auto host = std::make_shared<paneltest::RecordingHost>();
    auto updates = std::make_shared<paneltest::FixedUpdates>();
    updates->version = "1.5.0";
    // From here on the same rig counts as the program: with a host the snapshot says "standalone"
    // and gains "audio", and with an update checker it gains "update".
    rig.side.program.host = host;
    rig.side.program.updates = updates;
    rig.side.zoomValue = 0.75;
    rig.call("viewState", {"grid"});
    const auto full = rig.call("getState");
    // The places are part of the check: "audio" comes right after "standalone", and "update" comes
    // last.
    keys.insert(keys.indexOf("standalone") + 1, "audio");
    keys.add("update");
    EXPECT_EQ(keysOf(full), keys);
    EXPECT_EQ(full["audio"], juce::var("running"));
    // The host is asked again for each snapshot, so a lost output shows in the next one without
    // any notice.
    host->output = marrow::StandaloneHost::AudioOutput::lost;
    EXPECT_EQ(rig.call("getState")["audio"], juce::var("lost"));
    if (marrow::SetupFlags::midiOutputCapability)
    {
        EXPECT_EQ(full["midiout"], juce::var(0));
        rig.call("appAction", {"midiout:1"});
        EXPECT_EQ(rig.call("getState")["midiout"], juce::var(1));
    }
    EXPECT_EQ(full["limiter"], juce::var(1)) << "on in a new processor";
    rig.call("appAction", {"limiter:0"});
    EXPECT_EQ(rig.call("getState")["limiter"], juce::var(0));
    EXPECT_EQ(full["update"], juce::var("1.5.0"));
    EXPECT_EQ(full["standalone"], juce::var(true));
    EXPECT_EQ(full["view"], juce::var("grid"));
    EXPECT_EQ(full["zoom"], juce::var(0.75));
    EXPECT_EQ(juce::JSON::toString(full["ui"], true), R"({"iface": "lumen"})");
}

// In a plug-in the snapshot offers separate outputs and says that the
// program's own actions are absent; "outs:" switches them and tells the host.
TEST(StateSnapshot, APlugInOffersSeparateOutputsAndNoProgramActions)
{
    NativeRig rig(marrow::OrvikProcessor::Instance::plugin);
    const auto snapshot = rig.call("getState");
    EXPECT_EQ(keysOf(snapshot), juce::StringArray({"params", "seq", "zoom", "ui", "view", "touch", "standalone", "outs",
                                                   "midiout", "melodic", "limiter", "gm", "kit", "drag", "samples",
                                                   "lockable", "bank", "song", "sync"}));
    EXPECT_EQ(juce::JSON::toString(snapshot["sync"], true),
              R"({"source": "host", "choices": ["internal", "host", "clock"], "clockOut": false})")
        << "a plug-in follows its host unless told otherwise";
    EXPECT_EQ(snapshot["standalone"], juce::var(false));
    EXPECT_EQ(snapshot["outs"], juce::var(0));

    paneltest::StateChangeNotices notices;
    // The listener has to be removed again before the test ends, because notices is destroyed
    // before the rig whose processor points to it. Between the two calls lie exactly two switches,
    // each expected to tell the host once.
    rig.processor().addListener(&notices);
    rig.call("appAction", {"outs:1"});
    rig.call("appAction", {"midiout:1"});
    rig.processor().removeListener(&notices);
    EXPECT_EQ(notices.count, 2);
    const auto after = rig.call("getState");
    EXPECT_EQ(after["outs"], juce::var(1));
    EXPECT_EQ(after["midiout"], juce::var(1));

    // The program's actions do nothing without the program.
    for (const char* action : {"audio", "save", "load"})
        rig.call("appAction", {action});
    // The rig's dialogs record what was asked of them, so an empty list shows that neither "save"
    // nor "load" got as far as a file dialog.
    EXPECT_TRUE(rig.dialogs->requests.empty());
}

TEST(StateSnapshot, ParametersAreListedWithValueDefaultAndOptions)
{
    NativeRig rig;
    // 127 is the top of this parameter's range, so the snapshot, which gives normalised values,
    // has to show 1.0 for it below.
    rig.setPlain("bd_c_tune", 127.0f);
    rig.setPlain("dly_time", 2.0f);
    const auto params = rig.call("getState")["params"];
    ASSERT_NE(params.getArray(), nullptr);

    const auto& all = rig.processor().getParameters();
    // The loop below uses one index for both lists and reads the snapshot's entries unchecked, so
    // a difference in size has to end the test here.
    ASSERT_EQ(params.size(), all.size()) << "every parameter is a ranged one";
    for (int index = 0; index < all.size(); ++index)
    {
        const auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(all[index]);
        ASSERT_NE(parameter, nullptr);
        const auto object = element(params, index);
        SCOPED_TRACE(parameter->getParameterID());
        EXPECT_EQ(object["id"], juce::var(parameter->getParameterID()));
        EXPECT_EQ(object["name"], juce::var(parameter->getName(64)));
        // Compared exactly: a float widened to double loses nothing.
        EXPECT_EQ(static_cast<double>(object["value"]), parameter->getValue());
        EXPECT_EQ(static_cast<double>(object["def"]), parameter->getDefaultValue());
        const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(parameter);
        EXPECT_EQ(object.hasProperty("options"), choice != nullptr);
        if (choice != nullptr)
        {
            // The option texts must keep the parameter's own order, since a choice is stored as an
            // index into them.
            EXPECT_EQ(juce::StringArray(*object["options"].getArray()), choice->choices);
        }
        EXPECT_EQ(keysOf(object).joinIntoString(","),
                  choice != nullptr ? "id,name,value,def,options" : "id,name,value,def");
    }
    const auto tune = element(params, all.indexOf(rig.processor().parameters().getParameter("bd_c_tune")));
    EXPECT_EQ(tune["value"], juce::var(1.0));
    EXPECT_LT(static_cast<double>(tune["def"]), 1.0);
}

TEST(StateSnapshot, PatternValuesInInstrumentOrder)
{
    NativeRig rig;
    // Lane 8 of the pattern is the closed hat, instrument 7.
    rig.processor().editPattern([](marrow::Pattern& pattern) {
        // Steps 0 and 63, the two ends of the 64-bit mask. The snapshot splits the mask into
        // 32-bit halves: "lo" becomes 1 and "hi" becomes 2^31.
        pattern.steps[8] = 1 | (1ull << 63);
        pattern.accents[8] = 1ull << 63;
        pattern.length[8] = 64;
        pattern.rate[8] = 5;
        pattern.vel[8][0] = 1;
        // Pitches travel as two's complement bytes in hex: -24 is 256 - 24 = 232, written "e8",
        // and the -1 in the fill below is "ff".
        pattern.pitch[8][63] = -24;
        // Steps 0 and 15 of the 16-step fill.
        pattern.fill[10] = 0x8001; // the crash, instrument 9
        pattern.fillAccents[10] = 0x8000;
        pattern.fillVel[10][15] = 127;
        pattern.fillPitch[10][0] = -1;
    });
    rig.processor().editSettings([](marrow::SequencerSettings& settings) {
        // Solos are held by engine slot here but shown by instrument: bit 9 has to come out as bit
        // 10. The crash goes the other way, from slot 10 to instrument 9, so a snapshot that
        // skipped the mapping would swap the two.
        settings.solos = 1 << 9; // the ride, instrument 10
        settings.bpm = 133.5;
        settings.swing = 0.6;
        settings.accentAmount = 0.25;
        settings.enabled = false;
    });
    rig.setPlain("mute_chh", 1.0f);
    rig.setPlain("fill_every", 4.0f);

    const auto seq = rig.call("getState")["seq"];
    EXPECT_EQ(element(seq["lo"], 7), juce::var(1));
    // 2147483648 doesn't fit a signed 32-bit int, so it is compared as int64; a negative number
    // here would mean the top bit was taken for a sign.
    EXPECT_EQ(static_cast<juce::int64>(element(seq["hi"], 7)), juce::int64(2147483648));
    EXPECT_EQ(element(seq["lo"], 8), juce::var(0)) << "the open hat's lane is empty";
    EXPECT_EQ(element(seq["alo"], 7), juce::var(0));
    EXPECT_EQ(static_cast<juce::int64>(element(seq["ahi"], 7)), juce::int64(2147483648));
    EXPECT_EQ(element(seq["length"], 7), juce::var(64));
    EXPECT_EQ(element(seq["rate"], 7), juce::var(5));
    EXPECT_EQ(element(seq["length"], 8), juce::var(16));
    // Two hex digits for each of the 64 steps: the one set to 1, then 63 at the default of 110,
    // which is "6e".
    EXPECT_EQ(element(seq["vel"], 7).toString(), "01" + juce::String::repeatedString("6e", 63));
    EXPECT_EQ(element(seq["pitch"], 7).toString(), juce::String::repeatedString("00", 63) + "e8");
    EXPECT_EQ(element(seq["fill"], 9), juce::var(0x8001));
    EXPECT_EQ(element(seq["facc"], 9), juce::var(0x8000));
    EXPECT_EQ(element(seq["fvel"], 9).toString(), juce::String::repeatedString("6e", 15) + "7f");
    EXPECT_EQ(element(seq["fpitch"], 9).toString(), "ff" + juce::String::repeatedString("00", 15));
    EXPECT_EQ(seq["mutes"], juce::var(128)) << "bit 7 for the closed hat, although its engine slot is 8";
    EXPECT_EQ(seq["solos"], juce::var(1 << 10));
    EXPECT_EQ(seq["bpm"], juce::var(133.5));
    EXPECT_EQ(seq["swing"], juce::var(0.6));
    EXPECT_EQ(seq["accent"], juce::var(0.25));
    EXPECT_EQ(seq["enabled"], juce::var(false));
    EXPECT_EQ(seq["playing"], juce::var(false));
    // The parameter was set to option 4, which stands for 16 bars; the snapshot gives the bars,
    // not the option.
    EXPECT_EQ(seq["every"], juce::var(16));

    // Each lane array must have an entry for all 11 instruments, including the ones this pattern
    // leaves alone.
    for (const char* lanes :
         {"lo", "hi", "length", "rate", "alo", "ahi", "vel", "pitch", "fill", "facc", "fvel", "fpitch"})
        EXPECT_EQ(seq[lanes].size(), 11) << lanes;
}

TEST(StateSnapshot, FillEveryAndPlayingFollowTheParameterAndTheAudioThread)
{
    // Option index on the left, bars between fills on the right; option 0 gives 0.
    const std::pair<float, int> everyCases[] = {{0.0f, 0}, {1.0f, 2}, {2.0f, 4}, {3.0f, 8}, {4.0f, 16}};
    NativeRig rig;
    for (const auto& [option, bars] : everyCases)
    {
        rig.setPlain("fill_every", option);
        EXPECT_EQ(rig.call("getState")["seq"]["every"], juce::var(bars)) << option;
    }

    rig.processor().play();
    EXPECT_EQ(rig.call("getState")["seq"]["playing"], juce::var(false)) << "asked to play, not playing yet";
    // play() only leaves a request. The audio thread takes it up when it renders a block, and
    // "playing" reports what that thread has published.
    rig.rig.render(512);
    EXPECT_EQ(rig.call("getState")["seq"]["playing"], juce::var(true));
}

TEST(StateSnapshot, KitListCarriesTheReferenceValuesNormalised)
{
    NativeRig rig;
    const auto kit = rig.call("getState")["kit"];
    EXPECT_EQ(keysOf(kit).joinIntoString(","), "src,name,base,factory,user,samplesEdited,msg");
    EXPECT_EQ(kit["src"], juce::var("f"));
    EXPECT_EQ(kit["msg"], juce::var(""));
    // The reference holds plain parameter values, while "base" gives them normalised. Both sides
    // go through the same convertTo0to1, so they can be compared exactly.
    const auto reference = rig.processor().kitState().reference;
    const auto base = kit["base"];
    EXPECT_EQ(keysOf(base).size(), static_cast<int>(reference.size()));
    juce::StringArray ids;
    for (const auto& [id, value] : reference)
    {
        auto* parameter = rig.processor().parameters().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        EXPECT_EQ(base[juce::Identifier(id)], juce::var(static_cast<double>(parameter->convertTo0to1(float(value)))));
        ids.add(id);
    }
    EXPECT_EQ(keysOf(base), ids) << "in ascending id order";

    // Deleting the kit in use leaves the sound without a kit behind it: the source is empty, the
    // name is "Custom", and with no reference to compare against "base" is left out entirely.
    rig.call("kits", {"saveAs", "Mine"});
    rig.call("kits", {"delete", "Mine"});
    const auto custom = rig.call("getState")["kit"];
    EXPECT_EQ(custom["src"], juce::var(""));
    EXPECT_EQ(custom["name"], juce::var("Custom"));
    EXPECT_FALSE(custom.hasProperty("base"));
}

struct SyncChoiceCase
{
    const char* name;
    marrow::OrvikProcessor::Instance instance;
    // In the order the snapshot lists them; the joined texts are compared, so a different order
    // fails.
    std::vector<std::string> offered;
    std::vector<std::string> actions; // "sync:<source>" (a syncSource call) and "clockout:..." in turn
    std::string source;               // the snapshot's source after them, "": as before
    bool clockOut;
};

// PrintToStringParamName builds the test's name from this output, so each row's name must be
// unique and made of letters, digits and underscores only.
std::ostream& operator<<(std::ostream& out, const SyncChoiceCase& row)
{
    return out << row.name;
}

class SyncChoice : public testing::TestWithParam<SyncChoiceCase>
{};

// The snapshot's sync choice: the sources this kind of instance offers, the
// one chosen and the clock output; "syncSource" (written "sync:..." here)
// takes only an offered source, the "clockout:" action only 0 or 1.
TEST_P(SyncChoice, TheSnapshotOffersWhatTheInstanceCanFollow)
{
    const auto& c = GetParam();
    NativeRig rig(c.instance);
    // Taken before any action: it shows the offered sources and is also what a row with an empty
    // source is compared with afterwards.
    const auto before = rig.call("getState")["sync"];
    EXPECT_EQ(keysOf(before), juce::StringArray({"source", "choices", "clockOut"}));
    juce::StringArray offered;
    for (const auto& name : c.offered)
        offered.add(name);
    juce::StringArray seen;
    for (const auto& name : *before["choices"].getArray())
        seen.add(name.toString());
    EXPECT_EQ(seen.joinIntoString(","), offered.joinIntoString(","));

    for (const auto& action : c.actions)
    {
        // The text after the five characters of "sync:" is passed on as it stands, so the bare
        // "sync:" in the table calls syncSource with an empty name.
        if (action.starts_with("sync:"))
            rig.call("syncSource", {juce::String(action.substr(5))});
        else
            rig.call("appAction", {juce::String(action)});
    }
    const auto after = rig.call("getState")["sync"];
    // An empty source in the row means that every choice must have been refused, so the source
    // from before the actions still holds.
    EXPECT_EQ(after["source"], c.source.empty() ? before["source"] : juce::var(juce::String(c.source)));
    EXPECT_EQ(after["clockOut"], juce::var(c.clockOut));
}

using Kind = marrow::OrvikProcessor::Instance;
// Rows come in accepted and refused kinds. The program takes "jack" but refuses "host", the
// plug-in does the reverse, and a private copy offers only "internal". Names are matched exactly,
// so "JACK" changes nothing. programBackToInternal turns both settings on and off again, which
// shows that neither sticks once it was chosen.
INSTANTIATE_TEST_SUITE_P(
    Table, SyncChoice,
    testing::Values(
        SyncChoiceCase{"programJack", Kind::standalone, {"internal", "jack", "clock"}, {"sync:jack"}, "jack", false},
        SyncChoiceCase{"programClockWithClockOut",
                       Kind::standalone,
                       {"internal", "jack", "clock"},
                       {"sync:clock", "clockout:1"},
                       "clock",
                       true},
        SyncChoiceCase{"programRefusesHost", Kind::standalone, {"internal", "jack", "clock"}, {"sync:host"}, "", false},
        SyncChoiceCase{"programBackToInternal",
                       Kind::standalone,
                       {"internal", "jack", "clock"},
                       {"sync:jack", "clockout:1", "sync:internal", "clockout:0"},
                       "internal",
                       false},
        SyncChoiceCase{"pluginClock", Kind::plugin, {"internal", "host", "clock"}, {"sync:clock"}, "clock", false},
        SyncChoiceCase{"pluginRefusesJack", Kind::plugin, {"internal", "host", "clock"}, {"sync:jack"}, "", false},
        SyncChoiceCase{
            "pluginOwnTempo", Kind::plugin, {"internal", "host", "clock"}, {"sync:internal"}, "internal", false},
        SyncChoiceCase{"unknownNamesChangeNothing",
                       Kind::standalone,
                       {"internal", "jack", "clock"},
                       {"sync:JACK", "sync:", "clockout:2", "clockout:yes"},
                       "",
                       false},
        SyncChoiceCase{
            "privateCopyFollowsItself", Kind::privateCopy, {"internal"}, {"sync:jack", "sync:clock"}, "", false}),
    testing::PrintToStringParamName());
