/*
 * Checks how a processor's state is written, read back, upgraded from older versions and refused
 * when faulty. Most tests take the XML of a source processor, edit it and load it into a second
 * one, which often holds different values first so that leftovers cannot pass for loaded values.
 * Refusal tests compare fingerprints from before and after, since a refused state must change
 * nothing. Presets take a separate path, through presetState and applyPresetState, and are held to
 * the same faults, but they leave setup, kit and playback alone.
 */
#include "StateFixture.h"

#include "processor/StateReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace marrow;
using namespace statetest;
using proctest::ProcessorRig;

namespace
{
// The bank, song and settings without what only lives while running (the
// transport and request counters) and the fields that only carry mutes and
// fill every into a state.
SequencerContent withoutTransport(SequencerContent content)
{
    // The content is taken by value, so clearing these fields touches neither processor. Both
    // sides of a comparison must go through here, and mutes and fill setting need their own
    // checks.
    auto& s = content.settings;
    s.playRequest = false;
    s.startCounter = 0;
    s.fillRequestCounter = 0;
    s.selectCounter = 0;
    s.selectAtOnce = false;
    s.mutes = 0;
    s.fillEvery = 0;
    return content;
}

juce::XmlElement& sequencerOf(juce::XmlElement& state)
{
    // The state must have a SEQUENCER child. The reference points into the state's tree and ends
    // when that child is removed.
    auto* sequencer = state.getChildByName("SEQUENCER");
    EXPECT_NE(sequencer, nullptr);
    return *sequencer;
}

juce::StringArray attributeNames(const juce::XmlElement& element)
{
    // Names keep their order in the element, so tests can check the written order as well as the
    // presence of an attribute.
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add(element.getAttributeName(i));
    return names;
}
} // namespace

TEST(ProcessorState, WrittenStateReadsBackUnchanged)
{
    ProcessorRig source;
    makeDistinctive(*source);
    const auto written = stateText(*source);

    ProcessorRig copy;
    // Started first, so that the check further down can show that loading stopped it.
    copy->play();
    loadXml(*copy, *stateXml(*source));

    EXPECT_EQ(stateText(*copy), written) << "the copy writes the very same state";
    for (auto* parameter : source->getParameters())
    {
        // The id is only available on the ranged type, and it is what pairs a parameter with its
        // counterpart in the copy.
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged->paramID == "fill")
            continue;
        EXPECT_EQ(copy->parameters().getParameter(ranged->paramID)->getValue(), parameter->getValue())
            << ranged->paramID;
    }
    EXPECT_EQ(withoutTransport(copy->sequencerCopy()), withoutTransport(source->sequencerCopy()));
    EXPECT_FALSE(copy->settingsCopy().playRequest) << "loading a state stops the sequencer";
    EXPECT_EQ(copy->currentMutes(), 0b100'1000'0010);
    // The plain value is not the number given to setFillEvery: a setting of 8 appears as 3 on this
    // parameter.
    EXPECT_EQ(plainValue(*copy, "fill_every"), 3.0f);
    EXPECT_EQ(copy->setup().uiScale.load(), 1.5f);
    EXPECT_EQ(copy->setup().uiWidth.load(), 1000);
    EXPECT_EQ(copy->setup().uiHeight.load(), 700);
    EXPECT_TRUE(copy->setup().melodicToms.load());
    EXPECT_TRUE(copy->setup().midiOutput.load());
}

