#include "app/TavroApp.h"

#include "app/AudioSettingsWindow.h"
#include "app/QuitSave.h"
#include "common/SettingsFile.h"
#include "processor/OrvikProcessor.h"

#include <csignal>
#include <iostream>

namespace marrow
{
TavroApp::TavroApp()
{
    // A second start leaves the running instance's files alone.
    if (instance.state() == InstanceLock::State::heldElsewhere)
        return;
    const auto options = applicationSettingsOptions("Tavro");
    copyLegacySettings(options, applicationSettingsOptions("Orvik"));
    setAsideUnreadableSettings(options.getDefaultFile());
    settings.setStorageParameters(options);
}

void TavroApp::initialise(const juce::String&)
{
    switch (instance.state())
    {
    case InstanceLock::State::heldElsewhere:
        if (instance.askRunningInstanceToShow())
            std::cerr << "Tavro: Tavro is already running; its window was brought to the front" << std::endl;
        else
            std::cerr << "Tavro: Tavro is already running for this user (" << instance.folderNames()
                      << "); this start ends here" << std::endl;
        quit();
        return;
    case InstanceLock::State::unavailable:
        std::cerr << "Tavro: no single-instance lock could be kept in " << instance.folderNames()
                  << "; a second start would not be noticed" << std::endl;
        break;
    case InstanceLock::State::held:
        instance.listen([this] { showWindow(); });
        break;
    }

    settingsSaver = std::make_unique<SettingsSaver>(*settings.getUserSettings(), maximumApplicationSettingsBytes);
    juce::LookAndFeel::setDefaultLookAndFeel(&darkLook);
    // A web view helper process that has gone away must not take the
    // program with it when the view next writes to it.
    std::signal(SIGPIPE, SIG_IGN);
    quitSignals = std::make_unique<QuitSignals>([this] { systemRequestedQuit(); });

    try
    {
        mainWindow = std::make_unique<SessionWindow>(getApplicationName(), settings.getUserSettings());
    }
    catch (const std::exception& error)
    {
        // Only the decoding of the built-in recordings throws; its message is
        // meant for the user.
        reportStartFailure(error.what());
        return;
    }

    // The host has handed the stored state to the processor by now, and
    // nothing has been written yet.
    if (auto* host = mainWindow->getPluginHolder())
        if (auto* processor = dynamic_cast<OrvikProcessor*>(host->processor.get()))
        {
            auto& stored = *settings.getUserSettings();
            keepRefusedStateAside(stored.getFile(), storedStateWasRefused(stored, processor->lastStateWasRefused()));
        }

    finishSessionWindow(*mainWindow);
    mainWindow->setVisible(true);
}

void TavroApp::shutdown()
{
    quitSignals = nullptr;
    // The settings window works on the host's devices: it goes first.
    audiosettings::closeNow();
    mainWindow = nullptr;
    // A second start never opened the settings, and leaves them alone.
    if (settingsSaver != nullptr)
    {
        settingsSaver = nullptr;
        if (auto* file = settings.getUserSettings(); file->needsToBeSaved())
            saveSettingsFile(*file, maximumApplicationSettingsBytes);
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

void TavroApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        saveOnQuit();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay(100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}

void TavroApp::showWindow()
{
    if (mainWindow == nullptr)
        return;
    mainWindow->setMinimised(false);
    mainWindow->toFront(true);
}

void TavroApp::reportStartFailure(const juce::String& message)
{
    std::cerr << "Tavro: " << message << std::endl;
    setApplicationReturnValue(1);
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Tavro can't start", message, "Quit",
                                           nullptr, juce::ModalCallbackFunction::create([](int) { quit(); }));
}
} // namespace marrow
