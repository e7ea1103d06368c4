/*
 * Collects what the next start needs in two stores, the user-interface settings and the host's own
 * property set. The second is written to disk last, so the file already reflects what was done to
 * "filterState".
 */
#include "app/QuitSave.h"

#include "app/AppSettings.h"
#include "app/SessionWindow.h"
#include "common/SettingsFile.h"
#include "panel/UiSettings.h"

namespace marrow
{
juce::Result saveOnQuit()
{
    return saveOnQuit(juce::StandalonePluginHolder::getInstance());
}

juce::Result saveOnQuit(juce::StandalonePluginHolder* host)
{
    if (host == nullptr || host->settings == nullptr)
        return juce::Result::ok();

    auto result = juce::Result::ok();
    if (auto* processor = host->processor.get())
        if (auto* editor = processor->getActiveEditor())
        {
            auto settings = readUiSettings();
            if (auto* object = settings.getDynamicObject())
            {
                object->setProperty("winW", editor->getWidth());
                object->setProperty("winH", editor->getHeight());
            }
            result = writeUiSettings(settings);
        }

    if (readStartLast())
        host->savePluginState();
    else
        host->settings->removeValue("filterState");

    // The write sits in the if's initialiser, so it runs even when the user-interface settings
    // failed; its outcome is kept only when nothing failed before it.
    if (auto* file = dynamic_cast<juce::PropertiesFile*>(host->settings.get()))
        if (const auto saved = saveSettingsFile(*file, maximumApplicationSettingsBytes); result.wasOk())
            result = saved;
    return result;
}
} // namespace marrow