TEST(ProcessorState, NewProcessorWritesVersion9ClassicInTableOrder)
{
    ProcessorRig rig;
    auto xml = stateXml(*rig);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "OrvikState");
    // The list leaves out uiW and uiH, which a new processor does not write; they appear once a
    // size has been set.
    EXPECT_EQ(attributeNames(*xml), juce::StringArray({"version", "uiScale", "midiOut", "melodicToms", "limiter",
                                                       "kitSrc", "kitName", "kitEdited"}));
    EXPECT_EQ(xml->getStringAttribute("midiOut"), "0");
    EXPECT_EQ(xml->getStringAttribute("limiter"), "1") << "a new state says the limiter is on";
    EXPECT_EQ(xml->getStringAttribute("version"), "9");
    EXPECT_EQ(xml->getStringAttribute("kitSrc"), "f");
    EXPECT_EQ(xml->getStringAttribute("kitName"), "Classic");
    EXPECT_EQ(xml->getStringAttribute("kitEdited"), "0");
    // The parameters take children 0 to 123 and the SEQUENCER is the last, at 124. Adding a
    // parameter shifts both numbers.
    EXPECT_EQ(xml->getNumChildElements(), 125);
    EXPECT_EQ(xml->getChildElement(0)->getStringAttribute("id"), "note_map");
    EXPECT_EQ(xml->getChildElement(124)->getTagName(), "SEQUENCER");

    EXPECT_EQ(attributeNames(sequencerOf(*xml)).joinIntoString(" "), "bpm swing accentAmount mutes solos enabled")
        << "settings at their defaults are left out";
    EXPECT_EQ(sequencerOf(*xml).getNumChildElements(), 0) << "an empty bank and no song";

    // One step is enough to make slot 0 differ from an empty pattern, so it now gets a PATTERN
    // element.
    rig->editPattern([](Pattern& p) { p.steps[0] = 1; });
    xml = stateXml(*rig);
    auto* pattern = patternElement(*xml, 0);
    ASSERT_NE(pattern, nullptr);
    const auto names = attributeNames(*pattern);
    EXPECT_EQ(names[0], "slot");
    EXPECT_EQ(names[1], "length0");
    EXPECT_EQ(names[2], "rate0");
    // After the slot at index 0, the eleven lanes write length and rate in pairs, filling 1 to 22.
    // The step rows then take 23 to 33 and the accent rows 34 to 44, which makes 45 names in all.
    EXPECT_EQ(names[22], "rate10");
    EXPECT_EQ(names[23], "lane0");
    EXPECT_EQ(names[34], "accent0");
    EXPECT_EQ(names.size(), 45) << "default velocities, pitches and fills are left out";
    EXPECT_EQ(pattern->getStringAttribute("lane0"), "0000000000000001");
}

TEST(ProcessorState, SequencerAttributesOfAChangedPattern)
{
    ProcessorRig rig;
    makeDistinctive(*rig);
    auto xml = stateXml(*rig);
    auto& sequencer = sequencerOf(*xml);
    ASSERT_NE(patternElement(*xml, 0), nullptr);
    auto& lanes = *patternElement(*xml, 0);
    EXPECT_EQ(lanes.getStringAttribute("lane0"), "8000000000001111");
    EXPECT_EQ(lanes.getStringAttribute("accent0"), "0000000000000101");
    // Two digits a step put steps 4, 5 and 6 at characters 8 to 13. Only step 5 was changed, to 1;
    // its neighbours show the default velocity of 6e, which is 110.
    EXPECT_EQ(lanes.getStringAttribute("vel2").substring(8, 14), "6e016e");
    EXPECT_EQ(lanes.getStringAttribute("vel2").getLastCharacters(2), "7f");
    // Pitches are signed bytes: -24 is written as e8, and 24 at step 7 as 18.
    EXPECT_EQ(lanes.getStringAttribute("pitch4").substring(0, 2), "e8");
    EXPECT_EQ(lanes.getStringAttribute("pitch4").substring(14, 16), "18");
    EXPECT_EQ(lanes.getStringAttribute("fill9"), "8001");
    EXPECT_EQ(lanes.getStringAttribute("fillacc9"), "0001");
    EXPECT_EQ(lanes.getStringAttribute("fillvel9").getLastCharacters(2), "03");
    // Step 2 of the fill row holds -7, which is f9 as a signed byte.
    EXPECT_EQ(lanes.getStringAttribute("fillpitch3").substring(4, 6), "f9");
    // A row is written only when something in it differs from the default, and lane 0 kept its
    // velocities.
    EXPECT_FALSE(lanes.hasAttribute("vel0"));
    EXPECT_FALSE(sequencer.hasAttribute("lane0")) << "lanes live on PATTERN elements only";
    EXPECT_EQ(sequencer.getStringAttribute("mutes"), juce::String(0b100'1000'0010));
    EXPECT_EQ(sequencer.getStringAttribute("solos"), "5");
    EXPECT_EQ(sequencer.getStringAttribute("enabled"), "0");
    EXPECT_EQ(sequencer.getStringAttribute("fillEvery"), "8");
    EXPECT_FALSE(lanes.hasAttribute("fill0"));
    const auto names = attributeNames(lanes);
    EXPECT_LT(names.indexOf("pitch4"), names.indexOf("fill9"));
    // Lane 3 has only a fill pitch and lane 9 has several fill rows. The pitch of lane 3 still
    // comes first, so the order follows the lane and not the kind of row.
    EXPECT_LT(names.indexOf("fillpitch3"), names.indexOf("fill9")) << "fill attributes go lane by lane";
    EXPECT_EQ(attributeNames(sequencer).joinIntoString(" "), "bpm swing accentAmount mutes solos enabled fillEvery");
    // With a size set, the width and height take their places straight after the scale.
    EXPECT_EQ(attributeNames(*xml).joinIntoString(" ", 0, 4), "version uiScale uiW uiH");
}

