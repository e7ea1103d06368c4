#include "JackTestServer.h"

#include "app/AudioSettingsWindow.h"
#include "app/AudioStart.h"
#include "support/BareProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace
{
// The device selector's type menu.
juce::ComboBox* deviceTypeMenu(juce::Component& selector)
{
    for (auto* child : selector.getChildren())
        if (auto* menu = dynamic_cast<juce::ComboBox*>(child))
            for (int index = 0; index < menu->getNumItems(); ++index)
                if (menu->getItemText(index) == "ALSA")
                    return menu;
    return nullptr;
}

bool choose(juce::ComboBox& menu, const juce::String& item)
{
    for (int index = 0; index < menu.getNumItems(); ++index)
        if (menu.getItemText(index) == item)
        {
            menu.setSelectedId(menu.getItemId(index), juce::sendNotificationSync);
            return true;
        }
    return false;
}
} // namespace

// The dialog offers ALSA and JACK. JACK without a server gives no device;
// the dialog says why, and finds the server once it runs.
TEST(AudioSettingsJack, NoServerIsExplainedAndAServerStartedLaterIsFound)
{
    ::setenv("JACK_DEFAULT_SERVER", ("tavro-none-" + std::to_string(::getpid())).c_str(), 1);
    BareProcessor processor;
    juce::AudioDeviceManager devices;
    // As in the program, where JUCE's host has made its own device types
    // (ALSA) before Tavro adds JACK.
    devices.getAvailableDeviceTypes();
    marrow::openAudioDevices(devices, processor, 0, 2, nullptr);
    audiosettings::Content content(devices, audiosettings::selectorSettingsFor(processor));
    content.setSize(500, 452);

    auto* menu = deviceTypeMenu(content.selector());
    ASSERT_NE(menu, nullptr) << "no device type menu";
    ASSERT_TRUE(choose(*menu, "JACK")) << "JACK is not offered";
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return content.notice().startsWith("No JACK server is running."); }))
        << content.notice();
    EXPECT_TRUE(content.retryButton().isVisible());
    EXPECT_EQ(devices.getCurrentAudioDevice(), nullptr);

    content.retryButton().triggerClick();
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(content.notice().startsWith("No JACK server is running.")) << "still none";

    jacktest::JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    content.retryButton().triggerClick();
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return devices.getCurrentAudioDevice() != nullptr; }))
        << "the dialog did not find the JACK server";
    EXPECT_EQ(devices.getCurrentAudioDeviceType(), "JACK");
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return content.notice().isEmpty(); })) << content.notice();
    EXPECT_FALSE(content.retryButton().isVisible());
    devices.closeAudioDevice();
}
