/*
 * Builds the parameter tree on a bare processor and compares it, in host order, with a table of
 * expected parameters: first what all kinds share, then the range, options and default that belong
 * to each kind. A second test reads the tree's raw values, which are plain positions and option
 * indices, not normalised numbers.
 */
#include "processor/ParameterLayout.h"
#include "fixtures/ExpectedParameters.h"
#include "support/BareProcessor.h"

#include <gtest/gtest.h>

#include <string>

using namespace marrow;

namespace
{
// The smallest processor that can own a parameter tree.
class TreeHolder : public BareProcessor
{
public:
    // The tree adds the layout's parameters to this processor as it is built, which is why
    // getParameters() can list them. With a null undo manager, changes are not recorded for undo.
    TreeHolder() : state(*this, nullptr, parameterTreeStateType, createParameterLayout()) {}

    juce::AudioProcessorValueTreeState state;
};

juce::String text(std::string_view view)
{
    // A view need not end in a null character, so it is copied to a std::string first.
    return juce::String(std::string(view));
}
} // namespace

TEST(ParameterLayout, TreeHoldsEveryParameterInHostOrder)
{
    TreeHolder holder;
    EXPECT_EQ(holder.state.state.getType(), juce::Identifier("OrvikState"));
    const auto& parameters = holder.getParameters();
    // The loop below uses the same index for both lists, so a different count stops the test here.
    ASSERT_EQ(parameters.size(), static_cast<int>(expected::parameters.size()));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& want = expected::parameters[static_cast<size_t>(i)];
        SCOPED_TRACE(std::string(want.id));
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->paramID, text(want.id));
        // JUCE's Audio Unit wrapper sorts by this hint, so a different one could move a parameter
        // in such hosts.
        EXPECT_EQ(withId->getVersionHint(), 1);
        EXPECT_EQ(withId->getName(100), text(want.name));
        EXPECT_EQ(holder.state.getParameter(text(want.id)), parameters[i]);
        EXPECT_TRUE(withId->isAutomatable());
        EXPECT_FALSE(withId->isMetaParameter());
        EXPECT_EQ(withId->getLabel(), juce::String());

        switch (want.kind)
        {
        case expected::Kind::integer:
        {
            auto* p = dynamic_cast<juce::AudioParameterInt*>(withId);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->getRange().getStart(), 0);
            EXPECT_EQ(p->getRange().getEnd(), 127);
            EXPECT_EQ(p->getNormalisableRange().interval, 1.0f);
            EXPECT_EQ(p->get(), want.defaultValue);
            // The default is kept normalised: 90 becomes 90 / 127, about 0.709, and is converted
            // back here, so the comparison allows for float rounding.
            EXPECT_FLOAT_EQ(p->convertFrom0to1(withId->getDefaultValue()), static_cast<float>(want.defaultValue));
            break;
        }
        case expected::Kind::choice:
        {
            auto* p = dynamic_cast<juce::AudioParameterChoice*>(withId);
            ASSERT_NE(p, nullptr);
            const auto options = expected::optionTexts(want.options);
            ASSERT_EQ(p->choices.size(), static_cast<int>(options.size()));
            for (size_t o = 0; o < options.size(); ++o)
                EXPECT_EQ(p->choices[static_cast<int>(o)], text(options[o]));
            EXPECT_EQ(p->getIndex(), want.defaultValue);
            EXPECT_FLOAT_EQ(p->convertFrom0to1(withId->getDefaultValue()), static_cast<float>(want.defaultValue));
            break;
        }
        case expected::Kind::onOff:
        {
            auto* p = dynamic_cast<juce::AudioParameterBool*>(withId);
            ASSERT_NE(p, nullptr);
            // The table's default is not read for this kind: a switch has to start off.
            EXPECT_FALSE(p->get());
            EXPECT_EQ(withId->getDefaultValue(), 0.0f);
            break;
        }
        }
    }
}

TEST(ParameterLayout, PlainValuesAreTheControllerPositionsAndOptionIndices)
{
    TreeHolder holder;
    // The processor forwards raw plain values to the engine: a position for
    // an integer parameter, an option index for a choice.
    EXPECT_EQ(holder.state.getRawParameterValue("bd_c_decay")->load(), 90.0f);
    EXPECT_EQ(holder.state.getRawParameterValue("dly_time")->load(), 7.0f);
    EXPECT_EQ(holder.state.getRawParameterValue("hat_choke")->load(), 1.0f);
    EXPECT_EQ(holder.state.getRawParameterValue("mute_rc")->load(), 0.0f);
    auto* tune = holder.state.getParameter("bd_c_tune");
    // Position 100 passes through the normalised 100 / 127 and must come back as exactly 100.
    tune->setValueNotifyingHost(tune->convertTo0to1(100.0f));
    EXPECT_EQ(holder.state.getRawParameterValue("bd_c_tune")->load(), 100.0f);
}