TEST(ProcessorState, Version7LoadsWithoutAccents)
{
    ProcessorRig source;
    makeDistinctive(*source);
    auto xml = stateXml(*source);
    versionEight(*xml);
    // The accent rows stay in the XML on purpose: a version 7 reader has to pass over them, not
    // merely find them missing.
    xml->setAttribute("version", 7);
    sequencerOf(*xml).removeAttribute("accentAmount");

    ProcessorRig rig;
    loadXml(*rig, *xml);
    const auto pattern = rig->patternCopy();
    // The source had 0.3, so 0.5 is the default standing in for the attribute removed above.
    EXPECT_EQ(rig->settingsCopy().accentAmount, 0.5);
    EXPECT_EQ(pattern.accents[0], 0u) << "accent<n> is not read before version 8";
    EXPECT_EQ(pattern.steps[0], source->patternCopy().steps[0]);
    // Swing is already read from a version 7 state, so the settings as a whole were not replaced
    // by defaults.
    EXPECT_EQ(rig->settingsCopy().swing, 0.625);
}

TEST(ProcessorState, Version2ReadsOneLengthAndRateForEveryLane)
{
    ProcessorRig source;
    // An untouched source has no PATTERN, so versionEight writes default rows for each lane. The
    // loop below takes out their lengths and rates to make room for the single pair.
    auto xml = stateXml(*source);
    versionEight(*xml);
    xml->setAttribute("version", 2);
    auto& sequencer = sequencerOf(*xml);
    for (int lane = 0; lane < laneCount; ++lane)
    {
        sequencer.removeAttribute("length" + juce::String(lane));
        sequencer.removeAttribute("rate" + juce::String(lane));
    }
    // A version 2 state has to load without these settings, although several of them are required
    // in later versions.
    for (const char* name : {"mutes", "solos", "enabled", "swing", "accentAmount"})
        sequencer.removeAttribute(name);
    // One unnumbered length and rate must reach all lanes, which the loop at the end checks lane
    // by lane.
    sequencer.setAttribute("length", 12);
    sequencer.setAttribute("rate", 1);

    ProcessorRig rig;
    loadXml(*rig, *xml);
    const auto pattern = rig->patternCopy();
    for (int lane = 0; lane < laneCount; ++lane)
    {
        EXPECT_EQ(pattern.length[static_cast<std::size_t>(lane)], 12) << lane;
        EXPECT_EQ(pattern.rate[static_cast<std::size_t>(lane)], 1) << lane;
    }
}

TEST(ProcessorState, ParametersOfLaterVersionsAreFilledIn)
{
    ProcessorRig source;
    auto xml = stateXml(*source);
    versionEight(*xml);
    xml->setAttribute("version", 4);
    const juce::StringArray missing{"hat_choke", "dly_pp",   "bd_c_rev", "bd_c_dly", "bd_c_pan",
                                    "sd_c_pan",  "lt_c_pan", "mt_c_pan", "ht_c_pan", "rs_pan",
                                    "hc_pan",    "chh_pan",  "ohh_pan",  "rc_pan",   "cr_pan"};
    for (const auto& id : missing)
    {
        auto* child = paramChild(*xml, id);
        ASSERT_NE(child, nullptr) << id;
        // The second argument deletes the element as well as detaching it, so the pointer must not
        // be used afterwards.
        xml->removeChildElement(child, true);
    }

    ProcessorRig rig;
    // Without this, a missing parameter that was merely left alone would look the same as one
    // filled in with its default. Here the choke starts at 0 and must become 1, and the pan of
    // "lt_c" starts at 5 and must become 64.
    makeDistinctive(*rig);
    setPlain(*rig, "bd_c_rev", 90);
    loadXml(*rig, *xml);
    EXPECT_EQ(plainValue(*rig, "hat_choke"), 1.0f);
    EXPECT_EQ(plainValue(*rig, "dly_pp"), 0.0f);
    EXPECT_EQ(plainValue(*rig, "lt_c_pan"), 64.0f);
    EXPECT_EQ(plainValue(*rig, "cr_pan"), 64.0f);
    EXPECT_EQ(plainValue(*rig, "bd_c_rev"), 0.0f);
    // This parameter was present in the state, so moving from 100 to 34 proves that the load took
    // place.
    EXPECT_EQ(plainValue(*rig, "bd_c_tune"), 34.0f) << "the state was applied";
}

TEST(ProcessorState, BassDrumSendsAreRequiredFromVersion5)
{
    ProcessorRig source;
    auto xml = stateXml(*source);
    // The same parameter may be missing from a version 4 state, as the test above shows. In a
    // version 9 state its absence refuses the whole load.
    xml->removeChildElement(paramChild(*xml, "bd_c_rev"), true);
    ProcessorRig rig;
    makeDistinctive(*rig);
    const auto before = fingerprint(*rig);
    loadXml(*rig, *xml);
    EXPECT_EQ(fingerprint(*rig), before);
}

