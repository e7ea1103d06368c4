#pragma once

#include <juce_core/juce_core.h>

namespace marrow
{
// Asks the desktop to open `address` in the user's default browser by
// starting "xdg-open" with the address as its one argument, in a session of
// its own. No shell sees the address, so no character in it can change what
// runs (JUCE's own launcher hands the address to /bin/sh, which would
// expand "$(...)" and backquotes inside it). Returns whether xdg-open could
// be started; the exit of the helper is collected in the background.
bool openInDefaultBrowser(const juce::String& address);
} // namespace marrow
