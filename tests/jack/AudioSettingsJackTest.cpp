#include "JackTestClients.h"
#include "JackTestServer.h"
#include "TavroOnJack.h"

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

// While Tavro's JACK device is open the window shows its MIDI ports, ticks
// what the graph connects to them (whoever made the connection) and
// connects or disconnects another program's port with a click.
TEST(AudioSettingsJack, TavrosJackMidiPortsAreShownAndConnected)
{
    jacktest::JackTestServer server(256);
    ASSERT_TRUE(server.ready()) << "see " << server.logFile();
    jacktest::TavroOnJack tavro;
    auto* device = tavro.device();
    ASSERT_NE(device, nullptr);
    audiosettings::Content content(tavro.devices(), audiosettings::selectorSettingsFor(tavro.processor()));
    content.setSize(500, 600);
    auto& section = content.jackMidi();

    EXPECT_TRUE(section.isVisible());
    EXPECT_EQ(section.lines(), juce::StringArray("JACK MIDI input: " + device->midiInputPortName(),
                                                 "No other program offers MIDI on this JACK server.",
                                                 "JACK MIDI output: " + device->midiOutputPortName(),
                                                 "No other program takes MIDI on this JACK server."));
    EXPECT_EQ(device->midiInputPortName(), "Tavro:midi_in");
    ASSERT_TRUE(tavrotest::pumpMessagesUntil(
        [&] { return content.sheetHeight() == content.selector().getHeight() + section.getHeight(); }));

    // Programs that come later are found on the next look at the graph.
    jacktest::JackTestClients clients(256);
    ASSERT_TRUE(clients.ok());
    const juce::String sender = clients.senderPort().c_str();
    const juce::String recorder = clients.recorderMidiPort().c_str();
    section.refresh();
    ASSERT_NE(section.sourceBox(sender), nullptr) << section.lines().joinIntoString("\n");
    ASSERT_NE(section.destinationBox(recorder), nullptr) << section.lines().joinIntoString("\n");
    EXPECT_EQ(section.sourceBox(device->midiOutputPortName()), nullptr) << "not Tavro's own port";
    EXPECT_FALSE(section.sourceBox(sender)->getToggleState());
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] {
        return content.sheetHeight() == content.selector().getHeight() + section.getHeight();
    })) << "the window makes room for the new lines";

    // A click connects or disconnects, and the rows then show the graph.
    const auto ticked = [&](juce::ToggleButton* box) { return box != nullptr && box->getToggleState(); };
    section.sourceBox(sender)->triggerClick();
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return section.ports().inputConnections.contains(sender); }));
    EXPECT_TRUE(device->midiInputConnections().contains(sender));
    EXPECT_TRUE(ticked(section.sourceBox(sender)));
    EXPECT_FALSE(ticked(section.destinationBox(recorder)));

    section.destinationBox(recorder)->triggerClick();
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return section.ports().outputConnections.contains(recorder); }));
    EXPECT_TRUE(device->midiOutputConnections().contains(recorder));
    EXPECT_TRUE(ticked(section.destinationBox(recorder)));

    section.sourceBox(sender)->triggerClick();
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return section.ports().inputConnections.isEmpty(); }));
    EXPECT_TRUE(device->midiInputConnections().isEmpty());
    EXPECT_FALSE(ticked(section.sourceBox(sender)));
    EXPECT_TRUE(ticked(section.destinationBox(recorder))) << "the other connection stays";

    // A connection made elsewhere (a patchbay) shows as ticked on the next
    // look at the graph.
    ASSERT_EQ(jack_connect(clients.client(), clients.senderPort().c_str(), device->midiInputPortName().toRawUTF8()), 0);
    EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] {
        section.refresh();
        return ticked(section.sourceBox(sender));
    }));

    // Without the JACK device (closed here without a change message) the
    // section goes, and the window is the selector's size again.
    tavro.devices().closeAudioDevice();
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return !section.isVisible(); }));
    EXPECT_EQ(section.getHeight(), 0);
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return content.sheetHeight() == content.selector().getHeight(); }));
}
