/*
 * Follows a session host through three stages: before a session window exists, while one is
 * showing, and after it is destroyed. Availability must track that window's lifetime. The audio
 * settings request does nothing in the first stage and opens or reuses a single dialog in the
 * second.
 */
#include "app/SessionHost.h"

#include "app/AppSettings.h"
#include "app/AudioSettingsWindow.h"
#include "app/SessionWindow.h"
#include "support/MessagePump.h"
#include "support/PrivateScreen.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The page's "audio" action reaches the program's own settings window,
// centred over the main window, through the standalone window running now.
TEST(SessionHost, TheAudioActionOpensTavrosSettingsWindowOverTheMainWindow)
{
    ASSERT_TRUE(tavrotest::useScreen());
    tavrotest::TemporaryHome home;
    ::setenv("JACK_DEFAULT_SERVER", ("tavro-none-" + juce::String::toHexString(juce::Random().nextInt64())).toRawUTF8(),
             1);
    marrow::SessionHost session;
    EXPECT_FALSE(session.isAvailable()) << "no program window yet";
    session.showAudioSettings();
    EXPECT_EQ(audiosettings::openWindow(), nullptr);

    // Declared outside the block so that the settings outlive the window, which is given their
    // address.
    juce::PropertiesFile settings(marrow::applicationSettingsOptions("Tavro"));
    {
        marrow::SessionWindow window("Tavro", &settings);
        window.setBounds(300, 100, 800, 600);
        window.setVisible(true);
        ASSERT_TRUE(session.isAvailable());

        session.showAudioSettings();
        auto* dialog = audiosettings::openWindow();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->getBounds().getCentreX(), window.getScreenBounds().getCentreX())
            << "centred over the main window";

        session.showAudioSettings();
        EXPECT_EQ(audiosettings::openWindow(), dialog) << "one window at a time";
        // The dialog is closed while the window it was opened over still exists, before the last
        // availability check.
        audiosettings::closeNow();
    }
    EXPECT_FALSE(session.isAvailable());
}
