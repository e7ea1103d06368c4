#pragma once

#include <juce_core/juce_core.h>

namespace marrow
{
// What the page may ask of the standalone program around the processor: its
// audio and MIDI settings dialog, its saved-state files and the quit-time
// save. The application gives it to the editors of the processor it runs
// (app/, PanelServices); a plug-in's editor, the tools and the tests have no
// standalone host, and the page's "audio", "save" and "load" actions do
// nothing there. Message thread only.
class StandaloneHost
{
public:
    virtual ~StandaloneHost() = default;

    // False once the host is gone (or when it never came up).
    virtual bool isAvailable() const = 0;

    // Whether the program's audio output plays: running (a device is open
    // and plays), none (no device is open: none was chosen or found, or the
    // chosen one could not be opened) or lost (the JACK server Tavro played
    // into went away; the program opens it again when the server is back).
    enum class AudioOutput
    {
        running,
        none,
        lost
    };
    virtual AudioOutput audioOutput() = 0;

    // Opens the audio and MIDI settings dialog.
    virtual void showAudioSettings() = 0;

    // Ask the user for a file and save the processor state into it, or load
    // the processor state from it.
    virtual void saveStateToFile() = 0;
    virtual void loadStateFromFile() = 0;

    // The quit-time save: the editor size into the user-interface settings,
    // the processor state kept or dropped by the start-with-last-state
    // switch, the application settings written. Fails with the reason when a
    // file could not be written (standard error has said so).
    virtual juce::Result saveOnQuit() = 0;
};

// The page's word for an audio output state ("audio" in the snapshot and the
// status event).
inline const char* audioOutputText(StandaloneHost::AudioOutput output) noexcept
{
    switch (output)
    {
    case StandaloneHost::AudioOutput::none:
        return "none";
    case StandaloneHost::AudioOutput::lost:
        return "lost";
    case StandaloneHost::AudioOutput::running:
        break;
    }
    return "running";
}
} // namespace marrow