// A valid state with one fault: loading it must change nothing at all. A
// fault is given the root, the SEQUENCER element and the element that holds
// the lane attributes: the SEQUENCER itself in the version 8 form, the
// current slot's PATTERN in version 9; each fault is tried in both.
struct Fault
{
    const char* name;
    // In the version 8 form the last two arguments are the same element, so a fault must not rely
    // on them being different.
    std::function<void(juce::XmlElement& state, juce::XmlElement& sequencer, juce::XmlElement& lanes)> apply;
};

// The flag chooses the version 8 form, so each fault becomes two tests.
class RejectedState : public ::testing::TestWithParam<std::tuple<Fault, bool>>
{};

TEST_P(RejectedState, LeavesTheProcessorUntouched)
{
    const auto& [fault, asVersion8] = GetParam();
    ProcessorRig source;
    // Slot 0 must differ from the default, or version 9 would write no PATTERN for the lane faults
    // to work on.
    source->editPattern([](Pattern& p) { p.steps[0] = 0x11; });
    auto xml = stateXml(*source);
    if (asVersion8)
        versionEight(*xml);
    // Taken only after the conversion, which deletes the PATTERN elements and would leave an
    // earlier pointer dangling.
    auto& sequencer = sequencerOf(*xml);
    auto* lanes = asVersion8 ? &sequencer : patternElement(*xml, 0);
    ASSERT_NE(lanes, nullptr);
    // Without this check, a base state that was already invalid would make each fault appear to be
    // caught.
    ASSERT_TRUE(readState(*xml).has_value()) << "valid before the fault";
    // A fault may delete the SEQUENCER, so neither it nor the lanes may be used from here on; the
    // rest works on the root alone.
    fault.apply(*xml, sequencer, *lanes);

    ProcessorRig rig;
    makeDistinctive(*rig);
    const auto before = fingerprint(*rig);
    loadXml(*rig, *xml);
    EXPECT_EQ(fingerprint(*rig), before);

    EXPECT_FALSE(readState(*xml).has_value());
    // The preset path gets its own check because it is a separate way in, and the fingerprint is
    // compared again after it.
    EXPECT_FALSE(rig->applyPresetState(*xml)) << "a preset with the same fault is refused too";
    EXPECT_EQ(fingerprint(*rig), before);
}

void setSeq(juce::XmlElement& sequencer, const char* name, const char* value)
{
    // The value is passed as text, so malformed numbers such as "120x" or "3.5" reach the reader
    // exactly as typed.
    sequencer.setAttribute(name, value);
}

// Adds a SAMPLES element with one well-formed SAMPLE whose attributes are
// then replaced by `changes` (an empty value removes the attribute).
void addSample(juce::XmlElement& state, std::initializer_list<std::pair<const char*, juce::String>> changes)
{
    // An existing SAMPLES element is reused, so a second call would add a second SAMPLE to it and
    // not a second list.
    auto* samples = state.getChildByName("SAMPLES");
    if (samples == nullptr)
        samples = state.createNewChildElement("SAMPLES");
    auto* sample = samples->createNewChildElement("SAMPLE");
    sample->setAttribute("instrument", "sd");
    sample->setAttribute("path", "/nowhere/snare.wav");
    // Thirty-two copies of two digits make the 64 hex digits of a SHA-256 hash.
    sample->setAttribute("sha256", juce::String::repeatedString("0f", 32));
    sample->setAttribute("start", 0);
    sample->setAttribute("end", 1000);
    for (const auto& [name, value] : changes)
    {
        // An empty path is a fault to be tested in its own right, so it is written as an empty
        // value. For other names, empty means that the attribute is missing.
        if (value.isEmpty() && juce::String(name) != "path")
            sample->removeAttribute(name);
        else
            sample->setAttribute(name, value);
    }
}

