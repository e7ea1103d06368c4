#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class StandalonePluginHolder;
}

namespace marrow
{
// The quit-time save, run by the window's close button and by the system's
// quit request: the editor's size goes into the user-interface settings; the
// processor state is stored in "filterState" when the user wants to start
// with the last state ("startLast"), otherwise "filterState" is removed; then
// the application settings are written. Nothing happens without a host or
// when the host has no settings. A file that could not be written is left as
// it was and standard error says so; the result then fails with the first
// reason.
juce::Result saveOnQuit();

// The same with the host given (the current standalone host above).
juce::Result saveOnQuit(juce::StandalonePluginHolder* host);
} // namespace marrow
