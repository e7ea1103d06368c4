#include "app/TavroApp.h"

#include "app/AppSettings.h"
#include "app/AudioSettingsWindow.h"
#include "app/QuitSave.h"

#include <csignal>
#include <iostream>

namespace marrow
{
TavroApp::TavroApp()
{
    const auto options = applicationSettingsOptions("Tavro");
    copyLegacySettings(options, applicationSettingsOptions("Orvik"));
    if (setAsideUnreadableSettings(options.getDefaultFile()))
        std::cerr << "Tavro: " << options.getDefaultFile().getFullPathName() << " could not be read; it was kept as "
                  << options.getDefaultFile().getFileName() << ".damaged and Tavro starts afresh" << std::endl;
    settings.setStorageParameters(options);
}

void TavroApp::initialise(const juce::String&)
{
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

    finishSessionWindow(*mainWindow);
    mainWindow->setVisible(true);
}

void TavroApp::shutdown()
{
    quitSignals = nullptr;
    // The settings window works on the host's devices: it goes first.
    audiosettings::closeNow();
    mainWindow = nullptr;
    settings.saveIfNeeded();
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

void TavroApp::reportStartFailure(const juce::String& message)
{
    std::cerr << "Tavro: " << message << std::endl;
    setApplicationReturnValue(1);
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Tavro can't start", message, "Quit",
                                           nullptr, juce::ModalCallbackFunction::create([](int) { quit(); }));
}
} // namespace marrow