// Each entry breaks one rule, often by the smallest step past a limit. With eleven lanes the
// largest mask is 2047, so mutes of 2048 sets a bit for a twelfth lane. The pitch byte e7 is -25,
// one below the lowest pitch, and a lane of 15 digits is one short. Velocity 00 is refused, while
// the neighbouring 6e pairs are valid. Combine runs the list in both forms, so lane faults are
// tried on the SEQUENCER as well as on a PATTERN.
INSTANTIATE_TEST_SUITE_P(
    Faults, RejectedState,
    ::testing::Combine(::testing::Values(
        Fault{"enabledTrue", [](auto&, auto& s, auto&) { setSeq(s, "enabled", "true"); }},
        Fault{"enabledMissing", [](auto&, auto& s, auto&) { s.removeAttribute("enabled"); }},
        Fault{"mutesFraction", [](auto&, auto& s, auto&) { setSeq(s, "mutes", "3.5"); }},
        Fault{"mutesTooLarge", [](auto&, auto& s, auto&) { setSeq(s, "mutes", "2048"); }},
        Fault{"mutesMissing", [](auto&, auto& s, auto&) { s.removeAttribute("mutes"); }},
        Fault{"solosNegative", [](auto&, auto& s, auto&) { setSeq(s, "solos", "-1"); }},
        Fault{"bpm301", [](auto&, auto& s, auto&) { setSeq(s, "bpm", "301"); }},
        Fault{"bpmNaN", [](auto&, auto& s, auto&) { setSeq(s, "bpm", "nan"); }},
        Fault{"bpmMissing", [](auto&, auto& s, auto&) { s.removeAttribute("bpm"); }},
        Fault{"bpmTrailingText", [](auto&, auto& s, auto&) { setSeq(s, "bpm", "120x"); }},
        Fault{"swingHigh", [](auto&, auto& s, auto&) { setSeq(s, "swing", "0.8"); }},
        Fault{"accentAmountInf", [](auto&, auto& s, auto&) { setSeq(s, "accentAmount", "inf"); }},
        Fault{"velocityZeroPair", [](auto&, auto&, auto& s) { s.setAttribute("vel3", juce::String::repeatedString("6e", 63) + "00"); }},
        Fault{"velocityShort", [](auto&, auto&, auto& s) { s.setAttribute("vel3", juce::String::repeatedString("6e", 63)); }},
        Fault{"pitchMinus25", [](auto&, auto&, auto& s) { s.setAttribute("pitch3", "e7" + juce::String::repeatedString("00", 63)); }},
        Fault{"laneShort", [](auto&, auto&, auto& s) { setSeq(s, "lane0", "000000000000000"); }},
        Fault{"laneNotHex", [](auto&, auto&, auto& s) { setSeq(s, "lane0", "000000000000000g"); }},
        Fault{"accentMissing", [](auto&, auto&, auto& s) { s.removeAttribute("accent5"); }},
        Fault{"lengthZero", [](auto&, auto&, auto& s) { setSeq(s, "length4", "0"); }},
        Fault{"length65", [](auto&, auto&, auto& s) { setSeq(s, "length4", "65"); }},
        Fault{"rate6", [](auto&, auto&, auto& s) { setSeq(s, "rate4", "6"); }},
        Fault{"rateMissing", [](auto&, auto&, auto& s) { s.removeAttribute("rate10"); }},
        Fault{"fillFiveDigits", [](auto&, auto&, auto& s) { setSeq(s, "fill2", "00001"); }},
        Fault{"fillVelocityZero", [](auto&, auto&, auto& s) { s.setAttribute("fillvel2", "00" + juce::String::repeatedString("6e", 15)); }},
        Fault{"fillEvery3", [](auto&, auto& s, auto&) { setSeq(s, "fillEvery", "3"); }},
        Fault{"version10", [](auto& x, auto&, auto&) { x.setAttribute("version", 10); }},
        Fault{"version0", [](auto& x, auto&, auto&) { x.setAttribute("version", 0); }},
        Fault{"versionMissing", [](auto& x, auto&, auto&) { x.removeAttribute("version"); }},
        Fault{"otherRoot", [](auto& x, auto&, auto&) { x.setTagName("OtherState"); }},
        Fault{"noSequencer", [](auto& x, auto& s, auto&) { x.removeChildElement(&s, true); }},
        Fault{"missingTune", [](auto& x, auto&, auto&) { x.removeChildElement(paramChild(x, "sd_c_tune"), true); }},
        Fault{"duplicateParameter", [](auto& x, auto&, auto&) { x.addChildElement(new juce::XmlElement(*paramChild(x, "bd_c_tune"))); }},
        Fault{"unknownParameter",
              [](auto& x, auto&, auto&) {
                  // The element is well formed and has a valid value, so only its unknown id can
                  // cause the refusal.
                  auto* extra = x.createNewChildElement("PARAM");
                  extra->setAttribute("id", "bd_c_laser");
                  extra->setAttribute("value", 1);
              }},
        Fault{"foreignChild", [](auto& x, auto&, auto&) { x.createNewChildElement("EXTRA"); }},
        Fault{"samplesInVersion8",
              [](auto& x, auto&, auto&) {
                  // The version is set here because half of the runs start from a version 9 state,
                  // where a SAMPLES element is allowed.
                  x.setAttribute("version", 8);
                  addSample(x, {});
              }},
        Fault{"sampleUnknownInstrument", [](auto& x, auto&, auto&) { addSample(x, {{"instrument", "cowbell"}}); }},
        Fault{"sampleTwice",
              [](auto& x, auto&, auto&) {
                  addSample(x, {});
                  // The copy names the same instrument as the first, so this tests a duplicate and
                  // not merely a second sample.
                  x.getChildByName("SAMPLES")->addChildElement(
                      new juce::XmlElement(*x.getChildByName("SAMPLES")->getFirstChildElement()));
              }},
        Fault{"samplesTwice",
              [](auto& x, auto&, auto&) {
                  addSample(x, {});
                  // Here the whole list is doubled, so the root has two SAMPLES children, each
                  // well formed by itself.
                  x.addChildElement(new juce::XmlElement(*x.getChildByName("SAMPLES")));
              }},
        Fault{"sampleHashShort", [](auto& x, auto&, auto&) { addSample(x, {{"sha256", juce::String::repeatedString("a", 63)}}); }},
        Fault{"sampleHashNotHex", [](auto& x, auto&, auto&) { addSample(x, {{"sha256", juce::String::repeatedString("g", 64)}}); }},
        Fault{"samplePathEmpty", [](auto& x, auto&, auto&) { addSample(x, {{"path", ""}}); }},
        Fault{"samplePathTooLong", [](auto& x, auto&, auto&) { addSample(x, {{"path", "/" + juce::String::repeatedString("a", 4096)}}); }},
        Fault{"sampleStartAtEnd", [](auto& x, auto&, auto&) { addSample(x, {{"start", "500"}, {"end", "500"}}); }},
        Fault{"sampleEndTooFar", [](auto& x, auto&, auto&) { addSample(x, {{"end", "2650411"}}); }},
        Fault{"sampleStartNegative", [](auto& x, auto&, auto&) { addSample(x, {{"start", "-1"}}); }},
        Fault{"sampleStartFraction", [](auto& x, auto&, auto&) { addSample(x, {{"start", "1.5"}}); }},
        Fault{"sampleEndMissing", [](auto& x, auto&, auto&) { addSample(x, {{"end", ""}}); }},
        Fault{"sampleForeignAttribute", [](auto& x, auto&, auto&) { addSample(x, {{"gain", "2"}}); }},
        Fault{"sampleForeignChild",
              [](auto& x, auto&, auto&) {
                  addSample(x, {});
                  x.getChildByName("SAMPLES")->createNewChildElement("EXTRA");
              }},
        Fault{"samplesAttribute",
              [](auto& x, auto&, auto&) {
                  addSample(x, {});
                  x.getChildByName("SAMPLES")->setAttribute("count", 1);
              }},
        Fault{"valueAbove127", [](auto& x, auto&, auto&) { paramChild(x, "bd_c_tune")->setAttribute("value", 128); }},
        Fault{"choiceAboveOptions", [](auto& x, auto&, auto&) { paramChild(x, "bd_c_dist_type")->setAttribute("value", 7); }},
        Fault{"valueNotNumber", [](auto& x, auto&, auto&) { paramChild(x, "volume")->setAttribute("value", "loud"); }},
        Fault{"valueMissing", [](auto& x, auto&, auto&) { paramChild(x, "volume")->removeAttribute("value"); }}),
                       ::testing::Bool()),
    [](const auto& row) {
        // The suffix keeps the two runs of a fault apart, giving names such as bpm301_version8 and
        // bpm301_version9.
        return std::string(std::get<0>(row.param).name) + (std::get<1>(row.param) ? "_version8" : "_version9");
    });

