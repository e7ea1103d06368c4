#pragma once

#include "app/AudioStart.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

// JUCE's standalone window header needs the module headers above first.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace marrow
{
// Tavro's main window: JUCE's standalone window, whose host owns the audio
// devices and the processor and whose content shows the editor. Its close
// button saves what the next start needs (saveOnQuit) before quitting.
//
// The held-back audio set-up is a base of its own, built before JUCE's
// window and host, so the host opens no device while Tavro's JACK device
// type is not in its list yet (AudioStart.h).
class SessionWindow : private HeldBackAudioSetup, public juce::StandaloneFilterWindow
{
public:
    // Creates the host on `settings` (not owned), the processor's own channel
    // counts and MIDI inputs left closed, then opens the saved audio set-up,
    // or JACK when a server runs, or JUCE's default device; the position
    // comes from "windowX"/"windowY" when both are stored.
    SessionWindow(const juce::String& title, juce::PropertySet* settings);
    ~SessionWindow() override;

    void closeButtonPressed() override;
};

// What the program sets on the window after JUCE has built it: the native
// title bar, the size of its content, all three title bar buttons, no
// options button, and a resizable frame without a corner handle.
void finishSessionWindow(juce::DocumentWindow& window);
} // namespace marrow
