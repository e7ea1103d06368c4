#pragma once

#include "processor/StandaloneHost.h"

namespace marrow
{
// The standalone program as the page reaches it: JUCE's standalone host
// (the one running now, looked up at each call) for the audio and MIDI
// settings dialog and the saved-state files, and the quit-time save.
class SessionHost : public StandaloneHost
{
public:
    bool isAvailable() const override;
    void showAudioSettings() override;
    void saveStateToFile() override;
    void loadStateFromFile() override;
    void saveOnQuit() override;
};
} // namespace marrow
