#pragma once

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
// the application settings are written if they changed. Nothing happens
// without a host or when the host has no settings.
void saveOnQuit();

// The same with the host given (the current standalone host above).
void saveOnQuit(juce::StandalonePluginHolder* host);
} // namespace marrow
