#include "app/SessionHost.h"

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
        host->showAudioSettingsDialog();
}

void SessionHost::saveStateToFile()
{
    if (auto* host = juce::StandalonePluginHolder::getInstance())
        host->askUserToSaveState();
}

void SessionHost::loadStateFromFile()
{
    if (auto* host = juce::StandalonePluginHolder::getInstance())
        host->askUserToLoadState();
}

void SessionHost::saveOnQuit()
{
    marrow::saveOnQuit();
}
} // namespace marrow
