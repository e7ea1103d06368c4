#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <optional>
#include <vector>

namespace audiosettings
{
// Tavro's JACK MIDI ports and the graph around them, as the settings window
// shows them. Port names are full JACK names ("Tavro:midi_in"). Empty (no
// input port) when the device open now is not Tavro's JACK device.
struct JackMidiPorts
{
    juce::String inputPort;
    juce::String outputPort;
    juce::StringArray sources;          // other clients' MIDI outputs
    juce::StringArray destinations;     // other clients' MIDI inputs
    juce::StringArray inputConnections; // connected to the input port now
    juce::StringArray outputConnections;

    bool operator==(const JackMidiPorts&) const = default;
};

// What `devices` offers now.
JackMidiPorts jackMidiPortsOf(juce::AudioDeviceManager& devices);

// The settings window's JACK MIDI section, below the device selector while
// Tavro's JACK device is open: the name of its MIDI input port with a tick
// box for each other program's MIDI output (ticked when connected; a click
// connects or disconnects it), and the same for its MIDI output port. Other
// programs come and go, so the graph is looked at again every second while
// the section is on screen, whenever the device manager announces a change,
// and when Tavro's JACK device has come or gone.
//
// It sets its own height: 0 (and hidden) without a JACK device, else one row
// per line. Message thread.
class JackMidiSection : public juce::Component, private juce::ChangeListener, private juce::Timer
{
public:
    static constexpr int rowHeight = 24;

    explicit JackMidiSection(juce::AudioDeviceManager& devices);
    ~JackMidiSection() override;

    // Looks at the graph again and rebuilds the rows when it changed.
    void refresh();

    const JackMidiPorts& ports() const noexcept { return shown; }

    // The tick box of another program's port, or nullptr when none is shown.
    juce::ToggleButton* sourceBox(const juce::String& port);
    juce::ToggleButton* destinationBox(const juce::String& port);

    // The text of every line, top to bottom, for what the section says.
    juce::StringArray lines() const;

    void resized() override;

private:
    struct Line
    {
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::ToggleButton> box;
        juce::String port;
        bool isSource = false;
    };

    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void reload();
    void rebuild();
    void addHeading(const juce::String& text);
    void addNote(const juce::String& text);
    void addPorts(const juce::StringArray& ports, const juce::StringArray& connected, bool areSources);
    void toggled(const juce::String& port, bool isSource, bool connect);
    juce::ToggleButton* boxFor(const juce::String& port, bool isSource);

    juce::AudioDeviceManager& deviceManager;
    // A connection asked for by a click, awaited in the graph until `until`
    // (the millisecond counter).
    struct Awaited
    {
        juce::String port;
        bool isSource = false;
        bool connect = false;
        juce::uint32 until = 0;
    };

    bool awaitedIsDone() const;

    JackMidiPorts shown;
    std::optional<Awaited> awaited;
    std::vector<Line> rows;
};
} // namespace audiosettings