// The limiter came with version 9: a state saved before it plays as it did,
// without it, whatever it carries; a version 9 state that does not say is
// off too. Loading also gives the latency back.
TEST(ProcessorState, StatesFromBeforeTheLimiterPlayWithoutIt)
{
    struct Case
    {
        const char* name;
        int version;
        const char* limiter; // nullptr: no attribute
        bool on;
    };
    // The second row matters most: a version 8 state that carries limiter="1" must still load with
    // the limiter off, so the version decides before the attribute does.
    const Case cases[] = {
        {"version 8", 8, nullptr, false},
        {"version 8 with the attribute of a later version", 8, "1", false},
        {"version 9 that does not say", 9, nullptr, false},
        {"version 9, off", 9, "0", false},
        {"version 9, on", 9, "1", true},
    };
    for (const auto& c : cases)
        for (const bool asPreset : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (asPreset ? ", as a preset" : ", as a state"));
            ProcessorRig source;
            // Both kinds of XML go through the same cases, because each has its own way into the
            // processor.
            auto xml = asPreset ? source->presetState() : stateXml(*source);
            if (c.version == 8)
                versionEight(*xml);
            // A version 9 state is written with the attribute, so it is removed first and put back
            // only where the case gives a value.
            xml->removeAttribute("limiter");
            if (c.limiter != nullptr)
                xml->setAttribute("limiter", c.limiter);

            // Starting from both settings shows that the result comes from the state and not from
            // what the processor had before.
            for (const bool before : {false, true})
            {
                ProcessorRig rig;
                rig->setLimiter(before);
                if (asPreset)
                    ASSERT_TRUE(rig->applyPresetState(*xml));
                else
                    loadXml(*rig, *xml);
                EXPECT_EQ(rig->limiterOn(), c.on);
                // The expected latency comes from a second processor set directly to the same
                // limiter setting, so no number of samples is fixed here.
                ProcessorRig reference;
                reference->setLimiter(c.on);
                EXPECT_EQ(rig->getLatencySamples(), reference->getLatencySamples());
                EXPECT_EQ(stateXml(*rig)->getStringAttribute("limiter"), c.on ? "1" : "0");
            }
        }
}

