#include "app/SessionHost.h"

#include "app/AudioSettingsWindow.h"
#include "app/QuitSave.h"
#include "app/SessionWindow.h"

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

StateFiles& SessionHost::stateFiles()
{
    if (files == nullptr)
        files = std::make_unique<StateFiles>(makeNativeFileDialogs());
    return *files;
}

juce::Result SessionHost::saveOnQuit()
{
    return marrow::saveOnQuit();
}
} // namespace marrow
