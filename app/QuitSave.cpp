/*
 * Works in three steps whose order matters: the editor's size is merged into the user-interface
 * settings, the state entry is stored or removed, and the settings file is written last so that it
 * includes that entry's change.
 */
#include "app/QuitSave.h"

#include "app/SessionWindow.h"
#include "panel/UiSettings.h"

namespace marrow
{
void saveOnQuit()
{
    saveOnQuit(juce::StandalonePluginHolder::getInstance());
}

void saveOnQuit(juce::StandalonePluginHolder* host)
{
    if (host == nullptr || host->settings == nullptr)
        return;

    if (auto* processor = host->processor.get())
        if (auto* editor = processor->getActiveEditor())
        {
            // Reading first and changing two keys leaves the other settings as they were.
            auto settings = readUiSettings();
            if (auto* object = settings.getDynamicObject())
            {
                object->setProperty("winW", editor->getWidth());
                object->setProperty("winH", editor->getHeight());
            }
            writeUiSettings(settings);
        }

    if (readStartLast())
        host->savePluginState();
    else
        host->settings->removeValue("filterState");

    if (auto* file = dynamic_cast<juce::PropertiesFile*>(host->settings.get()))
        file->saveIfNeeded();
}
} // namespace marrow
