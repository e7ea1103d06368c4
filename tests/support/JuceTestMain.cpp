#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Tests of JUCE-based code run with JUCE's message manager set up, as the
// program does; message-thread work is pumped by the tests that need it.
int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
