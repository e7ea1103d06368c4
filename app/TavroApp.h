#pragma once

#include "app/QuitSignals.h"
#include "app/SessionWindow.h"
#include "common/Version.h"

#include <memory>

namespace marrow
{
// The application object: owns the application settings and the one main
// window. Only one instance runs; a second start hands over to it and exits.
class TavroApp : public juce::JUCEApplication
{
public:
    // Sets up the settings file, copying the legacy Orvik.settings once.
    TavroApp();

    const juce::String getApplicationName() override { return "Tavro"; }
    const juce::String getApplicationVersion() override { return {tavroVersion.data(), tavroVersion.size()}; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}

    // Saves, closes open dialogs and menus (trying again 100 ms later while
    // any were open), then quits. SIGTERM and SIGINT come here too.
    void systemRequestedQuit() override;

private:
    void reportStartFailure(const juce::String& message);

    // Dialogs and menus are drawn dark by the program itself; it outlives
    // every window.
    juce::LookAndFeel_V4 darkLook{juce::LookAndFeel_V4::getDarkColourScheme()};
    juce::ApplicationProperties settings;
    std::unique_ptr<SessionWindow> mainWindow;
    std::unique_ptr<QuitSignals> quitSignals;
};
} // namespace marrow