// The limiter is part of the sound: a preset keeps it, as it keeps the knobs.
TEST(ProcessorState, PresetsCarryTheLimiter)
{
    for (const bool on : {false, true})
    {
        ProcessorRig source;
        source->setLimiter(on);
        const auto preset = source->presetState();
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->getStringAttribute("limiter"), on ? "1" : "0");
        ProcessorRig rig;
        // The target starts at the opposite setting, so applying the preset has to change it in
        // both rounds.
        rig->setLimiter(!on);
        ASSERT_TRUE(rig->applyPresetState(*preset));
        EXPECT_EQ(rig->limiterOn(), on);
    }
}

TEST(ProcessorState, PitchOfMinus24IsAccepted)
{
    ProcessorRig source;
    // Puts a step on lane 3 so that slot 0 is written and there is a PATTERN to edit.
    source->editPattern([](Pattern& p) { p.steps[3] = 1; });
    auto xml = stateXml(*source);
    ASSERT_NE(patternElement(*xml, 0), nullptr);
    // One pair for step 0 and 63 neutral ones fill the row of 64. The byte e8 is -24, the lowest
    // pitch accepted; e7 is among the refused faults above.
    patternElement(*xml, 0)->setAttribute("pitch3", "e8" + juce::String::repeatedString("00", 63));
    ProcessorRig rig;
    loadXml(*rig, *xml);
    EXPECT_EQ(rig->patternCopy().pitch[3][0], -24);
}

TEST(ProcessorState, DamagedBytesChangeNothing)
{
    ProcessorRig rig;
    makeDistinctive(*rig);
    const auto before = fingerprint(*rig);

    juce::MemoryBlock good;
    ProcessorRig source;
    source->getStateInformation(good);

    std::vector<juce::MemoryBlock> damaged;
    damaged.emplace_back(good.getData(), good.getSize() / 2); // cut in the middle
    // Eight bytes hold only the magic number and the length, with no text after them.
    damaged.emplace_back(good.getData(), 8);
    juce::MemoryBlock wrongMagic(good);
    // Flipping one bit of the first byte spoils the magic number, while the length and text stay
    // intact.
    static_cast<char*>(wrongMagic.getData())[0] ^= 1;
    damaged.push_back(wrongMagic);
    // The header is well formed and its length matches the five letters that follow, so the
    // refusal has to come from the XML parser.
    const char notXml[] = "\x56\x43\x32\x21\x05\x00\x00\x00hello";
    // One less than the array size, to leave out the terminating zero that the literal adds.
    damaged.emplace_back(notXml, sizeof(notXml) - 1);
    juce::String deep = "<OrvikState version=\"8\">";
    // None of these elements is closed, so a parser that calls itself for each level would go
    // 100000 calls deep before reaching the end of the text.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    juce::MemoryBlock deepBlock;
    {
        // The stream writes its data back to the block when it is destroyed, so this inner scope
        // must end before the block is copied into the list.
        juce::MemoryOutputStream out(deepBlock, false);
        out.writeInt(0x21324356);
        // The length counts UTF-8 bytes, so the header matches the text and only the text itself
        // is at fault.
        out.writeInt(static_cast<int>(deep.getNumBytesAsUTF8()));
        out.writeString(deep);
    }
    damaged.push_back(deepBlock);

    // One processor takes all the blocks in turn, so a change made by any of them would also show
    // in the later comparisons.
    for (const auto& block : damaged)
    {
        rig->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_EQ(fingerprint(*rig), before);
    }
    // No data at all counts as one more unreadable state and must also leave everything as it was.
    rig->setStateInformation(nullptr, 0);
    EXPECT_EQ(fingerprint(*rig), before);
}

