#include "support/PrivateScreen.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
// JUCE installs its forgiving X error handler only inside a JUCE application;
// without it Xlib's default handler ends the process at the first refused
// request (JUCE asks for window-manager atoms that a bare Xvfb does not
// have). The program itself runs with JUCE's handler, so the tests do too.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

void forgiveXErrors()
{
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    if (void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NODELETE))
        if (auto* setHandler = reinterpret_cast<SetHandler>(::dlsym(x11, "XSetErrorHandler")))
            setHandler(ignoreXError);
}
} // namespace

// Tests that put real windows on a screen: a private Xvfb comes up before
// JUCE opens its display, so JUCE's windowing starts on a working display.
int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    if (!tavrotest::useScreen())
        return 1;
    forgiveXErrors();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
