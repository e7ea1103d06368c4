/*
 * Checks the XML text in which the sound of one instrument is exchanged, in both directions. Texts
 * made by writeSoundDocument are taken apart or loaded into a second processor, while texts built
 * by hand go to readSoundDocument to find which values it takes and which make it refuse the
 * document. Instruments are counted from 0 to 10 and appear in the XML as short voice names, such
 * as bd for 0 and chh for 7. Each test builds its own rigs, so the parameters it changes are its
 * own.
 */
#include "library/ExchangeRig.h"

#include "library/SoundDocument.h"

#include <gtest/gtest.h>

using namespace marrow;
using namespace librarytest;
using namespace statetest;

namespace
{
// The length is counted in UTF-8 bytes, without the closing zero. The pointer belongs to the text,
// which stays alive for the whole call.
SoundRead readText(OrvikProcessor& processor, const juce::String& text)
{
    return readSoundDocument(processor, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The level of 20 is good, so only the attribute passed in can make the document fail. It comes
// second, which is why the value test looks for the tune at index 1. The caller passes the whole
// attribute, so a case can also leave the value out.
juce::String kickWith(const juce::String& valueAttribute)
{
    return "<MarrowWorks format=\"1\" product=\"Tavro\" kind=\"sound\" voice=\"bd\">"
           "<PARAM id=\"bd_c_level\" value=\"20\"/><PARAM id=\"bd_c_tune\" "
           + valueAttribute + "/></MarrowWorks>";
}
} // namespace

TEST(SoundDocument, WritesEveryParameterOfTheInstrument)
{
    proctest::ProcessorRig rig;
    setPlain(*rig, "chh_decay", 33);
    const auto text = writeSoundDocument(*rig, 7);
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_EQ(xml->getTagName(), "MarrowWorks");
    // Attributes are compared by index, so their order is fixed as well as their names; the count
    // rules out extra ones.
    const juce::StringArray attributes{"format", "product", "kind", "version", "voice", "name"};
    ASSERT_EQ(xml->getNumAttributes(), attributes.size());
    for (int i = 0; i < attributes.size(); ++i)
        EXPECT_EQ(xml->getAttributeName(i), attributes[i]);
    EXPECT_EQ(xml->getStringAttribute("kind"), "sound");
    EXPECT_EQ(xml->getStringAttribute("voice"), "chh");
    EXPECT_EQ(xml->getStringAttribute("name"), "Closed Hat");

    juce::StringArray ids;
    for (const auto* param : xml->getChildIterator())
    {
        EXPECT_EQ(param->getTagName(), "PARAM");
        ids.add(param->getStringAttribute("id"));
        EXPECT_TRUE(param->hasAttribute("text"));
        if (param->getStringAttribute("id") == "chh_decay")
        {
            EXPECT_EQ(param->getStringAttribute("value"), "33");
        }
    }
    // Comparing the whole lists checks the order and catches missing and repeated ids. The mute
    // parameter is not among them, so a sound carries no mute.
    EXPECT_EQ(ids, rig->instrumentParameterIds(7));
    EXPECT_FALSE(ids.contains("mute_chh"));
    EXPECT_TRUE(ids.contains("chh_decay"));

    // These are the nearest numbers on either side of the valid ones; both give an empty text.
    EXPECT_EQ(writeSoundDocument(*rig, 11), "");
    EXPECT_EQ(writeSoundDocument(*rig, -1), "");
}

struct ValueCase
{
    const char* attribute;
    bool accepted;
    float value;
};

TEST(SoundDocument, ValuesMustBeNumbersWithinTheRange)
{
    // Both ends of the range count, and spaces around the number, a plus sign and an exponent are
    // allowed: 6.4e1 is read as 64. Nothing is pulled into range or cut short, so 127.01 and 64abc
    // are refused.
    const ValueCase cases[] = {
        {"value=\"64\"", true, 64.0f},     {"value=\"127\"", true, 127.0f}, {"value=\"0\"", true, 0.0f},
        {"value=\" 64.0 \"", true, 64.0f}, {"value=\"+3\"", true, 3.0f},    {"value=\"6.4e1\"", true, 64.0f},
        {"value=\"128\"", false, 0},       {"value=\"-1\"", false, 0},      {"value=\"127.01\"", false, 0},
        {"value=\"abc\"", false, 0},       {"value=\"\"", false, 0},        {"value=\"nan\"", false, 0},
        {"value=\"inf\"", false, 0},       {"value=\"0x10\"", false, 0},    {"value=\"64abc\"", false, 0},
        {"value=\"1e999\"", false, 0},     {"text=\"64\"", false, 0},
    };
    proctest::ProcessorRig rig;
    for (const auto& c : cases)
    {
        const auto read = readText(*rig, kickWith(c.attribute));
        if (!c.accepted)
        {
            // One bad value spoils the whole document: the good level is not handed back either,
            // and the instrument stays at -1 although the voice was readable.
            EXPECT_EQ(read.message, "Damaged sound") << c.attribute;
            EXPECT_EQ(read.instrument, -1);
            EXPECT_TRUE(read.values.empty());
            continue;
        }
        ASSERT_EQ(read.values.size(), 2u) << c.attribute << ": " << read.message;
        EXPECT_EQ(read.instrument, 0);
        EXPECT_EQ(read.values[1].parameter->getParameterID(), "bd_c_tune");
        EXPECT_EQ(read.values[1].value, c.value) << c.attribute;
    }
}

TEST(SoundDocument, ChoiceAndSwitchRangesAreTheirOwn)
{
    proctest::ProcessorRig rig;
    juce::String choiceId;
    int optionCount = 0;
    // Taking the first choice parameter found keeps the test free of a fixed id and a fixed number
    // of options.
    for (const auto& id : rig->instrumentParameterIds(0))
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(rig->parameters().getParameter(id)))
        {
            choiceId = id;
            optionCount = choice->choices.size();
            break;
        }
    ASSERT_TRUE(choiceId.isNotEmpty()) << "the bass drum has a choice parameter";
    const auto document = [&](int value) {
        return "<MarrowWorks format=\"1\" product=\"Tavro\" kind=\"sound\" voice=\"bd\"><PARAM id=\"" + choiceId
               + "\" value=\"" + juce::String(value) + "\"/></MarrowWorks>";
    };
    // Options count from 0: with four of them, 3 would be the last value accepted and 4 the first
    // refused.
    EXPECT_EQ(readText(*rig, document(optionCount - 1)).values.size(), 1u);
    EXPECT_EQ(readText(*rig, document(optionCount)).message, "Damaged sound");
}

TEST(SoundDocument, EveryInstrumentSurvivesTheRoundTrip)
{
    proctest::ProcessorRig source;
    proctest::ProcessorRig target;
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    juce::Random random(1301);
    // Parameters outside the instruments are scrambled too, so one carried along by mistake would
    // show in the target.
    for (auto* parameter : source->getParameters())
        parameter->setValueNotifyingHost(random.nextFloat());
    for (int instrument = 0; instrument < 11; ++instrument)
    {
        const auto text = writeSoundDocument(*source, instrument);
        const auto answer = loadSoundDocument(*target, bytesOf(text));
        EXPECT_EQ(answer["msg"].toString(), "Loaded");
        EXPECT_EQ(static_cast<int>(answer["voice"]), instrument);
        // The floats must match exactly, so the text has to hold enough digits to give back the
        // same value.
        for (const auto& id : source->instrumentParameterIds(instrument))
            EXPECT_EQ(plainValue(*target, id), plainValue(*source, id)) << id;
    }
    // Nothing outside the instruments' own parameters moved.
    juce::StringArray instrumentIds;
    for (int instrument = 0; instrument < 11; ++instrument)
        instrumentIds.addArray(source->instrumentParameterIds(instrument));
    for (auto* parameter : target->getParameters())
        if (!instrumentIds.contains(dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID()))
        {
            EXPECT_EQ(parameter->getValue(), parameter->getDefaultValue()) << parameter->getName(40);
        }
}
