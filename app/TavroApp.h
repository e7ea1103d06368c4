#pragma once

#include "app/AppSettings.h"
#include "app/QuitSignals.h"
#include "app/SessionWindow.h"
#include "app/SingleInstance.h"
#include "common/Version.h"

#include <memory>

namespace marrow
{
// The application object: owns the application settings and the one main
// window. One instance runs per user (InstanceLock): a second start of the
// same user brings the running window to the front, says so on standard
// error and exits.
class TavroApp : public juce::JUCEApplication
{
public:
    // Takes the per-user instance lock; as the one instance, sets up the
    // settings file, copying the legacy Orvik.settings once.
    TavroApp();

    const juce::String getApplicationName() override { return "Tavro"; }
    const juce::String getApplicationVersion() override { return {tavroVersion.data(), tavroVersion.size()}; }
    // JUCE's own single-instance rule keeps one lock file for the whole
    // machine that any process may hold; Tavro keeps its own per user.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}

    // Saves, closes open dialogs and menus (trying again 100 ms later while
    // any were open), then quits. SIGTERM and SIGINT come here too.
    void systemRequestedQuit() override;

private:
    void reportStartFailure(const juce::String& message);
    void showWindow();

    // Dialogs and menus are drawn dark by the program itself; it outlives
    // every window.
    juce::LookAndFeel_V4 darkLook{juce::LookAndFeel_V4::getDarkColourScheme()};
    InstanceLock instance{instanceFolders()};
    juce::ApplicationProperties settings;
    std::unique_ptr<SettingsSaver> settingsSaver;
    std::unique_ptr<SessionWindow> mainWindow;
    std::unique_ptr<QuitSignals> quitSignals;
};
} // namespace marrow
