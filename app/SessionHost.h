#pragma once

#include "app/AudioWatch.h"
#include "app/StateFiles.h"
#include "panel/StandaloneHost.h"

#include <memory>

namespace marrow
{
// The standalone program as the page reaches it: JUCE's standalone host
// (the one running now, looked up at each call) for the audio and MIDI
// settings dialog (audiosettings::open) and the saved-state files
// (StateFiles, on the system's file dialogs), the quit-time save, and the
// audio output's state (AudioWatch, made on the host's device manager the
// first time it is asked for; the page asks with its first status event).
// The editor factory the application gives the processor holds it (and so
// does each editor), so a state file dialog still open when the processor
// goes is closed unanswered.
class SessionHost : public StandaloneHost
{
public:
    bool isAvailable() const override;
    void showAudioSettings() override;
    void saveStateToFile() override;
    void loadStateFromFile() override;
    juce::Result saveOnQuit() override;
    AudioOutput audioOutput() override;

private:
    StateFiles& stateFiles();

    std::unique_ptr<StateFiles> files;
    std::unique_ptr<AudioWatch> watch;
};
} // namespace marrow
