/*
 * Passes the page's requests on to the standalone host that exists at the moment of the call;
 * without one, requests do nothing and the audio output reads as none. The two helpers are built
 * on first use and then kept.
 */
#include "app/SessionHost.h"

#include "app/AudioSettingsWindow.h"
#include "app/QuitSave.h"
#include "app/SessionWindow.h"
#include "processor/OrvikProcessor.h"

namespace marrow
{
bool SessionHost::isAvailable() const
{
    return juce::StandalonePluginHolder::getInstance() != nullptr;
}

void SessionHost::showAudioSettings()
{
    if (auto* host = juce::StandalonePluginHolder::getInstance())
        audiosettings::open(*host);
}

void SessionHost::saveStateToFile()
{
    if (auto* host = juce::StandalonePluginHolder::getInstance(); host != nullptr && host->processor != nullptr)
        stateFiles().save(*host->processor, host->settings.get());
}

void SessionHost::loadStateFromFile()
{
    if (auto* host = juce::StandalonePluginHolder::getInstance(); host != nullptr && host->processor != nullptr)
        stateFiles().load(*host->processor, host->settings.get());
}

// Save and load share this one object, which is what lets a new dialog replace one still open.
StateFiles& SessionHost::stateFiles()
{
    if (files == nullptr)
        files = std::make_unique<StateFiles>(makeNativeFileDialogs());
    return *files;
}

StandaloneHost::AudioOutput SessionHost::audioOutput()
{
    auto* host = juce::StandalonePluginHolder::getInstance();
    if (host == nullptr)
        return AudioOutput::none;
    // The watch stays on the device manager found at the first call. Its callback looks the host
    // up afresh instead of capturing it, so it does nothing once no host is current.
    if (watch == nullptr)
        watch = std::make_unique<AudioWatch>(host->deviceManager, [] {
            // Stopped while nothing plays: the next press of Play starts it.
            if (auto* current = juce::StandalonePluginHolder::getInstance())
                if (auto* processor = dynamic_cast<OrvikProcessor*>(current->processor.get()))
                    processor->stop();
        });
    return watch->output();
}

juce::Result SessionHost::saveOnQuit()
{
    return marrow::saveOnQuit();
}
} // namespace marrow
