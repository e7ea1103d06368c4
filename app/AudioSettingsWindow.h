#pragma once

#include "app/AudioSettingsJackMidi.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

namespace juce
{
class StandalonePluginHolder;
}

namespace audiosettings
{
// How the device selector is set up for a processor.
struct SelectorSettings
{
    int maximumInputChannels = 0;
    int maximumOutputChannels = 2;
    bool showMidiOutput = false;
};

// At most the channels of the processor's first input and output bus (0
// inputs without an input bus, 2 outputs without an output bus), and the
// MIDI output selection only when the processor produces MIDI.
SelectorSettings selectorSettingsFor(const juce::AudioProcessor& processor);

// What the dialog says about the current device type below the selector:
// nothing while a device is open or the type offers devices. A JACK type
// without devices means no JACK server is running; any other type without
// devices is named as having none.
juce::String deviceNotice(const juce::String& typeName, bool deviceOpen, int deviceCount);

// The settings window's content: JUCE's device selector (every device type
// JUCE offers, here ALSA and JACK; MIDI inputs; channels in stereo pairs)
// with Tavro's JACK MIDI ports below it while its JACK device is open (JUCE's
// MIDI lists show only ALSA's), in a viewport that scrolls vertically; a
// footer with a notice about the device type and the "Done" button, and
// "Try again" beside a notice that a new look for devices may clear (a JACK
// server started meanwhile).
class Content : public juce::Component, private juce::ComponentListener, private juce::ChangeListener
{
public:
    Content(juce::AudioDeviceManager& devices, const SelectorSettings& settings);
    ~Content() override;

    // Called, on a later turn of the message loop, when the device selector
    // or the JACK MIDI section changed its size.
    std::function<void()> onSelectorResized;

    // Called when "Done" is clicked.
    std::function<void()> onDone;

    juce::AudioDeviceSelectorComponent& selector() noexcept { return deviceSelector; }
    JackMidiSection& jackMidi() noexcept { return jackMidiSection; }
    // The height of what the viewport shows: the selector and the JACK MIDI
    // section below it.
    int sheetHeight() const noexcept { return sheet.getHeight(); }
    juce::Viewport& viewport() noexcept { return view; }
    juce::TextButton& doneButton() noexcept { return done; }
    juce::TextButton& retryButton() noexcept { return retry; }
    juce::String notice() const { return noticeLabel.getText(); }

    // Looks for the current type's devices again and opens its default ones
    // when it now offers some ("Try again").
    void lookForDevicesAgain();

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void updateNotice();
    void layOutSheet();

    juce::AudioDeviceManager& deviceManager;
    juce::AudioDeviceSelectorComponent deviceSelector;
    JackMidiSection jackMidiSection;
    juce::Component sheet;
    juce::Viewport view;
    juce::TextButton done{"Done"};
    juce::TextButton retry{"Try again"};
    juce::Label noticeLabel;
};

// The audio and MIDI settings window of the standalone host: the content
// above, sized to fit the display of `anchor` (the main window) and kept on
// it as the selector grows or shrinks. Escape, the close button and "Done"
// close it, which stores the device set-up and the input mute in the host's
// settings ("audioSetup", "shouldMuteInput").
class Window : public juce::DocumentWindow
{
public:
    Window(juce::StandalonePluginHolder& host, juce::Component* anchor);
    ~Window() override;

    Content& content() noexcept { return *settingsContent; }

    // Sizes the content for its display and places the window on it,
    // centred over the anchor (or the display) when `centre` is set.
    void fitToScreen(bool centre);

    // Closed and waiting for its deletion.
    bool isClosing() const noexcept { return closing; }

    bool keyPressed(const juce::KeyPress& key) override;
    void closeButtonPressed() override;

private:
    void close();

    juce::StandalonePluginHolder& host;
    juce::Component::SafePointer<juce::Component> anchor;
    Content* settingsContent = nullptr;
    bool closing = false;
};

// Opens the settings window for `host`, centred over the main window (the
// top-level component of the host's editor), or brings the open one to the
// front without moving it. There is one at a time. Message thread.
void open(juce::StandalonePluginHolder& host);

// The window open now, if any.
Window* openWindow();

// Deletes the window now without storing anything; for shutdown, before the
// host goes.
void closeNow();
} // namespace audiosettings