TEST(ProcessorState, SetupValuesAreClampedNotRejected)
{
    ProcessorRig source;
    auto xml = stateXml(*source);
    // Each of the next three values lies outside its range. The scale must come down to 2, the
    // width to 8192, and the negative height must rise to 0.
    xml->setAttribute("uiScale", 7.5);
    xml->setAttribute("uiW", 100000);
    xml->setAttribute("uiH", -4);
    xml->setAttribute("melodicToms", 1);
    xml->setAttribute("midiOut", 2);
    ProcessorRig rig;
    // Switched on beforehand, so that reading it as off afterwards shows that the value 2 was
    // loaded and not ignored.
    rig->setup().midiOutput.store(true);
    loadXml(*rig, *xml);
    EXPECT_FALSE(rig->setup().midiOutput.load()) << "only 1 switches MIDI output on";
    EXPECT_EQ(rig->setup().uiScale.load(), 2.0f);
    EXPECT_EQ(rig->setup().uiWidth.load(), 8192);
    EXPECT_EQ(rig->setup().uiHeight.load(), 0);
    EXPECT_TRUE(rig->setup().melodicToms.load());

    // The first load left the scale at 2, so the 1 expected below can only be the default, not the
    // value from before.
    xml->setAttribute("uiScale", "huge");
    loadXml(*rig, *xml);
    EXPECT_EQ(rig->setup().uiScale.load(), 1.0f) << "an unreadable scale takes the default";
}

TEST(ProcessorState, KitNameIsCutTo40Characters)
{
    ProcessorRig source;
    auto xml = stateXml(*source);
    // Six repeats of ten letters give 60 characters, 20 more than are kept.
    const juce::String longName = juce::String::repeatedString("Abcdefghij", 6);
    xml->setAttribute("kitSrc", "u");
    xml->setAttribute("kitName", longName);
    xml->setAttribute("kitEdited", 0);
    ProcessorRig rig;
    loadXml(*rig, *xml);
    // Written again without anything having resolved the kit in between, so the source and edited
    // marks must come back as given.
    const auto written = stateXml(*rig);
    EXPECT_EQ(written->getStringAttribute("kitName"), longName.substring(0, 40));
    EXPECT_EQ(written->getStringAttribute("kitSrc"), "u");
    EXPECT_EQ(written->getStringAttribute("kitEdited"), "0") << "an unresolved state is written back as it came";
}

TEST(ProcessorState, PresetLeavesSetupAndKitAloneAndKeepsPlaying)
{
    ProcessorRig source;
    makeDistinctive(*source);
    auto preset = source->presetState();
    ASSERT_NE(preset, nullptr);
    for (const char* setup : {"uiScale", "uiW", "uiH", "midiOut", "melodicToms", "kitSrc", "kitName", "kitEdited"})
        EXPECT_FALSE(preset->hasAttribute(setup)) << setup;
    // A preset does not carry a scale, so one is added by hand to show that applying it ignores
    // the attribute: the scale must stay at 1.
    preset->setAttribute("uiScale", 2.0);

    ProcessorRig rig;
    rig->editPattern([](Pattern& p) { p.steps[0] = 1; });
    rig->play();
    // Remembered so that the test can tell a sequencer that kept running from one that was stopped
    // and started again, which playRequest alone would not show.
    const auto starts = rig->settingsCopy().startCounter;
    ASSERT_TRUE(rig->applyPresetState(*preset));

    EXPECT_EQ(rig->setup().uiScale.load(), 1.0f);
    EXPECT_FALSE(rig->setup().melodicToms.load());
    EXPECT_FALSE(rig->setup().midiOutput.load());
    EXPECT_TRUE(rig->settingsCopy().playRequest) << "the sequencer keeps running";
    EXPECT_EQ(rig->settingsCopy().startCounter, starts);
    // The processor had a pattern of its own with a different first row, so equal rows mean that
    // the preset's pattern replaced it.
    EXPECT_EQ(rig->patternCopy().steps[0], source->patternCopy().steps[0]);
    EXPECT_EQ(plainValue(*rig, "bd_c_tune"), 100.0f);
    EXPECT_EQ(plainValue(*rig, "note_map"), 1.0f);
    // Mutes and the fill setting travel with the preset, unlike the setup values checked above.
    EXPECT_EQ(rig->currentMutes(), 0b100'1000'0010);
    EXPECT_EQ(plainValue(*rig, "fill_every"), 3.0f);
    const auto kit = rig->kitState();
    EXPECT_EQ(marrow::kitSourceCode(kit.source), "f");
    EXPECT_EQ(kit.name, "Classic");
}
