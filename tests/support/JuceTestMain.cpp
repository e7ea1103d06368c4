#include "support/PrivateScreen.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>

// Tests of JUCE-based code run with JUCE's message manager set up, as the
// program does; message-thread work is pumped by the tests that need it.
int main(int argc, char** argv)
{
    // As in the program: a web view helper that is gone (no display here)
    // must not end the process when the view writes to it.
    std::signal(SIGPIPE, SIG_IGN);
    ::setenv("DISPLAY", tavrotest::noScreen, 0);
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
